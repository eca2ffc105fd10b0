// SPDX-License-Identifier: GPL-3.0-or-later
// The last sound settings as the settings file holds them: a record that
// decodes is written back and reads as the same settings.
#include "audio_route.h"
#include "fuzz_support.h"
#include "preferences.h"
#include "sound_profile.h"

using namespace veltrane;

// Runs once before the first input, so the application object exists before any settings are read.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::settingsFiles();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SettingsFiles& files = fuzz::settingsFiles();
    const QString path = files.holding(data, size);
    // Declared outside the block so that the decoded settings outlive the Preferences object,
    // which is gone before the directory is removed.
    std::optional<SoundProfile> stored;
    {
        Preferences preferences;
        if (const std::optional<QByteArray> record = preferences.data(AudioRoute::lastSettingsKey()))
            stored = SoundProfile::decode(*record);
    }
    files.clear(path);
    // A missing or undecodable record is an acceptable input; only decoded settings have a round
    // trip to check.
    if (!stored) return 0;
    const std::optional<QByteArray> json = stored->encoded();
    FUZZ_CHECK(json, "decoded settings encode");
    const QString rewritten = files.next();
    {
        Preferences preferences;
        preferences.setData(AudioRoute::lastSettingsKey(), *json);
    }
    {
        // A second object does the reading after the writer has been destroyed, so the value is
        // not just the writer's own copy.
        Preferences preferences;
        const std::optional<QByteArray> record = preferences.data(AudioRoute::lastSettingsKey());
        // Since json holds a value, a missing record also fails here, and *record below has
        // something to point to.
        FUZZ_CHECK(record == json, "the record reads back byte for byte");
        const std::optional<SoundProfile> again = SoundProfile::decode(*record);
        FUZZ_CHECK(again && *again == *stored, "the settings read back unchanged");
    }
    files.clear(rewritten);
    return 0;
}
