// SPDX-License-Identifier: GPL-3.0-or-later
// The size-limited HTTPS GET of the release feed and the directory, against a
// real local HTTPS server: what counts as a body, limits announced and
// arriving, silence, addresses that are not HTTPS, and a caller that leaves.
#include "bounded_https_get.h"
#include "local_https_server.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace veltrane {
namespace {

using testing::HttpRequest;
using testing::HttpResponse;
using testing::LocalHttpsServer;
using namespace std::chrono_literals;

// Drives startBoundedHttpsGet with requests to a LocalHttpsServer whose answers a test scripts
// through setHandler before sending. The fixture's request() builds a request that would succeed,
// a test changes the fields it cares about, and get() runs the event loop until the callback has
// delivered its result. A failure of whatever kind arrives as a missing body, so the tests tell
// causes apart by the handler and limits they set up. The last test bypasses get() because it has
// to destroy the context object while the transfer is still open.
constexpr qint64 kLimit = 65536;

class BoundedHttpsGetTest : public ::testing::Test {
protected:
    void SetUp() override { server.trustInThisProcess(); }

    // Runs one GET to completion; the outcome and how often `done` ran.
    struct Outcome {
        std::optional<QByteArray> body;
        int calls = 0;
    };
    Outcome get(BoundedHttpsGet request) {
        // Shared with the callback rather than captured by reference, so the result stays valid
        // for as long as the callback exists, even if the wait below gives up first.
        auto outcome = std::make_shared<Outcome>();
        QObject context;
        startBoundedHttpsGet(network, request, &context, [outcome](std::optional<QByteArray> body) {
            outcome->body = std::move(body);
            ++outcome->calls;
        });
        EXPECT_EQ(outcome->calls, 0);  // never from inside the call
        // The 20 s wait is longer than the 10 s default time-out, so a stalled default request
        // ends through its own time-out and not through this check.
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome->calls > 0; }, 20000));
        // A second callback within these 50 ms would raise the count, which is what makes a later
        // check for one call mean exactly one.
        QTest::qWait(50);  // nothing more arrives
        return *outcome;
    }

    BoundedHttpsGet request(const QString& path = "/doc") const {
        BoundedHttpsGet r;
        r.url = QUrl("https://" + server.authority() + path);
        r.bodyLimit = kLimit;
        r.timeout = 10s;
        return r;
    }

    LocalHttpsServer server;
    // Declared after the server and therefore destroyed before it, so the client side is gone
    // before the server it talks to.
    QNetworkAccessManager network;
};

TEST_F(BoundedHttpsGetTest, OnlyAWholeAnswerOfStatus200WithinTheLimitIsABody) {
    const struct {
        const char* what;
        HttpResponse response;
        // An empty QByteArray and nullopt are different expectations: the first is a valid
        // document of no bytes, the second means there is no result.
        std::optional<QByteArray> body;
    } cases[] = {
        {"a small document", HttpResponse{200, "{\"release\":null}"}, QByteArray("{\"release\":null}")},
        {"an empty document", HttpResponse{200, ""}, QByteArray("")},
        {"exactly the limit", HttpResponse{200, QByteArray(kLimit, 'x')}, QByteArray(kLimit, 'x')},
        {"one byte more", HttpResponse{200, QByteArray(kLimit + 1, 'x')}, std::nullopt},
        {"not found", HttpResponse{404, "{}"}, std::nullopt},
        {"not modified", HttpResponse{304, ""}, std::nullopt},
        {"a server error", HttpResponse{503, "{}"}, std::nullopt},
        {"no content", HttpResponse{204, ""}, std::nullopt},
    };
    // The limit is inclusive: 65536 bytes pass and 65537 do not. The 304 and 204 rows carry the
    // same empty body as the accepted 200 row, so the status alone must reject them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HttpResponse response = c.response;
        server.setHandler([response](const HttpRequest&) { return response; });
        const Outcome outcome = get(request());
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.body, c.body);
    }
}

TEST_F(BoundedHttpsGetTest, ABodyWithoutALengthIsAbandonedSoonAfterTheLimit) {
    // The second limit, 4 MiB, shows that the cut-off follows bodyLimit and is not a fixed size.
    for (const qint64 limit : {kLimit, qint64(4) << 20}) {
        SCOPED_TRACE(limit);
        // The stream callable and the test both hold the counter, so it outlives whichever
        // finishes first. It is atomic so that it can be read here while the stream is still
        // adding to it.
        auto sent = std::make_shared<std::atomic<qint64>>(0);
        server.setHandler([sent](const HttpRequest&) {
            HttpResponse r;
            // Each call yields another 16384 bytes and there is no last block, so the response has
            // no end of its own.
            r.stream = [sent] {
                *sent += 16384;
                return QByteArray(16384, ' ');
            };
            return r;
        });
        BoundedHttpsGet r = request();
        r.bodyLimit = limit;
        r.timeout = 60s;  // only the limit can end it: the data never pauses
        const Outcome outcome = get(r);
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.body, std::nullopt);
        // Giving up before the limit has been passed would also return no body, so the sent count
        // must exceed the limit.
        EXPECT_GT(sent->load(), limit);
        // The bound leaves room for data already buffered on its way when the client stops. For
        // the 65536 limit it is 1048576 + 8388608 = 9437184 bytes.
        EXPECT_LT(sent->load(), 16 * limit + (8 << 20));
    }
}

TEST_F(BoundedHttpsGetTest, HeadersAreSentOverHttp11AndSilenceTimesOut) {
    server.setHandler([](const HttpRequest&) { return HttpResponse{200, "ok"}; });
    BoundedHttpsGet r = request("/json/stations/search?limit=100");
    r.headers = {{"User-Agent", "Veltrane/0.3"}};
    EXPECT_EQ(get(r).body, QByteArray("ok"));
    // An assertion rather than an expectation: the lines below index the first request, which must
    // exist.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].target, "/json/stations/search?limit=100");
    EXPECT_EQ(server.requests()[0].headers.value("user-agent"), "Veltrane/0.3");
    // A client offering to upgrade a connection to HTTP/2 sends this header, so its absence shows
    // that no upgrade was offered.
    EXPECT_FALSE(server.requests()[0].headers.contains("http2-settings"));

    server.setHandler([](const HttpRequest&) {
        HttpResponse silent;
        silent.hang = true;
        return silent;
    });
    // Far below the 20 s wait in get(), so the time-out is what ends the silent transfer.
    r.timeout = 300ms;
    const Outcome outcome = get(r);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.body, std::nullopt);
}

TEST_F(BoundedHttpsGetTest, AddressesThatAreNotHttpsFailUnsent) {
    server.setHandler([](const HttpRequest&) { return HttpResponse{200, "ok"}; });
    // The http address names the real server, so sending it would be recorded there. The others
    // have no host, a foreign scheme, or nothing at all.
    for (const QString& address : {"http://" + server.authority() + "/doc", QString("https:///doc"),
                                   QString("ftp://127.0.0.1/doc"), QString()}) {
        SCOPED_TRACE(address.toStdString());
        BoundedHttpsGet r = request();
        r.url = QUrl(address);
        // get() also checks that the callback has not run on return, so a refused address must
        // report its failure later through the event loop, just as a network failure does.
        const Outcome outcome = get(r);
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.body, std::nullopt);
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(BoundedHttpsGetTest, ACallerThatLeavesHearsNothing) {
    server.setHandler([](const HttpRequest&) {
        HttpResponse slow;
        slow.hang = true;
        return slow;
    });
    int calls = 0;
    QPointer<QNetworkReply> reply;
    {
        QObject context;
        BoundedHttpsGet r = request();
        r.timeout = 60s;
        reply = startBoundedHttpsGet(network, r, &context, [&calls](std::optional<QByteArray>) { ++calls; });
        ASSERT_TRUE(reply);
        // Waits until the server holds the request, so that the context dies in the middle of a
        // transfer and not before it began.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, 10000));
    }
    // The transfer ends with its caller, long before its time-out, and the
    // reply goes away by itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return reply.isNull(); }, 10000));
    // Leaves time for a callback that was already queued to show itself before the count is
    // checked.
    QTest::qWait(100);
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace veltrane
