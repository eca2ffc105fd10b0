// SPDX-License-Identifier: GPL-3.0-or-later
// The headless session over the simulated audio layer: the printed lines and
// the termination rule on SIGTERM and SIGINT.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTimer>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <optional>
#include <cstdio>

#include "headless_session.h"
#include "probe_support.h"
#include "simulated_hardware.h"
#include "sleep_watcher.h"

namespace veltrane::testing {
namespace {

using Call = SimulatedHardware::Call;

// Runs a whole headless session, from launch to exit code, over simulated hardware in the test's
// own process. The delegate owns the audio route and gets its hardware and sleep watcher injected;
// the session works on that delegate and prints to two temporary files. Its finished signal stores
// the code in exitCode, so the tests wait for that optional to fill and then compare the printed
// text and what the hardware still holds. Teardown runs in reverse: session, route, delegate,
// files.
class HeadlessSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        AudioRoute::Dependencies deps;
        deps.hardware = hardware;
        deps.sleepWatcher = &sleep;
        delegate = std::make_unique<AppDelegate>(deps);
        // A temporary file takes the place of stdout, so a test can read back the printed lines;
        // closing it in TearDown also deletes it.
        out = std::tmpfile();
        err = std::tmpfile();
        session = std::make_unique<HeadlessSession>(*delegate, out, err);
        // The lambda captures the fixture with no context object, so the connection lasts as long
        // as the session, which TearDown destroys while the fixture still exists.
        QObject::connect(session.get(), &HeadlessSession::finished, [this](int code) { exitCode = code; });
    }
    void TearDown() override {
        session.reset();
        // A test that left early on a failed ASSERT can leave the route running. Stopping ends
        // later than the call, so the delegate is kept until the route reports it is no longer
        // running.
        if (delegate->audioRoute().running()) {
            delegate->audioRoute().stop();
            waitUntil([&] { return !delegate->audioRoute().running(); });
        }
        delegate.reset();
        std::fclose(out);
        std::fclose(err);
        // The session's end told the application to leave its loop, which no
        // test runs: Qt keeps the request, and every later event loop of the
        // program would return at once. Running the loop once clears it.
        if (exitCode) {
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            QCoreApplication::exec();
        }
    }
    AudioRoute& route() { return delegate->audioRoute(); }

    std::shared_ptr<SimulatedHardware> hardware = std::make_shared<SimulatedHardware>();
    // The delegate's dependencies hold a plain pointer to this member; being declared before the
    // delegate, it outlives it.
    SleepWatcher sleep{SleepWatcher::Source::Scripted};
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<HeadlessSession> session;
    std::FILE* out = nullptr;
    std::FILE* err = nullptr;
    // Empty until the session ends, which keeps "still running" apart from exit code 0.
    std::optional<int> exitCode;
};

TEST_F(HeadlessSessionTest, PrintsEveryChangeAndQuitsAfterCleanupOnSigterm) {
    session->launch();
    ASSERT_TRUE(waitUntil([&] { return route().forwarding(); })) << contents(out).toStdString();
    std::raise(SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return exitCode.has_value(); }));
    EXPECT_EQ(*exitCode, 0);
    EXPECT_TRUE(hardware->holdsNothing());
    // The whole output is compared, so a missing, repeated or reordered line fails the test.
    EXPECT_EQ(contents(out),
              "status: Starting unmuted capture…\n"
              "detail: PipeWire setup runs separately from the interface. Original playback remains unmuted.\n"
              "status: Waiting for audio\n"
              "detail: Play audio in another app. Effects will turn on when Veltrane detects it.\n"
              "status: Passthrough · effects active\n"
              "detail: Your selected effects are applied to system audio.\n"
              "status: Stopping · cleanup requested\n"
              "status: Stopped · normal audio\n"
              "detail: Tap released; default output, device volume and device mute were not changed.\n");
    EXPECT_EQ(contents(err), "");
}

TEST_F(HeadlessSessionTest, SigintDoesTheSameAndASecondSignalWaitsForTheFirstStop) {
    session->launch();
    ASSERT_TRUE(waitUntil([&] { return route().status() == "Waiting for audio"; }));
    std::raise(SIGINT);
    // No events are processed by the test between the two signals, so the second arrives before
    // the first stop can have been waited for. The line count below shows that it starts no second
    // stop.
    std::raise(SIGINT);
    ASSERT_TRUE(waitUntil([&] { return exitCode.has_value(); }));
    EXPECT_EQ(*exitCode, 0);
    EXPECT_EQ(contents(out).count("status: Stopping · cleanup requested"), 1);
}

TEST_F(HeadlessSessionTest, IncompleteCleanupIsPrintedAndExitsThree) {
    // The status -16 must come through in three places: the detail line, the error output and, as
    // failed cleanup, exit code 3.
    hardware->failNext(Call::DestroyCapture, -16);
    session->launch();
    ASSERT_TRUE(waitUntil([&] { return route().status() == "Waiting for audio"; }));
    session->requestQuit();
    ASSERT_TRUE(waitUntil([&] { return exitCode.has_value(); }));
    EXPECT_EQ(*exitCode, 3);
    EXPECT_TRUE(contents(out).endsWith("status: Cleanup incomplete · retry Stop\ndetail: Release tap: -16\n"))
        << contents(out).toStdString();
    EXPECT_TRUE(contents(err).contains("Release tap: -16")) << contents(err).toStdString();
}

TEST_F(HeadlessSessionTest, QuitWithNothingToCleanUpEndsAtOnce) {
    hardware->setStatus(Call::CreateCapture, -50);
    session->launch();
    ASSERT_TRUE(waitUntil([&] { return route().status() == "Stopped · route unavailable"; }));
    session->requestQuit();
    // Checked without waiting: with no capture made there is nothing to release, so the code must
    // be set before requestQuit returns.
    ASSERT_TRUE(exitCode.has_value());
    EXPECT_EQ(*exitCode, 0);
    EXPECT_FALSE(contents(out).contains("Stopping"));
}

TEST_F(HeadlessSessionTest, QuitWhileTheStartIsInTheSystemCallWaitsForItsTeardown) {
    std::mutex lock;
    std::condition_variable changed;
    bool release = false, entered = false;
    // Holds the start inside the simulated system call until the test sets release. The wait gives
    // up the mutex meanwhile, so the test can take it.
    hardware->onCall(Call::StartCallback, [&] {
        std::unique_lock guard(lock);
        entered = true;
        changed.notify_all();
        changed.wait(guard, [&] { return release; });
    });
    session->launch();
    {
        std::unique_lock guard(lock);
        // The predicate covers the case where the callback was entered before this wait began; its
        // notification would otherwise be missed.
        changed.wait(guard, [&] { return entered; });
    }
    std::raise(SIGTERM);
    waitUntil([&] { return route().status() == "Stopping · cleanup requested"; });
    // The stop has been requested but the start call has not returned, so ending now would leave
    // its teardown undone.
    EXPECT_FALSE(exitCode.has_value());
    {
        std::lock_guard guard(lock);
        release = true;
        changed.notify_all();
    }
    ASSERT_TRUE(waitUntil([&] { return exitCode.has_value(); }));
    EXPECT_EQ(*exitCode, 0);
    EXPECT_TRUE(hardware->holdsNothing());
    EXPECT_TRUE(contents(out).endsWith("status: Stopped · normal audio\n"
                                       "detail: Tap released; default output, device volume and device mute were not changed.\n"))
        << contents(out).toStdString();
}

}  // namespace
}  // namespace veltrane::testing
