// SPDX-License-Identifier: GPL-3.0-or-later
// What one small settings write (a slider step's last settings) costs with
// the largest saved directory result allowed: in its own cache file, as now,
// and inside the settings file, as older versions kept it.
#include "directory_station.h"
#include "preferences.h"
#include "station_cache.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace veltrane;

namespace {

// 500 stations with every text at its cap.
StationCache largestCache() {
    StationCache cache;
    for (int i = 0; i < maximumCachedStations; ++i) {
        DirectoryStation s;
        const QString n = QString::number(i);
        // The number in front keeps ids and names distinct, and the filler shrinks by its length:
        // for 42 it is 2 + 198 = 200 characters.
        s.stationuuid = n + QString(DirectoryStation::maximumTextLength - n.size(), QChar(u'u'));
        s.name = n + QString(DirectoryStation::maximumTextLength - n.size(), QChar(u'n'));
        s.country = QString(DirectoryStation::maximumTextLength, QChar(u'c'));
        s.tags = QString(DirectoryStation::maximumTextLength, QChar(u't'));
        const QString start = "https://max.example/" + n + "/";
        // All characters are ASCII, so the length in characters equals the length in UTF-8 bytes
        // that the address cap counts. Each station then holds 4 * 200 + 2048 = 2848 bytes of
        // text, about 1.4 MB for 500.
        s.url_resolved = start + QString(DirectoryStation::maximumAddressBytes - start.size(), QChar(u'p'));
        cache.stations.append(s);
    }
    cache.offset = 500;
    cache.more = true;
    return cache;
}

const QByteArray kLastSettings =
    R"({"id":"00000000-0000-0000-0000-000000000000","name":"Last settings","eq":[0,1,2,3,4,5,4,3,2,1],)"
    R"("amplification":135,"room":2,"motion":false,"surround":true})";

void settingsWrite(benchmark::State& state, bool cacheInSettings) {
    QTemporaryDir home;
    // Set before Preferences is constructed and before the first cache write.
    // StationCacheFile::path looks the folder up at each call, so the cache lands in the temporary
    // folder.
    setenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")).constData(), 1);
    setenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath("cache")).constData(), 1);
    const QByteArray cache = encodeStationCache(largestCache());
    Preferences preferences;
    if (cacheInSettings)
        preferences.setData(QStringLiteral("Veltrane.stationDirectory.v1"), cache);
    else
        StationCacheFile::write(cache);
    int step = 0;
    for (auto _ : state) {
        QByteArray record = kLastSettings;
        // The text 135 occurs once in the record, so only the amplification changes. It runs from
        // 100 to 299 and starts over at step 200; three digits throughout keep the record the same
        // length while successive writes differ.
        record.replace("135", QByteArray::number(100 + (step++ % 200)));
        if (!preferences.setData(QStringLiteral("veltrane.last-sound-settings.v1"), record)) state.SkipWithError("write failed");
    }
    state.counters["cache_bytes"] = double(cache.size());
    // Taken after the loop, to show how large a settings file the timed writes dealt with.
    state.counters["settings_bytes"] = double(QFile(preferences.fileName()).size());
}

void BM_settings_write_cache_in_own_file(benchmark::State& state) { settingsWrite(state, false); }
void BM_settings_write_cache_in_settings(benchmark::State& state) { settingsWrite(state, true); }

void BM_cache_write_largest(benchmark::State& state) {
    QTemporaryDir home;
    setenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath("cache")).constData(), 1);
    const StationCache cache = largestCache();
    // Encoding is inside the loop, so the figure covers building the JSON as well as saving it.
    for (auto _ : state) benchmark::DoNotOptimize(StationCacheFile::write(encodeStationCache(cache)));
}

}  // namespace

// Wall-clock time is reported because waiting for storage, as in the folder sync of
// StationCacheFile::write, uses hardly any CPU time.
BENCHMARK(BM_settings_write_cache_in_own_file)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_settings_write_cache_in_settings)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_cache_write_largest)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
