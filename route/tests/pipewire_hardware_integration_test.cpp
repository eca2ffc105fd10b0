// SPDX-License-Identifier: GPL-3.0-or-later
// The PipeWire audio layer against a real daemon started for each test, with
// WirePlumber and without a session manager. Levels are measured on a
// recording of the sink's monitor, tones come from other processes.
#include <gtest/gtest.h>

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "pipewire_fixture.h"
#include "pipewire_hardware.h"
#include "realtime_probe.h"
#include "route_log.h"
#include "simulated_hardware.h"

namespace veltrane {
namespace {

using testing::Levels;
using testing::PipeWireFixture;
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

constexpr double kToneRms = 0.1 / M_SQRT2;  // a tone of amplitude 0.1

// Checks the condition before it looks at the clock, so something already true returns without
// sleeping and a condition is run at least once whatever the timeout. A check in progress is not
// interrupted: one that blocks inside the layer can carry the wait past the deadline. Callers also
// use the condition to keep the last value read, so it may have side effects.
bool pollUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5000ms) {
    auto deadline = SteadyClock::now() + timeout;
    while (!condition()) {
        if (SteadyClock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// The tapped path and the direct path reach the sink in the same cycle, sample
// for sample, so sums of the two are exact: measure within a few per cent.
bool near(double value, double expected, double tolerance = 0.03) {
    // The tolerance is relative to the expected value: for 0.0707 and 3 %, anything from about
    // 0.0686 to 0.0728 passes. With an expected value of zero only an exact zero would pass, so
    // silence is tested with a plain upper bound instead.
    return std::fabs(value - expected) <= expected * tolerance;
}

// Exact within half a per cent: the route adds nothing but what the callback wrote.
bool exact(double value, double expected) { return std::fabs(value - expected) <= expected * 0.005; }

// The longest run of `window`-long stretches quieter than `floor` (RMS), in frames.
uint64_t longestQuietRun(const std::vector<float>& stereo, uint64_t window, double floor) {
    // Cuts the recording into windows laid end to end and counts how many quiet ones follow each
    // other; a loud window sets the run back to zero. With 240-frame windows, quiet, quiet, loud,
    // quiet gives 480. The answer is a multiple of the window, and a real gap can be longer by
    // just under two windows, since its two ends may fall inside windows that still hold sound.
    uint64_t longest = 0, run = 0;
    const uint64_t frames = stereo.size() / 2;
    // A tail shorter than one window is left out, so a recording shorter than the window answers
    // 0.
    for (uint64_t start = 0; start + window <= frames; start += window) {
        double sum = 0;
        // The samples are interleaved left and right, so frame n sits at 2n and 2n + 1. Both
        // channels go into one sum, which is why the mean below divides by twice the window.
        for (uint64_t i = start * 2; i < (start + window) * 2; ++i) sum += double(stereo[i]) * stereo[i];
        bool quiet = std::sqrt(sum / double(2 * window)) < floor;
        run = quiet ? run + window : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// Whether any file under `directory` mentions `text`.
bool anyFileMentions(const std::string& directory, const std::string& text) {
    // Taking an error code here means a directory that cannot be opened gives an empty walk, and
    // so the answer false, instead of an exception that ends the test. A file that cannot be
    // opened is passed over in the same way.
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory, error)) {
        if (!entry.is_regular_file()) continue;
        std::FILE* file = std::fopen(entry.path().c_str(), "rb");
        if (!file) continue;
        // The whole file is gathered before the search, because a text lying across two 4096-byte
        // reads would be missed if each piece were searched alone.
        std::string content;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) content.append(buffer, n);
        std::fclose(file);
        if (content.find(text) != std::string::npos) return true;
    }
    return false;
}

// ------------------------------------------------------------ callbacks

// What a callback saw, written on the data thread, read by the test.
struct CallbackState {
    // Everything the data thread and the test both touch while the route runs is atomic. The layer
    // holds a bare pointer to this state, so the route has to be stopped before the state goes out
    // of scope.
    std::atomic<uint64_t> callbacks{0};
    std::atomic<float> inputPeak{0};  // since the last reset
    std::atomic<int64_t> firstCallbackNanos{0};
    std::atomic<uint32_t> frames{0};
    std::atomic<bool> stallOnce{false};
    std::atomic<uint32_t> buffers{0};
    // Not atomic: the tests set it before the route starts and leave it alone while callbacks run.
    // At the default of 0 the callback writes silence, so whatever the sink still plays is the
    // untouched sound.
    float gain = 0;  // output = gain × input

    void resetPeak() { inputPeak.store(0); }
};

// Runs on the data thread once per cycle: copies each input buffer to the output buffer of the
// same index, multiplied by the gain, and keeps the largest absolute input sample. With a gain of
// 2, an input of 0.1 leaves as 0.2, which lets a test read from the sink's level whether original,
// processed sound or both are playing.
int32_t measuringProc(uint32_t, const AudioTimeStamp*, const AudioBufferList* input, const AudioTimeStamp*,
                      AudioBufferList* output, const AudioTimeStamp*, void* client) {
    auto* state = static_cast<CallbackState*>(client);
    // The counter gives its value before the increment, so only the very first call sees 0 and
    // records its time.
    if (state->callbacks.fetch_add(1) == 0)
        state->firstCallbackNanos.store(SteadyClock::now().time_since_epoch().count());
    // The exchange clears the flag while reading it, so one request from the test stalls exactly
    // one callback and the following cycles run normally.
    if (state->stallOnce.exchange(false)) std::this_thread::sleep_for(200ms);  // an overload on purpose
    state->buffers.store(input->mNumberBuffers);
    float peak = state->inputPeak.load(std::memory_order_relaxed);
    // Stops at the shorter of the two lists, so an input channel without a matching output is
    // neither read nor written.
    for (uint32_t b = 0; b < input->mNumberBuffers && b < output->mNumberBuffers; ++b) {
        const auto* in = static_cast<const float*>(input->mBuffers[b].mData);
        auto* out = static_cast<float*>(output->mBuffers[b].mData);
        // Each buffer holds one channel of 4-byte floats, so its byte size over 4 is the number of
        // frames: 4096 bytes are 1024 frames.
        uint32_t frames = input->mBuffers[b].mDataByteSize / 4;
        state->frames.store(frames, std::memory_order_relaxed);
        for (uint32_t i = 0; i < frames; ++i) {
            peak = std::max(peak, std::fabs(in[i]));
            out[i] = state->gain * in[i];
        }
    }
    // Loading at the start and storing here is enough without an atomic maximum, since the
    // callback is the one that raises the peak. The value never falls while callbacks run, so an
    // upper bound checked at the end of a test covers every cycle since the start.
    state->inputPeak.store(peak, std::memory_order_relaxed);
    return 0;
}

// ------------------------------------------------------------ a route as the controller builds it

struct Route {
    // Zero means not held. startRoute fills these in as it goes and stopRoute releases whatever is
    // not zero, so a route that was built only halfway, or stopped already, can be handed to
    // stopRoute as well.
    ObjectId device = 0, process = 0, capture = 0, node = 0;
    CallbackId callback = 0;
    ListenerId listener = 0;
    std::string outputUID;
    CaptureDescription description;
};

// Builds and starts a route over the default output, as the route controller does.
::testing::AssertionResult startRoute(PipeWireHardware& hardware, CallbackState& state, Route& route,
                                      bool mute = false) {
    // Each step needs what the one before it gave: the device its name, the capture the process,
    // the route the names of both device and capture, the callback the route. The first status
    // other than 0 ends the build and names its step; what was made until then stays in the route
    // for stopRoute to release.
    auto fail = [](const char* step, Errno status) {
        return ::testing::AssertionFailure() << step << " failed (" << status << ")";
    };
    if (Errno s = hardware.defaultOutput(route.device)) return fail("default output", s);
    std::optional<std::string> uid;
    // Status 0 with no name also counts as a failure, because the name is dereferenced next.
    if (Errno s = hardware.deviceNodeName(route.device, uid); s || !uid) return fail("device uid", s);
    route.outputUID = *uid;
    // The test's own process is looked up to be named in the capture's description. It is the one
    // process whose streams are left out of the capture, which keeps the route from processing
    // sound this program plays itself.
    if (Errno s = hardware.processClient(getpid(), route.process); s || !route.process)
        return fail("process object", s);
    route.description = {"Veltrane Nuvel Monitor", {route.process}, mute};
    if (Errno s = hardware.createCapture(route.description, route.capture)) return fail("create tap", s);
    std::optional<std::string> captureIdentifier;
    if (Errno s = hardware.captureIdentifier(route.capture, captureIdentifier); s || !captureIdentifier) return fail("tap uid", s);
    // The process id in the node name keeps apart the routes of this program and of a second copy
    // of it on the same daemon, such as the spawned tap holder.
    const RouteDescription aggregate{"Veltrane Nuvel Private Route",
                                     "audio.veltrane.nuvel.TEST-" + std::to_string(getpid()), route.outputUID,
                                     *captureIdentifier};
    // The route is made before its callback, and the callback is started last, so no cycle can
    // reach measuringProc before the rest of the chain stands.
    if (Errno s = hardware.createRoute(aggregate, route.node)) return fail("create route", s);
    if (Errno s = hardware.createCallback(route.node, &measuringProc, &state, route.callback))
        return fail("create proc", s);
    if (Errno s = hardware.startCallback(route.node, route.callback)) return fail("start", s);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult setMute(PipeWireHardware& hardware, Route& route, bool mute) {
    // The layer is given the whole description each time, so the route keeps its copy and changes
    // only the mute flag in it; the name and the process left out stay as they were at creation.
    route.description.muted = mute;
    if (Errno s = hardware.updateCapture(route.capture, route.description))
        return ::testing::AssertionFailure() << "set tap description failed (" << s << ")";
    return ::testing::AssertionSuccess();
}

// Tears down in the controller's order; every step must succeed.
::testing::AssertionResult stopRoute(PipeWireHardware& hardware, Route& route) {
    // A failed step does not end the teardown: its name and status are collected and the next step
    // still runs, so that one error hides no other and as much as possible is released. The
    // identifiers are set to zero whether or not the release worked, so a second call does nothing
    // and does not try again.
    std::string failures;
    auto check = [&](const char* step, Errno s) {
        if (s) failures += std::string(step) + " (" + std::to_string(s) + ") ";
    };
    // Unmuting comes first, while the route still runs, so the device has the original back before
    // the processed sound stops. setMute answers with a message and not a number, so a failure is
    // noted here as -1.
    if (route.capture) check("unmute", setMute(hardware, route, false) ? 0 : -1);
    if (route.callback) {
        check("stop", hardware.stopCallback(route.node, route.callback));
        check("destroy proc", hardware.destroyCallback(route.node, route.callback));
        route.callback = 0;
    }
    // The listener has to go before the route: destroyRoute answers -EBUSY while a callback or a
    // listener is still attached.
    if (route.listener) {
        check("remove listener", hardware.removeOverloadListener(route.node, route.listener));
        route.listener = 0;
    }
    if (route.node) {
        check("destroy route", hardware.destroyRoute(route.node));
        route.node = 0;
    }
    // Last, because the route reads the capture and the layer refuses to destroy a capture that is
    // still being read.
    if (route.capture) {
        check("destroy tap", hardware.destroyCapture(route.capture));
        route.capture = 0;
    }
    if (!failures.empty()) return ::testing::AssertionFailure() << failures;
    return ::testing::AssertionSuccess();
}

// ------------------------------------------------------------ a stream of this very process

class OwnTone {
public:
    // Plays a sine from inside the test's own process, which the fixture's tones, being other
    // processes, cannot stand in for. `configurePorts` is for a daemon without a session manager:
    // nobody else would then set up the stream's ports, so the node is asked to do it itself.
    OwnTone(const char* nodeName, bool configurePorts, double frequency, double amplitude)
        : frequency_(frequency), amplitude_(amplitude) {
        pw_init(nullptr, nullptr);
        loop_ = pw_thread_loop_new("own-tone", nullptr);
        // The loop's lock is held over everything done to the stream, and the loop's thread starts
        // only after the stream is connected.
        pw_thread_loop_lock(loop_);
        struct pw_properties* props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY,
                                                        "Playback", PW_KEY_NODE_NAME, nodeName, nullptr);
        if (configurePorts) pw_properties_set(props, "adapter.auto-port-config", "{ mode = dsp position = preserve }");
        // Static because the stream keeps a pointer to this table instead of a copy, and calls
        // through it for as long as the stream lives.
        static const struct pw_stream_events events {
            .version = PW_VERSION_STREAM_EVENTS,
            .process = &OwnTone::onProcess,
        };
        // The stream takes ownership of the properties, so they are not freed here. The member is
        // set before the connect below, as onProcess reads it and may run once the stream is
        // connected.
        stream_ = pw_stream_new_simple(pw_thread_loop_get_loop(loop_), nodeName, props, &events, this);
        uint8_t buffer[1024];
        struct spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        struct spa_audio_info_raw info {};
        // One fixed format is offered: interleaved 32-bit floats, two channels, 48 kHz. onProcess
        // relies on it when it counts 8 bytes to a frame and advances the phase by 1/48000 s.
        info.format = SPA_AUDIO_FORMAT_F32;
        info.rate = 48000;
        info.channels = 2;
        info.position[0] = SPA_AUDIO_CHANNEL_FL;
        info.position[1] = SPA_AUDIO_CHANNEL_FR;
        const struct spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
        // Autoconnect leaves the linking to a session manager; where none runs, the test asks the
        // fixture to link the stream. Mapped buffers give onProcess a pointer it can write to, and
        // the realtime flag makes it run on the data thread, so it must not block.
        pw_stream_connect(stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                          static_cast<enum pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                                            PW_STREAM_FLAG_RT_PROCESS),
                          params, 1);
        pw_thread_loop_unlock(loop_);
        pw_thread_loop_start(loop_);
    }
    ~OwnTone() {
        // The thread is stopped first and without the lock held, since stopping joins it. Only
        // then can the stream be destroyed with no event running on the loop, and the loop itself
        // goes last because the stream still refers to it.
        pw_thread_loop_stop(loop_);
        pw_stream_destroy(stream_);
        pw_thread_loop_destroy(loop_);
    }

private:
    static void onProcess(void* data) {
        auto* self = static_cast<OwnTone*>(data);
        struct pw_buffer* buffer = pw_stream_dequeue_buffer(self->stream_);
        // No free buffer means there is nothing to fill in this cycle; the phase stays where it is
        // and the sine goes on from there next time.
        if (!buffer) return;
        struct spa_data& d = buffer->buffer->datas[0];
        auto* samples = static_cast<float*>(d.data);
        if (!samples) return;
        // The room in the buffer sets the upper limit, 8 bytes a frame. The graph may ask for
        // fewer, and 0 means it made no suggestion: with room for 8192 frames and 1024 requested,
        // 1024 are written; with 0 requested, all 8192.
        uint32_t frames = d.maxsize / 8;
        if (buffer->requested && buffer->requested < frames) frames = static_cast<uint32_t>(buffer->requested);
        for (uint32_t i = 0; i < frames; ++i) {
            float value = static_cast<float>(self->amplitude_ * std::sin(self->phase_));
            // At 440 Hz each sample moves the phase by about 0.0576 radians, some 109 samples to a
            // period. Taking off a full turn keeps the phase small, so a long run loses no
            // precision, and keeping it between calls joins the buffers without a click.
            self->phase_ += 2 * M_PI * self->frequency_ / 48000.0;
            if (self->phase_ > 2 * M_PI) self->phase_ -= 2 * M_PI;
            samples[2 * i] = samples[2 * i + 1] = value;
        }
        // The chunk tells the reader what was written: from the start, 8 bytes from one frame to
        // the next, and the size in bytes, not frames.
        d.chunk->offset = 0;
        d.chunk->stride = 8;
        d.chunk->size = frames * 8;
        pw_stream_queue_buffer(self->stream_, buffer);
    }

    double frequency_, amplitude_, phase_ = 0;
    struct pw_thread_loop* loop_ = nullptr;
    struct pw_stream* stream_ = nullptr;
};

// ------------------------------------------------------------ the tap holder that gets killed

// Run as a separate process of this program: hold a muted route, then wait.
[[noreturn]] void holdMutedTap() {
    // Builds the route unmuted and then mutes it, with a gain of 2, so the parent can tell from
    // outside that the holder is ready: the sink's level settles at exactly twice the original.
    // Static storage and the endless wait keep the state alive for as long as callbacks can run.
    static CallbackState state;
    state.gain = 2;
    auto hardware = std::make_unique<PipeWireHardware>();
    Route route;
    auto started = startRoute(*hardware, state, route);
    if (!started || !setMute(*hardware, route, true)) {
        std::fprintf(stderr, "tap holder: %s\n", started.message());
        std::fflush(stderr);
        // Leaves at once, without static destructors or exit handlers: this runs during the
        // program's static initialisation, before main has been reached.
        _exit(2);
    }
    std::printf("holding\n");
    std::fflush(stdout);
    // pause returns whenever a signal handler has run, so it is called in a loop; the process
    // stays until it is killed from outside.
    for (;;) pause();
}

// The initialiser runs before main, so a copy started with the variable set becomes the tap holder
// before GoogleTest starts and never runs a test. Without the variable it is false and the program
// goes on as usual.
const bool kIsTapHolder = [] {
    if (std::getenv("VELTRANE_TEST_HOLD_MUTED_TAP")) holdMutedTap();
    return false;
}();

// ------------------------------------------------------------ tests

class PipeWireHardwareWith : public ::testing::TestWithParam<bool> {
protected:
    // The parameter says whether WirePlumber runs. The daemon is started before the layer is made,
    // so that the layer has this private daemon to connect to.
    void SetUp() override {
        fixture_ = PipeWireFixture::start({.wireplumber = GetParam()});
        hardware_ = std::make_unique<PipeWireHardware>();
    }
    void TearDown() override {
        // The route and then the layer are released while the daemon still runs, and the logs are
        // printed before the fixture that holds them goes. A test that stopped its route itself
        // left zeros behind, so stopping it again here does nothing.
        if (hardware_) {
            EXPECT_TRUE(stopRoute(*hardware_, route_));
            hardware_.reset();
        }
        if (HasFailure()) std::fprintf(stderr, "%s\n", fixture_->logs().c_str());
        fixture_.reset();
    }
    // Writes the figure both to GoogleTest's result file and to the output, so measured levels can
    // be compared between runs even when every check passes.
    void report(const char* what, double value) {
        RecordProperty(what, std::to_string(value));
        std::printf("[ measured ] %s: %s = %.5f\n", GetParam() ? "WirePlumber" : "no session manager", what, value);
    }

    std::unique_ptr<PipeWireFixture> fixture_;
    std::unique_ptr<PipeWireHardware> hardware_;
    CallbackState state_;
    Route route_;
};

// Identifiers belong to devices, not to the role of default output: the second sink gets its own,
// asking again gives the same one, and switching back gives the first sink's identifier again.
// There is no polling after a switch, so the very next read must already tell the new default.
TEST_P(PipeWireHardwareWith, DefaultOutputIsFoundWithItsPropertiesAndSwitchingIsSeen) {
    ObjectId device = 0;
    ASSERT_EQ(hardware_->defaultOutput(device), 0);
    EXPECT_NE(device, kNoObject);
    std::optional<std::string> name, uid;
    ASSERT_EQ(hardware_->deviceName(device, name), 0);
    ASSERT_EQ(hardware_->deviceNodeName(device, uid), 0);
    EXPECT_EQ(name, PipeWireFixture::kSinkDescription);
    EXPECT_EQ(uid, PipeWireFixture::kSinkName);
    bool alive = false;
    ASSERT_EQ(hardware_->deviceAlive(device, alive), 0);
    EXPECT_TRUE(alive);
    double rate = 0;
    ASSERT_EQ(hardware_->deviceRate(device, rate), 0);
    EXPECT_EQ(rate, 48000.0);

    fixture_->addSink("veltrane-second-sink", "Second Sink");
    fixture_->setDefaultSink("veltrane-second-sink");
    ObjectId second = 0;
    ASSERT_EQ(hardware_->defaultOutput(second), 0);
    EXPECT_NE(second, device);
    ASSERT_EQ(hardware_->deviceNodeName(second, uid), 0);
    EXPECT_EQ(uid, "veltrane-second-sink");
    ASSERT_EQ(hardware_->deviceName(second, name), 0);
    EXPECT_EQ(name, "Second Sink");
    ObjectId again = 0;
    ASSERT_EQ(hardware_->defaultOutput(again), 0);
    EXPECT_EQ(again, second) << "the same device keeps its identifier";

    fixture_->setDefaultSink(PipeWireFixture::kSinkName);
    ASSERT_EQ(hardware_->defaultOutput(again), 0);
    EXPECT_EQ(again, device);
}

// With the gain left at 0 the callback adds nothing to the sink. The input peak then shows that
// the capture hears the tone, and the sink's level, still 0.0707, that capturing alone takes
// nothing away from it.
TEST_P(PipeWireHardwareWith, TapHandsTheOtherProcessToneToTheCallbackWhileItStillPlays) {
    auto recorder = fixture_->recordMonitor();
    auto tone = fixture_->playTone(440, 0.1);
    auto startCall = SteadyClock::now();
    ASSERT_TRUE(startRoute(*hardware_, state_, route_));

    ASSERT_TRUE(pollUntil([&] { return state_.callbacks.load() > 0; })) << "no callback";
    // The callback stored its time as a bare count of the steady clock, so it is turned back into
    // a time point before the start is subtracted. The span covers the whole of startRoute, from
    // the first lookup to the first cycle.
    double firstCallbackMs =
        std::chrono::duration<double, std::milli>(SteadyClock::time_point(SteadyClock::duration(
                                                      state_.firstCallbackNanos.load())) -
                                                  startCall)
            .count();
    // The tone's amplitude is 0.1, so the peak must pass 0.09; the bound of 0.11 after it rules
    // out the tone being taken in twice, which would give up to 0.2.
    ASSERT_TRUE(pollUntil([&] { return state_.inputPeak.load() > 0.09; }))
        << "input peak " << state_.inputPeak.load();
    EXPECT_LT(state_.inputPeak.load(), 0.11);
    // One buffer for each of the two channels, which is what measuringProc's count of frames rests
    // on.
    EXPECT_EQ(state_.buffers.load(), 2u);

    // Unmuted: the tone still plays on the sink, unprocessed (the callback writes silence).
    Levels levels = recorder->waitFor([](const Levels& l) { return near(l.rms, kToneRms); });
    EXPECT_TRUE(near(levels.rms, kToneRms)) << levels.rms;

    PipeWireHardware::RouteCounters counters;
    ASSERT_EQ(hardware_->routeCounters(route_.node, counters), 0);
    EXPECT_EQ(counters.rate, 48000u);
    // The quantum the layer reports has to be the number of frames the callback was really given.
    EXPECT_EQ(counters.quantum, state_.frames.load());
    StreamFormat input, output;
    ASSERT_EQ(hardware_->streamFormat(route_.node, Direction::Input, input), 0);
    ASSERT_EQ(hardware_->streamFormat(route_.node, Direction::Output, output), 0);
    EXPECT_EQ(input, output);
    EXPECT_EQ(input.rate, 48000.0);
    EXPECT_EQ(input.channels, 2u);

    report("start to first callback (ms)", firstCallbackMs);
    report("quantum (frames)", counters.quantum);
    report("input peak", state_.inputPeak.load());
    report("sink RMS unmuted, silent callback", levels.rms);
}

// The route's input is exactly what the device receives from the stream, in
// the same cycle: muted, the device sums to exactly the callback's output.
TEST_P(PipeWireHardwareWith, MutedTapLeavesExactlyTheDoubledToneInPhaseAndTeardownGivesTheOriginalBack) {
    auto recorder = fixture_->recordMonitor();
    auto tone = fixture_->playTone(440, 0.1);
    // The level measured before the route starts is the reference for all that follows, in place
    // of the calculated 0.0707, so anything the path to the sink does to the level cancels out of
    // the ratios.
    Levels original = recorder->waitFor([](const Levels& l) { return near(l.rms, kToneRms); });
    ASSERT_TRUE(near(original.rms, kToneRms)) << original.rms;
    state_.gain = 2;
    ASSERT_TRUE(startRoute(*hardware_, state_, route_));
    // The original once plus the doubled tone makes 3, but only if both arrive together. Four
    // samples of delay at 440 Hz are 0.23 radians, and √(5 + 4·cos 0.23) is about 2.982, 0.6 %
    // short and so outside the half per cent allowed.
    Levels both = recorder->waitFor([&](const Levels& l) { return exact(l.rms, 3 * original.rms); });
    EXPECT_TRUE(exact(both.rms, 3 * original.rms)) << "unmuted: original and doubled, in phase: " << both.rms;
    EXPECT_TRUE(exact(both.peak, 3 * original.peak)) << both.peak;

    // Muting takes the original out of the sum, 3 − 1 = 2. A level still at 3 would mean the mute
    // did nothing, and 0 that the callback lost its input along with the device.
    ASSERT_TRUE(setMute(*hardware_, route_, true));
    Levels muted = recorder->waitFor([&](const Levels& l) { return exact(l.rms, 2 * original.rms); });
    EXPECT_TRUE(exact(muted.rms, 2 * original.rms)) << "muted: only the doubled tone: " << muted.rms;
    EXPECT_TRUE(exact(muted.peak, 2 * original.peak)) << "in phase: " << muted.peak << " vs " << original.peak;
    EXPECT_EQ(fixture_->defaultSink(), PipeWireFixture::kSinkName);

    ASSERT_TRUE(setMute(*hardware_, route_, false));
    Levels unmuted = recorder->waitFor([&](const Levels& l) { return exact(l.rms, 3 * original.rms); });
    EXPECT_TRUE(exact(unmuted.rms, 3 * original.rms)) << "unmuted again: " << unmuted.rms;
    EXPECT_TRUE(exact(unmuted.peak, 3 * original.peak)) << unmuted.peak;

    // The teardown is started from the muted state on purpose: that is where a cancellation left
    // behind would silence the tone or change its level.
    ASSERT_TRUE(setMute(*hardware_, route_, true));
    recorder->waitFor([&](const Levels& l) { return exact(l.rms, 2 * original.rms); });
    ASSERT_TRUE(stopRoute(*hardware_, route_));
    Levels restored = recorder->waitFor([&](const Levels& l) { return exact(l.rms, original.rms); });
    EXPECT_TRUE(exact(restored.rms, original.rms)) << "after teardown: exactly the original: " << restored.rms;
    EXPECT_TRUE(exact(restored.peak, original.peak)) << restored.peak;
    // The level alone would not show a link left to some other node; the tone must be linked to
    // the sink and to nothing else.
    EXPECT_EQ(fixture_->playbackTargets(tone->nodeName()),
              std::vector<std::string>{PipeWireFixture::kSinkName});

    report("sink RMS original", original.rms);
    report("sink RMS unmuted, doubling callback", unmuted.rms);
    report("sink RMS muted, doubling callback", muted.rms);
    report("sink RMS after teardown", restored.rms);
    report("unmuted / original, RMS", unmuted.rms / original.rms);
    report("unmuted / original, peak", unmuted.peak / original.peak);
    report("muted / original, RMS", muted.rms / original.rms);
    report("muted / original, peak", muted.peak / original.peak);
    report("after teardown / original, RMS", restored.rms / original.rms);
    report("after teardown / original, peak", restored.peak / original.peak);
}

// Mute and unmute switch the cancellation at a cycle boundary: nothing is
// moved or written, so no number of quick toggles leaves anything behind.
TEST_P(PipeWireHardwareWith, HundredQuickMuteTogglesLeaveExactlyTheOriginalAfterTeardown) {
    auto recorder = fixture_->recordMonitor();
    auto tone = fixture_->playTone(440, 0.1);
    Levels original = recorder->waitFor([](const Levels& l) { return near(l.rms, kToneRms); });
    state_.gain = 2;
    ASSERT_TRUE(startRoute(*hardware_, state_, route_));
    recorder->waitFor([&](const Levels& l) { return exact(l.rms, 3 * original.rms); });

    // Even rounds mute and odd rounds unmute, so round 99 leaves the route unmuted and the level
    // expected next is 3 times the original. No pause is made between the calls, so they can come
    // faster than the graph's cycles.
    for (int toggle = 0; toggle < 100; ++toggle)
        ASSERT_TRUE(setMute(*hardware_, route_,
                            toggle % 2 == 0 ? true : false));
    Levels unmuted = recorder->waitFor([&](const Levels& l) { return exact(l.rms, 3 * original.rms); });
    EXPECT_TRUE(exact(unmuted.rms, 3 * original.rms)) << "unmuted: original and doubled: " << unmuted.rms;

    ASSERT_TRUE(setMute(*hardware_, route_, true));
    Levels muted = recorder->waitFor([&](const Levels& l) { return exact(l.rms, 2 * original.rms); });
    EXPECT_TRUE(exact(muted.rms, 2 * original.rms)) << "muted: only the doubled tone: " << muted.rms;
    ASSERT_TRUE(stopRoute(*hardware_, route_));
    Levels restored = recorder->waitFor([&](const Levels& l) { return exact(l.rms, original.rms); });
    EXPECT_TRUE(exact(restored.rms, original.rms)) << "after teardown: " << restored.rms;
    EXPECT_TRUE(exact(restored.peak, original.peak)) << "after teardown: " << restored.peak;
    // Either entry would direct the stream to a chosen target. Finding none shows that muting did
    // not work by moving the stream.
    EXPECT_FALSE(fixture_->nodeMetadata(tone->nodeName(), "target.object"));
    EXPECT_FALSE(fixture_->nodeMetadata(tone->nodeName(), "target.node"));
    report("100 toggles, then unmuted / original, RMS", unmuted.rms / original.rms);
    report("100 toggles, then muted / original, RMS", muted.rms / original.rms);
    report("100 toggles, then muted / original, peak", muted.peak / original.peak);
    report("100 toggles, after teardown / original, RMS", restored.rms / original.rms);
    report("100 toggles, after teardown / original, peak", restored.peak / original.peak);
}

// The route starts muted with a gain of 2, so being captured would show in the level: doubled if
// processed, gone if only muted. Exactly the tone's own level means the stream was passed over
// altogether.
TEST_P(PipeWireHardwareWith, OwnProcessStreamsAreNeverTapped) {
    auto recorder = fixture_->recordMonitor();
    // Without a session manager the stream has to configure its own ports, hence the negated
    // parameter. The fixture then sees to its link to the sink.
    OwnTone own("veltrane-own-tone", !GetParam(), 440, 0.1);
    fixture_->routeStreamToSink("veltrane-own-tone");
    state_.gain = 2;
    ASSERT_TRUE(startRoute(*hardware_, state_, route_, true));
    Levels levels = recorder->waitFor([](const Levels& l) { return near(l.rms, kToneRms); });
    EXPECT_TRUE(near(levels.rms, kToneRms)) << "our own stream plays, neither muted nor doubled: " << levels.rms;
    uint64_t from = state_.callbacks.load();
    // Ten more cycles after the tone is known to be sounding give its samples the time to reach
    // the callback, if they were going to.
    ASSERT_TRUE(pollUntil([&] { return state_.callbacks.load() > from + 10; }));
    EXPECT_LT(state_.inputPeak.load(), 1e-6) << "our own sound reached the callback";
    // Starts at a value that cannot be the right answer, so a call that answered 0 without writing
    // the count would not pass for an empty capture.
    uint32_t tapped = 99;
    ASSERT_EQ(hardware_->capturedStreamCount(route_.capture, tapped), 0);
    EXPECT_EQ(tapped, 0u);

    // Another process's stream does reach it, so the tap is live.
    auto tone = fixture_->playTone(660, 0.05);
    EXPECT_TRUE(pollUntil([&] { return state_.inputPeak.load() > 0.045; })) << state_.inputPeak.load();
}

// The route stands, muted, before any stream exists. The tone that comes afterwards has to be
// picked up with no call from the test, and let go of again when its player leaves.
TEST_P(PipeWireHardwareWith, StreamStartedAfterTheTapIsTappedAndMuted) {
    auto recorder = fixture_->recordMonitor();
    state_.gain = 2;
    ASSERT_TRUE(startRoute(*hardware_, state_, route_, true));
    auto tone = fixture_->playTone(440, 0.1);
    ASSERT_TRUE(pollUntil([&] { return state_.inputPeak.load() > 0.09; })) << state_.inputPeak.load();
    Levels muted = recorder->waitFor([](const Levels& l) { return near(l.rms, 2 * kToneRms); });
    EXPECT_TRUE(near(muted.rms, 2 * kToneRms)) << "a late stream, muted: " << muted.rms;

    tone->stop();
    ASSERT_TRUE(pollUntil([&] {
        // Set to 1 before each read, so that only a count really reported as 0 ends the wait.
        uint32_t count = 1;
        return hardware_->capturedStreamCount(route_.capture, count) == 0 && count == 0;
    })) << "the tap lets go of a stream that left";
}

// The session manager may send a new stream of the same kind straight to the
// sink it saw a muted one moved to; unmuted, it must play on the device again.
TEST_P(PipeWireHardwareWith, StreamsStartedWhileMutedPlayAgainOnUnmute) {
    auto recorder = fixture_->recordMonitor();
    auto first = fixture_->playTone(440, 0.1);
    state_.gain = 2;
    ASSERT_TRUE(startRoute(*hardware_, state_, route_, true));
    recorder->waitFor([](const Levels& l) { return near(l.rms, 2 * kToneRms); });
    // Tones at three frequencies: their levels add as powers.
    const double other = 0.05 / M_SQRT2;
    // Different frequencies add as squares: 0.0707² + 2 · 0.0354² is 0.0075, whose root is 0.0866.
    // That makes 0.0866 for the originals alone, 0.1732 muted and 0.2598 unmuted, far enough apart
    // for the 3 % tolerance.
    auto level = [&](double gain) { return gain * std::sqrt(kToneRms * kToneRms + 2 * other * other); };
    auto second = fixture_->playTone(660, 0.05);
    auto third = fixture_->playTone(880, 0.05);
    Levels muted = recorder->waitFor([&](const Levels& l) { return near(l.rms, level(2)); });
    EXPECT_TRUE(near(muted.rms, level(2))) << "muted: all doubled only: " << muted.rms;

    ASSERT_TRUE(setMute(*hardware_, route_, false));
    Levels unmuted = recorder->waitFor([&](const Levels& l) { return near(l.rms, level(3)); });
    EXPECT_TRUE(near(unmuted.rms, level(3))) << "unmuted: all, original and doubled: " << unmuted.rms;
    ASSERT_TRUE(stopRoute(*hardware_, route_));
    Levels restored = recorder->waitFor([&](const Levels& l) { return near(l.rms, level(1)); });
    EXPECT_TRUE(near(restored.rms, level(1))) << "after teardown: " << restored.rms;
    for (const auto* tone : {first.get(), second.get(), third.get()}) {
        EXPECT_EQ(fixture_->playbackTargets(tone->nodeName()), std::vector<std::string>{PipeWireFixture::kSinkName});
        EXPECT_FALSE(fixture_->nodeMetadata(tone->nodeName(), "target.object"));
        EXPECT_EQ(fixture_->nodeMetadata(tone->nodeName(), "target.node").value_or("-1"), "-1");  // follows the default
    }
}

// The callback sleeps for 200 ms once, and the listener must then hear of the missed cycle. The
// test also holds the layer to two rules: it calls a listener only through the executor it was
// given, and a call into the layer from its own loop fails instead of waiting.
TEST_P(PipeWireHardwareWith, StallingTheCallbackOnceFiresTheOverloadListener) {
    auto tone = fixture_->playTone(440, 0.1);
    ASSERT_TRUE(startRoute(*hardware_, state_, route_));
    std::atomic<int> overloads{0};
    std::atomic<int> executed{0};
    // Begins at a value that is neither success nor the expected error, so the check below cannot
    // pass unless the listener really made its call.
    std::atomic<int> reentered{1};
    // This executor runs the work inline, on the layer's own loop: a call back
    // into the layer from there must fail at once instead of waiting for itself.
    ASSERT_EQ(hardware_->addOverloadListener(
                  route_.node,
                  [&](std::function<void()> work) {
                      ++executed;
                      work();
                  },
                  [&] {
                      PipeWireHardware::RouteCounters ignored;
                      // Stored before the overload is counted: the test waits for the count, so by
                      // then this status is in place.
                      reentered = hardware_->routeCounters(route_.node, ignored);
                      ++overloads;
                  },
                  route_.listener),
              0);
    // The route first runs a few cycles undisturbed, so that an overload reported afterwards can
    // be put down to the stall.
    ASSERT_TRUE(pollUntil([&] { return state_.callbacks.load() > 5; }));
    EXPECT_EQ(overloads.load(), 0) << "no overload before the stall";
    state_.stallOnce = true;
    ASSERT_TRUE(pollUntil([&] { return overloads.load() >= 1; }, 3000ms)) << "the listener never fired";
    EXPECT_EQ(executed.load(), overloads.load()) << "every call went through the executor";
    EXPECT_EQ(reentered.load(), -EDEADLK);
    PipeWireHardware::RouteCounters counters;
    ASSERT_EQ(hardware_->routeCounters(route_.node, counters), 0);
    EXPECT_GE(counters.missedCycles, 1u);
    report("missed cycles after one stall", static_cast<double>(counters.missedCycles));
}

// Takes away the sink under a muted route. The layer must go on answering, with alive = false and
// error statuses for the other reads, and the teardown must still succeed in every step although
// the device it was built on is gone.
TEST_P(PipeWireHardwareWith, DeviceThatDisappearsWhileTheRouteRunsGivesStatuses) {
    auto recorder = fixture_->recordMonitor();
    fixture_->addSink("veltrane-vanishing-sink", "Vanishing Sink");
    fixture_->setDefaultSink("veltrane-vanishing-sink");
    auto tone = fixture_->playTone(440, 0.1, "veltrane-vanishing-sink");
    ASSERT_TRUE(startRoute(*hardware_, state_, route_, true));
    ASSERT_TRUE(pollUntil([&] { return state_.inputPeak.load() > 0.09; }));

    fixture_->removeSink("veltrane-vanishing-sink");
    bool alive = true;
    // A device once known and now gone is an answer, not an error: status 0 with alive false. The
    // reads of its name, rate and format below have nothing to tell and answer with a negative
    // status.
    ASSERT_TRUE(pollUntil([&] { return hardware_->deviceAlive(route_.device, alive) == 0 && !alive; }));
    StreamFormat format;
    EXPECT_LT(hardware_->streamFormat(route_.node, Direction::Input, format), 0);
    std::optional<std::string> name;
    EXPECT_LT(hardware_->deviceName(route_.device, name), 0);
    double rate = 0;
    EXPECT_LT(hardware_->deviceRate(route_.device, rate), 0);
    ObjectId device = 0;
    // Only a session manager picks another default when the sink goes, so this wait, and the check
    // further down that the tone plays on the remaining sink, are made with WirePlumber alone.
    if (GetParam()) {
        // The session manager falls back to the remaining sink.
        ASSERT_TRUE(pollUntil([&] { return hardware_->defaultOutput(device) == 0 && device != route_.device; }));
    }
    EXPECT_TRUE(stopRoute(*hardware_, route_));
    if (GetParam()) {
        // Muted when its device went, the stream plays on the one that is left.
        Levels back = recorder->waitFor([](const Levels& l) { return near(l.rms, kToneRms); });
        EXPECT_TRUE(near(back.rms, kToneRms)) << back.rms;
        EXPECT_EQ(fixture_->playbackTargets(tone->nodeName()), std::vector<std::string>{PipeWireFixture::kSinkName});
    }
}

// A read waits for the server's answer; the device may go meanwhile.
TEST_P(PipeWireHardwareWith, DeviceThatGoesDuringReadsGivesAStatus) {
    fixture_->addSink("veltrane-vanishing-sink", "Vanishing Sink");
    fixture_->setDefaultSink("veltrane-vanishing-sink");
    ASSERT_TRUE(startRoute(*hardware_, state_, route_));
    // Counts finished rounds, so the sink is taken away while the reader is well under way and a
    // read is likely to be waiting for its answer.
    std::atomic<int> reads{0};
    std::atomic<Errno> last{0};
    std::thread reader([&] {
        // The controller's watchdog reads these every second; here without a pause.
        for (auto until = SteadyClock::now() + 5s; SteadyClock::now() < until;) {
            double rate = 0;
            StreamFormat format;
            Errno status = hardware_->deviceRate(route_.device, rate);
            if (status == 0) status = hardware_->streamFormat(route_.node, Direction::Output, format);
            ++reads;
            last = status;
            // The first error ends the reader and stays in `last`. If none came, the loop would
            // end after 5 s with 0 there and the check after the join would fail, so the test
            // cannot hang on a missing error.
            if (status < 0) break;
        }
    });
    ASSERT_TRUE(pollUntil([&] { return reads.load() > 20; }));
    fixture_->removeSink("veltrane-vanishing-sink");
    reader.join();
    // The status has to name the cause: the device is gone. A timeout, or an unknown route, would
    // be the wrong answer, as the route itself still exists until it is stopped.
    EXPECT_EQ(last.load(), -ENODEV) << "after " << reads.load() << " reads";
    EXPECT_TRUE(stopRoute(*hardware_, route_));
}

// The route carries two channels: its output side tells the device's own, so
// that a device it would play only in part (mono, surround) is refused.
TEST_P(PipeWireHardwareWith, OutputFormatTellsTheDeviceChannels) {
    struct Device {
        const char* name;
        std::vector<std::string> channels;
    };
    // The route starts on each of these sinks, even those it cannot fill: the layer only tells 2
    // channels in and 1, 6 or 2 out, and leaves the decision to its caller.
    for (const auto& device : std::vector<Device>{{"veltrane-mono-sink", {"MONO"}},
                                                  {"veltrane-surround-sink", {"FL", "FR", "FC", "LFE", "RL", "RR"}},
                                                  {"veltrane-stereo-sink", {"FL", "FR"}}}) {
        SCOPED_TRACE(device.name);
        fixture_->addSink(device.name, device.name, 1000, device.channels);
        fixture_->setDefaultSink(device.name);
        ASSERT_TRUE(startRoute(*hardware_, state_, route_));
        StreamFormat input, output;
        ASSERT_EQ(hardware_->streamFormat(route_.node, Direction::Input, input), 0);
        ASSERT_EQ(hardware_->streamFormat(route_.node, Direction::Output, output), 0);
        EXPECT_EQ(input.channels, 2u);
        EXPECT_EQ(output.channels, device.channels.size());
        EXPECT_EQ(output.rate, input.rate);
        // Stopping sets the route's identifiers back to zero, so the same object serves for the
        // next sink.
        ASSERT_TRUE(stopRoute(*hardware_, route_));
    }
}

// Counts what the data thread does inside each process cycle while streams come and go and the
// mute changes. Allocating, locking or entering the kernel there could make a cycle late, so the
// counts must be exactly zero, and the test first proves that the probe would notice.
TEST_P(PipeWireHardwareWith, ProcessCycleAllocatesLocksAndCallsNothing) {
    using testing::RealtimeProbe;
    auto tone = fixture_->playTone(440, 0.1);
    state_.gain = 2;
    ASSERT_TRUE(startRoute(*hardware_, state_, route_));
    ASSERT_TRUE(pollUntil([&] { return state_.inputPeak.load() > 0.09; }));

    // The probe sees what it should: an allocation on this thread, in a region.
    RealtimeProbe::reset();
    RealtimeProbe::enter();
    // A hundred characters do not fit inside the string object, so besides the object itself its
    // text is allocated too.
    auto* allocated = new std::string(100, 'x');
    delete allocated;
    RealtimeProbe::leave();
    ASSERT_GE(RealtimeProbe::counts().allocations, 1u);

    // The spectrum's copy of each cycle's output is watched as well.
    OutputRing ring;
    // The ring is set as being read so that the cycles have a copy to make; the check on what was
    // written, further down, proves that this path really ran under the probe.
    ring.setReading(true);
    hardware_->setOutputRing(&ring);
    // Static, so the pointer handed to the layer stays valid for the rest of the program, whatever
    // a cycle on the data thread is doing when the test ends.
    static const ProcessProbe probe{&RealtimeProbe::enterHook, &RealtimeProbe::leaveHook, nullptr};
    // Clears the allocation made on purpose above; the zeros checked at the end would otherwise
    // fail because of it.
    RealtimeProbe::reset();
    PipeWireHardware::setProcessProbe(&probe);
    uint64_t from = state_.callbacks.load();
    // Graph changes while the probe watches, cancelling all along: a stream
    // comes, is mirrored, and goes; then unmute.
    ASSERT_TRUE(setMute(*hardware_, route_, true));
    auto second = fixture_->playTone(660, 0.05);
    ASSERT_TRUE(pollUntil([&] {
        uint32_t count = 0;
        return hardware_->capturedStreamCount(route_.capture, count) == 0 && count == 2;
    }));
    ASSERT_TRUE(pollUntil([&] { return state_.callbacks.load() > from + 20; }));
    second->stop();
    ASSERT_TRUE(pollUntil([&] {
        uint32_t count = 0;
        return hardware_->capturedStreamCount(route_.capture, count) == 0 && count == 1;
    }));
    uint64_t muted = state_.callbacks.load();
    // Twenty more cycles after the stream has left, still muted, so that the work that follows its
    // going is watched as well.
    ASSERT_TRUE(pollUntil([&] { return state_.callbacks.load() > muted + 20; }));
    ASSERT_TRUE(setMute(*hardware_, route_, false));
    ASSERT_TRUE(pollUntil([&] { return state_.callbacks.load() > from + 50; }));
    // The probe is taken off before the counts are read, so they no longer grow, and the ring is
    // detached before it goes out of scope at the end of the test.
    PipeWireHardware::setProcessProbe(nullptr);
    hardware_->setOutputRing(nullptr);
    EXPECT_GT(ring.written(), 0u);
    auto counts = RealtimeProbe::counts();
    report("probed cycles", static_cast<double>(counts.regions));
    report("allocations, locks and system calls in them",
           static_cast<double>(counts.allocations + counts.frees + counts.locks + counts.systemCalls));
    // Makes sure the zeros below mean something: at least 50 cycles were watched.
    EXPECT_GE(counts.regions, 50u);
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.frees, 0u);
    // Allocations are always seen, locks and system calls only in some builds; where they are not,
    // a zero would prove nothing and is not checked.
    if (RealtimeProbe::seesLocksAndSystemCalls()) {
        EXPECT_EQ(counts.locks, 0u);
        EXPECT_EQ(counts.systemCalls, 0u);
    }
}

// Runs each parameterised test twice, once with WirePlumber and once without. GoogleTest expands
// the suite when it starts up, so the test defined below this line is included too.
INSTANTIATE_TEST_SUITE_P(SessionManager, PipeWireHardwareWith, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "WirePlumber" : "NoSessionManager"; });

// Our node and links die with us: the original plays on from the next cycle,
// with or without a session manager, and nothing of ours is left anywhere.
TEST_P(PipeWireHardwareWith, KilledHolderOfAMutedRouteLeavesNoSilentStretch) {
    auto recorder = fixture_->recordMonitor();
    auto tone = fixture_->playTone(440, 0.1);
    Levels original = recorder->waitFor([](const Levels& l) { return near(l.rms, kToneRms); });
    // Taken before the holder starts, to be compared entry by entry at the end. It must not be
    // empty, or the comparison would have nothing to miss.
    const auto metadataBefore = fixture_->defaultMetadataEntries();
    ASSERT_FALSE(metadataBefore.empty()) << "no default output in the \"default\" metadata";
    // readlink writes no terminating zero. The array starts zeroed and one byte is held back, so
    // the path is always a valid string.
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    auto& holder = fixture_->spawn("tap-holder", {self}, {{"VELTRANE_TEST_HOLD_MUTED_TAP", "1"}});
    // The holder is a new process that has to connect and build its route first, hence the longer
    // wait. Twice the original is the sign that it is muted and processing.
    Levels muted = recorder->waitFor([&](const Levels& l) { return exact(l.rms, 2 * original.rms); }, 8000ms);
    ASSERT_TRUE(exact(muted.rms, 2 * original.rms)) << "the holder did not mute: " << muted.rms << "\n" << holder.log();

    const uint64_t window = 48000 / 200;  // 5 ms
    uint64_t killedAt = recorder->framesRecorded();
    holder.kill();
    // The start is held at 0, as the subtraction is unsigned and would wrap round in a recording
    // shorter than half a second. The 72000 frames are 1.5 s around the kill.
    auto samples = recorder->read(killedAt > 24000 ? killedAt - 24000 : 0, 72000);  // 0.5 s before, 1 s after
    // Quiet means below a tenth of the original level. The run comes in steps of 240 frames or 5
    // ms, so the limit of 10 ms allows two quiet windows in a row and fails at three.
    double quietMs = 1000.0 * double(longestQuietRun(samples, window, original.rms / 10)) / 48000.0;
    EXPECT_LE(quietMs, 10.0) << "a silent stretch after kill -9";
    Levels back = recorder->waitFor([&](const Levels& l) { return exact(l.rms, original.rms); }, 3000ms, 100ms);
    EXPECT_TRUE(exact(back.rms, original.rms)) << back.rms;
    EXPECT_EQ(fixture_->playbackTargets(tone->nodeName()), std::vector<std::string>{PipeWireFixture::kSinkName});
    EXPECT_FALSE(fixture_->nodeMetadata(tone->nodeName(), "target.object"));
    EXPECT_FALSE(fixture_->nodeMetadata(tone->nodeName(), "target.node"));
    // WirePlumber writes its stream state a second after the last change.
    if (GetParam()) std::this_thread::sleep_for(1500ms);
    for (const char* ours : {"veltrane-muted", "Veltrane Nuvel", "audio.veltrane", "veltrane-tap"})
        EXPECT_FALSE(anyFileMentions(fixture_->stateDirectory(), ours)) << ours << " in the session manager's state";
    // The "default" metadata as it was before the holder started.
    const auto metadataAfter = fixture_->defaultMetadataEntries();
    size_t changed = 0;
    for (const auto& [entry, value] : metadataAfter) {
        auto was = metadataBefore.find(entry);
        // An entry found before with the same value is untouched. Anything else is new or has
        // changed, and is named in the failure.
        if (was != metadataBefore.end() && was->second == value) continue;
        ++changed;
        ADD_FAILURE() << "left in the \"default\" metadata on " << entry.first << ": " << entry.second << " = "
                      << value;
    }
    for (const auto& [entry, value] : metadataBefore)
        if (!metadataAfter.count(entry)) {
            // The loop above walks only what is there now, so entries that have vanished need this
            // second walk over the earlier state.
            ++changed;
            ADD_FAILURE() << "gone from the \"default\" metadata on " << entry.first << ": " << entry.second;
        }
    report("\"default\" metadata entries added, changed or removed", double(changed));
    report("longest quiet stretch after kill -9 (ms)", quietMs);
}

// A stopped holder (SIGSTOP) misses its cycles: the graph goes on without
// its node, and the device plays the original until it runs again.
TEST(PipeWireHardware, StoppedHolderOfAMutedRouteLeavesTheOriginalPlayingUntilItRunsAgain) {
    auto fixture = PipeWireFixture::start({.wireplumber = true});
    auto recorder = fixture->recordMonitor();
    auto tone = fixture->playTone(440, 0.1);
    Levels original = recorder->waitFor([](const Levels& l) { return near(l.rms, kToneRms); });
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    auto& holder = fixture->spawn("tap-holder", {self}, {{"VELTRANE_TEST_HOLD_MUTED_TAP", "1"}});
    Levels muted = recorder->waitFor([&](const Levels& l) { return exact(l.rms, 2 * original.rms); }, 8000ms);
    ASSERT_TRUE(exact(muted.rms, 2 * original.rms)) << "the holder did not mute: " << muted.rms << "\n" << holder.log();

    uint64_t stoppedAt = recorder->framesRecorded();
    ASSERT_EQ(::kill(holder.pid(), SIGSTOP), 0);
    // Wakes the holder when the test leaves, also through a failed assertion, so the fixture is
    // not left with a process that is stopped. A second SIGCONT to a running process changes
    // nothing.
    struct Resume {
        pid_t pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume{holder.pid()};
    // From a quarter of a second in, for half a second: the original alone.
    auto samples = recorder->read(stoppedAt + 12000, 24000);
    double sum = 0;
    for (float sample : samples) sum += double(sample) * sample;
    double stoppedRms = std::sqrt(sum / double(samples.size()));
    EXPECT_TRUE(near(stoppedRms, original.rms)) << "while stopped: " << stoppedRms;
    // Not one 5 ms window may be quiet: the level over half a second could hide a short gap that
    // this finds.
    EXPECT_EQ(longestQuietRun(samples, 240, original.rms / 10), 0u);
    ::kill(holder.pid(), SIGCONT);
    Levels again = recorder->waitFor([&](const Levels& l) { return exact(l.rms, 2 * original.rms); });
    EXPECT_TRUE(exact(again.rms, 2 * original.rms)) << "processed again after SIGCONT: " << again.rms;
    std::printf("[ measured ] RMS while the holder is stopped %.4f (original %.4f)\n", stoppedRms, original.rms);
}

// Streams the old way of muting could not take (one whose channels have no
// standard position, one that may not be moved) are linked to the device by
// the session manager as it sees fit: whatever it links is mirrored, so they
// are processed like any other, and never silenced.
TEST(PipeWireHardware, UnpositionedAndUnmovableStreamsArePlayedProcessedBesideAnOrdinaryOne) {
    auto fixture = PipeWireFixture::start({.wireplumber = true});
    auto recorder = fixture->recordMonitor();
    auto ordinary = fixture->playTone(440, 0.1);
    testing::ToneOptions unpositioned;
    unpositioned.channelMap = "AUX0,AUX1";
    unpositioned.properties = {{"stream.dont-remix", "true"}};
    auto other = fixture->playTone(660, 0.1, unpositioned);
    testing::ToneOptions unmovable;
    unmovable.properties = {{"node.dont-reconnect", "true"}};
    auto third = fixture->playTone(880, 0.1, unmovable);
    // Three tones of one level at three frequencies: √3 times one.
    Levels original = recorder->waitFor([](const Levels& l) { return near(l.rms, std::sqrt(3.0) * kToneRms); });
    ASSERT_TRUE(near(original.rms, std::sqrt(3.0) * kToneRms)) << "all play before the route: " << original.rms;

    // Declared after the fixture, so it is destroyed before it, while the daemon is still there to
    // disconnect from.
    PipeWireHardware hardware;
    CallbackState state;
    state.gain = 2;
    Route route;
    ASSERT_TRUE(startRoute(hardware, state, route, true));
    // All doubled: 2·√3 times one tone. One of them unprocessed would give √9 + 1 = √10, silenced √8.
    Levels muted = recorder->waitFor([&](const Levels& l) { return exact(l.rms, 2 * original.rms); });
    EXPECT_TRUE(exact(muted.rms, 2 * original.rms)) << "muted with all processed: " << muted.rms << ", "
                                                    << muted.rms / kToneRms << " times one tone";
    uint32_t captured = 0;
    ASSERT_EQ(hardware.capturedStreamCount(route.capture, captured), 0);
    // The level shows the three tones doubled; the count shows that each of them is captured as a
    // stream of its own.
    EXPECT_EQ(captured, 3u);
    ASSERT_TRUE(stopRoute(hardware, route));
    Levels restored = recorder->waitFor([&](const Levels& l) { return exact(l.rms, original.rms); });
    EXPECT_TRUE(exact(restored.rms, original.rms)) << restored.rms;
}

// Streams of PulseAudio clients all come from the pipewire-pulse process: the
// tap tells them apart by the process each names on its node.
TEST(PipeWireHardware, PulseAudioClientsAreTappedMutedAndGivenBackExceptOurOwn) {
    auto fixture = PipeWireFixture::start({.wireplumber = true, .pulse = true});
    auto recorder = fixture->recordMonitor();
    auto other = fixture->playToneThroughPulse(440, 0.1);
    // A stream the PulseAudio layer reports as this process's, as our own player's is.
    auto own = fixture->playToneThroughPulse(660, 0.05, {{"application.process.id", std::to_string(getpid())}});
    const double ownRms = 0.05 / M_SQRT2;
    // Only the other player's tone is scaled, ours stays at its own level: √(0.0212) or 0.146
    // muted, √(0.0462) or 0.215 unmuted, 0.079 afterwards. Doubling ours as well would give 0.158
    // when muted, 8 % too much and so outside the tolerance.
    auto level = [&](double gain) { return std::sqrt(gain * gain * kToneRms * kToneRms + ownRms * ownRms); };
    PipeWireHardware hardware;
    CallbackState state;
    state.gain = 2;
    Route route;
    ASSERT_TRUE(startRoute(hardware, state, route));
    ASSERT_TRUE(pollUntil([&] { return state.inputPeak.load() > 0.09; })) << state.inputPeak.load();
    Levels unmuted = recorder->waitFor([&](const Levels& l) { return near(l.rms, level(3)); });
    EXPECT_TRUE(near(unmuted.rms, level(3))) << "unmuted: " << unmuted.rms;
    uint32_t tapped = 0;
    ASSERT_EQ(hardware.capturedStreamCount(route.capture, tapped), 0);
    EXPECT_EQ(tapped, 1u) << "our own stream is not tapped";

    ASSERT_TRUE(setMute(hardware, route, true));
    Levels muted = recorder->waitFor([&](const Levels& l) { return near(l.rms, level(2)); });
    EXPECT_TRUE(near(muted.rms, level(2))) << "muted: the other doubled, ours as it was: " << muted.rms;
    // The peak has been collected since the route started. Our stream mixed into the input would
    // have raised it up to 0.15, so staying below 0.11 clears both the muted and the unmuted
    // stretch.
    EXPECT_LT(state.inputPeak.load(), 0.11) << "our own stream reached the callback";

    ASSERT_TRUE(stopRoute(hardware, route));
    Levels restored = recorder->waitFor([&](const Levels& l) { return near(l.rms, level(1)); });
    EXPECT_TRUE(near(restored.rms, level(1))) << "after teardown: " << restored.rms;
    EXPECT_EQ(fixture->playbackTargets(other->nodeName()), std::vector<std::string>{PipeWireFixture::kSinkName});
    EXPECT_EQ(fixture->defaultSink(), PipeWireFixture::kSinkName);
}

// With no other output left, the session manager would make any sink the
// default: the one our muted streams play into must not be one.
TEST(PipeWireHardware, OnlyOutputThatGoesWhileMutedLeavesNoSinkOfOursAsTheDefault) {
    auto fixture = PipeWireFixture::start({.wireplumber = true});
    auto tone = fixture->playTone(440, 0.1);
    PipeWireHardware hardware;
    CallbackState state;
    Route route;
    ASSERT_TRUE(startRoute(hardware, state, route, true));
    ASSERT_TRUE(pollUntil([&] { return state.inputPeak.load() > 0.09; }));
    fixture->removeSink(PipeWireFixture::kSinkName);
    std::vector<std::string> defaults;
    // Used here to watch, not to wait: the condition is never true, so it runs for the full 1.5 s,
    // noting the default sink each time it differs from the last one seen. A sink of ours that was
    // the default for only a moment is thus likely to be caught too.
    pollUntil(
        [&] {
            std::string current = fixture->defaultSink().value_or("");
            if (defaults.empty() || defaults.back() != current) defaults.push_back(current);
            return false;
        },
        1500ms);
    for (const auto& name : defaults) EXPECT_EQ(name.find("veltrane-muted"), std::string::npos) << name;
    EXPECT_TRUE(stopRoute(hardware, route));
}

// A server that stops answering gives timeouts within the bound; whatever the
// layer released meanwhile is released for good, so a second teardown finds
// nothing left, and the sound comes back once the server answers again.
TEST(PipeWireHardware, DaemonThatStopsAnsweringGivesTimeoutsAndLeavesNothingBehind) {
    auto fixture = PipeWireFixture::start({.wireplumber = false});
    auto recorder = fixture->recordMonitor();
    auto tone = fixture->playTone(440, 0.1);
    // A short timeout keeps the many calls that are about to run into it from adding up.
    PipeWireHardware hardware({.timeout = 300ms});
    CallbackState state;
    Route route;
    ASSERT_TRUE(startRoute(hardware, state, route, true));
    ASSERT_TRUE(pollUntil([&] { return state.inputPeak.load() > 0.09; }));
    // The gain is 0 in this test, so muted means silence. The tone heard again at the end can then
    // only be the original, given back by the teardown.
    recorder->waitFor([](const Levels& l) { return l.rms < 1e-4; });  // muted, and the callback plays nothing

    const pid_t daemon = fixture->daemonPid();
    ASSERT_EQ(::kill(daemon, SIGSTOP), 0);
    // Declared after the fixture, so it runs first when the test ends early: the daemon is awake
    // again before the fixture shuts it down.
    struct Resume {
        pid_t pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume{daemon};
    // The diagnostics say which wait ran out.
    static std::vector<std::string> lines;
    // Log lines may come from another thread than the one that reads them, so both sides take this
    // lock. The lines and the lock are static, so the handler needs no captured reference to a
    // local.
    static std::mutex linesLock;
    setRouteLogHandler([](RouteLogLevel, const std::string& line) {
        std::lock_guard guard(linesLock);
        lines.push_back(line);
    });
    struct Unhook {
        ~Unhook() { setRouteLogHandler(nullptr); }
    } unhook;
    auto started = SteadyClock::now();
    ObjectId device = 0;
    EXPECT_EQ(hardware.defaultOutput(device), -ETIMEDOUT);
    {
        std::lock_guard guard(linesLock);
        // -110 is -ETIMEDOUT on Linux. The same line must name the operation asked for and the
        // wait that ran out, as either one alone would not tell where the layer was held up.
        bool named = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("Read the default output") != std::string::npos &&
                   line.find("(-110); no answer while waiting for the graph") != std::string::npos;
        });
        EXPECT_TRUE(named) << (lines.empty() ? std::string("no lines") : lines.back());
    }
    bool alive = true;
    EXPECT_EQ(hardware.deviceAlive(route.device, alive), -ETIMEDOUT);
    // The controller's teardown, every step once.
    route.description.muted = false;
    // A braced list is evaluated from left to right, so these calls run in the order of a
    // teardown: unmute, stop, destroy the callback, the route, the capture. Positions 2, 3 and 4
    // are looked at again below.
    Errno steps[] = {hardware.updateCapture(route.capture, route.description),
                        hardware.stopCallback(route.node, route.callback),
                        hardware.destroyCallback(route.node, route.callback),
                        hardware.destroyRoute(route.node), hardware.destroyCapture(route.capture)};
    EXPECT_LT(std::chrono::duration<double>(SteadyClock::now() - started).count(), 5.0);
    // Each step may have managed without the server or have run out of time. Another status, such
    // as -EBUSY, would mean that a timeout in one step spoiled the next.
    for (Errno status : steps) EXPECT_TRUE(status == 0 || status == -ETIMEDOUT) << status;
    ::kill(daemon, SIGCONT);

    // A second teardown retries only what failed, and now succeeds.
    if (steps[2] != 0) {
        // Repeated only if it failed the first time: for an object that was released, the layer
        // would now answer -ENOENT. The order is kept, callback before route before capture.
        EXPECT_EQ(hardware.destroyCallback(route.node, route.callback), 0);
    }
    if (steps[3] != 0) {
        EXPECT_EQ(hardware.destroyRoute(route.node), 0);
    }
    if (steps[4] != 0) {
        EXPECT_EQ(hardware.destroyCapture(route.capture), 0);
    }
    Levels back = recorder->waitFor([](const Levels& l) { return near(l.rms, kToneRms); });
    EXPECT_TRUE(near(back.rms, kToneRms)) << "the tone plays again: " << back.rms;
}

// The same layer object outlives its server. What it knew of the old daemon must count as gone and
// release cleanly, and a route built afterwards must process and mute as on a first connection.
TEST(PipeWireHardware, RouteAfterADaemonRestartRunsOnTheNewDaemon) {
    auto fixture = PipeWireFixture::start({.wireplumber = true});
    PipeWireHardware hardware;
    {
        // This scope ends the first route, its state and its tone before anything is built on the
        // new daemon.
        auto tone = fixture->playTone(440, 0.1);
        CallbackState state;
        Route route;
        ASSERT_TRUE(startRoute(hardware, state, route, true));
        ASSERT_TRUE(pollUntil([&] { return state.inputPeak.load() > 0.09; }));
        tone->stop();
        fixture->restartDaemon();
        // The next call connects to the new daemon, where the old device is no more.
        bool alive = true;
        // A negative status is accepted as well as 0, since the layer may be between two daemons
        // at the time; what matters is that the old device is not reported as alive.
        ASSERT_TRUE(pollUntil([&] { return hardware.deviceAlive(route.device, alive) <= 0 && !alive; }));
        EXPECT_TRUE(stopRoute(hardware, route));
    }
    // Recorder and tone are started anew, because the earlier connections ended with the old
    // daemon.
    auto recorder = fixture->recordMonitor();
    auto tone = fixture->playTone(440, 0.1);
    CallbackState state;
    state.gain = 2;
    Route route;
    ASSERT_TRUE(startRoute(hardware, state, route));
    ASSERT_TRUE(pollUntil([&] { return state.inputPeak.load() > 0.09; })) << state.inputPeak.load();
    ASSERT_TRUE(setMute(hardware, route, true));
    Levels muted = recorder->waitFor([](const Levels& l) { return near(l.rms, 2 * kToneRms); });
    EXPECT_TRUE(near(muted.rms, 2 * kToneRms)) << "muted on the new daemon: " << muted.rms;
    ASSERT_TRUE(stopRoute(hardware, route));
    Levels restored = recorder->waitFor([](const Levels& l) { return near(l.rms, kToneRms); });
    EXPECT_TRUE(near(restored.rms, kToneRms)) << "after teardown: " << restored.rms;
}

// Points the client library at an empty directory, where there is no socket to connect to. Each
// call must then answer with an error and quickly, instead of waiting for a server to appear.
TEST(PipeWireHardware, NoDaemonGivesStatusesWithoutHanging) {
    char pattern[] = "/tmp/veltrane-no-daemon-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied before the variable is overwritten, as the pointer getenv gave may no longer hold the
    // old text after that.
    std::string previous = saved ? saved : "";
    setenv("XDG_RUNTIME_DIR", pattern, 1);
    setenv("PIPEWIRE_RUNTIME_DIR", pattern, 1);
    auto started = SteadyClock::now();
    {
        // In a scope of its own, so that destroying the layer without a server falls within the 2
        // s measured below.
        PipeWireHardware hardware;
        // The results start at 1, so the check that the device is set to no object cannot pass
        // just because nothing was written.
        ObjectId device = 1, object = 1, tap = 1, aggregate = 1;
        EXPECT_LT(hardware.defaultOutput(device), 0);
        EXPECT_EQ(device, kNoObject);
        EXPECT_LT(hardware.processClient(getpid(), object), 0);
        EXPECT_LT(hardware.createCapture({"Veltrane Nuvel Monitor", {}, false}, tap), 0);
        EXPECT_LT(hardware.createRoute({"route", "node", "sink", ""}, aggregate), 0);
        std::optional<std::string> name;
        EXPECT_LT(hardware.deviceName(42, name), 0);
        StreamFormat format;
        EXPECT_LT(hardware.streamFormat(42, Direction::Input, format), 0);
        EXPECT_LT(hardware.destroyCapture(42), 0);
        EXPECT_LT(hardware.destroyRoute(42), 0);
        EXPECT_LT(hardware.startCallback(42, 1), 0);
    }
    EXPECT_LT(std::chrono::duration<double>(SteadyClock::now() - started).count(), 2.0);
    if (saved)
        setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    unsetenv("PIPEWIRE_RUNTIME_DIR");
    rmdir(pattern);
}

// The fixture's own sink is still there, but the default names one that does not exist. The layer
// must say so and not pick another sink; no session manager runs that would change the default
// meanwhile.
TEST(PipeWireHardware, NoDefaultSinkGivesAStatus) {
    auto fixture = PipeWireFixture::start({.wireplumber = false});
    fixture->setDefaultSink("veltrane-no-such-sink");
    PipeWireHardware hardware;
    ObjectId device = 1;
    EXPECT_EQ(hardware.defaultOutput(device), -ENODEV);
    EXPECT_EQ(device, kNoObject);
}

// The server goes for good here, while the route is running and muted. The reads must fail, and
// the teardown must succeed without a server to talk to.
TEST(PipeWireHardware, DaemonThatStopsUnderARunningRouteLeavesNothingToCrashOn) {
    auto fixture = PipeWireFixture::start({.wireplumber = true});
    auto tone = fixture->playTone(440, 0.1);
    PipeWireHardware hardware;
    CallbackState state;
    Route route;
    ASSERT_TRUE(startRoute(hardware, state, route, true));
    ASSERT_TRUE(pollUntil([&] { return state.inputPeak.load() > 0.09; }));
    tone->stop();
    fixture->stopDaemon();
    ObjectId device = 0;
    ASSERT_TRUE(pollUntil([&] { return hardware.defaultOutput(device) < 0; }));
    bool alive = true;
    // Differs from a device that was unplugged, which answers 0 and not alive: with no server
    // nothing can be said about the device, so the status is an error.
    EXPECT_LT(hardware.deviceAlive(route.device, alive), 0);
    StreamFormat format;
    EXPECT_LT(hardware.streamFormat(route.node, Direction::Output, format), 0);
    // Releasing what the vanished server held succeeds: there is nothing left.
    EXPECT_TRUE(stopRoute(hardware, route));
}

// ------------------------------------------------------------ one contract for both layers

// The layers the contract in audio_hardware.h is checked on: the real one on a
// private daemon, and the simulated one the controller's tests script.
struct PipeWireLayer {
    // The members are built in this order and destroyed in reverse, so the daemon is running
    // before the layer exists and until it is gone.
    std::unique_ptr<PipeWireFixture> fixture = PipeWireFixture::start({.wireplumber = false});
    PipeWireHardware hardware;
    void removeOutput() { fixture->removeSink(PipeWireFixture::kSinkName); }
};
// Offers the same two names as the layer above, `hardware` and `removeOutput`, which is all the
// contract's tests use of either.
struct SimulatedLayer {
    SimulatedHardware hardware;
    void removeOutput() { hardware.removeDevice(SimulatedHardware::kDefaultDevice); }
};

int32_t silentProc(uint32_t, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
                   AudioBufferList* output, const AudioTimeStamp*, void*) {
    // All zero bytes are the float 0.0, so this fills every output channel with silence whatever
    // the number of frames.
    for (uint32_t b = 0; b < output->mNumberBuffers; ++b)
        std::memset(output->mBuffers[b].mData, 0, output->mBuffers[b].mDataByteSize);
    return 0;
}

template <typename Layer>
class AudioHardwareContract : public ::testing::Test {
protected:
    // Answers the interface and not the concrete type, so both layers are driven through the same
    // calls and a test cannot lean on something only one of them offers.
    AudioHardware& hw() { return layer_.hardware; }
    // Device, process, tap and route, as the controller makes them.
    void build() {
        // Makes one of everything, each step checked, and starts nothing: the callback and the
        // listener are left to the test, as several of them are about those.
        ASSERT_EQ(hw().defaultOutput(device_), 0);
        ASSERT_NE(device_, 0u);
        ASSERT_EQ(hw().deviceNodeName(device_, uid_), 0);
        ASSERT_TRUE(uid_);
        ASSERT_EQ(hw().processClient(getpid(), process_), 0);
        ASSERT_NE(process_, 0u);
        description_ = {"Veltrane Nuvel Monitor", {process_}, false};
        ASSERT_EQ(hw().createCapture(description_, capture_), 0);
        ASSERT_EQ(hw().captureIdentifier(capture_, captureIdentifier_), 0);
        ASSERT_TRUE(captureIdentifier_);
        ASSERT_EQ(hw().createRoute(routeFor(*captureIdentifier_), node_), 0);
        ASSERT_NE(node_, 0u);
    }
    RouteDescription routeFor(const std::string& captureIdentifier) {
        // The counter gives every route a node name of its own, CONTRACT-1, CONTRACT-2 and so on,
        // so that a second one is refused for the reason under test and not for a name already in
        // use.
        return {"Veltrane Nuvel Private Route", "audio.veltrane.nuvel.CONTRACT-" + std::to_string(++routes_), *uid_,
                captureIdentifier};
    }
    // Runs the work on the thread that hands it over, so a listener may be called from the layer's
    // own loop.
    static Executor inline_() {
        return [](std::function<void()> work) { work(); };
    }

    Layer layer_;
    ObjectId device_ = 0, process_ = 0, capture_ = 0, node_ = 0;
    std::optional<std::string> uid_, captureIdentifier_;
    CaptureDescription description_;
    int routes_ = 0;
};

using Layers = ::testing::Types<PipeWireLayer, SimulatedLayer>;
class LayerNames {
public:
    // Gives the suites readable names in the output in place of the index GoogleTest would use.
    template <typename T>
    static std::string GetName(int) {
        return std::is_same_v<T, PipeWireLayer> ? "PipeWire" : "Simulated";
    }
};
TYPED_TEST_SUITE(AudioHardwareContract, Layers, LayerNames);

// Goes once through the life of a route and then asks for each released object again. Starting and
// stopping may be repeated without error, while destroying may not: the second time the object is
// unknown.
TYPED_TEST(AudioHardwareContract, RouteInTheControllersOrderAnswersZeroAndLeavesNothingBehind) {
    this->build();
    auto& hw = this->hw();
    std::optional<std::string> name;
    EXPECT_EQ(hw.deviceName(this->device_, name), 0);
    EXPECT_TRUE(name);
    bool alive = false;
    EXPECT_EQ(hw.deviceAlive(this->device_, alive), 0);
    EXPECT_TRUE(alive);
    double rate = 0;
    EXPECT_EQ(hw.deviceRate(this->device_, rate), 0);
    EXPECT_GT(rate, 0);
    ObjectId again = 0;
    EXPECT_EQ(hw.processClient(getpid(), again), 0);
    EXPECT_EQ(again, this->process_) << "the same process gives the same object";
    StreamFormat input, output;
    ASSERT_EQ(hw.streamFormat(this->node_, Direction::Input, input), 0);
    ASSERT_EQ(hw.streamFormat(this->node_, Direction::Output, output), 0);
    EXPECT_EQ(input, output);
    EXPECT_EQ(input.channels, 2u);
    EXPECT_EQ(input.rate, rate);

    CallbackId proc = 0;
    ListenerId listener = 0;
    ASSERT_EQ(hw.createCallback(this->node_, &silentProc, nullptr, proc), 0);
    ASSERT_EQ(hw.addOverloadListener(this->node_, this->inline_(), [] {}, listener), 0);
    EXPECT_NE(proc, 0u);
    EXPECT_NE(listener, 0u);
    EXPECT_EQ(hw.startCallback(this->node_, proc), 0);
    EXPECT_EQ(hw.startCallback(this->node_, proc), 0) << "started twice";
    this->description_.muted = true;
    EXPECT_EQ(hw.updateCapture(this->capture_, this->description_), 0);
    EXPECT_EQ(hw.stopCallback(this->node_, proc), 0);
    EXPECT_EQ(hw.stopCallback(this->node_, proc), 0) << "stopped twice";
    EXPECT_EQ(hw.startCallback(this->node_, proc), 0);
    this->description_.muted = false;
    EXPECT_EQ(hw.updateCapture(this->capture_, this->description_), 0);
    // The callback was started again just above and not stopped, so destroying it has to stop it
    // as well.
    EXPECT_EQ(hw.destroyCallback(this->node_, proc), 0) << "a started callback is stopped first";
    EXPECT_EQ(hw.removeOverloadListener(this->node_, listener), 0);
    EXPECT_EQ(hw.destroyRoute(this->node_), 0);
    EXPECT_EQ(hw.destroyCapture(this->capture_), 0);

    // Released objects are unknown from then on.
    std::optional<std::string> uid = "stale";
    EXPECT_EQ(hw.captureIdentifier(this->capture_, uid), -ENOENT);
    EXPECT_FALSE(uid);
    EXPECT_EQ(hw.destroyCapture(this->capture_), -ENOENT);
    EXPECT_EQ(hw.updateCapture(this->capture_, this->description_), -ENOENT);
    EXPECT_EQ(hw.destroyRoute(this->node_), -ENOENT);
    StreamFormat format;
    format.rate = 1;
    EXPECT_EQ(hw.streamFormat(this->node_, Direction::Input, format), -ENOENT);
    // The rate was set to 1 before the call, so equality with an empty format shows that the error
    // cleared it.
    EXPECT_EQ(format, StreamFormat{});
    EXPECT_EQ(hw.createCallback(this->node_, &silentProc, nullptr, proc), -ENOENT);
    EXPECT_EQ(proc, 0u);
    EXPECT_EQ(hw.startCallback(this->node_, 1), -ENOENT);
    EXPECT_EQ(hw.stopCallback(this->node_, 1), -ENOENT);
    EXPECT_EQ(hw.destroyCallback(this->node_, 1), -ENOENT);
    EXPECT_EQ(hw.addOverloadListener(this->node_, this->inline_(), [] {}, listener), -ENOENT);
    EXPECT_EQ(listener, 0u);
    EXPECT_EQ(hw.removeOverloadListener(this->node_, 1), -ENOENT);
}

// What is in use cannot be destroyed: the capture waits for the route, the route for its callback
// and its listener. Taking them away one at a time shows that each of them blocks alone. A refusal
// changes nothing, since the same call succeeds once its dependents are gone.
TYPED_TEST(AudioHardwareContract, DependentsGoFirstAndASecondUserIsRefused) {
    this->build();
    auto& hw = this->hw();
    CallbackId proc = 0, second = 0;
    ListenerId listener = 0;
    ASSERT_EQ(hw.createCallback(this->node_, &silentProc, nullptr, proc), 0);
    ASSERT_EQ(hw.addOverloadListener(this->node_, this->inline_(), [] {}, listener), 0);
    // A route takes a single callback, and the refused one must give back the identifier 0, not
    // one that looks usable.
    EXPECT_EQ(hw.createCallback(this->node_, &silentProc, nullptr, second), -EBUSY);
    EXPECT_EQ(second, 0u);
    ObjectId other = 99;
    EXPECT_EQ(hw.createRoute(this->routeFor(*this->captureIdentifier_), other), -EBUSY) << "the tap is taken";
    EXPECT_EQ(other, 0u);
    EXPECT_EQ(hw.destroyCapture(this->capture_), -EBUSY) << "a route reads it";
    EXPECT_EQ(hw.destroyRoute(this->node_), -EBUSY) << "callback and listener";
    ASSERT_EQ(hw.destroyCallback(this->node_, proc), 0);
    EXPECT_EQ(hw.destroyRoute(this->node_), -EBUSY) << "the listener";
    ASSERT_EQ(hw.removeOverloadListener(this->node_, listener), 0);
    EXPECT_EQ(hw.destroyCapture(this->capture_), -EBUSY) << "still read by the route";
    EXPECT_EQ(hw.destroyRoute(this->node_), 0);
    EXPECT_EQ(hw.destroyCapture(this->capture_), 0);
}

// The status tells the kind of mistake: -ENODEV for an unknown device, -ENOENT for an unknown
// capture, route, client, callback or listener, -EINVAL for an argument that cannot be used.
// Results are filled with stale values first, so that clearing them on failure is checked too.
TYPED_TEST(AudioHardwareContract, UnusableArgumentsAndUnknownObjectsAnswerTheirStatuses) {
    this->build();
    auto& hw = this->hw();
    const ObjectId unknown = 98765;
    std::optional<std::string> text = "stale";
    EXPECT_EQ(hw.deviceName(unknown, text), -ENODEV);
    EXPECT_FALSE(text);
    text = "stale";
    EXPECT_EQ(hw.deviceNodeName(unknown, text), -ENODEV);
    EXPECT_FALSE(text);
    // An identifier that was never given out is an error even here, unlike a device that was known
    // and has gone, for which the answer is 0 with alive false.
    bool alive = true;
    EXPECT_EQ(hw.deviceAlive(unknown, alive), -ENODEV);
    EXPECT_FALSE(alive);
    double rate = 1;
    EXPECT_EQ(hw.deviceRate(unknown, rate), -ENODEV);
    EXPECT_EQ(rate, 0);

    ObjectId tap = 99;
    EXPECT_EQ(hw.createCapture({"Veltrane Nuvel Monitor", {unknown}, false}, tap), -ENOENT)
        << "a client never handed out";
    EXPECT_EQ(tap, 0u);
    EXPECT_EQ(hw.updateCapture(this->capture_, {"Veltrane Nuvel Monitor", {unknown}, false}), -ENOENT);
    EXPECT_EQ(hw.captureIdentifier(unknown, text), -ENOENT);
    EXPECT_EQ(hw.destroyCapture(unknown), -ENOENT);

    ObjectId aggregate = 99;
    auto description = this->routeFor("no-such-tap");
    EXPECT_EQ(hw.createRoute(description, aggregate), -ENOENT);
    EXPECT_EQ(aggregate, 0u);
    // The capture is cleared for this second try, so the unknown device decides the answer and not
    // the unknown capture of the first.
    description.capture.clear();
    description.device = "no-such-device";
    EXPECT_EQ(hw.createRoute(description, aggregate), -ENODEV);
    EXPECT_EQ(aggregate, 0u);
    EXPECT_EQ(hw.destroyRoute(unknown), -ENOENT);
    StreamFormat format;
    EXPECT_EQ(hw.streamFormat(unknown, Direction::Output, format), -ENOENT);

    CallbackId proc = 99;
    // No callback is attached yet, so -EINVAL can only be about the missing function; with the
    // place taken the answer might have been -EBUSY.
    EXPECT_EQ(hw.createCallback(this->node_, nullptr, nullptr, proc), -EINVAL);
    EXPECT_EQ(proc, 0u);
    EXPECT_EQ(hw.startCallback(this->node_, 12345), -ENOENT);
    EXPECT_EQ(hw.stopCallback(this->node_, 12345), -ENOENT);
    EXPECT_EQ(hw.destroyCallback(this->node_, 12345), -ENOENT);
    ListenerId listener = 99;
    EXPECT_EQ(hw.addOverloadListener(this->node_, Executor{}, [] {}, listener), -EINVAL);
    EXPECT_EQ(hw.addOverloadListener(this->node_, this->inline_(), std::function<void()>{}, listener), -EINVAL);
    EXPECT_EQ(listener, 0u);
    EXPECT_EQ(hw.removeOverloadListener(this->node_, 12345), -ENOENT);
    // Also proves that the refused calls left nothing attached: a callback or listener kept by
    // mistake would make this answer -EBUSY.
    EXPECT_EQ(hw.destroyRoute(this->node_), 0);
    EXPECT_EQ(hw.destroyCapture(this->capture_), 0);
}

// Needs no route: the rule and the list of what plays belong to the layer itself, so build is not
// called.
TYPED_TEST(AudioHardwareContract, ApplicationCallsAnswerTheirStatusesAndAWatcherIsToldAtOnce) {
    auto& hw = this->hw();
    EXPECT_EQ(hw.setApplicationRule(ApplicationRule{ProcessingMode::Only, {}, {"mpv"}}), 0);
    ListenerId id = 99;
    EXPECT_EQ(hw.watchApplications(Executor{}, [](const PlayingApplications&) {}, id), -EINVAL);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(hw.watchApplications(this->inline_(), ApplicationsListener{}, id), -EINVAL);
    std::atomic<int> told{0};
    ASSERT_EQ(hw.watchApplications(this->inline_(),
                                   [&](const PlayingApplications& now) {
                                       // Nothing plays in either layer, so only an empty list
                                       // counts; a first report with anything in it would leave
                                       // the wait below to run out.
                                       if (now.empty()) ++told;
                                   },
                                   id),
              0);
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(pollUntil([&] { return told.load() > 0; }, 2000ms)) << "nothing plays: an empty list, told at once";
    // Starts with an entry in it, so an empty result shows that the list was replaced and not
    // added to.
    PlayingApplications playing{PlayingApplication{"stale"}};
    EXPECT_EQ(hw.playingApplications(playing), 0);
    EXPECT_TRUE(playing.empty());
    // The listener refers to the counter above, so it is taken off before the test ends. Taking it
    // off again finds nothing.
    EXPECT_EQ(hw.stopWatchingApplications(id), 0);
    EXPECT_EQ(hw.stopWatchingApplications(id), -ENOENT);
}

// Separates two kinds of gone: the route is still an object the layer knows, so its format answers
// -ENODEV for the missing device and not -ENOENT, and it can still be released in the usual order.
TYPED_TEST(AudioHardwareContract, DeviceThatGoesIsNotAliveAndItsOtherReadsAnswerNoDevice) {
    this->build();
    auto& hw = this->hw();
    this->layer_.removeOutput();
    bool alive = true;
    // Polled, because the real layer hears of the removal from the server a little later, while
    // the simulated one may know at once.
    ASSERT_TRUE(pollUntil([&] { return hw.deviceAlive(this->device_, alive) == 0 && !alive; }));
    std::optional<std::string> name;
    EXPECT_EQ(hw.deviceName(this->device_, name), -ENODEV);
    double rate = 0;
    EXPECT_EQ(hw.deviceRate(this->device_, rate), -ENODEV);
    ObjectId device = 99;
    EXPECT_EQ(hw.defaultOutput(device), -ENODEV) << "no output is left";
    EXPECT_EQ(device, 0u);
    StreamFormat format;
    EXPECT_EQ(hw.streamFormat(this->node_, Direction::Output, format), -ENODEV) << "the route's device went";
    EXPECT_EQ(hw.destroyRoute(this->node_), 0);
    EXPECT_EQ(hw.destroyCapture(this->capture_), 0);
}

}  // namespace
}  // namespace veltrane
