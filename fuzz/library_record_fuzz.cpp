// SPDX-License-Identifier: GPL-3.0-or-later
// The library record, a JSON array of profiles: whatever decodes round-trips.
#include "fuzz_support.h"
#include "sound_profile.h"

using namespace veltrane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<QList<SoundProfile>> profiles = decodeProfiles(fuzz::bytes(data, size));
    if (!profiles) return 0;
    const std::optional<QByteArray> json = encodeProfiles(*profiles);
    FUZZ_CHECK(json, "a decoded list encodes");
    const std::optional<QList<SoundProfile>> again = decodeProfiles(*json);
    FUZZ_CHECK(again, "an encoded list decodes");
    FUZZ_CHECK(*again == *profiles, "the round trip keeps every profile in order");
    FUZZ_CHECK(encodeProfiles(*again) == json, "the encoding is stable");
    return 0;
}
