// SPDX-License-Identifier: GPL-3.0-or-later
#include "local_https_server.h"
#include "release_services.h"
#include "read_only_folder.h"
#include "scripted_alerts.h"
#include "scripted_workspace.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace std::chrono_literals;
using veltrane::Alert;
using veltrane::AlertIcon;
using veltrane::BundleInfo;
using veltrane::Preferences;
using veltrane::ReleaseServices;
using veltrane::ScriptedAlerts;
using veltrane::ScriptedWorkspace;
using veltrane::SystemPasteboard;
using veltrane::testing::HttpRequest;
using veltrane::testing::HttpResponse;
using veltrane::testing::LocalHttpsServer;

namespace {

// The tail the offer alert must carry after the release notes. It begins with a blank line and is
// compared character for character, so the curly apostrophe has to match the application's text
// exactly.
const QString updateHint =
    QStringLiteral("\n\nUpdate opens the new build’s download. Quit Veltrane before replacing the app.");

QString downloadFor(qint64 build) {
    // The maker's host without the test server's port: downloads must be on 443.
    return QStringLiteral("https://127.0.0.1/builds/") + QString::number(build);
}

// Builds a feed whose defaults describe an acceptable release, so a test that changes one argument
// knows that this argument alone decides the outcome.
QByteArray feedBody(qint64 build, const QString& download, const QString& version = "1.1",
                    const QString& notes = "Faster start.") {
    const QJsonObject release{{"version", version}, {"build", build}, {"download", download},
                              {"notes", notes}};
    return QJsonDocument(QJsonObject{{"release", release}}).toJson(QJsonDocument::Compact);
}

// An overload rather than a default argument, because the download depends on the build and C++
// does not let a default argument use another parameter.
QByteArray feedBody(qint64 build) { return feedBody(build, downloadFor(build)); }

// A valid document padded with white space to exactly `size` bytes.
QByteArray paddedTo(QByteArray body, qsizetype size) {
    // JSON allows white space after the document, so the padding changes the size and nothing
    // else. The body must not already be longer than the target: a negative count adds nothing and
    // the body would come back at its old length.
    body.append(QByteArray(size - body.size(), ' '));
    return body;
}

// The status is separate from the body so that a test can send a perfectly good feed with a bad
// status, and a refusal can then come from the status alone.
HttpResponse json(QByteArray body, int status = 200) {
    return HttpResponse(status, std::move(body), {{"Content-Type", "application/json"}});
}

}  // namespace

// Runs the release checks against an HTTPS server in this process and observes them from outside.
// A test first sets the server's answer, then makes a services object, scripts the user's reply
// and runs a check, and finally looks at the alerts shown, the addresses opened and the requests
// received. The services object is a local of the test body, so it goes before the server, alerts,
// workspace and pasteboard it was given. Those collect across several checks in one test, which is
// why the loops clear the alerts between cases.
class ReleaseServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Settings outlive a test, and some tests store the checks switch as off. The file has to
        // go before the maker's host is stored below, or the host would be deleted with it.
        QFile::remove(Preferences().fileName());
        server.trustInThisProcess();
        // Must happen before makeServices(), whose BundleInfo::current() picks up the host. This
        // is what sends the checks to the local server.
        Preferences().setText(QLatin1String(BundleInfo::makerHostKey), server.authority());
    }

    void serve(HttpResponse response) {
        // The response is captured by copy, because the handler answers later requests too, long
        // after this parameter is gone.
        server.setHandler([response](const HttpRequest&) { return response; });
    }

    // The running build is 42 unless a test says otherwise, so a feed with 43 is newer, 42 is the
    // same and 41 is older. An empty optional stands for a bundle without a build number. Each
    // call gives an object that has reminded of nothing yet.
    std::unique_ptr<ReleaseServices> makeServices(std::optional<QString> build = QString("42")) {
        BundleInfo bundle = BundleInfo::current();
        bundle.buildNumber = build;
        return std::make_unique<ReleaseServices>(alerts, workspace, pasteboard, bundle);
    }

    // Runs one check to its end.
    void runCheck(ReleaseServices& services, bool userInitiated) {
        services.checkRelease(userInitiated);
        // The check must count as running as soon as checkRelease() returns; otherwise the wait
        // below would end at once and the test would look at results too early. An ASSERT here
        // leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE(services.checking());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !services.checking(); }, 10000))
            << "the check never ended";
    }

    // Lists the messages in the order shown, so comparing the whole list checks the number and
    // order of the alerts along with their text.
    QStringList messages() const {
        QStringList result;
        for (const Alert& alert : alerts.shown()) result.append(alert.message);
        return result;
    }

    LocalHttpsServer server;
    ScriptedAlerts alerts;
    ScriptedWorkspace workspace;
    SystemPasteboard pasteboard;
};

TEST_F(ReleaseServicesTest, NewerBuildIsOfferedAndUpdateOpensItsDownload) {
    serve(json(feedBody(43)));
    auto services = makeServices();
    // The reply is scripted before the check starts, since the alert appears while runCheck() is
    // still waiting.
    alerts.answerWith("Update");
    ASSERT_NO_FATAL_FAILURE(runCheck(*services, false));

    const QList<HttpRequest> requests = server.requests();
    // Fatal, because the lines below index the first request.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/api/releases/latest");
    // Only what the HTTP stack itself sends.
    for (const QByteArray& name : requests[0].headers.keys())
        EXPECT_TRUE(QList<QByteArray>({"host", "connection", "accept-encoding", "accept-language",
                                       "user-agent", "cache-control", "pragma"})
                        .contains(name))
            << name.constData();

    ASSERT_EQ(alerts.shown().size(), 1);
    const Alert& alert = alerts.shown()[0];
    EXPECT_EQ(alert.message, "Veltrane 1.1 is available");
    EXPECT_EQ(alert.informativeText, "Faster start." + updateHint);
    EXPECT_EQ(alert.buttons, QStringList({"Update", "More Info", "Later"}));
    EXPECT_EQ(alert.icon, AlertIcon::Application);
    EXPECT_EQ(workspace.opened(), QList<QUrl>({QUrl(downloadFor(43))}));
    // Showing the offer is what records the build; later automatic checks then stay silent about
    // 43.
    EXPECT_EQ(services->remindedBuild(), 43);
}

TEST_F(ReleaseServicesTest, MoreInfoOpensTheReleaseNotesPageAndLaterOpensNothing) {
    serve(json(feedBody(43)));
    auto services = makeServices();
    alerts.answerWith("More Info");
    ASSERT_NO_FATAL_FAILURE(runCheck(*services, true));
    // The second check finds the same build 43 and still shows it, because a check the user asked
    // for ignores earlier reminders.
    alerts.answerWith("Later");
    ASSERT_NO_FATAL_FAILURE(runCheck(*services, true));
    EXPECT_EQ(alerts.shown().size(), 2);
    // A single entry after two alerts proves that Later opened nothing. The notes page keeps the
    // server's port, unlike a download, which must be on 443.
    EXPECT_EQ(workspace.opened(),
              QList<QUrl>({QUrl("https://" + server.authority() + "/release-notes")}));
}

TEST_F(ReleaseServicesTest, NoNewerReleaseIsReportedOnlyToTheUser) {
    // With 42 running, a feed of 42 is not newer: the build has to be strictly greater. The last
    // body has a plain HTTP download and a 31-character version, each of which would make build 43
    // fail, yet at 42 the answer is still that the user is up to date.
    const QByteArray bodies[] = {R"({"release":null})", "{}", feedBody(42), feedBody(41),
                                 R"({"release":null,"unknown":[1,2]})",
                                 // Only a newer release is checked.
                                 feedBody(42, "http://downloads.example/42", QString(31, 'v'))};
    for (const QByteArray& body : bodies) {
        SCOPED_TRACE(body.constData());
        serve(json(body));
        auto services = makeServices();
        alerts.clear();
        // The silent check comes first, so that an alert it showed by mistake could not be taken
        // for the one the user's check must show.
        ASSERT_NO_FATAL_FAILURE(runCheck(*services, false));
        EXPECT_TRUE(alerts.shown().isEmpty());

        ASSERT_NO_FATAL_FAILURE(runCheck(*services, true));
        ASSERT_EQ(alerts.shown().size(), 1);
        EXPECT_EQ(alerts.shown()[0].message, "You’re up to date");
        EXPECT_EQ(alerts.shown()[0].informativeText, "You have the latest published Veltrane build.");
        EXPECT_TRUE(alerts.shown()[0].buttons.isEmpty());  // the single default button
        EXPECT_EQ(services->remindedBuild(), std::nullopt);
    }
    EXPECT_TRUE(workspace.opened().isEmpty());
}

TEST_F(ReleaseServicesTest, RejectedFeedsFailForTheUserOnlyAndRememberNothing) {
    // The feed itself comes from this port, so the case using it shows that a download may not
    // borrow the feed's port even on the right host.
    const QString port = QString::number(server.port());
    struct Case { const char* name; HttpResponse response; };
    // The cases built from feedBody(43) offer a newer build and break one rule each. The sizes lie
    // one past the limit: 31, 4001 and 65537 here against 30, 4000 and 65536 in
    // ReleasesAtTheLimitsAreOffered.
    const Case cases[] = {
        {"download on another host", json(feedBody(43, "https://downloads.example/builds/43"))},
        {"download over plain HTTP", json(feedBody(43, "http://127.0.0.1/builds/43"))},
        {"download on port 8443", json(feedBody(43, "https://127.0.0.1:8443/builds/43"))},
        {"download on the feed's own port", json(feedBody(43, "https://127.0.0.1:" + port + "/b/43"))},
        {"download with a user name", json(feedBody(43, "https://user@127.0.0.1/builds/43"))},
        {"version of 31 characters", json(feedBody(43, downloadFor(43), QString(31, 'v')))},
        {"notes of 4001 characters", json(feedBody(43, downloadFor(43), "1.1", QString(4001, 'n')))},
        {"release missing its keys", json(R"({"release":{}})")},
        {"not JSON", json("<html>maintenance</html>")},
        {"body of 65537 bytes", json(paddedTo(feedBody(43), 65537))},
        {"status 304", HttpResponse(304, {})},
        {"status 500", json(feedBody(43), 500)},
        {"redirect to plain HTTP",
         HttpResponse(302, {}, {{"Location", "http://127.0.0.1:" + port.toUtf8() + "/api/releases/latest"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serve(c.response);
        auto services = makeServices();
        alerts.clear();
        ASSERT_NO_FATAL_FAILURE(runCheck(*services, false));
        EXPECT_TRUE(alerts.shown().isEmpty());

        // Runs on the same object as the failed automatic check, so it also shows that a failure
        // ends the check and leaves the next one free to start.
        ASSERT_NO_FATAL_FAILURE(runCheck(*services, true));
        ASSERT_EQ(alerts.shown().size(), 1);
        EXPECT_EQ(alerts.shown()[0].message, "Couldn’t check for updates");
        EXPECT_EQ(alerts.shown()[0].informativeText, "Check your connection and try again later.");
        EXPECT_TRUE(alerts.shown()[0].buttons.isEmpty());
        // A rejected release must not count as reminded, or a corrected feed with the same build
        // would be passed over by automatic checks.
        EXPECT_EQ(services->remindedBuild(), std::nullopt);
    }
    EXPECT_TRUE(workspace.opened().isEmpty());
}

TEST_F(ReleaseServicesTest, ReleasesAtTheLimitsAreOffered) {
    struct Case { const char* name; QByteArray body; };
    // The limits are inclusive, and a written-out port 443 is as good as none. Change these
    // together with the one-past values in the rejection test.
    const Case cases[] = {
        {"version of 30 characters", feedBody(43, downloadFor(43), QString(30, 'v'))},
        {"notes of 4000 characters", feedBody(43, downloadFor(43), "1.1", QString(4000, 'n'))},
        {"download on port 443", feedBody(43, "https://127.0.0.1:443/builds/43")},
        {"body of 65536 bytes", paddedTo(feedBody(43), 65536)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serve(json(c.body));
        auto services = makeServices();
        alerts.clear();
        // An automatic check is enough here: the object is new, so build 43 has not been shown and
        // must be offered.
        ASSERT_NO_FATAL_FAILURE(runCheck(*services, false));
        ASSERT_EQ(alerts.shown().size(), 1);
        EXPECT_TRUE(alerts.shown()[0].message.endsWith(" is available"));
        EXPECT_EQ(services->remindedBuild(), 43);
    }
}

TEST_F(ReleaseServicesTest, EndlessBodyIsAbandonedOnceItPassesTheLimit) {
    // Shared ownership, because the server keeps the handler and is a fixture member, so it
    // outlives the locals of this test body.
    auto sent = std::make_shared<std::atomic<qint64>>(0);
    server.setHandler([sent](const HttpRequest&) {
        HttpResponse response;
        // Each call yields another 4096 spaces and none ever ends the body. Sixteen chunks make
        // 65536 bytes, a size that is still accepted, so the seventeenth is the one that goes too
        // far.
        response.stream = [sent] {
            *sent += 4096;
            return QByteArray(4096, ' ');
        };
        return response;
    });
    auto services = makeServices();
    // Only the limit can end this check: the data never pauses.
    services->setRequestTimeout(60s);
    // runCheck() gives up after 10 seconds, well before the 60-second time-out, so a check that
    // ignored the limit would fail the test instead of ending by time-out.
    ASSERT_NO_FATAL_FAILURE(runCheck(*services, true));
    EXPECT_EQ(messages(), QStringList({"Couldn’t check for updates"}));
    // Shows that the check ended after the limit was passed and not through some earlier failure
    // that gives the same message.
    EXPECT_GT(sent->load(), ReleaseServices::bodyLimit);
}

TEST_F(ReleaseServicesTest, BusyApplicationLetsTheNetworkReadOnlyUpToTheLimit) {
    auto gate = std::make_shared<QSemaphore>(0);
    auto sent = std::make_shared<std::atomic<qint64>>(0);
    server.setHandler([gate, sent](const HttpRequest&) {
        HttpResponse response;
        response.stream = [gate, sent] {
            // Holds back the first chunk only, while nothing has been counted, so the body starts
            // once the test thread is ready to be busy. The 10-second bound keeps a failed test
            // from blocking the server for good.
            if (sent->load() == 0) gate->tryAcquire(1, 10000);
            *sent += 1 << 20;
            return QByteArray(1 << 20, ' ');
        };
        return response;
    });
    auto services = makeServices();
    services->setRequestTimeout(60s);
    services->checkRelease(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, 10000));

    // The GUI thread stays busy while the body pours in: whatever the network
    // thread reads ahead is held in memory, so it may read no further than
    // the limit and the rest must wait in the socket buffers.
    constexpr qint64 readAhead = 64 << 20;
    gate->release();
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    // A plain sleep and not a Qt wait: running the event loop here would let the check see the
    // data and stop, and the thread would no longer be busy. The loop ends early only if 64 MiB,
    // that is 67108864 bytes, have already gone out, which fails the test.
    while (std::chrono::steady_clock::now() < deadline && sent->load() < readAhead)
        std::this_thread::sleep_for(10ms);
    EXPECT_LT(sent->load(), readAhead);

    // The event loop runs again from here, so the check can now notice the oversized body and
    // fail.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !services->checking(); }, 10000));
    EXPECT_EQ(messages(), QStringList({"Couldn’t check for updates"}));
}

TEST_F(ReleaseServicesTest, SilentServerTimesOut) {
    HttpResponse silent;
    silent.hang = true;
    serve(silent);
    auto services = makeServices();
    // Far below the 10 seconds runCheck() allows, so each of the two checks ends by this time-out.
    services->setRequestTimeout(300ms);
    ASSERT_NO_FATAL_FAILURE(runCheck(*services, false));
    EXPECT_TRUE(alerts.shown().isEmpty());
    ASSERT_NO_FATAL_FAILURE(runCheck(*services, true));
    EXPECT_EQ(messages(), QStringList({"Couldn’t check for updates"}));
    // Two requests show that a check which timed out does not block the one after it.
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(ReleaseServicesTest, AFeedThatTricklesFailsAtItsDeadline) {
    HttpResponse trickle = json(feedBody(43));
    trickle.trickleMilliseconds = 500;  // never silent for the time-out, done after about a minute
    serve(trickle);
    auto services = makeServices();
    // Bytes arrive every 500 ms, so the 2-second silence limit is never reached; the 3-second
    // deadline for the whole request has to end the check.
    services->setRequestTimeout(2s);
    services->setRequestDeadline(3s);
    QElapsedTimer clock;
    clock.start();
    ASSERT_NO_FATAL_FAILURE(runCheck(*services, true));
    // The lower bound rules out the 2-second time-out as the cause, with 100 ms of slack for a
    // timer that fires slightly early. The upper bound is the 10-second wait in runCheck(), far
    // less than the whole body needs.
    EXPECT_GE(clock.elapsed(), 2900);
    EXPECT_EQ(messages(), QStringList({"Couldn’t check for updates"}));
}

TEST_F(ReleaseServicesTest, AskingWhileAnAutomaticCheckRunsReportsItsOutcome) {
    auto gate = std::make_shared<QSemaphore>(0);
    server.setHandler([gate](const HttpRequest&) {
        // Keeps the automatic check in flight until the test has asked for its own, bounded so
        // that a failed test cannot leave the server waiting.
        gate->tryAcquire(1, 10000);
        return json(feedBody(42));  // nothing newer
    });
    auto services = makeServices();
    services->checkRelease(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, 10000));
    services->checkForUpdates();
    gate->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !services->checking(); }, 10000));
    // An automatic check that finds build 42 would stay silent. The second message shows that
    // asking during the check turned its outcome into one for the user, without a second request.
    EXPECT_EQ(messages(), QStringList({"Already checking for updates", "You’re up to date"}));
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(ReleaseServicesTest, OverlappingChecksAreReducedToOne) {
    auto gate = std::make_shared<QSemaphore>(0);
    const QByteArray body = feedBody(43);
    server.setHandler([gate, body](const HttpRequest&) {
        gate->tryAcquire(1, 10000);
        return json(body);
    });
    auto services = makeServices();
    // start() begins the launch check itself, so the calls below all meet a check that is already
    // running.
    services->start();
    // The launch check is in flight, held by the server.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, 10000));
    EXPECT_TRUE(services->checking());
    services->checkRelease(false);
    EXPECT_TRUE(alerts.shown().isEmpty());  // another automatic check: nothing
    services->checkForUpdates();
    services->checkForUpdates();
    // The user is told, each time, that a check is already running.
    EXPECT_EQ(messages(), QStringList({"Already checking for updates", "Already checking for updates"}));
    EXPECT_EQ(alerts.shown().first().informativeText, "Veltrane will show what it finds when the check is done.");

    gate->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !services->checking(); }, 10000));
    EXPECT_EQ(server.requests().size(), 1);
    // The user asked twice, yet the result is shown once, after the two notices.
    EXPECT_EQ(messages(), QStringList({"Already checking for updates", "Already checking for updates",
                                       "Veltrane 1.1 is available"}));

    // Once it has ended, the menu command checks again.
    gate->release();
    // The first permit was used up by the launch check. The one just released lets this request
    // through at once; without it the server would hold the answer for 10 seconds, as long as
    // runCheck() waits.
    ASSERT_NO_FATAL_FAILURE(runCheck(*services, true));
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(ReleaseServicesTest, AutomaticChecksRemindOncePerBuildUserChecksAlways) {
    // The alert count over this test: the first automatic check shows build 43 (1), the second is
    // silent (1), the user's shows it again (2), another automatic one is silent (2), build 44 is
    // shown (3) and a new object shows 44 once more (4).
    serve(json(feedBody(43)));
    auto services = makeServices();
    ASSERT_NO_FATAL_FAILURE(runCheck(*services, false));
    ASSERT_NO_FATAL_FAILURE(runCheck(*services, false));
    EXPECT_EQ(alerts.shown().size(), 1);

    ASSERT_NO_FATAL_FAILURE(runCheck(*services, true));
    EXPECT_EQ(alerts.shown().size(), 2);
    ASSERT_NO_FATAL_FAILURE(runCheck(*services, false));
    EXPECT_EQ(alerts.shown().size(), 2);

    serve(json(feedBody(44, downloadFor(44), "1.2")));
    ASSERT_NO_FATAL_FAILURE(runCheck(*services, false));
    // value() returns an empty string when there is no third message, so a missing alert fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(messages().value(2), "Veltrane 1.2 is available");
    EXPECT_EQ(services->remindedBuild(), 44);

    // A new launch forgets what was shown.
    auto relaunched = makeServices();
    EXPECT_EQ(relaunched->remindedBuild(), std::nullopt);
    ASSERT_NO_FATAL_FAILURE(runCheck(*relaunched, false));
    EXPECT_EQ(alerts.shown().size(), 4);
}

TEST_F(ReleaseServicesTest, UnreadableRunningBuildCountsAsZero) {
    serve(json(feedBody(1)));
    // The whole text must be a number. Were "42a" or " 42" read as 42, the feed's build 1 would be
    // older and no alert would appear; counted as 0, they make build 1 newer.
    const std::optional<QString> builds[] = {QString("1.2"), std::nullopt, QString(""),
                                             QString(" 42"), QString("42a")};
    for (const auto& build : builds) {
        SCOPED_TRACE(build.value_or("(missing)").toStdString());
        auto services = makeServices(build);
        alerts.clear();
        ASSERT_NO_FATAL_FAILURE(runCheck(*services, false));
        EXPECT_EQ(messages(), QStringList({"Veltrane 1.1 is available"}));
    }
    // The counterpart: a readable "2" is compared as a number, and build 1 is then not newer.
    auto services = makeServices(QString("2"));
    alerts.clear();
    ASSERT_NO_FATAL_FAILURE(runCheck(*services, true));
    EXPECT_EQ(messages(), QStringList({"You’re up to date"}));
}

TEST_F(ReleaseServicesTest, LaunchCheckRunsAtOnceAndStartingAgainDoesNothing) {
    serve(json(feedBody(43)));
    auto services = makeServices();
    services->start();
    const QTimer* timer = services->checkTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_FALSE(timer->isSingleShot());
    EXPECT_EQ(timer->intervalAsDuration(), std::chrono::hours(6));
    ASSERT_TRUE(QTest::qWaitFor([&] { return alerts.shown().size() == 1; }, 10000));
    // The alert can be up before the check has ended, so both are awaited; otherwise the second
    // start() might meet a check that is still running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !services->checking(); }, 10000));

    // A second start must keep the same timer and begin no check. Posted events are delivered
    // next, so that a check queued by mistake would show up in the assertions.
    services->start();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(services->checking());
    EXPECT_EQ(services->checkTimer(), timer);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(ReleaseServicesTest, TimerRepeatsTheCheckWhileChecksAreOn) {
    serve(json(feedBody(43)));
    auto services = makeServices();
    services->setCheckInterval(30ms);
    services->start();
    // One launch check and at least two timer firings. The interval was set before start() so that
    // the test need not wait for the normal six hours.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() >= 3; }, 10000));
    EXPECT_EQ(alerts.shown().size(), 1);  // the same build, reminded once
}

TEST_F(ReleaseServicesTest, ChecksOffStopLaunchAndTimerChecksButNotTheMenuCommand) {
    serve(json(feedBody(43)));
    Preferences().setBoolean(QLatin1String(ReleaseServices::checksEnabledKey), false);
    auto services = makeServices();
    EXPECT_FALSE(services->checksEnabled());
    // Watches for checks that begin, not just for requests, so a check that started and ended
    // without reaching the server would be noticed too.
    QSignalSpy checks(services.get(), &ReleaseServices::checkingChanged);
    services->setCheckInterval(20ms);
    services->start();
    int firings = 0;
    // The timer keeps running while checks are off. Counting its firings proves that they came and
    // were ignored, which an empty request list alone would not.
    QObject::connect(services->checkTimer(), &QTimer::timeout, [&] { ++firings; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return firings >= 3; }, 10000));
    EXPECT_EQ(checks.count(), 0);
    EXPECT_TRUE(server.requests().isEmpty());

    services->checkForUpdates();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !services->checking(); }, 10000));
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(messages(), QStringList({"Veltrane 1.1 is available"}));

    // Switched on, the next firing checks.
    services->setChecksEnabled(true);
    EXPECT_FALSE(services->checking());  // not at once
    EXPECT_EQ(Preferences().boolean(QLatin1String(ReleaseServices::checksEnabledKey)), true);
    // At least two, not exactly two: at 20 ms the timer may have started more checks before the
    // wait looks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() >= 2; }, 10000));
}

TEST_F(ReleaseServicesTest, AChecksSwitchThatCannotBeSavedSaysWhyAndHoldsForTheRun) {
    const QString folder = QFileInfo(Preferences().fileName()).path();
    // Made while the folder can still be written, so that saving the switch is the one step that
    // meets the read-only folder.
    auto services = makeServices();
    {
        veltrane::testing::ReadOnlyFolder readOnly(folder);
        // Stops the test where the folder stays writable in spite of its permissions, as it does
        // for root, since saving would then succeed and no alert would be due.
        ASSERT_TRUE(readOnly.effective());
        services->setChecksEnabled(false);
    }
    EXPECT_FALSE(services->checksEnabled());
    EXPECT_EQ(messages(), QStringList({"Couldn’t save the update setting"}));
    EXPECT_EQ(alerts.shown().first().informativeText,
              "Couldn’t save the update setting: the settings folder is read-only.");
    // Works because the guard's scope has ended and the folder can be written again. The value
    // that could not be saved is kept until this retry, and the next line finds it stored.
    EXPECT_TRUE(Preferences::retryUnsaved().ok());
    EXPECT_EQ(Preferences().boolean(QLatin1String(ReleaseServices::checksEnabledKey)), false);
}

TEST_F(ReleaseServicesTest, ChecksSwitchReadsOnlyAStoredBoolean) {
    const QString key = QLatin1String(ReleaseServices::checksEnabledKey);
    struct Case { const char* name; QVariant stored; bool enabled; };
    // The number 0 and the word "off" look like a switch that is off, but only a stored boolean
    // counts; anything else leaves checks on, as when nothing is stored.
    const Case cases[] = {
        {"nothing stored", QVariant(), true},
        {"false", QVariant(false), false},
        {"true", QVariant(true), true},
        {"a number", QVariant(0), true},
        {"a word", QVariant("off"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An invalid QVariant stands for an absent key, which also clears what the previous case
        // stored.
        if (c.stored.isValid())
            Preferences().setRaw(key, c.stored);
        else
            Preferences().remove(key);
        EXPECT_EQ(makeServices()->checksEnabled(), c.enabled);
    }
    auto services = makeServices();
    QSignalSpy changed(services.get(), &ReleaseServices::checksEnabledChanged);
    services->setChecksEnabled(false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(Preferences().boolean(key), false);
    // A second object reads false, so the switch reached the settings and not just the object that
    // was changed.
    EXPECT_FALSE(makeServices()->checksEnabled());
}

TEST_F(ReleaseServicesTest, DestroyedWhileCheckingShowsNothing) {
    HttpResponse silent;
    silent.hang = true;
    serve(silent);
    auto services = makeServices();
    // Asked for by the user on purpose: an automatic check is silent when it fails, so it could
    // not show whether destruction suppresses the alert.
    services->checkRelease(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, 10000));
    services.reset();
    // Whatever the dead check left queued runs now.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(alerts.shown().isEmpty());
}

// Feedback needs no server.
class FeedbackTest : public ::testing::Test {
protected:
    void SetUp() override { QFile::remove(Preferences().fileName()); }

    // Fixed version and build numbers, so that the copied template can be compared with exact text
    // whatever the real bundle says.
    static BundleInfo bundle(std::optional<QString> feedback) {
        BundleInfo b = BundleInfo::current();
        b.shortVersion = QString("1.0");
        b.buildNumber = QString("42");
        b.feedbackAddress = feedback;
        return b;
    }

    ScriptedAlerts alerts;
    ScriptedWorkspace workspace;
    SystemPasteboard pasteboard;
};

TEST_F(FeedbackTest, ConfiguredHttpsAddressOpens) {
    Preferences().setText(QLatin1String(BundleInfo::feedbackAddressKey),
                          "https://feedback.example/veltrane?from=app");
    // Made after the address is stored and without a bundle of its own, so the address it opens
    // comes from the settings.
    ReleaseServices services(alerts, workspace, pasteboard);
    services.sendFeedback();
    EXPECT_EQ(workspace.opened(), QList<QUrl>({QUrl("https://feedback.example/veltrane?from=app")}));
    EXPECT_TRUE(alerts.shown().isEmpty());
}

TEST_F(FeedbackTest, OtherAddressesFallBackToTheTemplate) {
    struct Case { std::optional<QString> address; bool opens; };
    // In the first six cases the workspace would open whatever it is given, so the template
    // appears because the address was refused beforehand; even an upper-case scheme is refused.
    // The last address is acceptable, and there the failure to open it brings the template.
    const Case cases[] = {
        {std::nullopt, true},
        {QString("http://feedback.example/"), true},
        {QString("HTTPS://feedback.example/"), true},
        {QString("https:///no-host"), true},
        {QString("feedback.example/veltrane"), true},
        {QString("https://feedback example/"), true},
        {QString("https://feedback.example/"), false},  // nothing could open it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.value_or("(none)").toStdString());
        workspace.setSucceeds(c.opens);
        alerts.clear();
        alerts.answerWith("Cancel");
        // A marker that must survive: Cancel may not touch what the user had copied before.
        pasteboard.setText("kept");
        ReleaseServices services(alerts, workspace, pasteboard, bundle(c.address));
        services.sendFeedback();
        ASSERT_EQ(alerts.shown().size(), 1);
        EXPECT_EQ(alerts.shown()[0].message, "Copy a feedback template");
        EXPECT_EQ(alerts.shown()[0].informativeText,
                  "Copy the template and send it to the person who shared this test build.");
        EXPECT_EQ(alerts.shown()[0].buttons, QStringList({"Copy Template", "Cancel"}));
        EXPECT_EQ(pasteboard.text(), "kept");
    }
    // Only the last address was ever handed to the desktop.
    EXPECT_EQ(workspace.opened(), QList<QUrl>({QUrl("https://feedback.example/")}));
}

TEST_F(FeedbackTest, CopiedTemplateNamesTheBuildAndTheSystem) {
    ReleaseServices services(alerts, workspace, pasteboard, bundle(std::nullopt));
    alerts.answerWith("Copy Template");
    services.sendFeedback();
    const QString text = pasteboard.text();
    EXPECT_EQ(text, "Veltrane 1.0 (42)\n" + veltrane::operatingSystemVersion() +
                        "\n\nWhat happened?\n\nWhat did you expect?\n\nSteps to reproduce:\n");
    // Sections count from zero, so this is the second line, the one below the version and build.
    const QString systemLine = text.section('\n', 1, 1);
    EXPECT_TRUE(systemLine.contains(QSysInfo::kernelVersion())) << systemLine.toStdString();
}

TEST_F(FeedbackTest, MissingVersionsReadUnknown) {
    BundleInfo b = bundle(std::nullopt);
    b.shortVersion.reset();
    b.buildNumber.reset();
    ReleaseServices services(alerts, workspace, pasteboard, b);
    alerts.answerWith("Copy Template");
    services.sendFeedback();
    EXPECT_TRUE(pasteboard.text().startsWith("Veltrane Unknown (Unknown)\n"));
}

// No maker's host: no feed. release/tests/no_request_test.sh runs these cases
// under strace, which sees no socket but the local ones.
class UnconfiguredReleaseServicesTest : public ::testing::Test {
protected:
    void SetUp() override { QFile::remove(Preferences().fileName()); }

    std::unique_ptr<ReleaseServices> makeServices() {
        BundleInfo bundle = BundleInfo::current();
        // An empty maker's host is what makes configured() false; the rest of the bundle stays as
        // it is.
        bundle.makerHost.clear();
        return std::make_unique<ReleaseServices>(alerts, workspace, pasteboard, bundle);
    }

    ScriptedAlerts alerts;
    ScriptedWorkspace workspace;
    SystemPasteboard pasteboard;
};

TEST_F(UnconfiguredReleaseServicesTest, LaunchTimerAndUserChecksSendNothingAndOnlyTheUserHearsOfIt) {
    auto services = makeServices();
    EXPECT_FALSE(services->configured());
    services->setCheckInterval(20ms);
    services->start();
    int firings = 0;
    QObject::connect(services->checkTimer(), &QTimer::timeout, [&] { ++firings; });
    // Three firings with checks switched on, so the silence asserted below covers timer checks as
    // well as the launch check.
    ASSERT_TRUE(QTest::qWaitFor([&] { return firings >= 3; }, 10000));
    // So that no firing starts a check while the user's is awaited.
    services->setChecksEnabled(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !services->checking(); }, 10000));
    EXPECT_TRUE(alerts.shown().isEmpty());

    services->checkForUpdates();
    // Even with no host to ask, the check does not fail inside the call: it counts as running
    // first and reports afterwards, just like one that uses the network.
    EXPECT_TRUE(services->checking());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !services->checking(); }, 10000));
    ASSERT_EQ(alerts.shown().size(), 1);
    EXPECT_EQ(alerts.shown()[0].message, "Couldn’t check for updates");
    EXPECT_EQ(alerts.shown()[0].informativeText, "Check your connection and try again later.");
    EXPECT_FALSE(services->remindedBuild().has_value());
}

TEST_F(UnconfiguredReleaseServicesTest, AMakerHostInTheSettingsConfiguresIt) {
    EXPECT_FALSE(makeServices()->configured());
    // Stored before the next object is made, since the host is taken from the settings at
    // construction. No check is started, so nothing has to listen on this port.
    Preferences().setText(QLatin1String(BundleInfo::makerHostKey), "127.0.0.1:9");
    ReleaseServices services(alerts, workspace, pasteboard);
    EXPECT_TRUE(services.configured());
    EXPECT_EQ(services.feedUrl(), QUrl("https://127.0.0.1:9/api/releases/latest"));
}
