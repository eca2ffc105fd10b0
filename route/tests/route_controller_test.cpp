// SPDX-License-Identifier: GPL-3.0-or-later
// The route controller over the simulated audio layer: every start failure,
// the format rule, cancellation, the release order and retries, and each
// watchdog reason with time moved by hand.
#include "route_controller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <mutex>
#include <regex>
#include <thread>

#include "queue_test_support.h"
#include "simulated_hardware.h"

namespace veltrane {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Call = SimulatedHardware::Call;
using Sim = SimulatedHardware;

// Compared as a whole with the message start() throws, so a change of wording on either side fails
// the rejected format cases.
const std::string kFormatMessage =
    "This prototype requires matching stereo float32 input/output formats. Route left unmuted; "
    "format conversion is not implemented.";
// The detail a report carries when the stop before it returned no failures; otherwise the failures
// themselves stand there.
const std::string kReleased = "Audio objects released; normal playback restored.";

// One call of the report handler, with two extra facts taken inside it: whether it ran on the
// controller's queue, and whether the controller still held audio objects at that moment. Both
// would be lost if a test asked later.
struct Report {
    std::string status;
    std::string detail;
    bool cleanupComplete = false;
    bool onQueue = false;
    bool heldObjects = true;
};

// Names the reads a watchdog tick may add to the call record. start() makes three of them too
// (default output and both stream formats), so the filter suits only sequences recorded after the
// start.
bool isHealthRead(Call call) {
    return call == Call::DefaultOutput || call == Call::DeviceAlive ||
           call == Call::DeviceRate || call == Call::InputStreamFormat ||
           call == Call::OutputStreamFormat;
}

// Wires the controller to an engine, the simulated audio layer and a clock that moves only when a
// test advances it. Tests deliver buffers by hand, then call checkHealth() to make the controller
// judge them. The controller's own watchdog timer keeps running meanwhile, so a tick can fall
// between two test lines; expectations have to hold with or without such a tick.
class RouteControllerTest : public ::testing::Test {
protected:
    // Manual pacing leaves the buffers to deliver(), so callback counts are exact. Everything the
    // controller gets here is also kept by the fixture, which lets a test script or inspect it
    // afterwards.
    void SetUp() override {
        engine = VLCreate();
        ASSERT_NE(engine, nullptr);
        sim = std::make_shared<Sim>();
        sim->setPacing(Sim::Pacing::Manual);
        clock = std::make_shared<ManualClock>();
        controller = RouteController::create(
            engine, sim,
            [this](std::function<void()> work) {
                // The executor stores the overload work instead of running it, so a test decides
                // when it reaches the engine. The lock is needed because the call need not come
                // from the test thread.
                std::lock_guard guard(lock);
                listenerWork.push_back(std::move(work));
            },
            clock);
        // A shared pointer captured here would make the controller keep itself alive through its
        // own handler, and dropping the fixture's reference would no longer destroy it.
        RouteController* raw = controller.get();  // the handler lives inside it
        controller->setReport([this, raw](const std::string& status, const std::string& detail,
                                          bool cleanupComplete) {
            // The controller is asked before the lock is taken; the lock covers only the shared
            // list.
            Report report{status, detail, cleanupComplete, raw->queue().isCurrent(),
                          raw->holdsObjects()};
            std::lock_guard guard(lock);
            reports.push_back(report);
        });
    }

    // The order matters. stop() needs the queue, so it runs before the controller is dropped. The
    // simulation calls the engine from its callback, so it has to be gone before the engine is
    // freed. Tests that destroy the controller themselves leave the pointer null, and the first
    // part is skipped.
    void TearDown() override {
        if (controller) {
            // A cancellation test leaves the flag set; clear it before the last stop.
            controller->cancellation()->set(false);
            onQueue([&] { controller->stop(); });
            controller.reset();
        }
        sim.reset();  // joins the device threads before the engine goes
        VLFree(engine);
    }

    // Runs the work on the controller's queue and hands back its result, so the caller waits for
    // it. Controller state is read and changed this way because the watchdog works on the same
    // queue.
    template <typename Work>
    auto onQueue(Work work) -> decltype(work()) {
        return veltrane::testing::runOnQueue(controller->queue(), std::move(work));
    }

    // Turns a thrown failure into its message, and gives an empty string when nothing was thrown.
    std::string failureOf(const std::function<void()>& operation) {
        return veltrane::testing::failureOnQueue(controller->queue(), operation);
    }

    // An empty string means the start succeeded. After a failure the objects built so far may
    // still be held; releasing them is left to stop().
    std::string start() {
        return failureOf([&] { controller->start(); });
    }

    // Returns one text for each release step that failed, in the order of the steps; an empty list
    // is a clean stop.
    std::vector<std::string> stop() {
        return onQueue([&] { return controller->stop(); });
    }

    // Runs one watchdog check now, without waiting for the timer. It has returned when the next
    // test line runs, so a report it caused is already in the list.
    void checkHealth() {
        onQueue([&] { controller->checkHealth(); });
    }

    // Leaves a healthy route with four callbacks seen and the output checked, all at the clock's
    // current time. The 1 s and 2 s limits in later tests count from here. A failing ASSERT leaves
    // only this helper, not the test that called it.
    void startRunning() {
        ASSERT_EQ(start(), "");
        ASSERT_TRUE(sim->deliver(4));
        checkHealth();  // the first tick: callbacks seen and the output checked
        ASSERT_THAT(reportsSoFar(), IsEmpty());
    }

    // Returns a copy made under the lock, because the handler may append from the queue while a
    // test is still looking at the list.
    std::vector<Report> reportsSoFar() {
        std::lock_guard guard(lock);
        return reports;
    }

    // The calls since the last clearCalls() without the watchdog's reads.
    std::vector<Call> teardownCalls() {
        // A tick can land between clearCalls() and the stop, so its reads are dropped here to keep
        // the exact comparisons stable.
        std::vector<Call> calls;
        for (Call call : sim->callSequence())
            if (!isHealthRead(call)) calls.push_back(call);
        return calls;
    }

    // Takes the counters as they stand, so bad buffers seen up to now are not held against the
    // route. The order is short buffers first, then invalid samples.
    BufferBaseline currentBaseline() {
        const VLStats stats = VLSnapshot(engine);
        return {stats.shortBuffers, stats.invalidSamples};
    }

    // Looks at both the recorded updates and the captures that exist now. A capture created muted
    // shows only in the second loop, so call this before stop() releases it and before
    // clearCalls() drops the record.
    bool neverMuted() {
        for (const auto& record : sim->calls(Call::UpdateCapture))
            if (record.capture->muted) return false;
        for (ObjectId capture : sim->captures())
            if (sim->captureDescription(capture)->muted) return false;
        return true;
    }

    // Owned by the fixture. The simulated callback holds it as a plain pointer, hence its release
    // at the very end of TearDown().
    VLEngine* engine = nullptr;
    std::shared_ptr<Sim> sim;
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<RouteController> controller;
    // Guards listenerWork and reports, which are filled from outside the test thread.
    std::mutex lock;
    // Overload work waiting to be run by hand; nothing else runs it.
    std::vector<std::function<void()>> listenerWork;
    std::vector<Report> reports;
};

// --- start ------------------------------------------------------------------

TEST_F(RouteControllerTest, BaselineLeftBehindByALateTransitionIsClearedByTheNextStart) {
    // A transition queued before a teardown sets its baseline on the dead route.
    onQueue([&] { controller->setEnabledBufferBaseline(BufferBaseline{0, 0}); });
    // With the baseline {0, 0} still in place, the short buffer below would count as new and stop
    // the route, as it does in BadBufferOutweighsAStall.
    ASSERT_EQ(start(), "");
    EXPECT_EQ(onQueue([&] { return controller->enabledBufferBaseline(); }), std::nullopt);
    // Before passthrough a bad buffer never stops the route.
    sim->shortenNextOutputs(1);
    // The first of the four buffers is the short one; the other three are whole.
    ASSERT_TRUE(sim->deliver(4));
    checkHealth();
    EXPECT_THAT(reportsSoFar(), IsEmpty());
}

// Checks the sequence of calls first, then what was passed in them. The indexes used below are
// positions in the expected list: 3 identifies the process, 4 creates the capture, 6 the route and
// 9 the callback.
TEST_F(RouteControllerTest, StartBuildsTheRouteInOrder) {
    // Gives the engine a count that only a reset can bring back to zero, which is checked after
    // the start.
    VLOverload(engine);  // left over from an earlier route
    ASSERT_EQ(start(), "");

    const auto calls = sim->calls();
    const std::vector<Call> expected = {
        Call::DefaultOutput, Call::DeviceName,        Call::DeviceNodeName,
        Call::ProcessClient,       Call::CreateCapture,  Call::CaptureIdentifier,
        Call::CreateRoute, Call::InputStreamFormat, Call::OutputStreamFormat,
        Call::CreateCallback,        Call::AddOverloadListener, Call::StartCallback};
    // Only the beginning has to match: a watchdog tick right after the start may have appended
    // reads of its own.
    ASSERT_GE(calls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(calls[i].call, expected[i]) << "call " << i << " was " << Sim::name(calls[i].call);

    EXPECT_EQ(calls[3].pid, getpid());
    const CaptureDescription& capture = *calls[4].capture;
    EXPECT_EQ(capture.name, "Veltrane Nuvel Monitor");
    // The client found for this process is the one left out of the capture; otherwise the route
    // would capture its own output and feed it back.
    EXPECT_THAT(capture.excludedClients, ElementsAre(calls[3].result));
    EXPECT_FALSE(capture.muted);

    const RouteDescription& route = *calls[6].route;
    EXPECT_EQ(route.name, "Veltrane Nuvel Private Route");
    // The node name ends in a random (version 4) UUID in capitals: the third group starts with 4,
    // the fourth with 8, 9, A or B. regex_match() demands that the whole name fits, with nothing
    // before or after it.
    EXPECT_TRUE(std::regex_match(
        route.nodeName,
        std::regex(R"(audio\.veltrane\.nuvel\.[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12})")))
        << route.nodeName;
    EXPECT_EQ(route.device, "simulated.output");
    // The route refers to the capture by the identifier read from it, not by its object number. A
    // capture with the number 7 has to appear as "simulated.capture.7".
    EXPECT_EQ(route.capture, "simulated.capture." + std::to_string(calls[4].result));

    // The engine's function is registered directly, with the engine as its data, so no controller
    // code runs in the audio callback.
    EXPECT_EQ(calls[9].function, &VLCallback);
    EXPECT_EQ(calls[9].clientData, engine);

    EXPECT_EQ(onQueue([&] { return controller->output(); }), "Simulated Output");
    EXPECT_EQ(onQueue([&] { return controller->outputUID(); }), "simulated.output");
    EXPECT_EQ(onQueue([&] { return controller->sampleRate(); }), 48000.0);
    EXPECT_EQ(onQueue([&] { return controller->channels(); }), 2u);
    EXPECT_TRUE(onQueue([&] { return controller->holdsObjects(); }));
    EXPECT_TRUE(sim->isRunning(calls[6].result));

    EXPECT_EQ(VLSnapshot(engine).overloads, 0u) << "the engine is reset first";
    // Three buffers give exactly three callbacks because the count was reset and pacing is manual.
    // The output is silent since VLEnable() has not been called.
    ASSERT_TRUE(sim->deliver(3));
    EXPECT_EQ(VLSnapshot(engine).callbacks, 3u) << "the engine runs as the route's callback";
    EXPECT_EQ(sim->lastOutputPeak(), 0.0f) << "processing stays off until passthrough";
}

// A second start on the same controller has to make a fresh name, not reuse the one from the first
// route.
TEST_F(RouteControllerTest, EveryStartUsesANewRouteNodeName) {
    ASSERT_EQ(start(), "");
    ASSERT_THAT(stop(), IsEmpty());
    ASSERT_EQ(start(), "");
    const auto created = sim->calls(Call::CreateRoute);
    ASSERT_EQ(created.size(), 2u);
    EXPECT_NE(created[0].route->nodeName, created[1].route->nodeName);
    // Searching backwards from position 0 can match only at the start, so this checks the fixed
    // prefix.
    for (const auto& record : created)
        EXPECT_EQ(record.route->nodeName.rfind("audio.veltrane.nuvel.", 0), 0u);
}

// Before the first look the controller shows a placeholder name and an empty node name. inspect()
// replaces both from the current default device and creates no audio objects.
TEST_F(RouteControllerTest, InspectReadsTheDefaultOutput) {
    EXPECT_EQ(onQueue([&] { return controller->output(); }), "Not inspected");
    EXPECT_EQ(onQueue([&] { return controller->outputUID(); }), "");
    const ObjectId speakers = sim->addDevice({"Speakers", "alsa.speakers", true, 44100});
    sim->setDefaultOutput(speakers);
    ASSERT_EQ(failureOf([&] { controller->inspect(); }), "");
    EXPECT_EQ(onQueue([&] { return controller->output(); }), "Speakers");
    EXPECT_EQ(onQueue([&] { return controller->outputUID(); }), "alsa.speakers");
    EXPECT_TRUE(sim->holdsNothing());
}

// One start step made to fail. The status reappears in brackets at the end of the message: -22
// from creating the capture gives "Create capture tap failed (-22)."
struct StepFailure {
    const char* name;
    Call call;
    Errno status;
    std::string message;
};
// Shown as the case name in test lists.
void PrintTo(const StepFailure& c, std::ostream* out) { *out << c.name; }

class StartStepFailure : public RouteControllerTest,
                         public ::testing::WithParamInterface<StepFailure> {};

// Runs the whole cycle for each step: fail, stop, start again. How much there is to release
// depends on the step. A failure to read the default output leaves nothing, while a failure to
// start the callback leaves a capture, a route, a callback and a listener.
TEST_P(StartStepFailure, ThrowsTheStepsMessageAndLeavesPlaybackAlone) {
    sim->setStatus(GetParam().call, GetParam().status);
    EXPECT_EQ(start(), GetParam().message);
    // Asked before stop(), while a capture that was made can still be looked at.
    EXPECT_TRUE(neverMuted()) << "a failed start never mutes the other applications";
    EXPECT_EQ(sim->lastOutputPeak(), 0.0f);
    // setStatus() stays in force until it is changed, unlike failNext(), so the last start would
    // fail again without this.
    sim->setStatus(GetParam().call, 0);
    EXPECT_THAT(stop(), IsEmpty());
    EXPECT_FALSE(onQueue([&] { return controller->holdsObjects(); }));
    EXPECT_TRUE(sim->holdsNothing());
    EXPECT_EQ(start(), "") << "a clean stop allows the next start";
}

// Some steps share a text because they go through the same kind of read: the device name, the node
// name and the capture identifier all report "Read audio name failed".
INSTANTIATE_TEST_SUITE_P(
    EveryStep, StartStepFailure,
    ::testing::Values(
        StepFailure{"DefaultOutput", Call::DefaultOutput, -5, "Read audio property failed (-5)."},
        StepFailure{"DeviceName", Call::DeviceName, -19, "Read audio name failed (-19)."},
        StepFailure{"DeviceNodeName", Call::DeviceNodeName, -19, "Read audio name failed (-19)."},
        StepFailure{"ProcessClient", Call::ProcessClient, -3, "Identify Veltrane for feedback exclusion failed (-3)."},
        StepFailure{"CreateCapture", Call::CreateCapture, -22, "Create capture tap failed (-22)."},
        StepFailure{"CaptureIdentifier", Call::CaptureIdentifier, -2, "Read audio name failed (-2)."},
        StepFailure{"CreateRoute", Call::CreateRoute, -12, "Create private route failed (-12)."},
        StepFailure{"InputStreamFormat", Call::InputStreamFormat, -19, "Read audio property failed (-19)."},
        StepFailure{"OutputStreamFormat", Call::OutputStreamFormat, -19, "Read audio property failed (-19)."},
        StepFailure{"CreateCallback", Call::CreateCallback, -16, "Create realtime callback failed (-16)."},
        StepFailure{"AddOverloadListener", Call::AddOverloadListener, -1, "Cannot subscribe to audio overload events (-1)."},
        StepFailure{"StartCallback", Call::StartCallback, -110, "Start unmuted capture failed (-110)."}));
// Here the read itself succeeds but yields no string, a different path from a failing status and
// one with its own message.
TEST_F(RouteControllerTest, MissingStringsFailWithNoName) {
    struct Case {
        const char* what;
        std::function<void()> script;
        std::function<void()> restore;
    };
    // The first two cases fail before any object exists. The third fails after the capture was
    // created, so its stop has something to release.
    const std::vector<Case> cases = {
        {"device name", [&] { sim->setDeviceName(Sim::kDefaultDevice, std::nullopt); },
         [&] { sim->setDeviceName(Sim::kDefaultDevice, "Simulated Output"); }},
        {"device node name", [&] { sim->setDeviceNodeName(Sim::kDefaultDevice, std::nullopt); },
         [&] { sim->setDeviceNodeName(Sim::kDefaultDevice, "simulated.output"); }},
        {"capture identifier", [&] { sim->setCaptureIdentifierMissing(true); },
         [&] { sim->setCaptureIdentifierMissing(false); }},
    };
    for (const auto& c : cases) {
        c.script();
        EXPECT_EQ(start(), "Audio property returned no name.") << c.what;
        // Undone before the next case, so that each start fails for its own reason only.
        c.restore();
        EXPECT_THAT(stop(), IsEmpty()) << c.what;
        EXPECT_TRUE(sim->holdsNothing()) << c.what;
    }
}

TEST_F(RouteControllerTest, OwnProcessWithoutAudioObjectIsNeverCaptured) {
    // The lookup succeeds but finds no object. Going on would mean a capture without the
    // exclusion, so the start has to end before one is created.
    sim->setProcessClient(0);
    EXPECT_EQ(start(), "Cannot exclude Veltrane from capture safely.");
    EXPECT_THAT(sim->calls(Call::CreateCapture), IsEmpty());
    EXPECT_FALSE(onQueue([&] { return controller->holdsObjects(); }));
}

// One failed release leaves the capture recorded. A new start at that point would lose track of
// it, so the controller refuses until a later stop has released it.
TEST_F(RouteControllerTest, StartIsRefusedUntilCleanupCompletes) {
    ASSERT_EQ(start(), "");
    sim->failNext(Call::DestroyCapture, -16);
    ASSERT_THAT(stop(), ElementsAre("Release tap: -16"));
    ASSERT_TRUE(onQueue([&] { return controller->holdsObjects(); }));

    // Serves as a marker: a start that got as far as resetting the engine would bring this count
    // back to zero.
    VLOverload(engine);
    sim->clearCalls();
    EXPECT_EQ(start(), "Cleanup is incomplete; retry Stop first.");
    EXPECT_THAT(sim->calls(), IsEmpty()) << "a refused start touches nothing";
    EXPECT_EQ(VLSnapshot(engine).overloads, 1u) << "and does not reset the engine";

    // failNext() was used up by the first stop, so this one succeeds and opens the way for a
    // start.
    EXPECT_THAT(stop(), IsEmpty());
    EXPECT_EQ(start(), "");
}

// --- formats ------------------------------------------------------------------

struct FormatCase {
    const char* name;
    StreamFormat input;
    StreamFormat output;
    bool accepted;
};
// Shown as the case name in test lists.
void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

// The rate comes first, then the channel count. This pair is accepted, and most rejected cases
// change one side of it.
const StreamFormat kStereo{48000, 2};

class StreamFormats : public RouteControllerTest, public ::testing::WithParamInterface<FormatCase> {};

// The formats are read after the route exists and before the callback is created. A rejected pair
// therefore leaves a capture and a route for stop() to release, but no callback.
TEST_P(StreamFormats, OnlyMatchingStereoStarts) {
    sim->setStreamFormats(GetParam().input, GetParam().output);
    if (GetParam().accepted) {
        // The watchdog compares the device's own rate as well. With the streams at 44100 and the
        // device left at 48000, a tick could stop the route in the middle of the test.
        sim->setDeviceRate(Sim::kDefaultDevice, GetParam().input.rate);
        ASSERT_EQ(start(), "");
        EXPECT_EQ(onQueue([&] { return controller->sampleRate(); }), GetParam().input.rate);
        ASSERT_TRUE(sim->deliver(2));
        EXPECT_EQ(VLSnapshot(engine).shortBuffers, 0u);
    } else {
        EXPECT_EQ(start(), kFormatMessage);
        EXPECT_THAT(sim->calls(Call::CreateCallback), IsEmpty());
        EXPECT_THAT(sim->calls(Call::StartCallback), IsEmpty());
        EXPECT_TRUE(neverMuted()) << "the route is left unmuted";
        EXPECT_THAT(stop(), IsEmpty());
        EXPECT_TRUE(sim->holdsNothing());
    }
}

// Equal formats are not enough: three channels on both sides, or a rate of 0 on both sides, match
// each other and are still refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, StreamFormats,
    ::testing::Values(
        FormatCase{"StereoBothSides", kStereo, kStereo, true},
        FormatCase{"StereoAt44100", {44100, 2}, {44100, 2}, true},
        FormatCase{"MonoOutputDevice", kStereo, {48000, 1}, false},
        FormatCase{"MonoInput", {48000, 1}, kStereo, false},
        FormatCase{"RatesDiffer", kStereo, {44100, 2}, false},
        FormatCase{"NoRate", {0, 2}, {0, 2}, false},
        FormatCase{"ThreeChannels", {48000, 3}, {48000, 3}, false},
        FormatCase{"SurroundOutputDevice", kStereo, {48000, 6}, false}));

// --- cancellation -------------------------------------------------------------

TEST_F(RouteControllerTest, CancellationBeforeTheDeviceStartsStopsTheStart) {
    // Adding the listener is the last step before the device starts, so this is the latest moment
    // at which a cancellation can still prevent the start.
    sim->onCall(Call::AddOverloadListener, [&] { controller->cancellation()->set(true); });
    EXPECT_EQ(start(), "Capture start cancelled.");
    EXPECT_THAT(sim->calls(Call::StartCallback), IsEmpty());
    EXPECT_TRUE(neverMuted());
    EXPECT_THAT(stop(), IsEmpty());
    EXPECT_TRUE(sim->holdsNothing());
}

TEST_F(RouteControllerTest, CancellationWhileTheDeviceStartsStopsTheStartAfterIt) {
    // The flag is read again once the device has started. The start then throws although the route
    // is already running, and the caller has to stop it as after any other failure.
    sim->onCall(Call::StartCallback, [&] { controller->cancellation()->set(true); });
    EXPECT_EQ(start(), "Capture start cancelled.");
    const auto routes = sim->routes();
    ASSERT_EQ(routes.size(), 1u);
    EXPECT_TRUE(sim->isRunning(routes[0])) << "the route runs until the caller's stop";
    EXPECT_TRUE(neverMuted());
    EXPECT_THAT(stop(), IsEmpty());
    EXPECT_TRUE(sim->holdsNothing());
}

// --- setMute ------------------------------------------------------------------

TEST_F(RouteControllerTest, SetMuteRewritesTheCaptureDescription) {
    // Without a capture the call returns quietly; it neither throws nor reaches the audio layer.
    onQueue([&] { controller->setMute(true); });
    EXPECT_THAT(sim->calls(Call::UpdateCapture), IsEmpty()) << "no capture, nothing to do";

    ASSERT_EQ(start(), "");
    const ObjectId capture = sim->captures().at(0);
    // A copy taken before the update, so the comparison is with the description as it was created.
    const CaptureDescription created = *sim->captureDescription(capture);
    onQueue([&] { controller->setMute(true); });
    const auto written = sim->calls(Call::UpdateCapture);
    // Muting writes the whole description back in one call. The name and the excluded clients have
    // to survive it; losing the exclusion would let the route capture its own output.
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].object, capture);
    EXPECT_TRUE(written[0].capture->muted);
    EXPECT_EQ(written[0].capture->name, created.name);
    EXPECT_EQ(written[0].capture->excludedClients, created.excludedClients);

    // A failed update throws here, whereas stop() collects the same text in its list and carries
    // on.
    sim->failNext(Call::UpdateCapture, -5);
    EXPECT_EQ(failureOf([&] { controller->setMute(false); }),
              "Update tap playback mode failed (-5).");
}

// --- stop ---------------------------------------------------------------------

TEST_F(RouteControllerTest, StopSilencesTheEngineThenReleasesInReverseOrder) {
    ASSERT_EQ(start(), "");
    // Brings the route into passthrough by hand: the other applications muted, the engine
    // processing and a baseline set.
    onQueue([&] {
        controller->setMute(true);
        VLEnable(engine, true);
        controller->setEnabledBufferBaseline(BufferBaseline{0, 0});
    });
    ASSERT_TRUE(sim->deliver(1));
    // Without audible sound here, the silence measured during the stop would prove nothing.
    ASSERT_GT(sim->lastOutputPeak(), 0.1f) << "processed sound plays";

    // Starts at a value no peak can have, so the check below also fails if the hook does not run
    // or no buffer is delivered.
    float peakWhenUnmuting = -1;
    // The hook runs inside stop(), at the moment of the unmute. If the engine still played then,
    // the applications' own sound and the processed copy would be heard together.
    sim->onCall(Call::UpdateCapture, [&] {
        // Still running at this point; the engine must already be silent.
        if (sim->deliver(1)) peakWhenUnmuting = sim->lastOutputPeak();
    });
    // Drops the earlier mute from the record, so the first update found below is the one made by
    // stop().
    sim->clearCalls();
    EXPECT_THAT(stop(), IsEmpty());
    EXPECT_EQ(peakWhenUnmuting, 0.0f);
    // Each object goes after those that depend on it: the callback is stopped before it is
    // destroyed, callback and listener leave before the route they sit on, and the route leaves
    // before the capture it names.
    EXPECT_THAT(teardownCalls(),
                ElementsAre(Call::UpdateCapture, Call::StopCallback, Call::DestroyCallback,
                            Call::RemoveOverloadListener, Call::DestroyRoute,
                            Call::DestroyCapture));
    EXPECT_FALSE(sim->calls(Call::UpdateCapture).at(0).capture->muted);
    EXPECT_EQ(onQueue([&] { return controller->enabledBufferBaseline(); }), std::nullopt);
    EXPECT_FALSE(onQueue([&] { return controller->holdsObjects(); }));
    EXPECT_TRUE(sim->holdsNothing());
}

// The baseline is cleared even with no route, and the audio layer is not touched at all.
TEST_F(RouteControllerTest, StopWithNothingToReleaseOnlyResetsItsOwnState) {
    onQueue([&] { controller->setEnabledBufferBaseline(BufferBaseline{3, 4}); });
    EXPECT_THAT(stop(), IsEmpty());
    EXPECT_THAT(sim->calls(), IsEmpty());
    EXPECT_EQ(onQueue([&] { return controller->enabledBufferBaseline(); }), std::nullopt);
}

// One release step that fails once. stillHolds tells whether something is left afterwards, and
// retry lists the exact calls of the second stop, without watchdog reads.
struct ReleaseFailure {
    const char* name;
    Call call;
    Errno status;
    std::vector<std::string> failures;
    bool stillHolds;
    std::vector<Call> retry;  // what the second stop still has to do
};
// Shown as the case name in test lists.
void PrintTo(const ReleaseFailure& c, std::ostream* out) { *out << c.name; }

class FailedRelease : public RouteControllerTest,
                      public ::testing::WithParamInterface<ReleaseFailure> {};

// A failure does not end the stop: steps that do not depend on the failed one still run. Only what
// could not be released, and what it rests on, remains for the second stop.
TEST_P(FailedRelease, IsReportedAndRetriedByTheNextStop) {
    const ReleaseFailure& c = GetParam();
    ASSERT_EQ(start(), "");
    sim->failNext(c.call, c.status);
    EXPECT_EQ(stop(), c.failures);
    EXPECT_EQ(onQueue([&] { return controller->holdsObjects(); }), c.stillHolds);
    EXPECT_EQ(sim->holdsNothing(), !c.stillHolds) << "exactly what failed stays recorded";

    sim->clearCalls();
    EXPECT_THAT(stop(), IsEmpty());
    EXPECT_EQ(teardownCalls(), c.retry);
    EXPECT_FALSE(onQueue([&] { return controller->holdsObjects(); }));
    EXPECT_TRUE(sim->holdsNothing());
}

// A failed unmute or IO stop leaves nothing behind, since the objects themselves are still
// destroyed. A failed destroy keeps everything below it. If destroying the callback fails, the
// listener is removed anyway, but the route and the capture stay and the callback is stopped once
// more on the retry. The unmute comes back in each retry because the capture is still held.
INSTANTIATE_TEST_SUITE_P(
    EachRelease, FailedRelease,
    ::testing::Values(
        ReleaseFailure{"Unmute", Call::UpdateCapture, -5,
                       {"Update tap playback mode failed (-5)."}, false, {}},
        ReleaseFailure{"StopIO", Call::StopCallback, -5, {"Stop IO: -5"}, false, {}},
        ReleaseFailure{"ReleaseIO", Call::DestroyCallback, -16, {"Release IO: -16"}, true,
                       {Call::UpdateCapture, Call::StopCallback, Call::DestroyCallback,
                        Call::DestroyRoute, Call::DestroyCapture}},
        ReleaseFailure{"RemoveListener", Call::RemoveOverloadListener, -16, {"Remove listener: -16"},
                       true,
                       {Call::UpdateCapture, Call::RemoveOverloadListener,
                        Call::DestroyRoute, Call::DestroyCapture}},
        ReleaseFailure{"ReleaseAggregate", Call::DestroyRoute, -16,
                       {"Release aggregate: -16"}, true,
                       {Call::UpdateCapture, Call::DestroyRoute,
                        Call::DestroyCapture}},
        ReleaseFailure{"ReleaseTap", Call::DestroyCapture, -16, {"Release tap: -16"}, true,
                       {Call::UpdateCapture, Call::DestroyCapture}}));

TEST_F(RouteControllerTest, RemovingTheListenerFailingKeepsTheDeviceAndTheTap) {
    ASSERT_EQ(start(), "");
    // Set to fail until changed, so that two stops in a row meet the same error.
    sim->setStatus(Call::RemoveOverloadListener, -16);
    EXPECT_THAT(stop(), ElementsAre("Remove listener: -16"));
    EXPECT_EQ(sim->routes().size(), 1u);
    EXPECT_EQ(sim->captures().size(), 1u);
    // The callback went before the listener was tried, so no more audio runs although the route
    // still exists.
    EXPECT_EQ(sim->callbackCount(), 0u);
    EXPECT_THAT(stop(), ElementsAre("Remove listener: -16")) << "each stop tries again";
    sim->setStatus(Call::RemoveOverloadListener, 0);
    EXPECT_THAT(stop(), IsEmpty());
    EXPECT_TRUE(sim->holdsNothing());
}

// --- overloads ----------------------------------------------------------------

TEST_F(RouteControllerTest, OverloadsReachTheEngineThroughTheGivenExecutor) {
    // An overload event does not count in the engine directly. It goes through the executor given
    // at creation, which here only stores it.
    ASSERT_EQ(start(), "");
    sim->triggerOverload();
    sim->triggerOverload();
    EXPECT_EQ(VLSnapshot(engine).overloads, 0u) << "nothing runs outside the executor";
    std::vector<std::function<void()>> work;
    {
        std::lock_guard guard(lock);
        // The stored work is taken out under the lock and run after it is released.
        work.swap(listenerWork);
    }
    ASSERT_EQ(work.size(), 2u);
    for (auto& item : work) item();
    EXPECT_EQ(VLSnapshot(engine).overloads, 2u);
}

// --- watchdog -----------------------------------------------------------------

TEST_F(RouteControllerTest, RouteWithoutCallbacksStopsAfterFifteenSeconds) {
    // The start itself succeeds, but no buffer follows. Such a route gets 15 s, longer than the 2
    // s allowed once callbacks have been seen.
    sim->setCallbacksNeverStart(true);
    ASSERT_EQ(start(), "");
    clock->advance(15s);
    checkHealth();
    EXPECT_THAT(reportsSoFar(), IsEmpty()) << "15 s is not more than 15 s";
    // The limit is strict: exactly 15 s passes, 15.001 s stops the route.
    clock->advance(1ms);
    checkHealth();
    const auto reports = reportsSoFar();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].status, "Stopped · No capture callbacks; check audio access and retry");
    EXPECT_EQ(reports[0].detail, kReleased);
    EXPECT_TRUE(reports[0].cleanupComplete);
    EXPECT_TRUE(sim->holdsNothing());
}

// At the first check 25 s have passed since the controller was made but only 15 s since the start.
// A count from creation would already have stopped the route.
TEST_F(RouteControllerTest, FifteenSecondsCountFromTheLatestStart) {
    sim->setCallbacksNeverStart(true);
    clock->advance(10s);  // the controller has existed a while
    ASSERT_EQ(start(), "");
    clock->advance(15s);
    checkHealth();
    EXPECT_THAT(reportsSoFar(), IsEmpty());
    clock->advance(1ms);
    checkHealth();
    const auto reports = reportsSoFar();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].status, "Stopped · No capture callbacks; check audio access and retry");
}

// Both routes deliver four callbacks, so a count remembered from the first would make the second
// look stuck. Measured from the second start, the callbacks are seen at 1.5 s and the last check
// comes at 2.5 s. With the old count kept, 2.5 s without progress would be a stall.
TEST_F(RouteControllerTest, ASecondRouteCountsItsCallbacksAfresh) {
    startRunning();  // four callbacks seen
    ASSERT_THAT(stop(), IsEmpty());
    clock->advance(10s);
    ASSERT_EQ(start(), "");
    // Time moves before the first callback, so no tick can see it earlier.
    clock->advance(1.5s);
    ASSERT_TRUE(sim->deliver(4));  // the engine counts from zero: four again
    checkHealth();
    clock->advance(1s);
    checkHealth();
    EXPECT_THAT(reportsSoFar(), IsEmpty()) << "callbacks were seen to advance 1 s ago";
}

TEST_F(RouteControllerTest, CallbacksThatStopStallTheRouteAfterTwoSeconds) {
    // Time runs from the four callbacks at 0 s. The fifth is seen at 1.5 s and restarts the limit,
    // so the check at 3 s passes, 3.5 s is exactly the limit, and 3.501 s is a stall.
    startRunning();
    clock->advance(1.5s);
    ASSERT_TRUE(sim->deliver(1));
    checkHealth();
    clock->advance(1.5s);
    checkHealth();
    EXPECT_THAT(reportsSoFar(), IsEmpty()) << "callbacks advanced 1.5 s ago";
    clock->advance(0.5s);
    checkHealth();
    EXPECT_THAT(reportsSoFar(), IsEmpty()) << "2 s is not more than 2 s";
    clock->advance(1ms);
    checkHealth();
    const auto reports = reportsSoFar();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].status, "Stopped · Capture callback stalled");
    EXPECT_EQ(reports[0].detail, kReleased);
    EXPECT_TRUE(reports[0].cleanupComplete);
}

// The two kinds of bad buffer, each with its own counter in the baseline; both have to lead to the
// same reason.
enum class Spoil { ShortBuffer, InvalidSample };
void PrintTo(Spoil spoil, std::ostream* out) {
    *out << (spoil == Spoil::ShortBuffer ? "ShortBuffer" : "InvalidSample");
}

class BadBuffer : public RouteControllerTest, public ::testing::WithParamInterface<Spoil> {
protected:
    // Spoils a single buffer: the output side for a short one, the input side for an invalid one.
    void spoilNext() {
        if (GetParam() == Spoil::ShortBuffer)
            sim->shortenNextOutputs(1);
        else
            sim->corruptNextInputs(1);
    }
};

// Three stages: a bad buffer with no baseline, good buffers after the baseline, then one more bad
// buffer. The clock stands still throughout, so neither a stall nor an output check can be the
// cause of the report.
TEST_P(BadBuffer, StopsTheRouteOnlyAfterProcessingIsOn) {
    startRunning();
    spoilNext();
    ASSERT_TRUE(sim->deliver(1));
    checkHealth();
    EXPECT_THAT(reportsSoFar(), IsEmpty()) << "before passthrough bad buffers are ignored";

    // The buffer spoiled above is already in the counters and becomes part of the baseline. If
    // they read {1, 0} now, two good buffers leave them there, and only the next short one exceeds
    // the baseline.
    onQueue([&] { controller->setEnabledBufferBaseline(currentBaseline()); });
    ASSERT_TRUE(sim->deliver(2));
    checkHealth();
    EXPECT_THAT(reportsSoFar(), IsEmpty()) << "nothing new since the baseline";

    spoilNext();
    ASSERT_TRUE(sim->deliver(1));
    checkHealth();
    const auto reports = reportsSoFar();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].status, "Stopped · Invalid or short audio buffer");
}

INSTANTIATE_TEST_SUITE_P(ShortOrInvalid, BadBuffer,
                         ::testing::Values(Spoil::ShortBuffer, Spoil::InvalidSample));

// A change made to the output while the route runs, with the text that should follow "Stopped · "
// in the report.
struct OutputChange {
    const char* name;
    std::function<void(Sim&)> change;
    const char* reason;  // nullptr: the route keeps running
};
// Shown as the case name in test lists.
void PrintTo(const OutputChange& c, std::ostream* out) { *out << c.name; }

class WatchedOutput : public RouteControllerTest,
                      public ::testing::WithParamInterface<OutputChange> {};

// startRunning() made the last output check at 0 s. The next is due only after more than 1 s, so 1
// s finds nothing and 1.001 s does. That is still below the 2 s stall limit, so the reason can
// come only from the output.
TEST_P(WatchedOutput, IsCheckedOnceASecond) {
    startRunning();
    GetParam().change(*sim);
    clock->advance(1s);
    checkHealth();
    EXPECT_THAT(reportsSoFar(), IsEmpty()) << "1 s after the last output check is too early";
    clock->advance(1ms);
    checkHealth();
    const auto reports = reportsSoFar();
    if (!GetParam().reason) {
        EXPECT_THAT(reports, IsEmpty());
        return;
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].status, std::string("Stopped · ") + GetParam().reason);
    EXPECT_EQ(reports[0].detail, kReleased);
    EXPECT_TRUE(sim->holdsNothing());
}


// A value that can be read but differs, or a device that says it is not alive, gives "Output or
// format changed". A read that fails gives "Output unavailable". The case with no change shows
// that a due check by itself does not stop the route.
INSTANTIATE_TEST_SUITE_P(
    Changes, WatchedOutput,
    ::testing::Values(
        OutputChange{"NothingChanged", [](Sim&) {}, nullptr},
        OutputChange{"DefaultSwitched",
                     [](Sim& sim) { sim.setDefaultOutput(sim.addDevice({"Headphones", "hp", true, 48000})); },
                     "Output or format changed"},
        OutputChange{"DeviceNotAlive", [](Sim& sim) { sim.setDeviceAlive(Sim::kDefaultDevice, false); },
                     "Output or format changed"},
        OutputChange{"NominalRateChanged", [](Sim& sim) { sim.setDeviceRate(Sim::kDefaultDevice, 44100); },
                     "Output or format changed"},
        OutputChange{"InputRateChanged",
                     [](Sim& sim) { sim.setStreamFormat(Direction::Input, {44100, 2}); },
                     "Output or format changed"},
        OutputChange{"InputChannelsChanged",
                     [](Sim& sim) { sim.setStreamFormat(Direction::Input, {48000, 1}); },
                     "Output or format changed"},
        OutputChange{"OutputChannelsChanged",
                     [](Sim& sim) { sim.setStreamFormat(Direction::Output, {48000, 1}); },
                     "Output or format changed"},
        OutputChange{"DeviceRemoved",
                     [](Sim& sim) {
                         // Another device is present when the routed one goes. The result is still
                         // "Output unavailable", not a change of the default.
                         sim.addDevice({"Headphones", "hp", true, 48000});
                         sim.removeDevice(Sim::kDefaultDevice);
                     },
                     "Output unavailable"},
        OutputChange{"DefaultUnreadable",
                     [](Sim& sim) { sim.setStatus(Call::DefaultOutput, -5); }, "Output unavailable"},
        OutputChange{"AliveUnreadable",
                     [](Sim& sim) { sim.setStatus(Call::DeviceAlive, -5); }, "Output unavailable"},
        OutputChange{"RateUnreadable",
                     [](Sim& sim) { sim.setStatus(Call::DeviceRate, -5); }, "Output unavailable"},
        OutputChange{"InputFormatUnreadable",
                     [](Sim& sim) { sim.setStatus(Call::InputStreamFormat, -5); }, "Output unavailable"},
        OutputChange{"OutputFormatUnreadable",
                     [](Sim& sim) { sim.setStatus(Call::OutputStreamFormat, -5); }, "Output unavailable"}));

// Several problems in one tick: the reason found last wins. Each problem is
// set up in the same piece of queue work as the check, so that no watchdog
// tick in between can see one of them alone.
TEST_F(RouteControllerTest, ChangedOutputOutweighsAStall) {
    // 2.5 s passes both limits at once: 2 s for the stall and 1 s for the output check.
    startRunning();
    onQueue([&] {
        clock->advance(2.5s);
        sim->setDeviceAlive(Sim::kDefaultDevice, false);
        controller->checkHealth();
    });
    const auto reports = reportsSoFar();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].status, "Stopped · Output or format changed");
}

// A new bad buffer would also advance the callbacks and so end the stall. The short one is
// therefore delivered first, while no baseline is set, and the baseline {0, 0} later makes it
// count as new.
TEST_F(RouteControllerTest, BadBufferOutweighsAStall) {
    ASSERT_EQ(start(), "");
    sim->shortenNextOutputs(1);
    ASSERT_TRUE(sim->deliver(4));
    checkHealth();
    onQueue([&] {
        controller->setEnabledBufferBaseline(BufferBaseline{0, 0});
        clock->advance(2.5s);
        controller->checkHealth();
    });
    const auto reports = reportsSoFar();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].status, "Stopped · Invalid or short audio buffer");
}

// The fresh callback and the 1.5 s rule out a stall, but the output check is due. With the two
// tests above, this gives the full ranking: output over bad buffer over stall.
TEST_F(RouteControllerTest, UnreadableOutputOutweighsABadBuffer) {
    startRunning();
    onQueue([&] {
        controller->setEnabledBufferBaseline(currentBaseline());
        sim->corruptNextInputs(1);
        EXPECT_TRUE(sim->deliver(1));
        clock->advance(1.5s);
        sim->setStatus(Call::DeviceRate, -5);
        controller->checkHealth();
    });
    const auto reports = reportsSoFar();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].status, "Stopped · Output unavailable");
}

TEST_F(RouteControllerTest, ReportRunsOnTheQueueAfterTheRouteIsDown) {
    startRunning();
    // Past the 2 s limit after the last callback, so the next check finds a stall.
    clock->advance(3s);
    checkHealth();
    const auto reports = reportsSoFar();
    ASSERT_EQ(reports.size(), 1u);
    // The handler runs inside the queue work of the check, so anything slow in it would hold up
    // the controller.
    EXPECT_TRUE(reports[0].onQueue);
    EXPECT_FALSE(reports[0].heldObjects) << "stop() ran before the report";
}

// The watchdog stops the route through the same release steps as a caller, so failures can pile
// up. They are joined with "; " in the order of the steps, and the full stop of the first text is
// kept, which gives ".; ".
TEST_F(RouteControllerTest, ReportCarriesTheCleanupFailures) {
    startRunning();
    sim->failNext(Call::UpdateCapture, -5);
    sim->failNext(Call::RemoveOverloadListener, -16);
    clock->advance(3s);
    checkHealth();
    const auto reports = reportsSoFar();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].status, "Stopped · Capture callback stalled");
    EXPECT_EQ(reports[0].detail, "Update tap playback mode failed (-5).; Remove listener: -16");
    EXPECT_FALSE(reports[0].cleanupComplete);
    // The listener, and with it the route and the capture, was left over; an ordinary stop
    // finishes the job after the watchdog's.
    EXPECT_THAT(stop(), IsEmpty());
    EXPECT_TRUE(sim->holdsNothing());
}

// A single failure stands alone, without a separator and without the text about restored playback.
TEST_F(RouteControllerTest, ReportNamesAFailedTapRelease) {
    startRunning();
    sim->failNext(Call::DestroyCapture, -16);
    clock->advance(3s);
    checkHealth();
    const auto reports = reportsSoFar();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].detail, "Release tap: -16");
    EXPECT_FALSE(reports[0].cleanupComplete);
}

TEST_F(RouteControllerTest, WithoutAReportHandlerTheRouteStopsSilently) {
    // Cleared before the start, so no tick can be using the handler. A missing handler drops only
    // the report; the route is still released.
    controller->setReport(nullptr);
    startRunning();
    clock->advance(3s);
    checkHealth();
    EXPECT_TRUE(sim->holdsNothing());
    EXPECT_FALSE(onQueue([&] { return controller->holdsObjects(); }));
}

TEST_F(RouteControllerTest, StoppedRouteIsNoLongerWatched) {
    startRunning();
    ASSERT_THAT(stop(), IsEmpty());
    sim->clearCalls();
    // Longer than each of the watchdog's limits, so a check that still looked at the old route
    // would report something.
    clock->advance(20s);
    checkHealth();  // a tick that comes after the stop
    EXPECT_THAT(reportsSoFar(), IsEmpty());
    EXPECT_THAT(sim->calls(), IsEmpty());
}

// The 15 s limit applies to a started route only. With none, the check ends before it reads the
// output.
TEST_F(RouteControllerTest, HealthCheckWithoutARouteDoesNothing) {
    clock->advance(20s);
    checkHealth();
    EXPECT_THAT(reportsSoFar(), IsEmpty());
    EXPECT_THAT(sim->calls(), IsEmpty());
}

// The one test that leaves the check to the timer itself. The moved clock makes the route overdue,
// while real time is used only to wait for the tick.
TEST_F(RouteControllerTest, WatchdogTimerRunsTheChecksOnItsOwn) {
    sim->setCallbacksNeverStart(true);
    ASSERT_EQ(start(), "");
    clock->advance(16s);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // Ends as soon as a report arrives; the 5 s only bound the wait when none does.
    while (reportsSoFar().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    const auto reports = reportsSoFar();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].status, "Stopped · No capture callbacks; check audio access and retry");
    EXPECT_TRUE(reports[0].onQueue);
    EXPECT_TRUE(sim->holdsNothing());
}

// A timer that held a strong reference would keep the controller alive for as long as it ran.
// Dropping the last outside reference has to be enough to destroy it.
TEST_F(RouteControllerTest, WatchdogHoldsTheControllerWeakly) {
    ASSERT_EQ(start(), "");
    std::weak_ptr<RouteController> watch = controller;
    // TearDown() finds the pointer empty and skips its stop; the route then ends with the
    // simulation, still before the engine is freed.
    controller.reset();
    // A watchdog tick that is running right now may hold it a moment longer.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!watch.expired() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(watch.expired());
    // Whoever owns the controller has to call stop() first if the route is to end with it.
    EXPECT_FALSE(sim->holdsNothing()) << "destroying the controller does not stop the route";
    EXPECT_TRUE(sim->isRunning(sim->routes().at(0)));
}

// AudioRoute queues work that holds the controller by a plain pointer; work
// still queued when the last reference goes must find the whole controller.
TEST_F(RouteControllerTest, WorkQueuedWhenTheControllerGoesStillFindsItWhole) {
    // Plain pointers are used on purpose: a shared one in the queued work would keep the
    // controller alive, and its destructor could not start while work was waiting.
    RouteController* raw = controller.get();
    std::weak_ptr<RouteController> watch = controller;
    // The reference count reaches zero before the destructor body runs. Waiting for that keeps the
    // two items below queued until destruction is under way.
    raw->queue().async([watch] {  // holds the queue until the destructor has begun
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!watch.expired() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
    });
    raw->queue().async([raw] {
        // Keeps a failed start from throwing out of the queued work; the count of started
        // callbacks below would then show it.
        try {
            raw->start();
        } catch (const RouteFailure&) {
        }
    });
    raw->queue().async([raw] { raw->stop(); });
    // Returns only after the queued work has run, which is why the results can be checked at once.
    // The destructor has to let the queue finish while the members that work uses still exist.
    controller.reset();
    // The start got as far as its last audio call, so it ran on a complete controller.
    EXPECT_EQ(sim->calls(Call::StartCallback).size(), 1u);
    EXPECT_TRUE(sim->holdsNothing()) << "the queued stop released the route";
}

}  // namespace
}  // namespace veltrane
