// SPDX-License-Identifier: GPL-3.0-or-later
// A real HTTPS server on 127.0.0.1 for tests, with a throwaway certificate
// that only the test process trusts. It runs on a thread of its own, so a
// test may block its own thread while the server answers.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSslCertificate>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace veltrane::testing {

struct HttpRequest {
    QByteArray method;
    QByteArray target;                     // path and query as sent
    QMap<QByteArray, QByteArray> headers;  // names in lower case
};

struct HttpResponse {
    HttpResponse() = default;
    HttpResponse(int status, QByteArray body,
                 QList<std::pair<QByteArray, QByteArray>> headers = {})
        : status(status), body(std::move(body)), headers(std::move(headers)) {}

    int status = 200;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
    bool hang = false;  // never answer (for time-outs); the connection stays open
    // When set, the body is produced by repeated calls until it returns an
    // empty array (or forever), sent without a length: a live stream.
    std::function<QByteArray()> stream;
    // When above zero, the body (with its length) goes out one byte per
    // interval: a server that is never silent long enough to time out.
    int trickleMilliseconds = 0;
};

class LocalHttpsServer {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    // Starts listening at once on a free port of 127.0.0.1.
    LocalHttpsServer();
    // With a certificate for another name only ("wrong.example"): a client
    // that trusts it must still refuse it at 127.0.0.1.
    explicit LocalHttpsServer(const QString& certificateName);
    ~LocalHttpsServer();
    LocalHttpsServer(const LocalHttpsServer&) = delete;
    LocalHttpsServer& operator=(const LocalHttpsServer&) = delete;

    quint16 port() const;
    QString host() const { return QStringLiteral("127.0.0.1"); }
    // "127.0.0.1:PORT", the form a host setting takes.
    QString authority() const;
    QSslCertificate certificate() const;
    // PEM file of the certificate, for clients outside Qt.
    QString certificateFile() const;

    void setHandler(Handler handler);
    QList<HttpRequest> requests() const;
    void clearRequests();

    // Adds the certificate to Qt's default TLS configuration of this process.
    void trustInThisProcess() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace veltrane::testing
