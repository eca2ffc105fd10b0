// SPDX-License-Identifier: GPL-3.0-or-later
// The maker's release feed: a JSON document naming the newest published
// release, and the check a release must pass before it is offered.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace veltrane {

struct PublishedRelease {
    QString version;   // shown to the user
    qint64 build = 0;  // compared with the running build
    QString download;  // where "Update" leads, as written in the feed
    QString notes;
};

struct ReleaseFeed {
    std::optional<PublishedRelease> release;  // none when absent or null

    // None when the body is not such a document: not a JSON object, a
    // "release" that is neither null nor an object, or a release missing one
    // of its four keys or holding a value of the wrong type. Unknown keys are
    // ignored.
    static std::optional<ReleaseFeed> decode(const QByteArray& body);
};

// A newer release is offered only when its version has at most 30 characters,
// its notes at most 4000, and its download is "https" on exactly the maker's
// host, on the default port, without user or password. `makerHost` is the
// host setting; a port in it does not extend to downloads.
bool passesReleaseCheck(const PublishedRelease& release, const QString& makerHost);

// Characters as the user sees them (grapheme clusters), not UTF-16 units.
qsizetype characterCount(const QString& text);

}  // namespace veltrane
