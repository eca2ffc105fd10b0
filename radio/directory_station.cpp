// SPDX-License-Identifier: GPL-3.0-or-later
#include "directory_station.h"

#include "stream_address.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace veltrane {

namespace {

// Converts stations between the directory's JSON and DirectoryStation, and measures their texts
// against the caps. The keys here serve both fromJson and toJson, so what one writes the other can
// read. Decoding checks only presence and type; the caps are a separate question that callers put
// through withinLimits.
const QLatin1String kStationUuid("stationuuid");
const QLatin1String kName("name");
const QLatin1String kCountry("country");
const QLatin1String kTags("tags");
const QLatin1String kUrlResolved("url_resolved");

// A missing key yields an undefined value, which is no string, so it fails just as null or a
// number does. An empty string is accepted.
bool readText(const QJsonObject& object, QLatin1String key, QString& into) {
    const QJsonValue value = object.value(key);
    if (!value.isString()) return false;
    into = value.toString();
    return true;
}

}  // namespace

std::optional<QUrl> DirectoryStation::url() const { return playableStreamAddress(url_resolved); }

namespace {

// Characters, not UTF-16 units: a name of 200 emoji is as long as one of 200 letters.
bool shortEnough(const QString& text, qsizetype limit) {
    // A character takes one or two UTF-16 units, so 200 units are at most 200 characters and more
    // than 400 units are surely over. Only lengths between need the conversion: 300 units pass as
    // 150 emoji but fail as 300 letters.
    if (text.size() <= limit) return true;
    if (text.size() > 2 * limit) return false;
    return text.toUcs4().size() <= limit;
}

}  // namespace

bool DirectoryStation::withinLimits() const {
    for (const QString* text : {&stationuuid, &name, &country, &tags})
        if (!shortEnough(*text, maximumTextLength)) return false;
    // Cheap first: a UTF-8 form is at least as long as the UTF-16 one.
    return url_resolved.size() <= maximumAddressBytes && url_resolved.toUtf8().size() <= maximumAddressBytes;
}

std::optional<DirectoryStation> DirectoryStation::fromJson(const QJsonObject& object) {
    DirectoryStation s;
    if (!readText(object, kStationUuid, s.stationuuid) || !readText(object, kName, s.name) ||
        !readText(object, kCountry, s.country) || !readText(object, kTags, s.tags) ||
        !readText(object, kUrlResolved, s.url_resolved))
        return std::nullopt;
    return s;
}

QJsonObject DirectoryStation::toJson() const {
    return QJsonObject{{kStationUuid, stationuuid},
                       {kName, name},
                       {kCountry, country},
                       {kTags, tags},
                       {kUrlResolved, url_resolved}};
}

std::optional<QList<DirectoryStation>> decodeDirectoryPage(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // An empty array passes and gives an empty page, which callers can tell from a failure.
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    const QJsonArray array = document.array();
    QList<DirectoryStation> page;
    page.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isObject()) return std::nullopt;
        auto station = DirectoryStation::fromJson(element.toObject());
        if (!station) return std::nullopt;
        page.append(std::move(*station));
    }
    return page;
}

}  // namespace veltrane
