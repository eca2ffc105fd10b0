// SPDX-License-Identifier: GPL-3.0-or-later
// One station of the radio directory, with the directory's own field names.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace veltrane {

struct DirectoryStation {
    // Longer texts are refused as other unusable stations are: a directory
    // answer must not grow the list and its saved copy without bound.
    static constexpr qsizetype maximumTextLength = 200;      // id, name, country, tags
    static constexpr qsizetype maximumAddressBytes = 2048;   // url_resolved, in UTF-8

    QString stationuuid;
    QString name;
    QString country;
    QString tags;
    QString url_resolved;

    QString id() const { return stationuuid; }
    // The playable stream address, by the same rule as typed addresses.
    std::optional<QUrl> url() const;
    // Every text within its cap.
    bool withinLimits() const;

    // All five keys must be present with text values.
    static std::optional<DirectoryStation> fromJson(const QJsonObject& object);
    QJsonObject toJson() const;

    bool operator==(const DirectoryStation&) const = default;
};

// A directory answer: a JSON array of station objects. One element that is
// not a valid station fails the whole page.
std::optional<QList<DirectoryStation>> decodeDirectoryPage(const QByteArray& body);

}  // namespace veltrane
