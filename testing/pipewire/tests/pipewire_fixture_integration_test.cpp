// SPDX-License-Identifier: GPL-3.0-or-later
// The fixture itself: its daemon, tones, recorder and sinks behave as the
// audio layer's tests rely on.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "pipewire_fixture.h"
#include "realtime_probe.h"

namespace veltrane::testing {
namespace {

// Runs the fixture against real child processes and checks what other tests build on: tone levels
// at a sink's monitor, switching and removing sinks, the Pulse socket, and cleanup of processes,
// environment and directory. The last two tests check the realtime probe's counters with known
// operations inside and outside a region. Signal 0 delivers nothing and only asks whether the pid
// exists; a child that has exited but was not reaped still counts as existing, so the cleanup test
// also requires reaping.
bool processExists(pid_t pid) { return ::kill(pid, 0) == 0; }

// The parameter says whether WirePlumber runs, so each of these tests must hold with and without a
// session manager.
class FixtureWith : public ::testing::TestWithParam<bool> {};

TEST_P(FixtureWith, ToneReachesTheSinkMonitorAtItsLevel) {
    auto fixture = PipeWireFixture::start({.wireplumber = GetParam()});
    EXPECT_EQ(fixture->defaultSink(), PipeWireFixture::kSinkName);
    auto recorder = fixture->recordMonitor();
    // Measured before any tone plays, so that a level seen later can be put down to the tone. A
    // peak of 1e-4 is 80 dB below full scale.
    Levels silence = recorder->measure();
    EXPECT_LT(silence.peak, 1e-4);

    auto tone = fixture->playTone(440, 0.2);
    // A sine of amplitude 0.2 has an RMS of 0.2 / sqrt(2).
    Levels playing = recorder->waitFor([](const Levels& l) { return l.rms > 0.13; });
    EXPECT_NEAR(playing.rms, 0.1414, 0.01) << fixture->logs();
    EXPECT_NEAR(playing.rmsLeft, playing.rmsRight, 0.005);
    // The amplitude is 0.2, so this leaves 5 percent of headroom and would catch a tone that was
    // amplified or mixed in twice.
    EXPECT_LT(playing.peak, 0.21);

    tone->stop();
    Levels after = recorder->waitFor([](const Levels& l) { return l.peak < 1e-4; });
    EXPECT_LT(after.peak, 1e-4);
}

TEST_P(FixtureWith, SecondSinkCanBecomeTheDefaultAndGoAway) {
    auto fixture = PipeWireFixture::start({.wireplumber = GetParam()});
    fixture->addSink("veltrane-second-sink", "Second Sink");
    EXPECT_EQ(fixture->defaultSink(), PipeWireFixture::kSinkName);
    fixture->setDefaultSink("veltrane-second-sink");
    EXPECT_EQ(fixture->defaultSink(), "veltrane-second-sink");
    auto recorder = fixture->recordMonitor("veltrane-second-sink");
    auto tone = fixture->playTone(330, 0.1, "veltrane-second-sink");
    // Amplitude 0.1 gives an RMS of about 0.071, so 0.06 shows the tone arrived without testing
    // its exact level.
    EXPECT_GT(recorder->waitFor([](const Levels& l) { return l.rms > 0.06; }).rms, 0.06);
    fixture->removeSink("veltrane-second-sink");
    EXPECT_FALSE(fixture->hasNode("veltrane-second-sink"));
}

INSTANTIATE_TEST_SUITE_P(SessionManager, FixtureWith, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "WirePlumber" : "NoSessionManager"; });

TEST(PipeWireFixture, PulseServerAnswersOnItsSocket) {
    auto fixture = PipeWireFixture::start({.wireplumber = true, .pulse = true});
    std::string socket = fixture->runtimeDir() + "/pulse/native";
    struct stat info {};
    EXPECT_EQ(stat(socket.c_str(), &info), 0);
    EXPECT_EQ(std::string(std::getenv("PULSE_SERVER")), "unix:" + socket);
}

TEST(PipeWireFixture, EveryChildIsGoneAndTheEnvironmentRestoredAfterwards) {
    const char* before = std::getenv("XDG_RUNTIME_DIR");
    // Copied at once, because the fixture changes the variable and the pointer from getenv may not
    // survive that.
    std::string saved = before ? before : "";
    pid_t daemon = 0, tone = 0;
    std::string directory;
    std::unique_ptr<Tone> handle;  // outlives the fixture: the fixture still stops its process
    {
        auto fixture = PipeWireFixture::start({.wireplumber = true});
        directory = fixture->directory();
        EXPECT_EQ(std::string(std::getenv("XDG_RUNTIME_DIR")), fixture->runtimeDir());
        handle = fixture->playTone(440, 0.1);
        tone = handle->pid();
        // This pid belongs to the sleep process, which would run for 60 seconds if the fixture did
        // not end it.
        daemon = fixture->spawn("sleeper", {"/bin/sleep", "60"}).pid();
    }
    EXPECT_FALSE(processExists(tone));
    EXPECT_FALSE(processExists(daemon));
    const char* after = std::getenv("XDG_RUNTIME_DIR");
    // An unset variable and an empty one compare equal here.
    EXPECT_EQ(after ? std::string(after) : "", saved);
    struct stat info {};
    EXPECT_NE(stat(directory.c_str(), &info), 0);
}

// Volatile, so the compiler has to store each pointer and cannot drop the malloc and free pairs as
// unused.
void* volatile escape = nullptr;

TEST(RealtimeProbe, SeesAllocationsOnlyInsideRegions) {
    RealtimeProbe::reset();
    escape = std::malloc(32);
    std::free(escape);
    RealtimeProbe::enter();
    escape = std::malloc(32);
    std::free(escape);
    RealtimeProbe::leave();
    auto counts = RealtimeProbe::counts();
    EXPECT_EQ(counts.regions, 1u);
    // Two identical pairs ran, but only the one between enter and leave may count.
    EXPECT_EQ(counts.allocations, 1u);
    EXPECT_EQ(counts.frees, 1u);
}

TEST(RealtimeProbe, SeesLocksAndSystemCallsInsideRegions) {
    if (!RealtimeProbe::seesLocksAndSystemCalls()) GTEST_SKIP() << "not visible in sanitizer builds";
    std::mutex mutex;
    RealtimeProbe::reset();
    RealtimeProbe::enter();
    mutex.lock();
    mutex.unlock();
    char byte = 0;
    // Descriptor -1 makes the call fail without writing anything, yet it still passes through the
    // counting wrapper.
    EXPECT_LT(::write(-1, &byte, 1), 0);
    RealtimeProbe::leave();
    auto counts = RealtimeProbe::counts();
    // The unlock adds nothing, as only acquisitions are counted.
    EXPECT_EQ(counts.locks, 1u);
    EXPECT_EQ(counts.systemCalls, 1u);
}

}  // namespace
}  // namespace veltrane::testing
