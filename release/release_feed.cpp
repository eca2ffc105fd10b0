#include "release_feed.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTextBoundaryFinder>
#include <QUrl>

#include <cmath>

namespace veltrane {

namespace {

constexpr qsizetype maximumVersionLength = 30;
constexpr qsizetype maximumNotesLength = 4000;

std::optional<QString> stringValue(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

// JSON numbers that are whole and exactly representable; 42.0 counts, 42.5
// and 1e300 do not.
std::optional<qint64> integerValue(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble()) return std::nullopt;
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong) return variant.toLongLong();
    const double d = value.toDouble();
    constexpr double exactLimit = 9007199254740992.0;  // 2^53
    if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > exactLimit) return std::nullopt;
    return static_cast<qint64>(d);
}

std::optional<PublishedRelease> decodeRelease(const QJsonObject& object) {
    const auto version = stringValue(object, "version");
    const auto build = integerValue(object, "build");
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
    const QUrl url(release.download, QUrl::StrictMode);
    if (!url.isValid()) return false;
    // QUrl lowers the scheme's case; the feed must write it exactly.
    if (url.scheme() != QLatin1String("https") || !release.download.startsWith(QLatin1String("https:")))
        return false;
    const QString host = QUrl(QStringLiteral("https://") + makerHost, QUrl::StrictMode).host();
    if (host.isEmpty() || url.host() != host) return false;
    if (url.port() != -1 && url.port() != 443) return false;
    // "https://@host" carries an empty user part: still a user.
    if (!url.userName().isEmpty() || !url.password().isEmpty() ||
        url.authority().contains(QLatin1Char('@')))
        return false;
    return true;
}

qsizetype characterCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

}  // namespace veltrane
