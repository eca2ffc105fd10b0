// SPDX-License-Identifier: GPL-3.0-or-later
// The saved copy of the last non-empty directory result, as stored in the
// preferences: a compact JSON object with the keys "stations", "filters",
// "countryLabel", "offset" and "more".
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

// None unless every station decodes, every filter is a text and the offset is
// a 64-bit integer (its range is the directory's to judge).
std::optional<StationCache> decodeStationCache(const QByteArray& data);
QByteArray encodeStationCache(const StationCache& cache);

}  // namespace veltrane
