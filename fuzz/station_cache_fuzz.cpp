// SPDX-License-Identifier: GPL-3.0-or-later
// The saved directory result: whatever decodes encodes to a record that
// decodes to the same result.
#include "fuzz_support.h"
#include "station_cache.h"

using namespace veltrane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<StationCache> cache = decodeStationCache(fuzz::bytes(data, size));
    if (!cache) return 0;
    const QByteArray json = encodeStationCache(*cache);
    const std::optional<StationCache> again = decodeStationCache(json);
    FUZZ_CHECK(again, "an encoded result decodes");
    FUZZ_CHECK(*again == *cache, "the round trip keeps stations, filters, label, offset and more");
    FUZZ_CHECK(encodeStationCache(*again) == json, "the encoding is stable");
    return 0;
}
