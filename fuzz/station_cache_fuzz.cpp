// SPDX-License-Identifier: GPL-3.0-or-later
// The saved directory result: whatever decodes stays within its caps (at most
// 500 stations, every text within its limit) and encodes to a record that
// decodes to the same result.
#include "fuzz_support.h"
#include "station_cache.h"

using namespace veltrane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<StationCache> cache = decodeStationCache(fuzz::bytes(data, size));
    if (!cache) return 0;
    FUZZ_CHECK(cache->stations.size() <= maximumCachedStations, "at most the cap of stations is restored");
    for (const DirectoryStation& station : cache->stations)
        FUZZ_CHECK(station.withinLimits(), "a restored station is within the text caps");
    const QByteArray json = encodeStationCache(*cache);
    const std::optional<StationCache> again = decodeStationCache(json);
    FUZZ_CHECK(again, "an encoded result decodes");
    FUZZ_CHECK(*again == *cache, "the round trip keeps stations, filters, label, offset and more");
    FUZZ_CHECK(encodeStationCache(*again) == json, "the encoding is stable");
    // A list longer than the cap is saved as its first stations.
    if (!cache->stations.isEmpty()) {
        StationCache longer = *cache;
        while (longer.stations.size() <= maximumCachedStations) longer.stations += cache->stations;
        const std::optional<StationCache> capped = decodeStationCache(encodeStationCache(longer));
        FUZZ_CHECK(capped && capped->stations == longer.stations.first(maximumCachedStations),
                   "a long list is saved as its first stations");
    }
    return 0;
}
