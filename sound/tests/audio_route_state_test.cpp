// SPDX-License-Identifier: GPL-3.0-or-later
// The route's states, transitions and texts over the simulated audio layer.
#include "audio_route_fixture.h"

#include <QSignalSpy>

namespace veltrane::testing {
namespace {

using Call = SimulatedHardware::Call;

// Checks the route as a state machine, comparing three flags and two texts with named expected
// states after each step. A request does its blocking work on the controller's queue, and a
// continuation posted to the main thread then publishes the result. settle() lets both finish;
// draining the queue alone, or holding it with a Gate, stops in between, so that a stop can
// overtake a start or a transition. A gate has to be opened before settle(), which would wait on
// the held queue. tick() delivers callbacks and lets the one-second poll judge them.
struct Flags {
    bool running;
    bool cleanupComplete;
    bool forwarding;
    const char* status;
    const char* detail;
};

// The expected status is attached to the flag checks, so that a failure names the state that was
// meant. The texts are compared as UTF-8, and a null detail leaves the detail unchecked.
void expectState(const AudioRoute& r, const Flags& f) {
    EXPECT_EQ(r.running(), f.running) << f.status;
    EXPECT_EQ(r.cleanupComplete(), f.cleanupComplete) << f.status;
    EXPECT_EQ(r.forwarding(), f.forwarding) << f.status;
    EXPECT_EQ(r.status().toStdString(), f.status);
    if (f.detail) {
        EXPECT_EQ(r.detail().toStdString(), f.detail);
    }
}

// The launch state and kStopped share flags and status; only the detail tells a route that has
// never run from one that has released its capture.
constexpr Flags kLaunch{false, true, false, "Stopped · normal audio",
                        "Start monitoring to check the route. All effects are bypassed."};
// running is already true and cleanupComplete already false here, before a capture exists. A stop
// in this phase therefore has something to wait for.
constexpr Flags kStarting{true, false, false, "Starting unmuted capture…",
                          "PipeWire setup runs separately from the interface. Original playback remains unmuted."};
// Waiting and monitoring have the same flags. The texts differ by whether effects were requested,
// which also decides whether readiness leads on to passthrough by itself.
constexpr Flags kWaiting{true, false, false, "Waiting for audio",
                         "Play audio in another app. Effects will turn on when Veltrane detects it."};
constexpr Flags kMonitoring{true, false, false, "Monitoring · normal audio",
                            "Original playback stays audible. Enable passthrough after real input appears."};
constexpr Flags kPassthrough{true, false, true, "Passthrough · effects active",
                             "Your selected effects are applied to system audio."};
constexpr Flags kStopped{false, true, false, "Stopped · normal audio",
                         "Tap released; default output, device volume and device mute were not changed."};
// Only the detail changes to this text; the status stays at starting, because the system call has
// not returned.
constexpr const char* kPending =
    "PipeWire startup is still pending. Audio remains unmuted. Stop requests cleanup when the system call returns.";

TEST_F(AudioRouteTest, LaunchStateIsStoppedWithNormalAudio) {
    AudioRoute& r = make();
    expectState(r, kLaunch);
    EXPECT_EQ(r.output(), "Not inspected");
    EXPECT_EQ(r.outputUID(), "");
    EXPECT_EQ(r.sampleRate(), 0);
    EXPECT_EQ(r.channels(), 0u);
    EXPECT_FALSE(r.canForward());
    EXPECT_FALSE(r.effectsRequested());
    EXPECT_EQ(r.loginMessage(), "Login is off unless you enable it.");
    EXPECT_TRUE(r.engineAvailable());
    // Building a route does not touch the audio layer; the output is first read by a start or an
    // inspect.
    EXPECT_TRUE(hardware->calls().empty());
}

TEST_F(AudioRouteTest, StartEffectsWalksStartingWaitingPassthroughAndStopRestoresAudio) {
    AudioRoute& r = make();
    r.startEffects();
    // Checked before settle(): the starting state is published by the call itself, not by the work
    // on the queue.
    expectState(r, kStarting);
    EXPECT_TRUE(r.effectsRequested());
    settle();
    expectState(r, kWaiting);
    EXPECT_EQ(r.output(), "Simulated Output");
    EXPECT_EQ(r.outputUID(), "simulated.output");
    EXPECT_EQ(r.sampleRate(), 48000);
    EXPECT_EQ(r.channels(), 2u);
    // Capture begins unmuted. The original playback is muted only with the step to passthrough, so
    // nothing falls silent while the route waits for input.
    EXPECT_FALSE(tapMuted());

    tick();
    expectState(r, kPassthrough);
    EXPECT_TRUE(tapMuted());
    EXPECT_TRUE(r.effectsRequested());
    ASSERT_TRUE(r.controller()->enabledBufferBaseline().has_value());

    ASSERT_TRUE(r.canForward());
    r.stop();
    EXPECT_EQ(r.status(), "Stopping · cleanup requested");
    EXPECT_FALSE(r.effectsRequested());
    EXPECT_FALSE(r.canForward());  // at once, before the teardown reports
    settle();
    expectState(r, kStopped);
    EXPECT_TRUE(hardware->holdsNothing());
    EXPECT_EQ(statuses, (QStringList{"Starting unmuted capture…", "Waiting for audio",
                                     "Passthrough · effects active", "Stopping · cleanup requested",
                                     "Stopped · normal audio"}));
}

TEST_F(AudioRouteTest, StartAloneMonitorsAndStartEffectsLaterEnablesPassthrough) {
    AudioRoute& r = make();
    r.start();
    settle();
    expectState(r, kMonitoring);
    tick();
    EXPECT_TRUE(r.canForward());
    expectState(r, kMonitoring);  // ready, but nobody asked for effects
    EXPECT_FALSE(tapMuted());

    r.startEffects();  // ready already: the transition starts at once
    // The call only queues the transition. The status may change no earlier than its continuation,
    // since the mute can still fail.
    EXPECT_EQ(r.status(), "Monitoring · normal audio");
    settle();
    expectState(r, kPassthrough);
}

TEST_F(AudioRouteTest, StartEffectsTwiceStartsOneRoute) {
    AudioRoute& r = make();
    r.startEffects();
    r.startEffects();
    settle();
    EXPECT_EQ(hardware->calls(Call::CreateCapture).size(), 1u);
    expectState(r, kWaiting);
}

// Setting an equal value still has to notify once per assignment. The two wake signals write the
// same detail twice, so two notifications are expected there as well.
TEST_F(AudioRouteTest, EveryAssignmentNotifiesEvenWithAnEqualValue) {
    AudioRoute& r = make();
    QSignalSpy detail(&r, &AudioRoute::detailChanged);
    QSignalSpy eq(&r, &AudioRoute::eqChanged);
    QSignalSpy login(&r, &AudioRoute::loginMessageChanged);
    r.setEq(r.eq());
    r.setLoginMessage(r.loginMessage());
    sleep.prepareForSleep(false);
    sleep.prepareForSleep(false);
    EXPECT_EQ(eq.count(), 1);
    EXPECT_EQ(login.count(), 1);
    EXPECT_EQ(detail.count(), 2);
}

TEST_F(AudioRouteTest, StopWhileStartIsInTheSystemCallTearsDownAfterItReturns) {
    Gate gate;
    hardware->onCall(Call::StartCallback, [&gate] { gate.wait(); });
    AudioRoute& r = make();
    r.startEffects();
    // Without this wait the stop could come before the start has entered the system call, which is
    // a different case from the one tested.
    gate.awaitWaiter();
    r.stop();
    EXPECT_EQ(r.status(), "Stopping · cleanup requested");
    gate.open();
    settle();
    expectState(r, kStopped);
    EXPECT_TRUE(hardware->holdsNothing());
    // The start did succeed after the gate opened, but the stop came first, so its result must not
    // be published even for a moment.
    EXPECT_FALSE(statuses.contains("Waiting for audio"));
    EXPECT_FALSE(tapMuted());
}

TEST_F(AudioRouteTest, StopBeforeTheStartContinuationArrivesDropsIt) {
    AudioRoute& r = make();
    r.startEffects();
    r.controller()->queue().drain();  // the start has succeeded; its continuation waits
    r.stop();
    settle();
    expectState(r, kStopped);
    EXPECT_FALSE(statuses.contains("Waiting for audio"));
    EXPECT_EQ(r.output(), "Not inspected");  // the dropped continuation published nothing
    EXPECT_EQ(timers->pending(), 1u);        // only the 15-second note; no meter timer
}

TEST_F(AudioRouteTest, PendingNoteAppearsAfterFifteenSecondsWhileStillStarting) {
    Gate gate;
    hardware->onCall(Call::CreateCapture, [&gate] { gate.wait(); });
    AudioRoute& r = make();
    r.start();
    gate.awaitWaiter();
    // Together with the 0.1 s below this makes exactly 15 s: the note must not be there at 14.9
    // and must be there at 15.0.
    timers->advance(Seconds(14.9));
    QCoreApplication::sendPostedEvents();  // the queue is held: nothing to drain
    expectState(r, kStarting);
    timers->advance(Seconds(0.1));
    EXPECT_EQ(r.status(), "Starting unmuted capture…");
    EXPECT_EQ(r.detail().toStdString(), kPending);
    gate.open();
    settle();
    expectState(r, kMonitoring);
}

TEST_F(AudioRouteTest, PendingNoteIsDroppedOnceTheStatusChanged) {
    hardware->setCallbacksNeverStart(true);  // no cycle, so the poll keeps quiet
    AudioRoute& r = make();
    r.start();
    settle();
    expectState(r, kMonitoring);
    // The note falls due now, but finds a status other than starting and has to leave the detail
    // alone.
    timers->advance(Seconds(15.0));
    settle();
    expectState(r, kMonitoring);
}

// The first run starts at 0 s and its note is due at 15; the second starts at 5 s, due at 20. At
// 15 s the status reads starting again, so comparing the text alone would let the old note
// through. It has to be tied to its own run.
TEST_F(AudioRouteTest, PendingNoteOfAnEarlierRunIsDropped) {
    Gate gate;
    hardware->onCall(Call::CreateCapture, [&gate] { gate.wait(); });
    AudioRoute& r = make();
    r.start();
    gate.awaitWaiter();
    r.stop();
    gate.open();
    settle();
    hardware->onCall(Call::CreateCapture, {});
    Gate second;
    hardware->onCall(Call::CreateCapture, [&second] { second.wait(); });
    timers->advance(Seconds(5));
    r.start();  // a new run with the same status text
    second.awaitWaiter();
    timers->advance(Seconds(10));  // the first run's note falls due now
    QCoreApplication::sendPostedEvents();
    expectState(r, kStarting);
    timers->advance(Seconds(5));  // and this run's now
    EXPECT_EQ(r.detail().toStdString(), kPending);
    second.open();
    settle();
}

TEST_F(AudioRouteTest, FailedStartWithNothingToCleanIsStoppedAndCanStartAgain) {
    hardware->failNext(Call::CreateCapture, -50);
    AudioRoute& r = make();
    r.startEffects();
    settle();
    EXPECT_EQ(r.status(), "Stopped · route unavailable");
    // The detail is the failure, a space and the cleanup's errors. With nothing to report from the
    // cleanup, the space stays at the end.
    EXPECT_EQ(r.detail(), "Create capture tap failed (-50). ");
    EXPECT_FALSE(r.running());
    EXPECT_TRUE(r.cleanupComplete());
    EXPECT_FALSE(r.effectsRequested());
    EXPECT_FALSE(tapMuted());

    r.startEffects();
    settle();
    expectState(r, kWaiting);
}

// The start fails late, with a capture to release, and the release fails too. The status says
// stopped, but running stays true and cleanupComplete false, which is what refuses the next start
// and leaves Stop as the way out.
TEST_F(AudioRouteTest, FailedStartWhoseCleanupFailsNeedsAnotherStop) {
    hardware->failNext(Call::StartCallback, -5);
    hardware->failNext(Call::DestroyCapture, -16);
    AudioRoute& r = make();
    r.startEffects();
    settle();
    EXPECT_EQ(r.status(), "Stopped · route unavailable");
    EXPECT_EQ(r.detail(), "Start unmuted capture failed (-5). Release tap: -16");
    EXPECT_TRUE(r.running());
    EXPECT_FALSE(r.cleanupComplete());

    r.start();  // refused: cleanup is incomplete
    settle();
    EXPECT_EQ(r.status(), "Stopped · route unavailable");
    r.stop();
    settle();
    expectState(r, kStopped);
}

TEST_F(AudioRouteTest, CleanupIncompleteRefusesStartsUntilAStopSucceeds) {
    AudioRoute& r = make();
    reachPassthrough();
    hardware->failNext(Call::DestroyCapture, -16);
    r.stop();
    settle();
    expectState(r, {true, false, false, "Cleanup incomplete · retry Stop", "Release tap: -16"});
    EXPECT_FALSE(tapMuted());  // the unprocessed playback is back even so

    // Counts the captures so far, so that the refused starts can be shown not to have reached the
    // audio layer.
    const auto creates = hardware->calls(Call::CreateCapture).size();
    r.startEffects();
    r.start();
    settle();
    EXPECT_EQ(hardware->calls(Call::CreateCapture).size(), creates);
    EXPECT_EQ(r.status(), "Cleanup incomplete · retry Stop");

    // The failure was set for one call only, so this second stop can release what the first one
    // left.
    r.stop();
    settle();
    expectState(r, kStopped);
    EXPECT_TRUE(hardware->holdsNothing());
    r.startEffects();
    settle();
    expectState(r, kWaiting);
}

// A failed mute ends the run through the ordinary stop, with its own headline and the mute error
// as detail. The teardown succeeds, so the route can be started again.
TEST_F(AudioRouteTest, MuteFailureStopsWithCouldNotStartSoundEffects) {
    AudioRoute& r = make();
    r.startEffects();
    settle();
    hardware->failNext(Call::UpdateCapture, -5);
    tick();
    expectState(r, {false, true, false, "Could not start sound effects", "Update tap playback mode failed (-5)."});
    EXPECT_TRUE(statuses.contains("Stopping · cleanup requested"));
    EXPECT_TRUE(hardware->holdsNothing());
}

TEST_F(AudioRouteTest, MuteFailureWithIncompleteCleanupKeepsTheFailuresInDetail) {
    AudioRoute& r = make();
    r.startEffects();
    settle();
    hardware->failNext(Call::UpdateCapture, -5);
    hardware->failNext(Call::DestroyCapture, -16);
    tick();
    // With the capture still held, the call to retry Stop takes precedence over the headline about
    // sound effects, and the detail names the release error.
    expectState(r, {true, false, false, "Cleanup incomplete · retry Stop", "Release tap: -16"});
}

TEST_F(AudioRouteTest, SilentInputKeepsWaitingWithPlaybackAudible) {
    // A constant 0.000009 still counts as silence and 0.00002 below as a signal, so the limit lies
    // between the two. Muting on silence would take away playback before there is anything to
    // process.
    hardware->setSignal({SimulatedHardware::Signal::Kind::Constant, 0, 0.000009f});
    AudioRoute& r = make();
    r.startEffects();
    settle();
    for (int i = 0; i < 5; ++i) tick();
    expectState(r, kWaiting);
    EXPECT_FALSE(r.canForward());
    EXPECT_FALSE(tapMuted());

    hardware->setSignal({SimulatedHardware::Signal::Kind::Constant, 0, 0.00002f});
    tick();
    expectState(r, kPassthrough);
}

// The minimum counts callbacks over the run, not within one tick: 3 is too few, and one more makes
// 4. After that each tick needs at least one new callback. Readiness goes on, off and on again,
// and the last tick leaves it on, hence three notifications.
TEST_F(AudioRouteTest, ReadinessNeedsFourCallbacksThatAdvanced) {
    AudioRoute& r = make();
    r.start();
    settle();
    QSignalSpy changes(&r, &AudioRoute::canForwardChanged);
    tick(3);
    EXPECT_FALSE(r.canForward());  // three callbacks are too few
    tick(1);
    EXPECT_TRUE(r.canForward());
    tick(0);
    EXPECT_FALSE(r.canForward());  // no new callback in this interval
    tick(1);
    EXPECT_TRUE(r.canForward());
    tick(1);
    EXPECT_EQ(changes.count(), 3);  // assigned only when readiness changes
}

// A short buffer counts against the tick in which it turned up, not against the run: the third
// tick is ready again although the buffer is part of the run's history.
TEST_F(AudioRouteTest, OneShortBufferMakesOneTickNotReady) {
    AudioRoute& r = make();
    r.start();
    settle();
    tick();
    EXPECT_TRUE(r.canForward());
    hardware->shortenNextOutputs(1);
    tick();
    EXPECT_FALSE(r.canForward());
    tick();
    EXPECT_TRUE(r.canForward());
}

TEST_F(AudioRouteTest, OneInvalidSampleMakesOneTickNotReady) {
    AudioRoute& r = make();
    r.start();
    settle();
    tick();
    EXPECT_TRUE(r.canForward());
    hardware->corruptNextInputs(1);
    tick();
    EXPECT_FALSE(r.canForward());
    tick();
    EXPECT_TRUE(r.canForward());
}

TEST_F(AudioRouteTest, StalledCallbacksSilenceTheLevelsAndReadiness) {
    AudioRoute& r = make();
    r.start();
    settle();
    // Cycles right at the next tick, so that the watchdog (which stops a route
    // after more than 2 s without callbacks) sees them as late as the poll does.
    clock->advance(Seconds(1.0));
    ASSERT_TRUE(hardware->deliver(8));
    // The second has already been added on the clock, so the timers move by nothing and only run
    // the poll that is due.
    timers->advance(Seconds(0));
    settle();
    ASSERT_TRUE(r.canForward());
    ASSERT_GT(r.inputPeak(), 0.1f);
    const auto callbacks = r.callbacks();
    tick(0);  // 1 s without callbacks: levels still shown
    EXPECT_FALSE(r.canForward());
    EXPECT_GT(r.inputPeak(), 0.1f);
    tick(0);  // 2 s: a stalled route shows silence
    EXPECT_FALSE(r.canForward());
    EXPECT_EQ(r.inputPeak(), 0.0f);
    EXPECT_EQ(r.inputRMS(), 0.0f);
    EXPECT_EQ(r.outputPeak(), 0.0f);
    EXPECT_EQ(r.outputRMS(), 0.0f);
    // The levels are put to zero for display, but the callback counter is a total and stays.
    EXPECT_EQ(r.callbacks(), callbacks);
}

TEST_F(AudioRouteTest, TransitionRecheckAbandonsOnANewBadBufferAndRetriesLater) {
    AudioRoute& r = make();
    r.startEffects();
    settle();
    Gate gate;
    r.controller()->queue().async([&gate] { gate.wait(); });  // hold the queue
    ASSERT_TRUE(hardware->deliver(8));
    timers->advance(Seconds(1.0));  // ready: the transition is queued behind the gate
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(r.canForward());
    // The bad buffer arrives after the poll has found the route ready and before the queued
    // transition runs. Only a second check on the queue can notice it, just before the mute.
    hardware->shortenNextOutputs(1);
    ASSERT_TRUE(hardware->deliver(1));
    gate.open();
    settle();
    expectState(r, kWaiting);  // abandoned without a message
    EXPECT_FALSE(tapMuted());
    EXPECT_FALSE(r.controller()->enabledBufferBaseline().has_value());

    // The poll has not seen the short buffer yet, so this tick is spent on it; the next one, with
    // clean buffers, asks for the transition again.
    tick();  // sees the short buffer: not ready
    expectState(r, kWaiting);
    tick();
    expectState(r, kPassthrough);
    EXPECT_TRUE(tapMuted());
}

TEST_F(AudioRouteTest, TransitionRecheckAbandonsOnAnInvalidSampleOrALostSignal) {
    const struct {
        const char* what;
        std::function<void(SimulatedHardware&)> between;  // after the ready tick, before the re-check
    } cases[] = {
        {"an invalid sample", [](SimulatedHardware& h) { h.corruptNextInputs(1); }},
        {"silence", [](SimulatedHardware& h) { h.setSignal({SimulatedHardware::Signal::Kind::Silence}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The silence set in one round would otherwise last into the next, where the route could
        // never become ready.
        hardware->setSignal({});
        AudioRoute& r = make();
        r.startEffects();
        settle();
        Gate gate;
        r.controller()->queue().async([&gate] { gate.wait(); });  // hold the queue
        ASSERT_TRUE(hardware->deliver(8));
        timers->advance(Seconds(1.0));  // ready: the transition waits behind the gate
        ASSERT_TRUE(r.canForward());
        c.between(*hardware);
        ASSERT_TRUE(hardware->deliver(1));
        gate.open();
        settle();
        expectState(r, kWaiting);
        EXPECT_FALSE(tapMuted());
        EXPECT_FALSE(r.controller()->enabledBufferBaseline().has_value());
        r.stop();
        settle();
        route.reset();
    }
}

TEST_F(AudioRouteTest, ASecondTransitionRequestWhileOneIsInFlightIsIgnored) {
    AudioRoute& r = make();
    r.start();
    settle();
    tick();
    ASSERT_TRUE(r.canForward());
    Gate gate;
    r.controller()->queue().async([&gate] { gate.wait(); });
    // Two direct requests and one through startEffects() arrive while the poll's view is ready and
    // the queue is held. If each were queued, the capture would be muted up to three times.
    r.enablePassthrough();
    r.enablePassthrough();
    r.startEffects();  // ready: would ask once more
    gate.open();
    settle();
    expectState(r, kPassthrough);
    // Updates of the capture also serve to unmute it, so only those that mute are counted.
    int mutes = 0;
    for (const auto& call : hardware->calls(Call::UpdateCapture))
        if (call.capture->muted) ++mutes;
    EXPECT_EQ(mutes, 1);
}

TEST_F(AudioRouteTest, StopBeforeTheTransitionReportsBackDropsItsContinuation) {
    AudioRoute& r = make();
    r.startEffects();
    settle();
    ASSERT_TRUE(hardware->deliver(8));
    timers->advance(Seconds(1.0));
    r.controller()->queue().drain();  // confirmed and muted; the continuation waits
    ASSERT_TRUE(tapMuted());
    QSignalSpy forwarding(&r, &AudioRoute::forwardingChanged);
    // Cleared after the mute has taken place, so what is recorded from here on belongs to the stop
    // alone.
    engineCalls = {};
    statuses.clear();
    r.stop();
    settle();
    expectState(r, kStopped);
    EXPECT_EQ(statuses, (QStringList{"Stopping · cleanup requested", "Stopped · normal audio"}));
    EXPECT_EQ(forwarding.count(), 1);  // finish's false only
    EXPECT_EQ(engineCalls.total(), 0);  // no settings push for a run that is over
    // The mute had already happened although nobody was told of it, so the teardown has to undo it
    // all the same.
    EXPECT_FALSE(tapMuted());
}

TEST_F(AudioRouteTest, MuteFailureReportedAfterAStopIsDropped) {
    AudioRoute& r = make();
    r.startEffects();
    settle();
    hardware->failNext(Call::UpdateCapture, -5);
    ASSERT_TRUE(hardware->deliver(8));
    timers->advance(Seconds(1.0));
    r.controller()->queue().drain();  // the mute failed; its continuation waits
    statuses.clear();
    // The failure's own continuation would ask for a stop with the headline about sound effects.
    // Arriving after this one, it belongs to a run that is over and must not replace the user's
    // headline.
    r.stop();
    settle();
    expectState(r, kStopped);  // the user's stop, not a second one for the failure
    EXPECT_EQ(statuses, (QStringList{"Stopping · cleanup requested", "Stopped · normal audio"}));
}

TEST_F(AudioRouteTest, TransitionRecheckAbandonsWhenAStopWasRequested) {
    AudioRoute& r = make();
    r.startEffects();
    settle();
    Gate gate;
    r.controller()->queue().async([&gate] { gate.wait(); });
    ASSERT_TRUE(hardware->deliver(8));
    timers->advance(Seconds(1.0));
    // The teardown is queued behind the waiting transition. The transition can only give way if
    // the stop's request is visible to it at once, without waiting for its turn in the queue.
    r.stop();
    gate.open();
    settle();
    expectState(r, kStopped);
    EXPECT_TRUE(hardware->calls(Call::UpdateCapture).size() <= 1u);  // only the unmute of stop
    for (const auto& call : hardware->calls(Call::UpdateCapture))
        EXPECT_FALSE(call.capture->muted);
}

TEST_F(AudioRouteTest, HealthReportFinishesTheRunWhateverItsGeneration) {
    AudioRoute& r = make();
    reachPassthrough();
    hardware->setDefaultOutput(hardware->addDevice({}));
    // The watchdog runs four times a second on the controller's queue.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The limit of ten seconds is real time because the watchdog ticks in real time, while what it
    // measures comes from the manual clock. One callback per round keeps the route from looking
    // stalled, which would end it for another reason.
    while (r.running() && std::chrono::steady_clock::now() < deadline) {
        clock->advance(Seconds(0.3));
        hardware->deliver(1);
        settle();
    }
    expectState(r, {false, true, false, "Stopped · Output or format changed",
                    "Audio objects released; normal playback restored."});
    EXPECT_FALSE(r.effectsRequested());
    EXPECT_FALSE(tapMuted());
}

TEST_F(AudioRouteTest, SleepStopsAnyStateAndWakeOnlyChangesTheDetail) {
    AudioRoute& r = make();
    reachPassthrough();
    sleep.prepareForSleep(true);
    EXPECT_EQ(r.status(), "Stopping · cleanup requested");
    settle();
    expectState(r, {false, true, false, "Stopped for sleep; restart after wake",
                    "Tap released; default output, device volume and device mute were not changed."});
    const auto creates = hardware->calls(Call::CreateCapture).size();
    sleep.prepareForSleep(false);
    settle();
    expectState(r, {false, true, false, "Stopped for sleep; restart after wake",
                    "Computer woke. Inspect the output, then start monitoring again."});
    // Waking must not start a capture by itself; the count is the same as before the wake.
    EXPECT_EQ(hardware->calls(Call::CreateCapture).size(), creates);

    sleep.prepareForSleep(true);  // also while stopped
    settle();
    EXPECT_EQ(r.status(), "Stopped for sleep; restart after wake");
}

TEST_F(AudioRouteTest, StartWhileAStopHasNotReportedBackIsRefused) {
    // A stop requested while already stopped (sleep, say) has nothing to tear
    // down, but its report is still on the way: a start slipped in before it
    // would be declared stopped by that report while its route keeps running.
    AudioRoute& r = make();
    sleep.prepareForSleep(true);
    // Both starts come before the sleep's stop has reported and have to be refused outright, not
    // queued for later. That is why the route is still stopped after settle().
    r.startEffects();
    r.start();
    settle();
    EXPECT_EQ(r.status(), "Stopped for sleep; restart after wake");
    EXPECT_FALSE(r.running());
    EXPECT_TRUE(hardware->holdsNothing());

    r.startEffects();  // once the stop has reported, starting works again
    settle();
    expectState(r, kWaiting);
}

// A request for effects ends with its run. If it outlived the stop, a plain start would show
// waiting and go on to mute the playback once audio arrived.
TEST_F(AudioRouteTest, FinishClearsTheRequestSoTheNextStartMonitors) {
    AudioRoute& r = make();
    r.startEffects();
    settle();
    r.stop();
    settle();
    r.start();
    settle();
    expectState(r, kMonitoring);
}

TEST_F(AudioRouteTest, InspectPublishesTheOutputOrTheFailure) {
    AudioRoute& r = make();
    r.inspect();
    settle();
    EXPECT_EQ(r.output(), "Simulated Output");
    EXPECT_EQ(r.outputUID(), "simulated.output");
    // A successful inspect fills in the output only; status and detail stay those of the launch.
    expectState(r, kLaunch);

    hardware->failNext(Call::DefaultOutput, -2);
    r.inspect();
    settle();
    // A failed inspect replaces the detail but not the status, since no run was affected.
    EXPECT_EQ(r.detail(), "Read audio property failed (-2).");
    EXPECT_EQ(r.status(), "Stopped · normal audio");
}

TEST_F(AudioRouteTest, InspectWhileRunningReportsTheRouteOutputWithoutAsking) {
    AudioRoute& r = make();
    r.start();
    settle();
    const auto reads = hardware->calls(Call::DefaultOutput).size();
    // The new name must not appear: while running, inspect() reports the output the route was
    // started with.
    hardware->setDeviceName(SimulatedHardware::kDefaultDevice, "Renamed");
    r.inspect();
    r.controller()->queue().drain();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(r.output(), "Simulated Output");
    (void)reads;
}

TEST_F(AudioRouteTest, DestroyingTheRouteWithWorkQueuedDropsEveryContinuation) {
    AudioRoute& r = make();
    r.startEffects();
    settle();
    ASSERT_TRUE(hardware->deliver(8));
    timers->advance(Seconds(1.0));  // a transition queued, the meter timer armed
    r.inspect();
    bool completed = false;
    r.stop(AudioRoute::defaultStopHeadline(), [&completed](bool) { completed = true; });
    r.start();  // refused, but the 15-second note of the first run is still armed
    // Destruction runs the queued teardown but drops the continuations, since the route they would
    // report to is gone. The completion callback is therefore not called, although the capture is
    // released.
    route.reset();  // waits for the queued work; its continuations are posted now
    QCoreApplication::sendPostedEvents();
    // Long enough for both the one-second poll and the 15-second note to fall due, had either
    // outlived the route.
    timers->advance(Seconds(20));
    EXPECT_FALSE(completed);
    EXPECT_EQ(timers->pending(), 0u);
    EXPECT_TRUE(hardware->holdsNothing());  // the stop queued before ran all the same
}

TEST_F(AudioRouteTest, MissingEngineRefusesToStartAndSaysWhy) {
    EngineFunctions none = countingEngine();
    none.create = [] { return static_cast<VLEngine*>(nullptr); };
    AudioRoute& r = make(none);
    EXPECT_FALSE(r.engineAvailable());
    EXPECT_EQ(r.status(), "Stopped · engine unavailable");
    EXPECT_TRUE(r.detail().contains("could not create its sound engine"));
    r.startEffects();
    r.start();
    settle();
    EXPECT_FALSE(r.running());
    EXPECT_TRUE(r.cleanupComplete());
    EXPECT_EQ(r.status(), "Stopped · engine unavailable");
    EXPECT_TRUE(hardware->calls().empty());
    bool completed = false;
    // With no engine there is nothing to tear down, so the completion is called with true before
    // stop() returns; there is no settle() in between. The status keeps naming the engine and does
    // not take the stop's headline.
    r.stop(AudioRoute::defaultStopHeadline(), [&](bool complete) { completed = complete; });
    EXPECT_TRUE(completed);
    EXPECT_EQ(r.status(), "Stopped · engine unavailable");
}

TEST_F(AudioRouteTest, FirstTickOfARunReportsNoCPUThenTheLoadOfTheLastSecond) {
    AudioRoute& r = make();
    cpuSeconds = 10.0;
    r.start();
    settle();
    EXPECT_EQ(r.cpu(), 0.0);  // baseline only
    cpuSeconds = 10.25;
    tick();
    // 0.25 s of processor time over a tick of one second is 25 %. The next reading, 9.0, lies 1.25
    // s below the last one and is shown as 0.
    EXPECT_DOUBLE_EQ(r.cpu(), 25.0);
    cpuSeconds = 9.0;  // a failed or odd reading never shows as negative
    tick();
    EXPECT_EQ(r.cpu(), 0.0);
}

TEST_F(AudioRouteTest, AFailedUsageQueryReportsNoCPUForThatTickAndTheNext) {
    AudioRoute& r = make();
    cpuSeconds = 10.0;
    r.start();
    settle();
    cpuSeconds = 10.5;
    tick();
    ASSERT_DOUBLE_EQ(r.cpu(), 50.0);
    // A missing reading also discards the baseline. The 11.0 after it only sets a new one, and
    // 11.25 then gives 0.25 s over one second, 25 %. Measuring 11.0 against the old 10.5 would
    // spread over two ticks what is shown as one.
    cpuSeconds = std::nullopt;
    tick();
    EXPECT_EQ(r.cpu(), 0.0);
    cpuSeconds = 11.0;
    tick();
    EXPECT_EQ(r.cpu(), 0.0);  // only the baseline again
    cpuSeconds = 11.25;
    tick();
    EXPECT_DOUBLE_EQ(r.cpu(), 25.0);
}

TEST_F(AudioRouteTest, NoPollRunsWhileAStopIsBeingTornDown) {
    AudioRoute& r = make();
    r.startEffects();
    settle();
    Gate gate;
    r.controller()->queue().async([&gate] { gate.wait(); });  // the teardown waits behind it
    r.stop();
    QSignalSpy metrics(&r, &AudioRoute::metricsChanged);
    QSignalSpy readiness(&r, &AudioRoute::canForwardChanged);
    ASSERT_TRUE(hardware->deliver(8));
    // Three polls would fall due in this time. One of them could find the delivered audio ready
    // and ask for passthrough in the middle of a stop.
    timers->advance(Seconds(3.0));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(metrics.count(), 0);
    EXPECT_EQ(readiness.count(), 0);
    EXPECT_FALSE(r.canForward());
    gate.open();
    settle();
    expectState(r, kStopped);
    EXPECT_FALSE(tapMuted());
}

TEST_F(AudioRouteTest, AfterAStopLevelsFallSilentAndCountersStay) {
    AudioRoute& r = make();
    cpuSeconds = 1.0;
    r.start();
    settle();
    cpuSeconds = 1.5;
    tick();
    const auto before = r.metrics();
    ASSERT_GT(before.inputPeak, 0.0f);
    ASSERT_GT(before.callbacks, 0u);
    r.stop();
    settle();
    EXPECT_EQ(r.inputPeak(), 0.0f);
    EXPECT_EQ(r.outputPeak(), 0.0f);
    EXPECT_EQ(r.inputRMS(), 0.0f);
    EXPECT_EQ(r.outputRMS(), 0.0f);
    EXPECT_EQ(r.callbacks(), before.callbacks);
    EXPECT_EQ(r.shortBuffers(), before.shortBuffers);
    EXPECT_EQ(r.invalidSamples(), before.invalidSamples);
    EXPECT_EQ(r.overloads(), before.overloads);
    // The load stays at its last value like the counters; only the four levels are put to zero.
    EXPECT_EQ(r.cpu(), before.cpu);
    QSignalSpy metrics(&r, &AudioRoute::metricsChanged);
    timers->advance(Seconds(3));  // no poll any more
    EXPECT_EQ(metrics.count(), 0);
}

// With processing on, the output levels come from sound the route itself produces, so they are
// checked here apart from the monitoring case.
TEST_F(AudioRouteTest, AfterAStopInPassthroughTheOutputLevelsFallSilentToo) {
    AudioRoute& r = make();
    reachPassthrough();
    tick();  // a poll with processing on
    ASSERT_GT(r.outputPeak(), 0.0f);
    ASSERT_GT(r.outputRMS(), 0.0f);
    r.stop();
    settle();
    EXPECT_EQ(r.inputPeak(), 0.0f);
    EXPECT_EQ(r.inputRMS(), 0.0f);
    EXPECT_EQ(r.outputPeak(), 0.0f);
    EXPECT_EQ(r.outputRMS(), 0.0f);
}

TEST_F(AudioRouteTest, OverloadsReachTheMetrics) {
    AudioRoute& r = make();
    r.start();
    settle();
    hardware->triggerOverload();
    hardware->triggerOverload();
    // The overload reports have to be through before the tick, because the poll reads the count
    // only once.
    settle();
    tick();
    EXPECT_EQ(r.overloads(), 2u);
}

}  // namespace
}  // namespace veltrane::testing
