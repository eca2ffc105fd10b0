// SPDX-License-Identifier: GPL-3.0-or-later
// One sound profile in its JSON form: whatever decodes encodes again, and the
// encoding decodes to the same profile and encodes to the same bytes.
#include "fuzz_support.h"
#include "sound_profile.h"

using namespace veltrane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<SoundProfile> profile = SoundProfile::decode(fuzz::bytes(data, size));
    if (!profile) return 0;
    (void)profile->valid();
    const std::optional<QByteArray> json = profile->encoded();
    // JSON carries only finite numbers, so a decoded profile always encodes.
    FUZZ_CHECK(json, "a decoded profile encodes");
    const std::optional<SoundProfile> again = SoundProfile::decode(*json);
    FUZZ_CHECK(again, "an encoded profile decodes");
    FUZZ_CHECK(*again == *profile, "the round trip keeps the profile");
    FUZZ_CHECK(again->valid() == profile->valid(), "the round trip keeps validity");
    FUZZ_CHECK(again->encoded() == json, "the encoding is stable");
    return 0;
}
