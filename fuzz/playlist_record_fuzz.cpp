// SPDX-License-Identifier: GPL-3.0-or-later
// The playlist record: whatever decodes encodes to a record that decodes to
// the same entries in the same order.
#include "fuzz_support.h"
#include "playlist_record.h"

using namespace veltrane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::bytes(data, size);
    const std::optional<QList<AudioEntry>> entries = decodePlaylist(bytes);
    // Read entry by entry, a record that decodes whole loses nothing.
    const PlaylistRead read = readPlaylist(bytes);
    if (entries) {
        FUZZ_CHECK(read.entries && read.skipped.isEmpty() && read.entries->size() == entries->size(),
                   "a record that decodes whole is read whole entry by entry");
    }
    if (read.entries) {
        for (const AudioEntry& entry : *read.entries)
            FUZZ_CHECK(entry.url.isValid() && !entry.url.isRelative(), "a kept entry's address is absolute");
        const PlaylistRead again = readPlaylist(encodePlaylist(*read.entries));
        FUZZ_CHECK(again.entries && again.skipped.isEmpty() && again.entries->size() == read.entries->size(),
                   "what was kept is written and read back whole");
    }
    if (!entries) return 0;
    for (const AudioEntry& entry : *entries) {
        FUZZ_CHECK(entry.idText().size() == 36, "an entry's id has its canonical text");
        FUZZ_CHECK(entry.url.isValid() && !entry.url.isRelative(), "an entry's address is absolute");
    }
    const QByteArray json = encodePlaylist(*entries);
    const std::optional<QList<AudioEntry>> again = decodePlaylist(json);
    FUZZ_CHECK(again, "an encoded playlist decodes");
    // Addresses compare by their encoded form: QUrl keeps "#" and "%23" in a
    // fragment apart internally although both encode alike.
    FUZZ_CHECK(again->size() == entries->size(), "the round trip keeps every entry");
    for (qsizetype i = 0; i < entries->size(); ++i) {
        const AudioEntry& a = (*entries)[i];
        const AudioEntry& b = (*again)[i];
        FUZZ_CHECK(a.id == b.id && a.title == b.title &&
                       a.url.toString(QUrl::FullyEncoded) == b.url.toString(QUrl::FullyEncoded),
                   "the round trip keeps every entry in order");
    }
    FUZZ_CHECK(encodePlaylist(*again) == json, "the encoding is stable");
    return 0;
}
