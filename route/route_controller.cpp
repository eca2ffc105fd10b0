// SPDX-License-Identifier: GPL-3.0-or-later
#include "route_controller.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <random>
#include <utility>

namespace veltrane {

namespace {

constexpr auto kWatchdogInterval = std::chrono::milliseconds(250);
constexpr Seconds kStallLimit{2.0};
constexpr Seconds kFirstCallbackLimit{15.0};
constexpr Seconds kOutputCheckInterval{1.0};

const char* const kTapName = "Veltrane Nuvel Monitor";
const char* const kAggregateName = "Veltrane Nuvel Private Route";
const char* const kAggregateUIDPrefix = "audio.veltrane.nuvel.";
const char* const kFormatMessage =
    "This prototype requires matching stereo float32 input/output formats. Route left unmuted; "
    "format conversion is not implemented.";

[[noreturn]] void fail(const std::string& step, OSStatus status) {
    throw RouteFailure(step + " failed (" + std::to_string(status) + ").");
}

void check(OSStatus status, const std::string& step) {
    if (status != 0) fail(step, status);
}

// A random (version 4) UUID in its standard upper-case text form.
std::string newUUID() {
    std::random_device source;
    std::array<uint8_t, 16> bytes;
    for (size_t i = 0; i < bytes.size(); i += 4) {
        const uint32_t word = source();
        for (size_t j = 0; j < 4; ++j) bytes[i + j] = uint8_t(word >> (8 * j));
    }
    bytes[6] = uint8_t((bytes[6] & 0x0f) | 0x40);  // version 4
    bytes[8] = uint8_t((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7],
                  bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14],
                  bytes[15]);
    return text;
}

bool isStereoFloat(const AudioStreamBasicDescription& format) {
    const uint32_t flags = format.mFormatFlags;
    const bool interleaved = !(flags & kAudioFormatFlagIsNonInterleaved);
    return format.mFormatID == kAudioFormatLinearPCM && (flags & kAudioFormatFlagIsFloat) &&
           !(flags & kAudioFormatFlagIsBigEndian) && (flags & kAudioFormatFlagIsPacked) &&
           format.mBitsPerChannel == 32 && format.mChannelsPerFrame == 2 &&
           format.mSampleRate > 0 && format.mBytesPerFrame == (interleaved ? 8u : 4u);
}

// The fields the route depends on; packet sizes do not matter to it.
bool sameShape(const AudioStreamBasicDescription& a, const AudioStreamBasicDescription& b) {
    return a.mSampleRate == b.mSampleRate && a.mFormatID == b.mFormatID &&
           a.mFormatFlags == b.mFormatFlags && a.mChannelsPerFrame == b.mChannelsPerFrame &&
           a.mBitsPerChannel == b.mBitsPerChannel && a.mBytesPerFrame == b.mBytesPerFrame;
}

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

    AudioObjectID tap = 0;
    AudioObjectID aggregate = 0;
    AudioObjectID device = 0;
    std::optional<IOProcID> proc;
    std::optional<TapDescription> description;
    std::optional<ListenerID> overloadListener;
    AudioStreamBasicDescription inputFormat;
    AudioStreamBasicDescription outputFormat;
    double sampleRate = 0;
    uint32_t channels = 0;
    std::string output = "Not inspected";
    std::string outputUID;
    std::unique_ptr<RepeatingTimer> watchdog;
    TimePoint began;
    TimePoint lastCallback;
    std::optional<TimePoint> lastCheck;  // none: the distant past
    uint64_t lastCount = 0;
    std::mutex reportLock;  // installed on the main thread, called on the queue
    ReportHandler report;
    std::optional<BufferBaseline> enabledBufferBaseline;

    std::string readString(OSStatus status, const std::optional<std::string>& value) const {
        check(status, "Read audio name");
        if (!value) throw RouteFailure("Audio property returned no name.");
        return *value;
    }
};

std::shared_ptr<RouteController> RouteController::create(VLEngine* state,
                                                         std::shared_ptr<AudioHardware> hardware,
                                                         Executor listenerExecutor,
                                                         std::shared_ptr<const Clock> clock) {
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
    impl_->watchdog.reset();
    impl_->queue.reset();
}

SerialQueue& RouteController::queue() { return *impl_->queue; }

const std::shared_ptr<Cancellation>& RouteController::cancellation() const {
    return impl_->cancellation;
}

bool RouteController::holdsObjects() const {
    return impl_->tap != 0 || impl_->aggregate != 0 || impl_->proc || impl_->overloadListener;
}

void RouteController::inspect() {
    Impl& d = *impl_;
    check(d.hardware->defaultOutputDevice(d.device), "Read audio property");
    std::optional<std::string> name;
    d.output = d.readString(d.hardware->deviceName(d.device, name), name);
    std::optional<std::string> uid;
    d.outputUID = d.readString(d.hardware->deviceUID(d.device, uid), uid);
}

void RouteController::start() {
    Impl& d = *impl_;
    if (holdsObjects()) throw RouteFailure("Cleanup is incomplete; retry Stop first.");
    // A transition that finished after the last route's teardown may have left its
    // baseline behind; a new route is not in passthrough.
    d.enabledBufferBaseline.reset();

    VLReset(d.state);
    inspect();

    AudioObjectID self = 0;
    check(d.hardware->processObject(getpid(), self), "Identify Veltrane for feedback exclusion");
    // Capturing our own output would feed the processed sound back into the engine.
    if (self == 0) throw RouteFailure("Cannot exclude Veltrane from capture safely.");

    d.description = TapDescription{kTapName, true, {self}, TapMuteBehavior::Unmuted};
    AudioObjectID tap = 0;
    check(d.hardware->createProcessTap(*d.description, tap), "Create capture tap");
    d.tap = tap;

    std::optional<std::string> tapUID;
    const std::string tapIdentifier = d.readString(d.hardware->tapUID(d.tap, tapUID), tapUID);

    AggregateDeviceDescription aggregate;
    aggregate.name = kAggregateName;
    aggregate.uid = kAggregateUIDPrefix + newUUID();
    aggregate.isPrivate = true;
    aggregate.tapAutoStart = false;
    aggregate.mainSubDevice = d.outputUID;
    aggregate.subDevices = {d.outputUID};
    aggregate.taps = {AggregateTap{tapIdentifier, true}};
    AudioObjectID created = 0;
    check(d.hardware->createAggregateDevice(aggregate, created), "Create private route");
    d.aggregate = created;

    check(d.hardware->streamFormat(d.aggregate, Scope::Input, d.inputFormat), "Read audio property");
    check(d.hardware->streamFormat(d.aggregate, Scope::Output, d.outputFormat),
          "Read audio property");
    if (!isStereoFloat(d.inputFormat) || !isStereoFloat(d.outputFormat) ||
        d.inputFormat.mSampleRate != d.outputFormat.mSampleRate ||
        d.inputFormat.mFormatFlags != d.outputFormat.mFormatFlags ||
        d.inputFormat.mBytesPerFrame != d.outputFormat.mBytesPerFrame)
        throw RouteFailure(kFormatMessage);

    d.sampleRate = d.inputFormat.mSampleRate;
    d.channels = 2;
    VLConfigureRate(d.state, d.sampleRate);

    IOProcID proc = 0;
    check(d.hardware->createIOProc(d.aggregate, VLCallback, d.state, proc),
          "Create realtime callback");
    d.proc = proc;

    ListenerID listener = 0;
    VLEngine* engine = d.state;
    const OSStatus subscribed = d.hardware->addOverloadListener(
        d.aggregate, d.listenerExecutor, [engine] { VLOverload(engine); }, listener);
    if (subscribed != 0)
        throw RouteFailure("Cannot subscribe to audio overload events (" +
                           std::to_string(subscribed) + ").");
    d.overloadListener = listener;

    if (d.cancellation->value()) throw RouteFailure("Capture start cancelled.");

    d.began = d.clock->now();
    d.lastCallback = d.began;
    d.lastCount = 0;
    check(d.hardware->startDevice(d.aggregate, *d.proc), "Start unmuted capture");

    if (d.cancellation->value()) throw RouteFailure("Capture start cancelled.");

    std::weak_ptr<RouteController> weak = weak_from_this();
    d.watchdog = d.queue->scheduleRepeating(kWatchdogInterval, [weak] {
        if (auto controller = weak.lock()) controller->checkHealth();
    });
}

void RouteController::setMute(TapMuteBehavior behavior) {
    Impl& d = *impl_;
    if (d.tap == 0 || !d.description) return;
    d.description->muteBehavior = behavior;
    check(d.hardware->setTapDescription(d.tap, *d.description), "Update tap playback mode");
}

std::vector<std::string> RouteController::stop() {
    Impl& d = *impl_;
    std::vector<std::string> failures;
    if (d.watchdog) d.watchdog->cancel();
    d.watchdog.reset();
    VLEnable(d.state, false);
    d.enabledBufferBaseline.reset();

    if (d.tap != 0) {
        try {
            setMute(TapMuteBehavior::Unmuted);
        } catch (const RouteFailure& failure) {
            failures.push_back(failure.message);
        }
    }
    if (d.proc) {
        if (OSStatus status = d.hardware->stopDevice(d.aggregate, *d.proc); status != 0)
            failures.push_back("Stop IO: " + std::to_string(status));
        if (OSStatus status = d.hardware->destroyIOProc(d.aggregate, *d.proc); status != 0)
            failures.push_back("Release IO: " + std::to_string(status));
        else
            d.proc.reset();
    }
    if (d.overloadListener) {
        if (OSStatus status = d.hardware->removeOverloadListener(d.aggregate, *d.overloadListener);
            status != 0)
            failures.push_back("Remove listener: " + std::to_string(status));
        else
            d.overloadListener.reset();
    }
    if (d.aggregate != 0 && !d.proc && !d.overloadListener) {
        if (OSStatus status = d.hardware->destroyAggregateDevice(d.aggregate); status != 0)
            failures.push_back("Release aggregate: " + std::to_string(status));
        else
            d.aggregate = 0;
    }
    if (d.tap != 0 && d.aggregate == 0) {
        if (OSStatus status = d.hardware->destroyProcessTap(d.tap); status != 0) {
            failures.push_back("Release tap: " + std::to_string(status));
        } else {
            d.tap = 0;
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

    std::optional<std::string> reason;
    if (stats.callbacks != 0 && Seconds(now - d.lastCallback) > kStallLimit)
        reason = "Capture callback stalled";
    if (stats.callbacks == 0 && Seconds(now - d.began) > kFirstCallbackLimit)
        reason = "No capture callbacks; check audio access and retry";

    if (d.enabledBufferBaseline && (stats.shortBuffers > d.enabledBufferBaseline->shortBuffers ||
                                    stats.invalidSamples > d.enabledBufferBaseline->invalidSamples))
        reason = "Invalid or short audio buffer";

    if (!d.lastCheck || Seconds(now - *d.lastCheck) > kOutputCheckInterval) {
        d.lastCheck = now;
        AudioObjectID current = 0;
        uint32_t alive = 0;
        double rate = 0;
        AudioStreamBasicDescription input, output;
        const bool read = d.hardware->defaultOutputDevice(current) == 0 &&
                          d.hardware->deviceIsAlive(d.device, alive) == 0 &&
                          d.hardware->deviceNominalSampleRate(d.device, rate) == 0 &&
                          d.hardware->streamFormat(d.aggregate, Scope::Input, input) == 0 &&
                          d.hardware->streamFormat(d.aggregate, Scope::Output, output) == 0;
        if (!read)
            reason = "Output unavailable";
        else if (current != d.device || alive == 0 || rate != d.sampleRate ||
                 !sameShape(input, d.inputFormat) || !sameShape(output, d.outputFormat))
            reason = "Output or format changed";
    }

    if (!reason) return;

    const std::vector<std::string> failures = stop();
    ReportHandler report;
    {
        std::lock_guard guard(d.reportLock);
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
