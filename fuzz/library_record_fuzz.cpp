// SPDX-License-Identifier: GPL-3.0-or-later
// The library record, a JSON array of profiles: whatever decodes round-trips;
// read entry by entry, every entry is either kept (valid) or named as skipped.
#include "fuzz_support.h"
#include "sound_profile.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace veltrane;

namespace {

// Checks the tolerant reader against two references: Qt's own parse of the bytes, and the strict
// decoder's result in `whole`, which is empty when that decoder refused the record.
void checkEntryByEntry(const QByteArray& bytes, const std::optional<QList<SoundProfile>>& whole) {
    const ProfileListRead read = readProfileList(bytes);
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    // Malformed JSON gives a null document, for which isArray() is false, so the reader must then
    // return no list.
    FUZZ_CHECK(read.profiles.has_value() == document.isArray(), "a list is read exactly when the record is an array");
    if (!read.profiles) return;
    // With three entries of which one is bad, two must be kept and one named; nothing may vanish
    // or count twice.
    FUZZ_CHECK(read.profiles->size() + read.skipped.size() == document.array().size(),
               "every entry is either kept or named as skipped");
    for (const SoundProfile& profile : *read.profiles) FUZZ_CHECK(profile.valid(), "only valid profiles are kept");
    for (const QString& skipped : read.skipped) FUZZ_CHECK(!skipped.isEmpty(), "a skipped entry is named");
    // The strict decoder can return profiles that are not valid, so they are filtered out before
    // the two lists are compared.
    if (whole) {
        QList<SoundProfile> valid;
        for (const SoundProfile& profile : *whole)
            if (profile.valid()) valid.append(profile);
        FUZZ_CHECK(*read.profiles == valid, "entry by entry keeps what the whole list keeps");
    }
    if (const std::optional<QByteArray> json = encodeProfiles(*read.profiles)) {
        const ProfileListRead again = readProfileList(*json);
        FUZZ_CHECK(again.profiles && *again.profiles == *read.profiles && again.skipped.isEmpty(),
                   "what was kept is written and read back whole");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::bytes(data, size);
    const std::optional<QList<SoundProfile>> profiles = decodeProfiles(bytes);
    // Comes before the early return, so records the strict decoder refuses still exercise the
    // tolerant reader.
    checkEntryByEntry(bytes, profiles);
    if (!profiles) return 0;
    const std::optional<QByteArray> json = encodeProfiles(*profiles);
    FUZZ_CHECK(json, "a decoded list encodes");
    const std::optional<QList<SoundProfile>> again = decodeProfiles(*json);
    FUZZ_CHECK(again, "an encoded list decodes");
    FUZZ_CHECK(*again == *profiles, "the round trip keeps every profile in order");
    // Compares bytes rather than profiles, which also catches an encoding that varies for equal
    // lists.
    FUZZ_CHECK(encodeProfiles(*again) == json, "the encoding is stable");
    return 0;
}
