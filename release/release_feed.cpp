// SPDX-License-Identifier: GPL-3.0-or-later
#include "release_feed.h"

#include "json_integer.h"
#include "stream_address.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTextBoundaryFinder>
#include <QUrl>

namespace veltrane {

namespace {

constexpr qsizetype maximumVersionLength = 30;
constexpr qsizetype maximumNotesLength = 4000;

std::optional<QString> stringValue(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

std::optional<PublishedRelease> decodeRelease(const QJsonObject& object) {
    const auto version = stringValue(object, "version");
    const auto build = jsonInteger(object.value(QLatin1String("build")));
    const auto download = stringValue(object, "download");
    const auto notes = stringValue(object, "notes");
    if (!version || !build || !download || !notes) return std::nullopt;
    // "download" holds a URL: text that is not one makes the document fail.
    const QUrl url(*download, QUrl::StrictMode);
    if (url.isEmpty() || !url.isValid()) return std::nullopt;
    return PublishedRelease{*version, *build, *download, *notes};
}

}  // namespace

std::optional<ReleaseFeed> ReleaseFeed::decode(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonValue release = document.object().value(QLatin1String("release"));
    ReleaseFeed feed;
    if (release.isUndefined() || release.isNull()) return feed;
    if (!release.isObject()) return std::nullopt;
    feed.release = decodeRelease(release.toObject());
    if (!feed.release) return std::nullopt;
    return feed;
}

bool passesReleaseCheck(const PublishedRelease& release, const QString& makerHost) {
    if (characterCount(release.version) > maximumVersionLength) return false;
    if (characterCount(release.notes) > maximumNotesLength) return false;
    // HTTPS, a host and no user or password: the stream address rule.
    const std::optional<QUrl> url = playableStreamAddress(release.download);
    if (!url) return false;
    // The rule takes the scheme in any case; the feed must write it exactly.
    if (!release.download.startsWith(QLatin1String("https:"))) return false;
    const QString host = QUrl(QStringLiteral("https://") + makerHost, QUrl::StrictMode).host();
    if (host.isEmpty() || url->host() != host) return false;
    if (url->port() != -1 && url->port() != 443) return false;
    return true;
}

qsizetype characterCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

}  // namespace veltrane
