// SPDX-License-Identifier: GPL-3.0-or-later
#include "bounded_https_get.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace veltrane {

namespace {

// What has arrived of one body; never more than the limit plus one byte.
struct Download {
    QByteArray body;
    // Once set it stays set; the handlers below test it to ignore what still arrives.
    bool tooLarge = false;
};

}  // namespace

QNetworkReply* startBoundedHttpsGet(QNetworkAccessManager& network, const BoundedHttpsGet& get,
                                    QObject* context,
                                    std::function<void(std::optional<QByteArray> body)> done) {
    if (!get.url.isValid() || get.url.scheme() != QLatin1String("https") ||
        get.url.host().isEmpty()) {
        // Queued rather than called directly, so the caller has the function's return value before
        // done runs. If context is destroyed first, the call is dropped.
        QMetaObject::invokeMethod(
            context, [done = std::move(done)] { done(std::nullopt); }, Qt::QueuedConnection);
        return nullptr;
    }
    QNetworkRequest request(get.url);
    for (const auto& [name, value] : get.headers) request.setRawHeader(name, value);
    request.setTransferTimeout(static_cast<int>(get.timeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (get.networkOnly) {
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    }

    QNetworkReply* reply = network.get(request);
    auto* deadline = new QTimer(reply);  // ends with the reply
    deadline->setSingleShot(true);
    deadline->setTimerType(Qt::PreciseTimer);  // a coarse one may end a request early
    // The abort ends in finished with an error set, so a missed deadline reaches done through the
    // same handler as any other failure.
    QObject::connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline->start(std::max<qint64>(get.deadline.count(), 0));
    // One byte above the limit must fit, or an oversized body could not be told from one of
    // exactly the limit. The default limit gives 65537; limits of 256 KiB and more give
    // kBoundedReadBuffer.
    reply->setReadBufferSize(std::min(get.bodyLimit + 1, kBoundedReadBuffer));
    // However it ends, and whoever is still listening.
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    QObject::connect(context, &QObject::destroyed, reply, [reply, context] {
        // The order matters: abort() emits finished, and the handlers must be disconnected by then
        // so that done is not called for a context being destroyed.
        reply->disconnect(context);
        reply->abort();
    });
    const qint64 limit = get.bodyLimit;
    auto download = std::make_shared<Download>();
    auto overLimit = [reply, download] {
        // Set before abort(), which can emit finished before it returns; the finished handler then
        // already sees the flag and reports no body.
        download->tooLarge = true;
        download->body.clear();
        reply->abort();
    };
    auto receive = [reply, download, limit, overLimit] {
        while (!download->tooLarge && reply->bytesAvailable() > 0) {
            // The amount asked for is at least one, as the body never exceeds the limit here. With
            // a limit of 10 and 8 bytes held it reads up to 3, and an eleventh byte ends the
            // transfer.
            download->body.append(reply->read(limit + 1 - download->body.size()));
            if (download->body.size() > limit) overLimit();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, context, [reply, download, limit, overLimit] {
        if (download->tooLarge) return;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // A length equal to the limit passes. Without a declared length, receive alone enforces
        // it.
        if (length.isValid() && length.toLongLong() > limit) overLimit();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, context, receive);
    QObject::connect(reply, &QNetworkReply::finished, context,
                     [reply, download, receive, done = std::move(done)] {
                         // Collects bytes that arrived since the last readyRead. It must run
                         // before the tests below because it can still set tooLarge.
                         receive();
                         const int status =
                             reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                         std::optional<QByteArray> body;
                         if (!download->tooLarge && reply->error() == QNetworkReply::NoError &&
                             status == 200)
                             body = std::move(download->body);
                         download->body.clear();
                         done(std::move(body));
                     });
    return reply;
}

}  // namespace veltrane
