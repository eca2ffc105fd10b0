// SPDX-License-Identifier: GPL-3.0-or-later
// The saved copy of the last non-empty directory result: a compact JSON
// object with the keys "stations", "filters", "countryLabel", "offset" and
// "more", in its own file under $XDG_CACHE_HOME/Veltrane (older versions kept
// it in the settings, from where it moves on first read).
#pragma once

#include "directory_station.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace veltrane {

struct StationCache {
    QList<DirectoryStation> stations;
    // Query items (name, value) in the search form's order.
    QList<std::pair<QString, QString>> filters;
    QString countryLabel;
    qint64 offset = 0;
    bool more = false;

    bool operator==(const StationCache&) const = default;
};

// At most this many stations are kept: the first ones of the list.
inline constexpr qsizetype maximumCachedStations = 500;

// None unless every filter is a text and the offset is a 64-bit integer (its
// range is the directory's to judge). Stations are read one by one: one that
// does not decode or is over a cap is left out, and only the first
// maximumCachedStations are kept.
std::optional<StationCache> decodeStationCache(const QByteArray& data);
// The first maximumCachedStations stations only.
QByteArray encodeStationCache(const StationCache& cache);

// The cache's own file.
class StationCacheFile {
public:
    // $XDG_CACHE_HOME/Veltrane/stations.json (~/.cache when unset).
    static QString path();
    static std::optional<QByteArray> read();
    // Atomically, the folder synced after the rename; false when it failed.
    static bool write(const QByteArray& data);
    static void remove();
};

}  // namespace veltrane
