// SPDX-License-Identifier: GPL-3.0-or-later
// Follows a stream address through its redirects with Qt Network before the
// media backend opens it: every hop must pass the stream address rule (HTTPS,
// a host, no credentials) and present a certificate valid for its host.
// Answers with the address that finally answers 2xx (its body is not read),
// or none. The backend then opens that address with redirects off, so what
// plays is exactly what was checked.
#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkReply;

namespace veltrane {

class StreamResolver : public QObject {
    Q_OBJECT

public:
    static constexpr int maximumRedirects = 8;
    static constexpr std::chrono::milliseconds silenceTimeout{8000};
    static constexpr std::chrono::milliseconds deadline{20000};  // for every hop together

    explicit StreamResolver(QObject* parent = nullptr);
    ~StreamResolver() override;

    // Ends any resolution still running (its answer is not given) and starts one.
    void resolve(const QUrl& url, std::function<void(std::optional<QUrl>)> done);
    void cancel();

private:
    void request(const QUrl& url, int redirects);
    void finish(std::optional<QUrl> url);

    QNetworkAccessManager network_;
    QPointer<QNetworkReply> reply_;
    std::function<void(std::optional<QUrl>)> done_;
    std::chrono::steady_clock::time_point started_;
};

}  // namespace veltrane
