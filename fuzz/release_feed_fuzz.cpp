// SPDX-License-Identifier: GPL-3.0-or-later
// The release feed: any body decodes or is refused without harm; a decoded
// release written back as a feed decodes to the same release, and the check
// before offering it never accepts a download off the maker's host.
#include "fuzz_support.h"
#include "release_feed.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

using namespace veltrane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<ReleaseFeed> feed = ReleaseFeed::decode(fuzz::bytes(data, size));
    if (!feed || !feed->release) return 0;
    const PublishedRelease& release = *feed->release;
    const QJsonObject written{{QStringLiteral("version"), release.version},
                              {QStringLiteral("build"), release.build},
                              {QStringLiteral("download"), release.download},
                              {QStringLiteral("notes"), release.notes}};
    const std::optional<ReleaseFeed> again = ReleaseFeed::decode(
        QJsonDocument(QJsonObject{{QStringLiteral("release"), written}}).toJson(QJsonDocument::Compact));
    FUZZ_CHECK(again && again->release, "a written release decodes");
    FUZZ_CHECK(again->release->version == release.version && again->release->build == release.build &&
                   again->release->download == release.download && again->release->notes == release.notes,
               "the round trip keeps the release");
    const QString host = QStringLiteral("updates.veltrane.invalid");
    if (passesReleaseCheck(release, host)) {
        const QUrl url(release.download, QUrl::StrictMode);
        FUZZ_CHECK(url.scheme() == QLatin1String("https") && url.host() == host,
                   "an offered download is HTTPS on the maker's host");
        FUZZ_CHECK(url.userInfo().isEmpty(), "an offered download carries no user");
        FUZZ_CHECK(characterCount(release.version) <= 30 && characterCount(release.notes) <= 4000,
                   "an offered release has short texts");
    }
    return 0;
}
