// SPDX-License-Identifier: GPL-3.0-or-later
#include "station_cache.h"

#include "json_integer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace veltrane {

namespace {

// The form's order, which a restored search keeps too.
const QStringList kFilterOrder = {QStringLiteral("name"), QStringLiteral("tag"),
                                  QStringLiteral("countrycode")};

}  // namespace

std::optional<StationCache> decodeStationCache(const QByteArray& data) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue stations = object.value(QLatin1String("stations"));
    const QJsonValue filters = object.value(QLatin1String("filters"));
    const QJsonValue countryLabel = object.value(QLatin1String("countryLabel"));
    const QJsonValue offset = object.value(QLatin1String("offset"));
    const QJsonValue more = object.value(QLatin1String("more"));
    // A missing key reads as an undefined value and fails its type check, so all five keys are
    // required.
    if (!stations.isArray() || !filters.isObject() || !countryLabel.isString() ||
        !offset.isDouble() || !more.isBool())
        return std::nullopt;

    StationCache cache;
    for (const QJsonValue& element : stations.toArray()) {
        // Counts the stations accepted, not the entries read: if 50 of the first 550 are unusable,
        // the other 500 are still kept.
        if (cache.stations.size() == maximumCachedStations) break;
        if (!element.isObject()) continue;
        auto station = DirectoryStation::fromJson(element.toObject());
        if (!station || !station->withinLimits()) continue;
        cache.stations.append(std::move(*station));
    }
    const QJsonObject map = filters.toObject();
    for (auto it = map.begin(); it != map.end(); ++it) {
        // Stricter than for stations: dropping one filter would silently widen the search whose
        // next page is loaded later.
        if (!it.value().isString()) return std::nullopt;
    }
    // QJsonObject hands out its keys sorted, as countrycode, name, tag, so the form's order has to
    // be rebuilt. Unknown keys all get rank 3 and go last, and the stable sort leaves them in
    // alphabetical order.
    QStringList keys = map.keys();
    std::stable_sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
        const auto rank = [](const QString& k) {
            const qsizetype i = kFilterOrder.indexOf(k);
            return i < 0 ? kFilterOrder.size() : i;
        };
        return rank(a) < rank(b);
    });
    for (const QString& key : keys) cache.filters.append({key, map.value(key).toString()});
    const std::optional<qint64> number = jsonInteger(offset);
    if (!number) return std::nullopt;
    cache.offset = *number;
    cache.countryLabel = countryLabel.toString();
    cache.more = more.toBool();
    return cache;
}

QByteArray encodeStationCache(const StationCache& cache) {
    QJsonObject filters;
    // A JSON object holds a key once, so if a name occurred twice among the filters the later
    // value would replace the earlier one.
    for (const auto& [key, value] : cache.filters) filters.insert(key, value);
    QJsonArray list;
    // first() must not be asked for more elements than the list has, hence the minimum.
    for (const DirectoryStation& s : cache.stations.first(std::min(cache.stations.size(), maximumCachedStations)))
        list.append(s.toJson());
    const QJsonObject record{{QStringLiteral("stations"), list},
                             {QStringLiteral("filters"), filters},
                             {QStringLiteral("countryLabel"), cache.countryLabel},
                             {QStringLiteral("offset"), cache.offset},
                             {QStringLiteral("more"), cache.more}};
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

QString StationCacheFile::path() {
    // The generic location carries no application folder, so it is added here.
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/Veltrane/stations.json");
}

std::optional<QByteArray> StationCacheFile::read() {
    QFile file(path());
    // A cache is at most a few megabytes; anything far beyond is no cache of ours.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024 * 1024) return std::nullopt;
    // An empty file gives an empty array rather than none; decodeStationCache then rejects it as
    // JSON.
    return file.readAll();
}

bool StationCacheFile::write(const QByteArray& data) {
    const QString folder = QFileInfo(path()).path();
    if (!QDir().mkpath(folder)) return false;
    // QSaveFile writes to a temporary file and puts it in place only in commit(), so a return
    // before that leaves the earlier cache intact.
    QSaveFile file(path());
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) return false;
    // The rename is a change to the folder, so the folder itself is synced for it to survive a
    // power cut. By now the new file is in place, so a folder that cannot be opened does not turn
    // the result into a failure.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return true;
}

void StationCacheFile::remove() { QFile::remove(path()); }

}  // namespace veltrane
