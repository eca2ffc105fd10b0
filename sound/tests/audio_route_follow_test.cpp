// SPDX-License-Identifier: GPL-3.0-or-later
// Starting again by itself: "Follow the output" after the watchdog's stop for
// a changed or removed output, and the wait for an audio server that is not
// there (yet, or any more).
#include "audio_route_fixture.h"

#include <cerrno>

namespace veltrane::testing {
namespace {

using Call = SimulatedHardware::Call;

const char* const kWaitingForServer = "Waiting for the PipeWire server…";

class ScriptedServerWatch final : public ServerWatch {
public:
    void setWatching(bool on) override { watching = on; }
    void announce() { emit serverMayAnswer(); }
    bool watching = false;
};

class AudioRouteFollowTest : public AudioRouteTest {
protected:
    // The watchdog's ticks, each a moment later on the manual clock (its own
    // timer ticks in real time as well, seeing the same clock).
    void runWatchdogUntilStopped() {
        const qsizetype seen = statuses.size();
        auto stopped = [&] {
            for (qsizetype i = seen; i < statuses.size(); ++i)
                if (statuses[i].startsWith("Stopped · ")) return true;
            return false;
        };
        for (int tick = 0; tick < 40 && !stopped(); ++tick) {
            clock->advance(Seconds(0.3));
            hardware->deliver(1, std::chrono::milliseconds(100));
            route->controller()->queue().async([c = route->controller().get()] { c->checkHealth(); });
            settle();
        }
        settle();
    }
    // A new default output, as a user picks one or plugs it in.
    ObjectId switchOutput(const std::string& uid) {
        SimulatedHardware::Device device;
        device.name = "Output " + uid;
        device.nodeName = uid;
        const ObjectId id = hardware->addDevice(device);
        hardware->setDefaultOutput(id);
        return id;
    }
    // One look of the watchdog at the output, on the controller's queue.
    void watchdogLooks() {
        route->controller()->queue().async([c = route->controller().get()] { c->checkHealth(); });
        settle();
    }
    size_t starts() const { return hardware->calls(Call::CreateCapture).size(); }
    // An automatic start looks for readiness a quarter of a second after it began.
    void reachPassthroughQuickly() {
        ASSERT_EQ(route->status(), "Waiting for audio");
        ASSERT_TRUE(hardware->deliver(8));
        timers->advance(Seconds(0.25));
        settle();
        ASSERT_TRUE(route->forwarding()) << route->status().toStdString();
    }
};

TEST_F(AudioRouteFollowTest, SettingIsOffByDefaultStoredWhenSwitchedAndNotByTheCommandLine) {
    AudioRoute& r = make();
    EXPECT_FALSE(r.followOutput());
    r.followOutputThisRun();
    EXPECT_TRUE(r.followOutput());
    EXPECT_FALSE(Preferences().contains(AudioRoute::followOutputKey()));
    r.setFollowOutput(true);
    EXPECT_EQ(Preferences().boolean(AudioRoute::followOutputKey()), true);
    route.reset();
    EXPECT_TRUE(make().followOutput());
    route->setFollowOutput(false);
    route.reset();
    EXPECT_FALSE(make().followOutput());
}

TEST_F(AudioRouteFollowTest, WithTheSettingOffAChangedOutputStaysStopped) {
    AudioRoute& r = make();
    reachPassthrough();
    switchOutput("second.output");
    runWatchdogUntilStopped();
    EXPECT_EQ(r.status(), "Stopped · Output or format changed");
    const size_t before = starts();
    timers->advance(Seconds(10));
    settle();
    EXPECT_EQ(starts(), before);
    EXPECT_FALSE(r.running());
    EXPECT_EQ(r.status(), "Stopped · Output or format changed");
}

TEST_F(AudioRouteFollowTest, ChangedOutputStartsAgainTwoStepWithTheProfileAssignedToIt) {
    AudioRoute& r = make();
    r.setFollowOutput(true);
    const SoundProfile headphones("Headphones", {3, 3, 2, 0, 0, 0, 0, 1, 2, 3}, 150, 0, false, false);
    r.profiles()->save(headphones);
    r.profiles()->assign(r.profiles()->profiles().last(), "headphones");
    reachPassthrough();
    EXPECT_EQ(r.amplification(), 135);

    switchOutput("headphones");
    runWatchdogUntilStopped();
    EXPECT_TRUE(statuses.contains("Stopped · Output or format changed"));
    // The ordinary start: unmuted first, the assigned profile applied by the output-change check.
    EXPECT_EQ(r.status(), "Waiting for audio");
    EXPECT_EQ(r.outputUID(), "headphones");
    EXPECT_FALSE(tapMuted());
    EXPECT_EQ(r.amplification(), 150);
    EXPECT_EQ(r.eq(), headphones.eq());
    reachPassthroughQuickly();
    EXPECT_TRUE(tapMuted());
    EXPECT_EQ(r.status(), "Passthrough · effects active");
}

// The engine is turned on on the controller's queue; the main thread hears of
// it later (much later in a slow, sanitized process on a loaded machine). The
// sound it processes meanwhile carries the new output's profile, not the last
// one's.
TEST_F(AudioRouteFollowTest, TheFirstProcessedSoundOnANewOutputCarriesItsAssignedProfile) {
    AudioRoute& r = make();
    r.setFollowOutput(true);
    r.profiles()->save(SoundProfile("Headphones", QList<double>(10, 0.0), 150, 0, false, false));
    r.profiles()->assign(r.profiles()->profiles().last(), "headphones");
    reachPassthrough();
    r.setAmplification(250);
    settle();
    ASSERT_TRUE(hardware->deliver(8));
    const float loud = hardware->lastOutputPeak();

    switchOutput("headphones");
    runWatchdogUntilStopped();
    ASSERT_EQ(r.status(), "Waiting for audio");
    ASSERT_EQ(r.amplification(), 150);
    ASSERT_TRUE(hardware->deliver(8));
    timers->advance(Seconds(0.25));  // the early look: passthrough on the queue
    route->controller()->queue().drain();
    ASSERT_TRUE(hardware->deliver(8));  // before the main thread has heard of it
    const float first = hardware->lastOutputPeak();
    settle();
    ASSERT_TRUE(r.forwarding());
    ASSERT_TRUE(hardware->deliver(8));
    const float settled = hardware->lastOutputPeak();
    EXPECT_LT(settled, loud * 0.75f);
    EXPECT_NEAR(first, settled, settled * 0.02f) << "as loud as the last output's profile: " << loud;
}

TEST_F(AudioRouteFollowTest, AUserStopIsNeverUndone) {
    AudioRoute& r = make();
    r.setFollowOutput(true);
    reachPassthrough();
    r.stop();
    settle();
    switchOutput("second.output");
    timers->advance(Seconds(5));
    settle();
    EXPECT_FALSE(r.running());
    EXPECT_EQ(r.status(), "Stopped · normal audio");
}

TEST_F(AudioRouteFollowTest, FailedStartStaysStoppedWithItsMessageAndTriesAgainAtTheNextOutputChange) {
    AudioRoute& r = make();
    r.setFollowOutput(true);
    reachPassthrough();
    hardware->setStatus(Call::CreateCapture, -5);
    switchOutput("second.output");
    runWatchdogUntilStopped();
    EXPECT_EQ(r.status(), "Stopped · route unavailable");
    EXPECT_EQ(r.detail(), "Create capture tap failed (-5). ");
    const size_t failed = starts();
    timers->advance(Seconds(5));
    settle();
    EXPECT_EQ(starts(), failed) << "the same output is not tried again";
    EXPECT_EQ(r.detail(), "Create capture tap failed (-5). ");

    hardware->setStatus(Call::CreateCapture, 0);
    switchOutput("third.output");
    timers->advance(Seconds(1));
    settle();
    EXPECT_EQ(starts(), failed + 1);
    EXPECT_EQ(r.status(), "Waiting for audio");
    EXPECT_EQ(r.outputUID(), "third.output");
}

TEST_F(AudioRouteFollowTest, AFlappingOutputStartsAtMostFiveTimesAMinuteAndThenOnceAllowed) {
    AudioRoute& r = make();
    r.setFollowOutput(true);
    reachPassthrough();
    const size_t first = starts();
    for (int change = 0; change < 8; ++change) {
        switchOutput("flapping." + std::to_string(change));
        if (r.running()) runWatchdogUntilStopped();
    }
    EXPECT_EQ(starts() - first, 5u);
    EXPECT_FALSE(r.running());
    EXPECT_EQ(r.status(), "Stopped · Output or format changed");
    timers->advance(Seconds(30));
    settle();
    EXPECT_EQ(starts() - first, 5u);
    timers->advance(Seconds(30));  // a minute since the first of them
    settle();
    EXPECT_EQ(starts() - first, 6u);
    EXPECT_EQ(r.status(), "Waiting for audio");
    EXPECT_EQ(r.outputUID(), "flapping.7");
}

TEST_F(AudioRouteFollowTest, OutputsThatEachCarryProcessedSoundForThreeSecondsAreFollowedEveryTime) {
    AudioRoute& r = make();
    r.setFollowOutput(true);
    reachPassthrough();
    for (int change = 0; change < 10; ++change) {
        SCOPED_TRACE(change);
        switchOutput("steady." + std::to_string(change));
        runWatchdogUntilStopped();
        ASSERT_NO_FATAL_FAILURE(reachPassthroughQuickly());
        EXPECT_EQ(r.outputUID().toStdString(), "steady." + std::to_string(change));
        for (int second = 0; second < 3; ++second) {  // processed sound for three seconds
            ASSERT_TRUE(hardware->deliver(8));
            timers->advance(Seconds(1.1));
            settle();
            watchdogLooks();
        }
    }
}

// Under load the watchdog sees a change late: what counts is how long it saw
// the output stay, not when its stop arrives.
TEST_F(AudioRouteFollowTest, AFlappingOutputSeenLateStillStartsAtMostFiveTimesAMinute) {
    AudioRoute& r = make();
    r.setFollowOutput(true);
    reachPassthrough();
    const size_t first = starts();
    for (int change = 0; change < 8 && r.running(); ++change) {
        SCOPED_TRACE(change);
        if (change > 0) {
            ASSERT_NO_FATAL_FAILURE(reachPassthroughQuickly());
        }
        ASSERT_TRUE(hardware->deliver(8));
        timers->advance(Seconds(1.1));
        settle();
        watchdogLooks();  // there for a second of processed sound
        // Gone at once, and seen only three seconds later: nothing checks between.
        route->controller()->queue().async([this, change] {
            switchOutput("flapping." + std::to_string(change));
            hardware->deliver(8);
            clock->advance(Seconds(3.0));
        });
        watchdogLooks();
        ASSERT_TRUE(r.status().startsWith("Stopped · ") || r.status() == "Waiting for audio")
            << r.status().toStdString();
    }
    EXPECT_EQ(starts() - first, 5u);
    EXPECT_FALSE(r.running());
}

TEST_F(AudioRouteFollowTest, NoServerAtLaunchWaitsWithoutFastPollingAndStartsWhenItAnswers) {
    auto watch = std::make_shared<ScriptedServerWatch>();
    serverWatch = watch;
    hardware->setStatus(Call::DefaultOutput, -EHOSTDOWN);
    AudioRoute& r = make();  // the setting is off: waiting for the server does not need it
    r.startEffects();
    settle();
    EXPECT_EQ(r.status(), "Stopped · route unavailable");
    EXPECT_EQ(r.detail(), kWaitingForServer);
    EXPECT_TRUE(watch->watching);
    EXPECT_FALSE(r.running());
    const size_t asked = hardware->calls(Call::DefaultOutput).size();
    timers->advance(Seconds(0.9));
    settle();
    EXPECT_EQ(hardware->calls(Call::DefaultOutput).size(), asked) << "faster than once a second";
    for (int second = 0; second < 2; ++second) {
        timers->advance(Seconds(second == 0 ? 0.1 : 1.0));
        settle();
    }
    EXPECT_EQ(hardware->calls(Call::DefaultOutput).size(), asked + 2);
    EXPECT_EQ(r.detail(), kWaitingForServer);

    hardware->setStatus(Call::DefaultOutput, 0);
    watch->announce();  // the socket appeared
    settle();
    EXPECT_FALSE(watch->watching);
    EXPECT_EQ(r.status(), "Waiting for audio");
    reachPassthroughQuickly();
}

TEST_F(AudioRouteFollowTest, WithoutAWatchTheWaitForTheServerRetriesOnceASecond) {
    hardware->setStatus(Call::DefaultOutput, -ECONNREFUSED);
    AudioRoute& r = make();
    r.startEffects();
    settle();
    EXPECT_EQ(r.detail(), kWaitingForServer);
    hardware->setStatus(Call::DefaultOutput, 0);
    timers->advance(Seconds(1));
    settle();
    EXPECT_EQ(r.status(), "Waiting for audio");
}

TEST_F(AudioRouteFollowTest, StopWhileWaitingForTheServerEndsTheWait) {
    hardware->setStatus(Call::DefaultOutput, -EHOSTDOWN);
    AudioRoute& r = make();
    r.startEffects();
    settle();
    ASSERT_EQ(r.detail(), kWaitingForServer);
    r.stop();
    settle();
    hardware->setStatus(Call::DefaultOutput, 0);
    timers->advance(Seconds(3));
    settle();
    EXPECT_FALSE(r.running());
    EXPECT_EQ(r.status(), "Stopped · normal audio");
}

// The server goes away while effects run: the watchdog's reads fail.
class ServerGone : public AudioRouteFollowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ServerGone, StartsAgainWhenBackOnlyWithTheSettingOnAndStartEffectsWorksEitherWay) {
    const bool follow = GetParam();
    AudioRoute& r = make();
    r.setFollowOutput(follow);
    reachPassthrough();
    for (Call call : {Call::DefaultOutput, Call::DeviceAlive, Call::DeviceRate})
        hardware->setStatus(call, -EHOSTDOWN);
    runWatchdogUntilStopped();
    EXPECT_TRUE(statuses.contains("Stopped · Output unavailable"));
    for (Call call : {Call::DefaultOutput, Call::DeviceAlive, Call::DeviceRate})
        hardware->setStatus(call, 0);
    timers->advance(Seconds(1));
    settle();
    if (follow) {
        EXPECT_EQ(r.status(), "Waiting for audio");
        reachPassthroughQuickly();
        return;
    }
    EXPECT_FALSE(r.running());
    EXPECT_EQ(r.status(), "Stopped · Output unavailable");
    r.startEffects();
    settle();
    EXPECT_EQ(r.status(), "Waiting for audio");
}

INSTANTIATE_TEST_SUITE_P(FollowOutput, ServerGone, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "SettingOn" : "SettingOff"; });

}  // namespace
}  // namespace veltrane::testing
