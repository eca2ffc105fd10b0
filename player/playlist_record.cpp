// SPDX-License-Identifier: GPL-3.0-or-later
#include "playlist_record.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>

namespace veltrane {

namespace {

std::optional<QUuid> uuidFromText(const QString& text) {
    static const QRegularExpression form(QStringLiteral(
        "\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    if (!form.match(text).hasMatch()) return std::nullopt;
    return QUuid::fromString(text);
}

// A value that is no entry fails the record; `relative` tells an entry that
// decoded but names no absolute address.
std::optional<AudioEntry> entryFromJson(const QJsonValue& value, bool& relative) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(QLatin1String("id"));
    const QJsonValue url = object.value(QLatin1String("url"));
    const QJsonValue title = object.value(QLatin1String("title"));
    if (!id.isString() || !url.isString() || !title.isString()) return std::nullopt;
    const std::optional<QUuid> uuid = uuidFromText(id.toString());
    if (!uuid) return std::nullopt;
    const QUrl parsed(url.toString(), QUrl::StrictMode);
    if (!parsed.isValid()) return std::nullopt;
    relative = parsed.isRelative();
    return AudioEntry(*uuid, parsed, title.toString());
}

}  // namespace

QByteArray encodePlaylist(const QList<AudioEntry>& entries) {
    QJsonArray array;
    for (const AudioEntry& entry : entries) {
        array.append(QJsonObject{{QStringLiteral("id"), entry.idText()},
                                 {QStringLiteral("url"), entry.url.toString(QUrl::FullyEncoded)},
                                 {QStringLiteral("title"), entry.title}});
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<AudioEntry>> decodePlaylist(const QByteArray& data) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    QList<AudioEntry> entries;
    for (const QJsonValue& value : document.array()) {
        bool relative = false;
        std::optional<AudioEntry> entry = entryFromJson(value, relative);
        if (!entry) return std::nullopt;
        if (!relative) entries.append(std::move(*entry));
    }
    return entries;
}

PlaylistRead readPlaylist(const QByteArray& data) {
    PlaylistRead read;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return read;
    read.entries.emplace();
    const QJsonArray values = document.array();
    for (qsizetype index = 0; index < values.size(); ++index) {
        bool relative = false;
        std::optional<AudioEntry> entry = entryFromJson(values[index], relative);
        if (!entry) {
            const QJsonValue title = values[index].toObject().value(QLatin1String("title"));
            read.skipped << (title.isString() && !title.toString().trimmed().isEmpty()
                                 ? title.toString()
                                 : QStringLiteral("entry %1").arg(index + 1));
            continue;
        }
        if (!relative) read.entries->append(std::move(*entry));
    }
    return read;
}

}  // namespace veltrane
