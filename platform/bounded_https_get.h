// SPDX-License-Identifier: GPL-3.0-or-later
// One HTTPS GET whose body is held to a size limit while it arrives, for the
// small JSON documents the application fetches (the release feed, directory
// pages). Over HTTP/1.1 only: there Qt's read buffer limit holds, while its
// HTTP/2 path reads ahead regardless of it. A body announced or arriving over
// the limit ends the transfer at once.
#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;
class QObject;

namespace veltrane {

struct BoundedHttpsGet {
    QUrl url;                                       // https only; anything else fails unsent
    qint64 bodyLimit = 65536;                       // bytes; one more is a failure
    std::chrono::milliseconds timeout{15000};      // of silence, per transfer
    // For the whole answer: a server trickling bytes never reaches the silence
    // time-out, so the request ends here whatever arrives.
    std::chrono::milliseconds deadline{60000};
    QList<std::pair<QByteArray, QByteArray>> headers;
    bool networkOnly = false;                       // neither read from nor kept in a cache
};

// The most Qt holds for a reply between two reads; the rest waits in the socket.
inline constexpr qint64 kBoundedReadBuffer = 256 * 1024;

// Starts the request on `network` and calls `done` once, on the thread of
// `context`, with the body of a 200 answer of at most `bodyLimit` bytes, or
// none on any failure (transport, time-out, deadline, another status, too
// large).
// Redirects may not leave HTTPS. Returns the reply while it runs (null when
// nothing was sent); it deletes itself once finished, and ending `context`
// aborts it unheard.
QNetworkReply* startBoundedHttpsGet(QNetworkAccessManager& network, const BoundedHttpsGet& get,
                                    QObject* context,
                                    std::function<void(std::optional<QByteArray> body)> done);

}  // namespace veltrane
