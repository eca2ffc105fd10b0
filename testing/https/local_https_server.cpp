// SPDX-License-Identifier: GPL-3.0-or-later
#include "local_https_server.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>
#include <QProcess>
#include <QSemaphore>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>
#include <QTemporaryDir>
#include <QThread>

#include <stdexcept>

namespace veltrane::testing {

namespace {

// Answers HTTPS requests on a thread of its own with whatever the test's handler returns. The
// constructor has the openssl program make a key and a self-signed certificate, starts the thread
// and creates the server there, returning once it listens. For each connection serve() collects
// bytes up to the end of the headers, logs the request, calls the handler and sends the answer
// whole, as a stream, byte by byte, or not at all. The destructor takes the server down on its own
// thread before ending that thread.
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

}  // namespace

struct LocalHttpsServer::Impl {
    QTemporaryDir dir;
    QSslCertificate certificate;
    QSslKey key;
    QThread thread;
    QSslServer* server = nullptr;  // lives on `thread`
    quint16 port = 0;

    // Guards handler and requests, which the test and the server thread both use. The port needs
    // no lock: it is written before the constructor returns and stays the same afterwards.
    mutable std::mutex mutex;
    Handler handler;
    QList<HttpRequest> requests;

    void makeCertificate(const QString& name) {
        const QString keyPath = dir.filePath(QStringLiteral("key.pem"));
        const QString certPath = dir.filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        // The key has no passphrase, so it loads without a prompt. An address must stand in the
        // subjectAltName as an IP entry, because clients do not match it against DNS entries.
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                       QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath,
                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=") + name, QStringLiteral("-addext"),
                       name == QLatin1String("127.0.0.1") ? QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")
                                                          : QStringLiteral("subjectAltName=DNS:") + name});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            throw std::runtime_error("openssl could not make a test certificate");
        QFile k(keyPath), c(certPath);
        k.open(QIODevice::ReadOnly);
        c.open(QIODevice::ReadOnly);
        key = QSslKey(k.readAll(), QSsl::Ec, QSsl::Pem);
        certificate = QSslCertificate(c.readAll(), QSsl::Pem);
        if (key.isNull() || certificate.isNull())
            throw std::runtime_error("the test certificate did not load");
    }

    void serve(QSslSocket* socket) {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
            // Once a request has been answered the buffer is null again; bytes that arrive later
            // are ignored, so a connection carries one request.
            if (buffer->isNull() && socket->property("answered").toBool()) return;
            buffer->append(socket->readAll());
            // The headers may arrive in pieces, so bytes gather until the blank line. What follows
            // it, such as a request body, is not passed to the handler.
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) return;
            socket->setProperty("answered", true);
            HttpRequest request;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.target = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                           lines[i].mid(colon + 1).trimmed());
            }
            *buffer = QByteArray();
            Handler h;
            {
                // The request is logged before the handler runs, so a test sees it even if the
                // answer hangs. The handler is copied and called without the lock, so it may
                // itself call requests() or setHandler().
                std::lock_guard lock(mutex);
                requests.append(request);
                h = handler;
            }
            HttpResponse response = h ? h(request) : HttpResponse(404, "not found");
            if (response.hang) return;
            QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                              reasonPhrase(response.status) + "\r\n";
            for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
            if (!response.stream) {
                head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
            }
            head += "Connection: close\r\n\r\n";
            socket->write(head);
            if (response.stream) {
                auto next = response.stream;
                auto pump = [socket, next] {
                    // Stops asking for chunks while 64 KiB wait to be sent; encryptedBytesWritten
                    // calls the pump again. An endless stream therefore does not pile up in
                    // memory.
                    while (socket->bytesToWrite() < 64 * 1024) {
                        const QByteArray chunk = next();
                        if (chunk.isEmpty()) {
                            socket->disconnectFromHost();
                            return;
                        }
                        socket->write(chunk);
                    }
                };
                QObject::connect(socket, &QSslSocket::encryptedBytesWritten, socket, pump);
                pump();
                return;
            }
            if (response.trickleMilliseconds > 0) {
                auto* timer = new QTimer(socket);  // ends with the connection
                auto left = std::make_shared<QByteArray>(response.body);
                // One byte per tick, then one more tick to close: 10 bytes at 200 ms end after
                // about 2.2 s.
                QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, left] {
                    if (left->isEmpty()) {
                        timer->stop();
                        socket->disconnectFromHost();
                        return;
                    }
                    socket->write(left->left(1));
                    left->remove(0, 1);
                });
                timer->start(response.trickleMilliseconds);
                return;
            }
            socket->write(response.body);
            socket->disconnectFromHost();
        });
        QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QSslSocket::errorOccurred, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        // Data that came in before the connections above were made has already sent its signal, so
        // it is raised once more by hand.
        if (socket->bytesAvailable() > 0) emit socket->readyRead();
    }
};

LocalHttpsServer::LocalHttpsServer() : LocalHttpsServer(QStringLiteral("127.0.0.1")) {}

LocalHttpsServer::LocalHttpsServer(const QString& certificateName) : impl_(std::make_unique<Impl>()) {
    // Comes before the thread starts, so an exception from here leaves no running thread behind.
    impl_->makeCertificate(certificateName);
    impl_->thread.setObjectName(QStringLiteral("test-https-server"));
    impl_->thread.start();
    QSemaphore ready;
    QObject anchor;
    anchor.moveToThread(&impl_->thread);
    // The anchor lives on the server thread, so the call is queued there and the server and its
    // sockets belong to that thread. The semaphore holds this thread until port and server are
    // set.
    QMetaObject::invokeMethod(&anchor, [this, &ready] {
        auto* server = new QSslServer;
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(impl_->certificate);
        config.setPrivateKey(impl_->key);
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(config);
        server->setHandshakeTimeout(10000);
        QObject::connect(server, &QSslServer::pendingConnectionAvailable, server, [this, server] {
            while (QTcpSocket* s = server->nextPendingConnection())
                impl_->serve(static_cast<QSslSocket*>(s));
        });
        if (server->listen(QHostAddress::LocalHost, 0)) impl_->port = server->serverPort();
        impl_->server = server;
        ready.release();
    });
    ready.acquire();
    if (impl_->port == 0) throw std::runtime_error("the test HTTPS server could not listen");
}

LocalHttpsServer::~LocalHttpsServer() {
    QSemaphore done;
    QObject anchor;
    anchor.moveToThread(&impl_->thread);
    QMetaObject::invokeMethod(&anchor, [this, &done] {
        // Runs on the server's thread, as its sockets may not be touched from another one. abort()
        // leads to deleteLater(), not to deletion at once, so the pointers in the list stay valid
        // during the loop.
        impl_->server->close();
        // Open connections (hung or streaming) end with the server.
        for (QSslSocket* s : impl_->server->findChildren<QSslSocket*>()) s->abort();
        delete impl_->server;
        impl_->server = nullptr;
        done.release();
    });
    done.acquire();
    impl_->thread.quit();
    impl_->thread.wait();
}

quint16 LocalHttpsServer::port() const { return impl_->port; }

QString LocalHttpsServer::authority() const {
    return host() + QLatin1Char(':') + QString::number(port());
}

QSslCertificate LocalHttpsServer::certificate() const { return impl_->certificate; }

QString LocalHttpsServer::certificateFile() const {
    // The file goes away with the server, whose temporary directory holds it.
    return impl_->dir.filePath(QStringLiteral("cert.pem"));
}

void LocalHttpsServer::setHandler(Handler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->handler = std::move(handler);
}

QList<HttpRequest> LocalHttpsServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

void LocalHttpsServer::clearRequests() {
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
}

void LocalHttpsServer::trustInThisProcess() const {
    // Affects connections that take the default configuration after this call; the certificate is
    // not taken out again when the server ends.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificate(impl_->certificate);
    QSslConfiguration::setDefaultConfiguration(config);
}

}  // namespace veltrane::testing
