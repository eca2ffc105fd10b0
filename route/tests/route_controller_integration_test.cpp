// SPDX-License-Identifier: GPL-3.0-or-later
// The route controller over the real PipeWire layer, against a private daemon
// with WirePlumber: what another application plays must sound exactly as
// before after every start, mute, unmute and stop, and the watchdog must end
// the route and give the sound back when the output changes or disappears.
// Levels are measured on the sinks' monitors.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <map>
#include <thread>

#include "pipewire_fixture.h"
#include "pipewire_hardware.h"
#include "pipewire_profiler.h"
#include "route_controller.h"
#include "queue_test_support.h"

namespace veltrane {
namespace {

using namespace std::chrono_literals;
using testing::Levels;
using testing::PipeWireFixture;
using Steady = std::chrono::steady_clock;

constexpr double kToneAmplitude = 0.3;  // the sum of tone and route stays below 1.0
constexpr double kTolerance = 0.02;     // relative, on RMS

struct Report {
    std::string status;
    std::string detail;
    bool cleanupComplete = false;
    Steady::time_point when;
};

bool near(double value, double expected) {
    return expected > 0 && std::abs(value - expected) <= kTolerance * expected;
}

// Wake-ups so far (voluntary context switches: each one a sleep that ended) of
// this process's threads, but the test's own and the fixture's. Preemptions
// by a busy machine are not counted.
// Voluntary context switches by thread of this process (by thread id, with
// its name), the test's main thread and the fixture's graph thread aside.
std::map<std::string, std::pair<std::string, uint64_t>> wakeUpsByThread() {
    std::map<std::string, std::pair<std::string, uint64_t>> threads;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        const std::string id = task.path().filename();
        if (id == std::to_string(getpid())) continue;
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name == "fixture-graph") continue;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                threads[id] = {name, std::stoull(line.substr(line.find(':') + 1))};
    }
    return threads;
}

struct WakeUpWindow {
    double perSecond = 0;
    std::string byThread;  // for a failure
};

WakeUpWindow countWakeUps(std::chrono::milliseconds window) {
    const auto before = wakeUpsByThread();
    const auto from = Steady::now();
    std::this_thread::sleep_for(window);
    const auto after = wakeUpsByThread();
    const double seconds = std::chrono::duration<double>(Steady::now() - from).count();
    WakeUpWindow result;
    uint64_t total = 0;
    for (const auto& [id, thread] : after) {
        const auto old = before.find(id);
        const uint64_t count = thread.second - (old == before.end() ? 0 : old->second.second);
        total += count;
        result.byThread += thread.first + " " + std::to_string(count) + "; ";
    }
    result.perSecond = double(total) / seconds;
    return result;
}

class RouteControllerIntegrationTest : public ::testing::Test {
protected:
    virtual testing::PipeWireFixtureOptions options() const { return {.wireplumber = true}; }

    void SetUp() override {
        fixture = PipeWireFixture::start(options());
        engine = VLCreate();
        ASSERT_NE(engine, nullptr);
        hardware = std::make_shared<PipeWireHardware>();
        // The overload listener only bumps an atomic counter; any thread will do.
        controller = RouteController::create(
            engine, hardware, [](std::function<void()> work) { work(); }, systemClock());
        controller->setReport([this](const std::string& status, const std::string& detail,
                                     bool cleanupComplete) {
            std::lock_guard guard(lock);
            reports.push_back({status, detail, cleanupComplete, Steady::now()});
        });
    }

    void TearDown() override {
        if (controller) {
            const auto failures = onQueue([&] { return controller->stop(); });
            EXPECT_TRUE(failures.empty()) << failures.front();
            controller.reset();
        }
        hardware.reset();
        if (engine) VLFree(engine);
        if (HasFailure() && fixture) std::cerr << fixture->logs();
        fixture.reset();
    }

    template <typename Work>
    auto onQueue(Work work) -> decltype(work()) {
        return veltrane::testing::runOnQueue(controller->queue(), std::move(work));
    }

    std::string failureOf(const std::function<void()>& operation) {
        return veltrane::testing::failureOnQueue(controller->queue(), operation);
    }

    // Starts the route and waits until the engine sees the other process's tone.
    void startRoute() {
        ASSERT_EQ(failureOf([&] { controller->start(); }), "");
        const auto deadline = Steady::now() + 5s;
        VLStats stats{};
        while (Steady::now() < deadline) {
            stats = VLSnapshot(engine);
            if (stats.callbacks > 4 && stats.inputPeak > 0.1f) break;
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_GT(stats.callbacks, 4u) << "no callbacks";
        ASSERT_GT(stats.inputPeak, 0.1f) << "the tone never reached the engine";
    }

    // What AudioRoute does at passthrough: mute the originals, process, here
    // with a gain that doubles the tone so the two paths can be told apart.
    void passthroughDoubled() {
        ASSERT_EQ(failureOf([&] {
                      VLSetAmplification(engine, 2.0f);
                      controller->setMute(true);
                      VLEnable(engine, true);
                  }),
                  "");
    }

    // Waits for a steady level near `expected`, then checks one more window.
    void expectLevel(testing::MonitorRecorder& recorder, double expected, const char* what) {
        recorder.waitFor([&](const Levels& levels) { return near(levels.rms, expected); }, 8000ms);
        const Levels levels = recorder.measure(500ms);
        EXPECT_TRUE(near(levels.rms, expected))
            << what << ": RMS " << levels.rms << ", expected " << expected;
        std::cout << what << ": RMS " << levels.rms << " (expected " << expected << ")\n";
    }

    double normalLevel(testing::MonitorRecorder& recorder) {
        recorder.waitFor([](const Levels& levels) { return levels.rms > 0.1; });
        return recorder.measure(500ms).rms;
    }

    std::optional<Report> waitForReport(std::chrono::milliseconds timeout) {
        const auto deadline = Steady::now() + timeout;
        while (Steady::now() < deadline) {
            {
                std::lock_guard guard(lock);
                if (!reports.empty()) return reports.front();
            }
            std::this_thread::sleep_for(5ms);
        }
        return std::nullopt;
    }

    // The one sink the tone plays to, once the session manager has settled.
    std::string sinkOf(const testing::Tone& tone, const std::vector<std::string>& candidates) {
        std::string found;
        fixture->waitUntil([&] {
            const auto targets = fixture->playbackTargets(tone.nodeName());
            if (targets.size() != 1) return false;
            for (const auto& candidate : candidates)
                if (targets[0] == candidate) found = candidate;
            return !found.empty();
        });
        return found;
    }

    std::unique_ptr<PipeWireFixture> fixture;
    VLEngine* engine = nullptr;
    std::shared_ptr<PipeWireHardware> hardware;
    std::shared_ptr<RouteController> controller;
    std::mutex lock;
    std::vector<Report> reports;
};

TEST_F(RouteControllerIntegrationTest, StartMuteUnmuteAndStopKeepNormalPlaybackExact) {
    auto tone = fixture->playTone(440, kToneAmplitude);
    auto recorder = fixture->recordMonitor();
    const double normal = normalLevel(*recorder);
    ASSERT_TRUE(near(normal, kToneAmplitude / std::sqrt(2.0))) << normal;

    startRoute();
    expectLevel(*recorder, normal, "started, unmuted, engine silent");

    passthroughDoubled();
    expectLevel(*recorder, 2 * normal, "muted while processed: only the doubled tone");

    ASSERT_EQ(failureOf([&] {
                  VLEnable(engine, false);
                  controller->setMute(false);
              }),
              "");
    expectLevel(*recorder, normal, "unmuted with processing off");

    passthroughDoubled();
    expectLevel(*recorder, 2 * normal, "muted again");
    const auto failures = onQueue([&] { return controller->stop(); });
    EXPECT_TRUE(failures.empty());
    EXPECT_FALSE(onQueue([&] { return controller->holdsObjects(); }));
    expectLevel(*recorder, normal, "stopped");
}

TEST_F(RouteControllerIntegrationTest, SwitchingTheDefaultOutputStopsTheRouteWithinAboutASecond) {
    const std::string second = "veltrane-second-sink";
    fixture->addSink(second, "Second Sink");
    // WirePlumber may make a new sink of equal priority the default for a
    // while; the route must start on the first one, where the tone plays.
    fixture->setDefaultSink(PipeWireFixture::kSinkName);
    auto tone = fixture->playTone(440, kToneAmplitude);
    auto recorder = fixture->recordMonitor();
    const double normal = normalLevel(*recorder);
    ASSERT_TRUE(near(normal, kToneAmplitude / std::sqrt(2.0))) << normal;

    startRoute();
    passthroughDoubled();
    expectLevel(*recorder, 2 * normal, "passthrough");

    const auto switched = Steady::now();  // the fixture waits until the metadata shows it
    fixture->setDefaultSink(second);
    const auto report = waitForReport(5s);
    ASSERT_TRUE(report) << "the watchdog did not stop the route";
    const auto took = std::chrono::duration<double>(report->when - switched).count();
    EXPECT_EQ(report->status, "Stopped · Output or format changed");
    EXPECT_EQ(report->detail, "Audio objects released; normal playback restored.");
    EXPECT_TRUE(report->cleanupComplete);
    EXPECT_LE(took, 1.75) << "the output is checked at least every 1.25 s";
    std::cout << "default switch to report: " << took << " s\n";

    const std::string sink = sinkOf(*tone, {PipeWireFixture::kSinkName, second});
    ASSERT_FALSE(sink.empty()) << "the tone plays to no sink";
    auto after = fixture->recordMonitor(sink);
    expectLevel(*after, normal, "normal playback after the switch");
}

TEST_F(RouteControllerIntegrationTest, RemovingTheOutputStopsTheRouteAndGivesTheSoundBack) {
    const std::string removable = "veltrane-removable-sink";
    fixture->addSink(removable, "Removable Sink");
    fixture->setDefaultSink(removable);
    auto tone = fixture->playTone(440, kToneAmplitude);
    auto recorder = fixture->recordMonitor(removable);
    const double normal = normalLevel(*recorder);

    startRoute();
    passthroughDoubled();
    expectLevel(*recorder, 2 * normal, "passthrough");
    recorder->stop();

    fixture->removeSink(removable);
    const auto report = waitForReport(8s);
    ASSERT_TRUE(report) << "the watchdog did not stop the route";
    std::cout << "output removed: " << report->status << "\n";
    EXPECT_TRUE(report->status == "Stopped · Output unavailable" ||
                report->status == "Stopped · Capture callback stalled")
        << report->status;
    EXPECT_TRUE(report->cleanupComplete) << report->detail;
    EXPECT_FALSE(onQueue([&] { return controller->holdsObjects(); }));

    const std::string sink = sinkOf(*tone, {PipeWireFixture::kSinkName});
    ASSERT_EQ(sink, PipeWireFixture::kSinkName) << "the tone did not come back to the remaining sink";
    auto after = fixture->recordMonitor(sink);
    expectLevel(*after, normal, "normal playback on the remaining sink");
}

// The daemon goes and comes back: the watchdog stops the route, the layer
// connects again by itself, and a new start works on the new daemon.
TEST_F(RouteControllerIntegrationTest, DaemonRestartStopsTheRouteAndANewStartWorksWithoutRestartingUs) {
    auto tone = fixture->playTone(440, kToneAmplitude);
    startRoute();
    passthroughDoubled();
    tone.reset();
    const auto stopped = Steady::now();
    fixture->stopDaemon();
    const auto report = waitForReport(10s);
    ASSERT_TRUE(report) << "the watchdog did not stop the route";
    EXPECT_TRUE(report->status == "Stopped · Output unavailable" ||
                report->status == "Stopped · Output or format changed" ||
                report->status == "Stopped · Capture callback stalled")
        << report->status;
    EXPECT_TRUE(report->cleanupComplete) << report->detail;
    EXPECT_NE(failureOf([&] { controller->inspect(); }), "") << "inspect() without a server";

    // As the application would: inspect until the output is back, then start.
    std::string output, startFailure = "not tried", stopFailure;
    Steady::time_point inspected{}, started{};
    // Joined however the test goes on: a fixture that throws is a failure, not an abort.
    std::jthread inspector([&] {
        const auto deadline = Steady::now() + 20s;
        while (Steady::now() < deadline && !failureOf([&] { controller->inspect(); }).empty())
            std::this_thread::sleep_for(5ms);
        inspected = Steady::now();
        output = onQueue([&] { return controller->output(); });
        while (Steady::now() < deadline && !(startFailure = failureOf([&] { controller->start(); })).empty())
            std::this_thread::sleep_for(5ms);
        started = Steady::now();
        const auto failures = onQueue([&] { return controller->stop(); });
        if (!failures.empty()) stopFailure = failures.front();
    });
    fixture->restartDaemon();
    inspector.join();
    const auto answered = fixture->daemonAnsweredAt();
    EXPECT_EQ(output, PipeWireFixture::kSinkDescription) << "inspect() does not see the new daemon's output";
    EXPECT_GT(inspected, answered) << "inspect() answered before the new daemon did";
    EXPECT_EQ(startFailure, "") << "no start worked on the new daemon";
    EXPECT_EQ(stopFailure, "");
    auto again = fixture->playTone(440, kToneAmplitude);
    auto recorder = fixture->recordMonitor();
    const double normal = normalLevel(*recorder);
    startRoute();
    passthroughDoubled();
    expectLevel(*recorder, 2 * normal, "processed on the new daemon");
    using Seconds = std::chrono::duration<double>;
    std::cout << "[ measured ] the daemon's stop to the watchdog's report: " << Seconds(report->when - stopped).count()
              << " s; from the new daemon's first answer to inspect() showing the output again: "
              << Seconds(inspected - answered).count()
              << " s; to a new start that works: " << Seconds(started - answered).count() << " s\n";
}

// A stream that starts and stops while the route runs and a recorder keeps
// the graph going: no cycle is lost to any consumer (the recorder keeps up
// with the wall clock) and the profiler counts no error on the route's node.
// Each stop used to drop the quantum the stream had asked for back to the
// default, and the cycle in which it fell was lost.
TEST_F(RouteControllerIntegrationTest, SoundStartedAndStoppedThirtyTimesLosesNoCycle) {
    testing::GraphProfiler profiler;
    auto recorder = fixture->recordMonitor();
    {
        auto tone = fixture->playTone(440, kToneAmplitude);
        startRoute();
        passthroughDoubled();
    }
    // The moment a recording grows, with its length then.
    auto stamp = [&] {
        const uint64_t before = recorder->framesRecorded();
        uint64_t frames = before;
        while ((frames = recorder->framesRecorded()) == before) std::this_thread::sleep_for(1ms);
        return std::pair{Steady::now(), frames};
    };
    std::this_thread::sleep_for(500ms);
    const auto [began, first] = stamp();
    const auto errorsBefore = profiler.followerErrors();
    const auto untriggeredBefore = profiler.followerNotTriggered();
    const auto leftBefore = profiler.followerNotTriggeredAsANodeLeft();
    for (int start = 0; start < 30; ++start) {
        const auto on = began + start * 1s;
        std::this_thread::sleep_until(on);
        auto tone = fixture->playTone(440, kToneAmplitude);
        std::this_thread::sleep_until(on + 500ms);
    }
    std::this_thread::sleep_until(began + 30s + 200ms);
    const auto [ended, last] = stamp();
    using Seconds = std::chrono::duration<double>;
    const double wall = Seconds(ended - began).count();
    const double recorded = double(last - first) / 48000.0;
    auto routeCount = [](const std::map<std::string, long>& now, const std::map<std::string, long>& before) {
        long count = 0;
        for (const auto& [name, value] : now) {
            const auto earlier = before.find(name);
            if (name.rfind("audio.veltrane.nuvel.", 0) == 0)
                count += value - (earlier == before.end() ? 0 : earlier->second);
        }
        return count;
    };
    const long unfinished = routeCount(profiler.followerErrors(), errorsBefore);
    const long untriggered = routeCount(profiler.followerNotTriggered(), untriggeredBefore);
    const long left = routeCount(profiler.followerNotTriggeredAsANodeLeft(), leftBefore);
    std::cout << "[ measured ] 30 starts of sound: recorder " << (wall - recorded) * 1000
              << " ms behind the wall clock over " << wall << " s; the route's node in the profiler's samples: "
              << unfinished - untriggered << " cycles triggered and not finished, " << untriggered
              << " not triggered, of which " << left << " as a stream left the graph\n";
    EXPECT_TRUE(profiler.connected());
    EXPECT_LE(std::fabs(wall - recorded), 0.040);
    EXPECT_EQ(unfinished - untriggered, 0);
    // A stream's client that goes away after the server's last trigger of it
    // never finishes that cycle, and whatever it feeds (our node, or a plain
    // recorder linked to it) is not triggered in it: PipeWire's, not ours.
    EXPECT_EQ(untriggered - left, 0);
}

class IdleRouteIntegrationTest : public RouteControllerIntegrationTest {
protected:
    testing::PipeWireFixtureOptions options() const override { return {.wireplumber = true, .suspendSeconds = 1}; }
};

// With nothing playing the route keeps nobody awake: the device suspends as
// it would without us, the watchdog still sees the route alive, and we wake
// only for our timers. A stream that starts wakes the route with it.
TEST_F(IdleRouteIntegrationTest, NothingPlayingLetsTheDeviceSuspendAndWakesUsRarely) {
    ASSERT_TRUE(fixture->waitUntil([&] { return fixture->nodeState(PipeWireFixture::kSinkName) == "suspended"; }))
        << "the sink does not suspend even without us: " << fixture->nodeState(PipeWireFixture::kSinkName).value_or("?");
    // A short tone first: the route has run, and then nothing plays.
    auto shortTone = fixture->playTone(440, kToneAmplitude, "", std::chrono::seconds(1));
    startRoute();
    ASSERT_TRUE(fixture->waitUntil([&] { return !shortTone->running(); }));
    ASSERT_TRUE(fixture->waitUntil([&] { return fixture->nodeState(PipeWireFixture::kSinkName) == "suspended"; }))
        << "the route keeps the device awake: " << fixture->nodeState(PipeWireFixture::kSinkName).value_or("?");
    // Suspending wakes us a few times itself (our node paused, the server's
    // updates), within the first second: idle is what comes after.
    std::this_thread::sleep_for(1s);
    // Windows longer than the stall limit. Our timers alone give about 8 a
    // second; on a loaded machine (the sanitizer tree runs thirty tests at
    // once) threads meeting at a lock add some, so the quieter of two
    // windows is the one judged: a timer too many shows in both.
    auto idle = countWakeUps(3s);
    if (idle.perSecond > 10.0) {
        const auto second = countWakeUps(3s);
        std::cout << "first window: " << idle.perSecond << " a second (" << idle.byThread << ")\n";
        if (second.perSecond < idle.perSecond) idle = second;
    }
    EXPECT_TRUE(reports.empty()) << "stopped while idle: " << reports.front().status;
    EXPECT_EQ(fixture->nodeState(PipeWireFixture::kSinkName), "suspended");
    EXPECT_LE(idle.perSecond, 10.0) << idle.byThread;
    std::cout << "[ measured ] idle route, device suspended: " << idle.perSecond << " wake-ups a second ("
              << idle.byThread << ")\n";

    auto tone = fixture->playTone(440, kToneAmplitude);
    const auto deadline = Steady::now() + 5s;
    while (Steady::now() < deadline && VLSnapshot(engine).inputPeak < 0.1f) std::this_thread::sleep_for(10ms);
    EXPECT_GT(VLSnapshot(engine).inputPeak, 0.1f) << "the tone did not wake the route";
    EXPECT_TRUE(reports.empty());
    // Waking from suspension is no overload; the next call hands on any there were.
    bool alive = false;
    hardware->deviceAlive(kNoObject, alive);
    EXPECT_EQ(VLSnapshot(engine).overloads, 0u);
}

}  // namespace
}  // namespace veltrane
