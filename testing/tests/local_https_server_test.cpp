// SPDX-License-Identifier: GPL-3.0-or-later
#include "local_https_server.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTest>

#include <gtest/gtest.h>

using veltrane::testing::HttpResponse;
using veltrane::testing::LocalHttpsServer;

// Exercises the local HTTPS server over real TLS connections, once with a fixed reply and once
// with an endless one. Each test trusts the server in this process and installs a handler before
// its client connects, then runs the event loop until the result arrives or ten seconds pass.
TEST(LocalHttpsServerTest, AnswersATrustedGetAndRecordsIt) {
    LocalHttpsServer server;
    server.trustInThisProcess();
    server.setHandler([](const auto&) { return HttpResponse{200, "hello", {{"Content-Type", "text/plain"}}}; });
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl("https://" + server.authority() + "/path?q=1"));
    request.setRawHeader("User-Agent", "Probe/1");
    QNetworkReply* reply = manager.get(request);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
    EXPECT_EQ(reply->readAll(), "hello");
    // Fatal on mismatch, because the next checks index element 0.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].target, "/path?q=1");
    // Sent as "User-Agent" but looked up in lower case, so header lookup must not depend on the
    // sender's casing.
    EXPECT_EQ(server.requests()[0].headers.value("user-agent"), "Probe/1");
    reply->deleteLater();
}

TEST(LocalHttpsServerTest, StreamsUntilTheClientLeaves) {
    LocalHttpsServer server;
    server.trustInThisProcess();
    server.setHandler([](const auto&) {
        HttpResponse r;
        r.stream = [] { return QByteArray(4096, 'x'); };
        return r;
    });
    // A plain TLS client, so what is measured is the server alone.
    QSslSocket client;
    QByteArray received;
    QObject::connect(&client, &QSslSocket::encrypted, [&] { client.write("GET /live HTTP/1.1\r\nHost: test\r\n\r\n"); });
    QObject::connect(&client, &QSslSocket::readyRead, [&] { received += client.readAll(); });
    client.connectToHostEncrypted(server.host(), server.port());
    // Chunks are 4096 bytes, so passing 200000 takes about 49 of them; a single stream call cannot
    // satisfy this.
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.size() > 200000; }, 10000)) << received.size() << " bytes";
    EXPECT_TRUE(received.startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_FALSE(received.contains("Content-Length"));
    // Drops the connection while received, which the readyRead handler captures by reference,
    // still exists; it is destroyed before client.
    client.abort();
}
