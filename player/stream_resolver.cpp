// SPDX-License-Identifier: GPL-3.0-or-later
#include "stream_resolver.h"

#include "stream_address.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace veltrane {

StreamResolver::StreamResolver(QObject* parent) : QObject(parent) {}

StreamResolver::~StreamResolver() { cancel(); }

void StreamResolver::cancel() {
    done_ = nullptr;
    if (QNetworkReply* reply = reply_) {
        reply_.clear();
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void StreamResolver::resolve(const QUrl& url, std::function<void(std::optional<QUrl>)> done) {
    cancel();
    done_ = std::move(done);
    started_ = std::chrono::steady_clock::now();
    if (!playableStreamAddress(url.toString(QUrl::FullyEncoded))) {
        QMetaObject::invokeMethod(this, [this] { finish(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    request(url, 0);
}

void StreamResolver::request(const QUrl& url, int redirects) {
    const auto left = deadline - std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - started_);
    if (left.count() <= 0) {
        finish(std::nullopt);
        return;
    }
    QNetworkRequest get(url);
    // Each redirect is judged here, by the same rule as the first address.
    get.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    get.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    get.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    get.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    get.setTransferTimeout(int(silenceTimeout.count()));
    QNetworkReply* reply = network_.get(get);
    reply_ = reply;
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, reply, &QNetworkReply::abort);
    timer->start(left);
    // Decided on the answer's head: a stream's body never ends.
    const auto decide = [this, reply, url, redirects] {
        if (reply_ != reply) return;
        const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!code.isValid()) return;  // not yet answered
        const int status = code.toInt();
        const QByteArray location = reply->rawHeader("Location");
        reply_.clear();
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
        if (status >= 200 && status < 300) {
            finish(url);
            return;
        }
        if (status >= 300 && status < 400 && !location.isEmpty() && redirects < maximumRedirects) {
            const QUrl target = url.resolved(QUrl::fromEncoded(location, QUrl::StrictMode));
            if (const std::optional<QUrl> next = playableStreamAddress(target.toString(QUrl::FullyEncoded))) {
                request(*next, redirects + 1);
                return;
            }
        }
        finish(std::nullopt);
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, decide);
    connect(reply, &QNetworkReply::readyRead, this, decide);
    // A transport or certificate failure (Qt verifies the chain and the host name).
    connect(reply, &QNetworkReply::finished, this, [this, reply, decide] {
        if (reply_ != reply) return;
        if (reply->error() == QNetworkReply::NoError) {
            decide();
            if (reply_ != reply) return;
        }
        reply_.clear();
        reply->deleteLater();
        finish(std::nullopt);
    });
}

void StreamResolver::finish(std::optional<QUrl> url) {
    if (auto done = std::exchange(done_, nullptr)) done(std::move(url));
}

}  // namespace veltrane
