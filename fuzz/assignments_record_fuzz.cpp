// SPDX-License-Identifier: GPL-3.0-or-later
// The library's records as the settings file holds them: the profile list
// and the output assignments (a text-to-text dictionary). Any settings file
// loads into the library with every valid profile and every assignment whose
// value is text, one bad entry costing only itself;
// the assignments read back from a rewritten file unchanged.
#include "fuzz_support.h"
#include "preferences.h"
#include "sound_profile_library.h"

using namespace veltrane;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::settingsFiles();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SettingsFiles& files = fuzz::settingsFiles();
    const QString path = files.holding(data, size);
    std::optional<QMap<QString, QString>> assignments;
    QMap<QString, QString> textEntries;  // what the library keeps, entry by entry
    std::optional<QList<SoundProfile>> profiles;
    {
        Preferences preferences;
        assignments = preferences.dictionary(SoundProfileLibrary::outputsKey());
        const QVariant stored = preferences.raw(SoundProfileLibrary::outputsKey());
        if (stored.typeId() == QMetaType::QVariantMap) {
            const QVariantMap map = stored.toMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                if (it.value().typeId() == QMetaType::QString) textEntries.insert(it.key(), it.value().toString());
        }
        if (const std::optional<QByteArray> record = preferences.data(SoundProfileLibrary::key()))
            profiles = decodeProfiles(*record);
    }
    // The library keeps the valid ones.
    QList<SoundProfile> kept;
    for (const SoundProfile& profile : profiles.value_or(QList<SoundProfile>()))
        if (profile.valid()) kept.append(profile);
    {
        SoundProfileLibrary library(nullptr);
        FUZZ_CHECK(library.assignments() == textEntries, "the library holds every stored assignment that is text");
        if (assignments) FUZZ_CHECK(library.assignments() == *assignments, "the library holds the stored assignments");
        // (A list that does not decode whole is read entry by entry; the
        // library record's own target covers that.)
        if (profiles) FUZZ_CHECK(library.profiles() == kept, "the library holds the valid stored profiles");
    }
    files.clear(path);

    if (assignments) {
        const QString rewritten = files.next();
        {
            Preferences preferences;
            preferences.setDictionary(SoundProfileLibrary::outputsKey(), *assignments);
        }
        Preferences preferences;
        FUZZ_CHECK(preferences.dictionary(SoundProfileLibrary::outputsKey()) == assignments,
                   "the assignments read back as written");
        files.clear(rewritten);
    }
    return 0;
}
