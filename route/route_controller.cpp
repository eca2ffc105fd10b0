// SPDX-License-Identifier: GPL-3.0-or-later
#include "route_controller.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <random>
#include <utility>

namespace veltrane {

namespace {

// Builds, watches and tears down the audio route that feeds captured sound through the engine to
// the default output. start() creates the capture, the route over it, the callback and the
// overload listener in that order, storing each id as soon as it exists, then schedules a timer on
// the queue that runs checkHealth(). When that finds a stall, bad buffers or a changed output, it
// calls stop() and hands the outcome to the report handler. stop() releases in dependency order
// and keeps whatever it could not release, so it can be called again; start() refuses until
// holdsObjects() is false.
constexpr auto kWatchdogInterval = std::chrono::milliseconds(250);
constexpr Seconds kStallLimit{2.0};
// Governs only while no callback has arrived since the start; from the first one on, kStallLimit
// applies instead.
constexpr Seconds kFirstCallbackLimit{15.0};
// Spaces out the reads of the audio layer in checkHealth(), which itself runs four times a second.
constexpr Seconds kOutputCheckInterval{1.0};

const char* const kCaptureName = "Veltrane Nuvel Monitor";
const char* const kRouteName = "Veltrane Nuvel Private Route";
const char* const kRouteNodeNamePrefix = "audio.veltrane.nuvel.";
const char* const kFormatMessage =
    "This prototype requires matching stereo float32 input/output formats. Route left unmuted; "
    "format conversion is not implemented.";

// For example, step "Create capture tap" with status -2 gives the message "Create capture tap
// failed (-2)."
[[noreturn]] void fail(const std::string& step, Errno status) {
    throw RouteFailure(step + " failed (" + std::to_string(status) + ").", status);
}

void check(Errno status, const std::string& step) {
    if (status != 0) fail(step, status);
}

// A random (version 4) UUID in its standard upper-case text form.
std::string newUUID() {
    std::random_device source;
    std::array<uint8_t, 16> bytes;
    for (size_t i = 0; i < bytes.size(); i += 4) {
        // Four 32-bit words fill the 16 bytes, each word split with its lowest byte first.
        const uint32_t word = source();
        for (size_t j = 0; j < 4; ++j) bytes[i + j] = uint8_t(word >> (8 * j));
    }
    // Only the top four bits are replaced: 0xAB becomes 0x4B. The next line replaces the top two
    // bits, so 0xFF becomes 0xBF.
    bytes[6] = uint8_t((bytes[6] & 0x0f) | 0x40);  // version 4
    bytes[8] = uint8_t((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
    // 32 hex digits, 4 dashes and the terminating zero.
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7],
                  bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14],
                  bytes[15]);
    return text;
}

// PipeWire hands the route mono float ports; what can differ is the rate and
// the channels of the device the route feeds.
bool isStereo(const StreamFormat& format) { return format.channels == 2 && format.rate > 0; }

// Puts the separator only between texts: "a" and "b" give "a; b", and an empty list gives an empty
// string.
std::string joined(const std::vector<std::string>& texts) {
    std::string result;
    for (const auto& text : texts) {
        if (!result.empty()) result += "; ";
        result += text;
    }
    return result;
}

}  // namespace

struct RouteController::Impl {
    // Members are initialised in declaration order, so clock must stay declared above began, and
    // began above lastCallback. The this-> matters because the parameter of the same name has
    // already been moved from.
    Impl(VLEngine* state, std::shared_ptr<AudioHardware> hardware, Executor listenerExecutor,
         std::shared_ptr<const Clock> clock)
        : queue(std::make_unique<SerialQueue>("audio.veltrane.route-control")),
          state(state),
          hardware(std::move(hardware)),
          listenerExecutor(std::move(listenerExecutor)),
          clock(std::move(clock)),
          began(this->clock->now()),
          lastCallback(began) {}

    std::unique_ptr<SerialQueue> queue;
    VLEngine* state;
    std::shared_ptr<AudioHardware> hardware;
    Executor listenerExecutor;
    std::shared_ptr<const Clock> clock;
    std::shared_ptr<Cancellation> cancellation = std::make_shared<Cancellation>();

    // For these ids 0 means "not held". They are set only after the creating call succeeded and
    // cleared only after the object is gone, so they tell stop() what is left to release.
    ObjectId capture = 0;
    ObjectId route = 0;
    ObjectId device = 0;
    std::optional<CallbackId> callback;
    // Kept while the capture exists because setMute() sends the whole description again with just
    // the flag changed.
    std::optional<CaptureDescription> description;
    std::optional<ListenerId> overloadListener;
    StreamFormat inputFormat;
    StreamFormat outputFormat;
    double sampleRate = 0;
    uint32_t channels = 0;
    std::string output = "Not inspected";
    std::string outputUID;
    std::unique_ptr<RepeatingTimer> watchdog;
    TimePoint began;
    TimePoint lastCallback;
    std::optional<TimePoint> lastCheck;  // none: the distant past
    std::optional<TimePoint> outputConfirmed;
    uint64_t lastCount = 0;
    std::mutex reportLock;  // installed on the main thread, called on the queue
    ReportHandler report;
    std::optional<BufferBaseline> enabledBufferBaseline;

    // The status is checked before the value, so a failed read reports its code, while a
    // successful read without a name gets a message of its own.
    std::string readString(Errno status, const std::optional<std::string>& value) const {
        check(status, "Read audio name");
        if (!value) throw RouteFailure("Audio property returned no name.");
        return *value;
    }
};

std::shared_ptr<RouteController> RouteController::create(VLEngine* state,
                                                         std::shared_ptr<AudioHardware> hardware,
                                                         Executor listenerExecutor,
                                                         std::shared_ptr<const Clock> clock) {
    // The constructor is private, which rules out std::make_shared. A shared_ptr must own the
    // object because start() relies on weak_from_this().
    std::shared_ptr<RouteController> controller(new RouteController());
    controller->impl_ = std::make_unique<Impl>(state, std::move(hardware),
                                               std::move(listenerExecutor),
                                               clock ? std::move(clock) : systemClock());
    return controller;
}

RouteController::RouteController() = default;

RouteController::~RouteController() {
    if (!impl_) return;
    // The route itself stays as it is; only this object's memory goes. Work
    // still queued runs first, while every field, the queue included, exists
    // and nothing else touches them. Destroyed by its own work, the
    // controller cannot wait for the rest of it.
    if (!impl_->queue->isCurrent()) impl_->queue->drain();
    // The timer is cancelled while its queue still exists. Then the queue goes, ending the worker,
    // before the other fields that queued work could use.
    impl_->watchdog.reset();
    impl_->queue.reset();
}

SerialQueue& RouteController::queue() { return *impl_->queue; }

// The flag has its own lock, so another thread can set it while start() is occupying the queue.
const std::shared_ptr<Cancellation>& RouteController::cancellation() const {
    return impl_->cancellation;
}

bool RouteController::holdsObjects() const {
    return impl_->capture != 0 || impl_->route != 0 || impl_->callback || impl_->overloadListener;
}

// Can run without a route, to show the current output. It also sets the device that checkHealth()
// later compares with the default output.
void RouteController::inspect() {
    Impl& d = *impl_;
    check(d.hardware->defaultOutput(d.device), "Read audio property");
    std::optional<std::string> name;
    d.output = d.readString(d.hardware->deviceName(d.device, name), name);
    std::optional<std::string> uid;
    d.outputUID = d.readString(d.hardware->deviceNodeName(d.device, uid), uid);
}

// Nothing is rolled back here: when a step throws, the objects made so far stay recorded in Impl,
// and the caller has to run stop() to release them.
void RouteController::start() {
    Impl& d = *impl_;
    if (holdsObjects()) throw RouteFailure("Cleanup is incomplete; retry Stop first.");
    // A transition that finished after the last route's teardown may have left its
    // baseline behind; a new route is not in passthrough.
    d.enabledBufferBaseline.reset();

    VLReset(d.state);
    inspect();

    ObjectId self = 0;
    check(d.hardware->processClient(getpid(), self), "Identify Veltrane for feedback exclusion");
    // Capturing our own output would feed the processed sound back into the engine.
    if (self == 0) throw RouteFailure("Cannot exclude Veltrane from capture safely.");

    // The capture begins unmuted, so the original sound stays audible until setMute(true).
    d.description = CaptureDescription{kCaptureName, {self}, false};
    ObjectId capture = 0;
    check(d.hardware->createCapture(*d.description, capture), "Create capture tap");
    // Stored before the next step can throw; otherwise stop() would not know there is a capture to
    // release. The route, callback and listener below follow the same pattern.
    d.capture = capture;

    std::optional<std::string> captureIdentifier;
    const std::string captured =
        d.readString(d.hardware->captureIdentifier(d.capture, captureIdentifier), captureIdentifier);

    // The random suffix gives each start a node name of its own.
    const RouteDescription route{kRouteName, kRouteNodeNamePrefix + newUUID(), d.outputUID, captured};
    ObjectId created = 0;
    check(d.hardware->createRoute(route, created), "Create private route");
    d.route = created;

    check(d.hardware->streamFormat(d.route, Direction::Input, d.inputFormat), "Read audio property");
    check(d.hardware->streamFormat(d.route, Direction::Output, d.outputFormat),
          "Read audio property");
    // Both sides must be stereo at one rate: 48000 in and 44100 out is refused, since nothing here
    // converts between them.
    if (!isStereo(d.inputFormat) || !isStereo(d.outputFormat) ||
        d.inputFormat.rate != d.outputFormat.rate)
        throw RouteFailure(kFormatMessage);

    d.sampleRate = d.inputFormat.rate;
    d.channels = 2;
    VLConfigureRate(d.state, d.sampleRate);

    CallbackId callback = 0;
    check(d.hardware->createCallback(d.route, VLCallback, d.state, callback),
          "Create realtime callback");
    d.callback = callback;

    ListenerId listener = 0;
    // The listener captures the engine pointer and not the controller, so it does not extend the
    // controller's life. The engine must outlive the listener.
    VLEngine* engine = d.state;
    const Errno subscribed = d.hardware->addOverloadListener(
        d.route, d.listenerExecutor, [engine] { VLOverload(engine); }, listener);
    if (subscribed != 0)
        throw RouteFailure("Cannot subscribe to audio overload events (" +
                           std::to_string(subscribed) + ").");
    d.overloadListener = listener;

    // Cancellation is tested here to avoid starting at all, and again after startCallback()
    // because it may be requested during that call. In the second case the callback is already
    // running and stop() must end it.
    if (d.cancellation->value()) throw RouteFailure("Capture start cancelled.");

    // The times are reset before the callback starts, so that both limits in checkHealth() are
    // measured for this route and not a former one.
    d.began = d.clock->now();
    d.lastCallback = d.began;
    d.outputConfirmed.reset();
    d.lastCount = 0;
    check(d.hardware->startCallback(d.route, *d.callback), "Start unmuted capture");

    if (d.cancellation->value()) throw RouteFailure("Capture start cancelled.");

    // The timer holds the controller weakly, so a running watchdog does not keep it alive. The
    // lock() in the handler keeps it alive until checkHealth() returns.
    std::weak_ptr<RouteController> weak = weak_from_this();
    d.watchdog = d.queue->scheduleRepeating(kWatchdogInterval, [weak] {
        if (auto controller = weak.lock()) controller->checkHealth();
    });
}

// Does nothing without a capture, so it is harmless before start() and after a complete stop().
void RouteController::setMute(bool muted) {
    Impl& d = *impl_;
    if (d.capture == 0 || !d.description) return;
    d.description->muted = muted;
    check(d.hardware->updateCapture(d.capture, *d.description), "Update tap playback mode");
}

// Tries every release it can and collects the failures instead of ending at the first. If only
// removing the listener fails, the route and capture stay too, and the next stop() resumes with
// the listener because the callback is already cleared.
std::vector<std::string> RouteController::stop() {
    Impl& d = *impl_;
    std::vector<std::string> failures;
    if (d.watchdog) d.watchdog->cancel();
    d.watchdog.reset();
    VLEnable(d.state, false);
    d.enabledBufferBaseline.reset();

    if (d.capture != 0) {
        try {
            // Unmuting comes before any release, so the original sound can return even if a later
            // step fails.
            setMute(false);
        } catch (const RouteFailure& failure) {
            failures.push_back(failure.message);
        }
    }
    if (d.callback) {
        // A failed stop does not prevent the destroy. Only the result of the destroy decides
        // whether the callback still counts as held.
        if (Errno status = d.hardware->stopCallback(d.route, *d.callback); status != 0)
            failures.push_back("Stop IO: " + std::to_string(status));
        if (Errno status = d.hardware->destroyCallback(d.route, *d.callback); status != 0)
            failures.push_back("Release IO: " + std::to_string(status));
        else
            d.callback.reset();
    }
    if (d.overloadListener) {
        if (Errno status = d.hardware->removeOverloadListener(d.route, *d.overloadListener);
            status != 0)
            failures.push_back("Remove listener: " + std::to_string(status));
        else
            d.overloadListener.reset();
    }
    // The route goes only once its callback and listener are gone, and the capture only once the
    // route that reads it is gone.
    if (d.route != 0 && !d.callback && !d.overloadListener) {
        if (Errno status = d.hardware->destroyRoute(d.route); status != 0)
            failures.push_back("Release aggregate: " + std::to_string(status));
        else
            d.route = 0;
    }
    if (d.capture != 0 && d.route == 0) {
        if (Errno status = d.hardware->destroyCapture(d.capture); status != 0) {
            failures.push_back("Release tap: " + std::to_string(status));
        } else {
            d.capture = 0;
            d.description.reset();
        }
    }
    return failures;
}

void RouteController::checkHealth() {
    Impl& d = *impl_;
    if (!d.watchdog) return;  // no route is being watched
    const VLStats stats = VLSnapshot(d.state);
    const TimePoint now = d.clock->now();
    if (stats.callbacks != d.lastCount) {
        d.lastCount = stats.callbacks;
        d.lastCallback = now;
    }

    // Later checks overwrite earlier ones, so a changed output is reported in preference to the
    // stall it may have caused.
    std::optional<std::string> reason;
    // With the last callback at 10.0 s, a check at 12.0 s still passes and one at 12.1 s reports
    // the stall.
    if (stats.callbacks != 0 && Seconds(now - d.lastCallback) > kStallLimit)
        reason = "Capture callback stalled";
    if (stats.callbacks == 0 && Seconds(now - d.began) > kFirstCallbackLimit)
        reason = "No capture callbacks; check audio access and retry";

    // The counts are compared with the baseline and not with zero, so earlier faults do not stop
    // the route: with a baseline of 3 short buffers, the fourth does. Without a baseline this
    // check is off.
    if (d.enabledBufferBaseline && (stats.shortBuffers > d.enabledBufferBaseline->shortBuffers ||
                                    stats.invalidSamples > d.enabledBufferBaseline->invalidSamples))
        reason = "Invalid or short audio buffer";

    if (!d.lastCheck || Seconds(now - *d.lastCheck) > kOutputCheckInterval) {
        d.lastCheck = now;
        ObjectId current = 0;
        bool alive = false;
        double rate = 0;
        StreamFormat input, output;
        // The && chain ends at the first read that fails, and one failure is enough to call the
        // output unavailable.
        const bool read = d.hardware->defaultOutput(current) == 0 &&
                          d.hardware->deviceAlive(d.device, alive) == 0 &&
                          d.hardware->deviceRate(d.device, rate) == 0 &&
                          d.hardware->streamFormat(d.route, Direction::Input, input) == 0 &&
                          d.hardware->streamFormat(d.route, Direction::Output, output) == 0;
        if (!read)
            reason = "Output unavailable";
        else if (current != d.device || !alive || rate != d.sampleRate ||
                 input != d.inputFormat || output != d.outputFormat)
            reason = "Output or format changed";
        else
            d.outputConfirmed = now;  // taken before the reads: the output was there after it
    }

    if (!reason) return;

    // stop() runs first so that the report can say whether the cleanup is complete.
    const std::vector<std::string> failures = stop();
    ReportHandler report;
    {
        std::lock_guard guard(d.reportLock);
        // The handler is copied and then called outside the lock, so it may call setReport()
        // without deadlocking.
        report = d.report;
    }
    if (report)
        report("Stopped · " + *reason,
               failures.empty() ? "Audio objects released; normal playback restored."
                                : joined(failures),
               !holdsObjects());
}

double RouteController::sampleRate() const { return impl_->sampleRate; }
uint32_t RouteController::channels() const { return impl_->channels; }
const std::string& RouteController::output() const { return impl_->output; }
const std::string& RouteController::outputUID() const { return impl_->outputUID; }
std::optional<TimePoint> RouteController::outputConfirmed() const { return impl_->outputConfirmed; }

void RouteController::setReport(ReportHandler report) {
    std::lock_guard guard(impl_->reportLock);
    impl_->report = std::move(report);
}

void RouteController::setEnabledBufferBaseline(std::optional<BufferBaseline> baseline) {
    impl_->enabledBufferBaseline = baseline;
}

std::optional<BufferBaseline> RouteController::enabledBufferBaseline() const {
    return impl_->enabledBufferBaseline;
}

}  // namespace veltrane
