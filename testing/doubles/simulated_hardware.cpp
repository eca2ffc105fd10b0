// SPDX-License-Identifier: GPL-3.0-or-later
#include "simulated_hardware.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <numbers>
#include <thread>
#include <utility>

namespace veltrane {

namespace {

// Upper bound for setBlockFrames. The buffers of a callback are sized from the block length when
// it starts, so this also bounds how much one cycle has to fill.
constexpr uint32_t kMaxBlockFrames = 8192;
// layOut cuts a format with more channels down to this many, so a format of 12 channels yields a
// list of 8 buffers.
constexpr uint32_t kMaxChannels = 8;

// An AudioBufferList of one mono float buffer per channel, over storage of its own.
struct BufferSet {
    std::vector<float> samples;
    std::vector<uint64_t> storage;  // 8-byte words keep the list aligned
    AudioBufferList* list = nullptr;
    std::vector<uint32_t> fullBytes;
    uint32_t channels = 0;

    // Sizes everything for one block and points each buffer into samples, one channel after
    // another. With 2 channels and 512 frames, channel 0 starts at sample 0 and channel 1 at
    // sample 512, and each buffer is 2048 bytes long. The pointers stay good until the next
    // layOut, so samples must not be resized in between.
    void layOut(const StreamFormat& format, uint32_t frames) {
        channels = std::min(format.channels, kMaxChannels);
        // AudioBufferList already contains one AudioBuffer, so space is added just for the second
        // channel onwards. The test for more than one channel keeps the unsigned subtraction from
        // wrapping when there are none.
        const size_t listBytes =
            sizeof(AudioBufferList) + (channels > 1 ? channels - 1 : 0) * sizeof(AudioBuffer);
        // Rounds the byte count up to whole 8-byte words: 41 bytes become 6 words, where plain
        // division would give 5 and cut the last buffer short.
        storage.assign((listBytes + sizeof(uint64_t) - 1) / sizeof(uint64_t), 0);
        list = reinterpret_cast<AudioBufferList*>(storage.data());
        list->mNumberBuffers = channels;
        samples.assign(size_t(frames) * channels, 0.0f);
        fullBytes.assign(channels, 0);
        for (uint32_t b = 0; b < channels; ++b) {
            AudioBuffer& buffer = list->mBuffers[b];
            buffer.mNumberChannels = 1;
            buffer.mDataByteSize = frames * uint32_t(sizeof(float));
            buffer.mData = samples.data() + size_t(b) * frames;
            // The full size is kept apart because mDataByteSize is halved for shortened outputs
            // and is within reach of the callback; runIO restores it from here at each cycle.
            fullBytes[b] = buffer.mDataByteSize;
        }
    }

    float& at(uint32_t frame, uint32_t channel) {
        return static_cast<float*>(list->mBuffers[channel].mData)[frame];
    }
};

}  // namespace

// One run of a callback, from startCallback to stopThread. Route, function, block length, rate and
// buffers are fixed at the start, so the thread can use them without the lock while the script
// changes the simulator's settings. It lives on the heap because the thread holds a reference to
// it while its owning pointer moves into the Callback and later out again.
struct SimulatedHardware::IOThread {
    ObjectId route = 0;
    VLIOProc function = nullptr;
    void* clientData = nullptr;
    uint32_t frames = 0;
    double rate = 48000;
    BufferSet input;
    BufferSet output;
    // Angle of the sine in radians, carried from one cycle to the next so that the wave has no
    // jump at block borders.
    double phase = 0;
    // Frames handed out so far in this run. It starts again from zero when the callback is stopped
    // and restarted.
    double sampleTime = 0;
    bool stop = false;  // under the simulator's lock
    std::thread thread;
};

const char* SimulatedHardware::name(Call call) {
    switch (call) {
    case Call::DefaultOutput: return "defaultOutput";
    case Call::DeviceName: return "deviceName";
    case Call::DeviceNodeName: return "deviceNodeName";
    case Call::DeviceAlive: return "deviceAlive";
    case Call::DeviceRate: return "deviceRate";
    case Call::ProcessClient: return "processClient";
    case Call::CreateCapture: return "createCapture";
    case Call::DestroyCapture: return "destroyCapture";
    case Call::CaptureIdentifier: return "captureIdentifier";
    case Call::UpdateCapture: return "updateCapture";
    case Call::CreateRoute: return "createRoute";
    case Call::DestroyRoute: return "destroyRoute";
    case Call::InputStreamFormat: return "streamFormat(input)";
    case Call::OutputStreamFormat: return "streamFormat(output)";
    case Call::CreateCallback: return "createCallback";
    case Call::DestroyCallback: return "destroyCallback";
    case Call::StartCallback: return "startCallback";
    case Call::StopCallback: return "stopCallback";
    case Call::AddOverloadListener: return "addOverloadListener";
    case Call::RemoveOverloadListener: return "removeOverloadListener";
    }
    // Reached just for a value that is none of the enumerators; leaving out a default label lets
    // the compiler warn when a new Call has no name here.
    return "?";
}

// Starts with one device in place, which takes a fixed id. Numbering of all later objects
// continues after it.
SimulatedHardware::SimulatedHardware() : inputFormat_{48000, 2}, outputFormat_{48000, 2} {
    devices_[kDefaultDevice] = Device{};
    nextObject_ = kDefaultDevice + 1;
}

// The threads work on this object's members, so each must be joined before those go away.
// Destroying a std::thread that is still joinable would also end the program.
SimulatedHardware::~SimulatedHardware() {
    std::unique_lock guard(lock_);
    for (auto& [id, callback] : callbacks_) stopThread(guard, callback);
}

// --- Script -------------------------------------------------------------------

ObjectId SimulatedHardware::addDevice(Device device) {
    // Devices, captures and routes draw their ids from the same counter, so an id of one kind is
    // not reused for another.
    std::lock_guard guard(lock_);
    const ObjectId id = nextObject_++;
    devices_[id] = std::move(device);
    return id;
}

void SimulatedHardware::setDefaultOutput(ObjectId device) {
    std::lock_guard guard(lock_);
    defaultDevice_ = device;
}

void SimulatedHardware::setDeviceAlive(ObjectId device, bool alive) {
    std::lock_guard guard(lock_);
    if (auto it = devices_.find(device); it != devices_.end()) it->second.alive = alive;
}

// Changes what deviceRate reports. The speed of a callback comes from the input stream format
// instead.
void SimulatedHardware::setDeviceRate(ObjectId device, double rate) {
    std::lock_guard guard(lock_);
    if (auto it = devices_.find(device); it != devices_.end()) it->second.rate = rate;
}

// Without a name the device still exists: deviceName then succeeds and hands back an empty
// optional.
void SimulatedHardware::setDeviceName(ObjectId device, std::optional<std::string> name) {
    std::lock_guard guard(lock_);
    if (auto it = devices_.find(device); it != devices_.end()) it->second.name = std::move(name);
}

// Routes find their device by this name, not by its id. Changing or clearing it makes streamFormat
// fail with -ENODEV for existing routes that used the old name, unless another device bears it.
void SimulatedHardware::setDeviceNodeName(ObjectId device, std::optional<std::string> nodeName) {
    std::lock_guard guard(lock_);
    if (auto it = devices_.find(device); it != devices_.end()) it->second.nodeName = std::move(nodeName);
}

void SimulatedHardware::removeDevice(ObjectId device) {
    std::lock_guard guard(lock_);
    // The id is remembered so that deviceAlive can tell a device that has gone from one that did
    // not exist.
    if (devices_.erase(device)) removedDevices_.insert(device);
    // Removing the default device makes the first remaining one the default. With none left the
    // default is 0, which defaultOutput answers with -ENODEV.
    if (defaultDevice_ == device) defaultDevice_ = devices_.empty() ? 0 : devices_.begin()->first;
}

void SimulatedHardware::setProcessClient(ObjectId object) {
    std::lock_guard guard(lock_);
    processClient_ = object;
}

void SimulatedHardware::setCaptureIdentifierMissing(bool missing) {
    std::lock_guard guard(lock_);
    identifierMissing_ = missing;
}

// streamFormat reports the new formats at once, but a running callback keeps the buffers and rate
// it started with until it is stopped and started again.
void SimulatedHardware::setStreamFormats(StreamFormat input, StreamFormat output) {
    std::lock_guard guard(lock_);
    inputFormat_ = input;
    outputFormat_ = output;
}

void SimulatedHardware::setStreamFormat(Direction direction, StreamFormat format) {
    std::lock_guard guard(lock_);
    (direction == Direction::Input ? inputFormat_ : outputFormat_) = format;
}

// The standing answer for this call, used whenever no one-shot status is queued. Setting 0 brings
// back normal behaviour.
void SimulatedHardware::setStatus(Call call, Errno status) {
    std::lock_guard guard(lock_);
    statuses_[call] = status;
}

// Queues the status for the next calls, ahead of the standing one. Repeated use appends: two of A
// and then one of B give A, A, B. A queued 0 lets one call through despite a standing failure.
void SimulatedHardware::failNext(Call call, Errno status, unsigned times) {
    std::lock_guard guard(lock_);
    auto& queue = oneShots_[call];
    queue.insert(queue.end(), times, status);
}

// The hook runs at the start of each such call, before its status is chosen and without the lock,
// so it may use the simulator's own methods to change what this very call will find.
void SimulatedHardware::onCall(Call call, std::function<void()> hook) {
    std::lock_guard guard(lock_);
    hooks_[call] = std::move(hook);
}

void SimulatedHardware::setPacing(Pacing pacing) {
    std::lock_guard guard(lock_);
    pacing_ = pacing;
    // Under manual pacing a thread without credit waits with no time limit, so it has to be woken
    // to notice the new mode.
    changed_.notify_all();
}

// Takes effect at the next startCallback. The range is 1 to 8192: 0 becomes 1, which keeps the
// period above zero, and 10000 becomes 8192.
void SimulatedHardware::setBlockFrames(uint32_t frames) {
    std::lock_guard guard(lock_);
    blockFrames_ = std::clamp<uint32_t>(frames, 1, kMaxBlockFrames);
}

void SimulatedHardware::setSignal(Signal signal) {
    std::lock_guard guard(lock_);
    signal_ = signal;
}

// startCallback still succeeds and isRunning still says true; the thread just idles without
// calling the function. Callbacks already running pause too, and go on once this is set back to
// false.
void SimulatedHardware::setCallbacksNeverStart(bool never) {
    std::lock_guard guard(lock_);
    neverStart_ = never;
    changed_.notify_all();
}

// Holds back new cycles and returns when those under way have finished, so afterwards no callback
// function is executing until resume. It must not be called from within a callback: that cycle
// counts as busy itself and the wait would not end.
void SimulatedHardware::stall() {
    std::unique_lock guard(lock_);
    stalled_ = true;
    changed_.notify_all();
    changed_.wait(guard, [&] { return busy_ == 0; });
}

void SimulatedHardware::resume() {
    std::lock_guard guard(lock_);
    stalled_ = false;
    changed_.notify_all();
}

// Lets a number of cycles run and waits for them; false means the time ran out. Under manual
// pacing it grants the credits that runIO spends, one per cycle, shared by all running callbacks.
// Under the other pacing it grants nothing and just waits for that many more cycles to pass.
bool SimulatedHardware::deliver(uint64_t cycles, std::chrono::milliseconds timeout) {
    std::unique_lock guard(lock_);
    // Credits still unspent will complete first, so they are part of the target. With 10 cycles
    // completed, 2 credits left and 3 requested, it waits for 15 and the credits rise to 5.
    const uint64_t target = completed_ + (pacing_ == Pacing::Manual ? credits_ : 0) + cycles;
    if (pacing_ == Pacing::Manual) credits_ += cycles;
    changed_.notify_all();
    const bool done = changed_.wait_for(guard, timeout, [&] { return completed_ >= target; });
    if (!done) credits_ = 0;  // what did not run now must not run later by surprise
    return done;
}

void SimulatedHardware::shortenNextOutputs(unsigned cycles) {
    std::lock_guard guard(lock_);
    shortOutputs_ += cycles;
}

void SimulatedHardware::corruptNextInputs(unsigned cycles) {
    std::lock_guard guard(lock_);
    invalidInputs_ += cycles;
}

// The listeners are copied under the lock and called after it is released, so a listener may call
// back into the simulator, for example to remove itself. One removed after the copy was made is
// still called this time.
void SimulatedHardware::triggerOverload() {
    std::vector<Listener> listeners;
    {
        std::lock_guard guard(lock_);
        for (const auto& [id, listener] : listeners_) listeners.push_back(listener);
    }
    for (auto& listener : listeners) {
        if (listener.executor)
            listener.executor(listener.listener);
        else
            listener.listener();
    }
}

// --- Observation --------------------------------------------------------------

uint64_t SimulatedHardware::cyclesDelivered() const {
    std::lock_guard guard(lock_);
    return completed_;
}

// The count is a total over the simulator's whole life and all callbacks, not a number of further
// cycles. No credits are granted here, so under manual pacing something else has to call deliver.
bool SimulatedHardware::waitForCycles(uint64_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, timeout, [&] { return completed_ >= count; });
}

float SimulatedHardware::lastOutputPeak() const {
    std::lock_guard guard(lock_);
    return lastOutputPeak_;
}

std::vector<SimulatedHardware::CallRecord> SimulatedHardware::calls() const {
    std::lock_guard guard(lock_);
    return calls_;
}

std::vector<SimulatedHardware::CallRecord> SimulatedHardware::calls(Call call) const {
    std::lock_guard guard(lock_);
    std::vector<CallRecord> matching;
    for (const auto& record : calls_)
        if (record.call == call) matching.push_back(record);
    return matching;
}

std::vector<SimulatedHardware::Call> SimulatedHardware::callSequence() const {
    std::lock_guard guard(lock_);
    std::vector<Call> sequence;
    for (const auto& record : calls_) sequence.push_back(record.call);
    return sequence;
}

void SimulatedHardware::clearCalls() {
    std::lock_guard guard(lock_);
    calls_.clear();
}

std::vector<ObjectId> SimulatedHardware::captures() const {
    std::lock_guard guard(lock_);
    std::vector<ObjectId> ids;
    for (const auto& [id, capture] : captures_) ids.push_back(id);
    return ids;
}

std::vector<ObjectId> SimulatedHardware::routes() const {
    std::lock_guard guard(lock_);
    std::vector<ObjectId> ids;
    for (const auto& [id, route] : routes_) ids.push_back(id);
    return ids;
}

size_t SimulatedHardware::callbackCount() const {
    std::lock_guard guard(lock_);
    return callbacks_.size();
}

size_t SimulatedHardware::listenerCount() const {
    std::lock_guard guard(lock_);
    return listeners_.size();
}

// True from startCallback until the callback is stopped, including while cycles are held back by a
// stall or a lack of credits.
bool SimulatedHardware::isRunning(ObjectId route) const {
    std::lock_guard guard(lock_);
    return std::any_of(callbacks_.begin(), callbacks_.end(), [&](const auto& entry) {
        return entry.second.route == route && entry.second.thread;
    });
}

std::optional<CaptureDescription> SimulatedHardware::captureDescription(ObjectId capture) const {
    std::lock_guard guard(lock_);
    if (auto it = captures_.find(capture); it != captures_.end()) return it->second;
    return std::nullopt;
}

std::optional<RouteDescription> SimulatedHardware::routeDescription(ObjectId route) const {
    std::lock_guard guard(lock_);
    if (auto it = routes_.find(route); it != routes_.end()) return it->second;
    return std::nullopt;
}

// Tells whether everything made by the create and add calls has been released again. Devices and
// application watchers are not part of the check.
bool SimulatedHardware::holdsNothing() const {
    std::lock_guard guard(lock_);
    return captures_.empty() && routes_.empty() && callbacks_.empty() && listeners_.empty();
}

// --- The audio layer ----------------------------------------------------------

Errno SimulatedHardware::begin(Call call) {
    std::function<void()> hook;
    {
        std::lock_guard guard(lock_);
        // Copied so that it can run after the lock is released; the mutex is not recursive, and a
        // hook that called a setter under it would deadlock.
        if (auto it = hooks_.find(call); it != hooks_.end()) hook = it->second;
    }
    if (hook) hook();
    std::lock_guard guard(lock_);
    // One-shot statuses come before the standing one, and each is used up by a single call.
    if (auto it = oneShots_.find(call); it != oneShots_.end() && !it->second.empty()) {
        const Errno status = it->second.front();
        it->second.erase(it->second.begin());
        return status;
    }
    if (auto it = statuses_.find(call); it != statuses_.end()) return it->second;
    return 0;
}

// The caller must hold the lock and keep it while filling in the remaining fields of the returned
// entry, since another call could add to or clear the log.
SimulatedHardware::CallRecord& SimulatedHardware::record(Call call, Errno status,
                                                         ObjectId object) {
    CallRecord& entry = calls_.emplace_back();
    entry.call = call;
    entry.status = status;
    entry.object = object;
    return entry;
}

Errno SimulatedHardware::defaultOutput(ObjectId& device) {
    device = kNoObject;
    Errno status = begin(Call::DefaultOutput);
    std::lock_guard guard(lock_);
    if (status == 0 && defaultDevice_ == 0) status = -ENODEV;
    if (status == 0) device = defaultDevice_;
    CallRecord& entry = record(Call::DefaultOutput, status);
    entry.result = status == 0 ? defaultDevice_ : 0;
    return status;
}

Errno SimulatedHardware::deviceName(ObjectId device, std::optional<std::string>& name) {
    name.reset();
    Errno status = begin(Call::DeviceName);
    std::lock_guard guard(lock_);
    auto it = devices_.find(device);
    // A failure status from begin skips this check, so the iterator may still be at the end; it is
    // followed below just when the status is 0. The other lookups by id work the same way.
    if (status == 0 && it == devices_.end()) status = -ENODEV;
    if (status == 0) name = it->second.name;
    record(Call::DeviceName, status, device);
    return status;
}

Errno SimulatedHardware::deviceNodeName(ObjectId device, std::optional<std::string>& nodeName) {
    nodeName.reset();
    Errno status = begin(Call::DeviceNodeName);
    std::lock_guard guard(lock_);
    auto it = devices_.find(device);
    if (status == 0 && it == devices_.end()) status = -ENODEV;
    if (status == 0) nodeName = it->second.nodeName;
    record(Call::DeviceNodeName, status, device);
    return status;
}

Errno SimulatedHardware::deviceAlive(ObjectId device, bool& alive) {
    alive = false;
    Errno status = begin(Call::DeviceAlive);
    std::lock_guard guard(lock_);
    auto it = devices_.find(device);
    // A removed device gives success with alive set to false, while an id that was not a device
    // gives -ENODEV. The other device queries fail for both.
    if (status == 0 && it == devices_.end() && !removedDevices_.count(device)) status = -ENODEV;
    if (status == 0) alive = it != devices_.end() && it->second.alive;
    record(Call::DeviceAlive, status, device);
    return status;
}

Errno SimulatedHardware::deviceRate(ObjectId device, double& rate) {
    rate = 0;
    Errno status = begin(Call::DeviceRate);
    std::lock_guard guard(lock_);
    auto it = devices_.find(device);
    if (status == 0 && it == devices_.end()) status = -ENODEV;
    if (status == 0) rate = it->second.rate;
    record(Call::DeviceRate, status, device);
    return status;
}

Errno SimulatedHardware::processClient(pid_t pid, ObjectId& client) {
    client = kNoObject;
    Errno status = begin(Call::ProcessClient);
    std::lock_guard guard(lock_);
    if (status == 0) client = processClient_;
    // Remembers every client id handed out. createCapture and updateCapture accept just these as
    // excluded clients, so a client has to be looked up before it can be excluded, and stays valid
    // if setProcessClient changes the answer later.
    if (status == 0 && processClient_ != 0) processClients_.insert(processClient_);
    CallRecord& entry = record(Call::ProcessClient, status);
    entry.result = status == 0 ? processClient_ : 0;
    entry.pid = pid;
    return status;
}

Errno SimulatedHardware::createCapture(const CaptureDescription& description, ObjectId& capture) {
    capture = kNoObject;
    Errno status = begin(Call::CreateCapture);
    std::lock_guard guard(lock_);
    // One unknown client rejects the whole description. The test on status keeps an earlier
    // failure from being replaced.
    for (ObjectId client : description.excludedClients)
        if (status == 0 && !processClients_.count(client)) status = -ENOENT;
    ObjectId id = 0;
    if (status == 0) {
        id = nextObject_++;
        captures_[id] = description;
        // Routes refer to a capture by this text and not by its id; capture 12 is named
        // simulated.capture.12.
        identifiers_[id] = "simulated.capture." + std::to_string(id);
        capture = id;
    }
    CallRecord& entry = record(Call::CreateCapture, status);
    entry.result = id;
    entry.capture = description;
    return status;
}

Errno SimulatedHardware::destroyCapture(ObjectId capture) {
    Errno status = begin(Call::DestroyCapture);
    std::lock_guard guard(lock_);
    if (status == 0 && !captures_.count(capture)) status = -ENOENT;
    if (status == 0) {
        const std::string& identifier = identifiers_[capture];
        // The order of release is route first, then capture. On -EBUSY the capture and its
        // identifier are left as they were.
        for (const auto& [id, route] : routes_)
            if (route.capture == identifier) status = -EBUSY;  // a route still reads it
    }
    if (status == 0) {
        captures_.erase(capture);
        identifiers_.erase(capture);
    }
    record(Call::DestroyCapture, status, capture);
    return status;
}

Errno SimulatedHardware::captureIdentifier(ObjectId capture, std::optional<std::string>& identifier) {
    identifier.reset();
    Errno status = begin(Call::CaptureIdentifier);
    std::lock_guard guard(lock_);
    if (status == 0 && !captures_.count(capture)) status = -ENOENT;
    // With the identifier set as missing, the call still succeeds and leaves the optional empty,
    // so a caller has to check both the status and the value.
    if (status == 0 && !identifierMissing_) identifier = identifiers_[capture];
    record(Call::CaptureIdentifier, status, capture);
    return status;
}

Errno SimulatedHardware::updateCapture(ObjectId capture, const CaptureDescription& description) {
    Errno status = begin(Call::UpdateCapture);
    std::lock_guard guard(lock_);
    if (status == 0 && !captures_.count(capture)) status = -ENOENT;
    for (ObjectId client : description.excludedClients)
        if (status == 0 && !processClients_.count(client)) status = -ENOENT;
    // Replaces the description as a whole. The id and identifier stay the same, so a route that
    // reads this capture is not disturbed.
    if (status == 0) captures_[capture] = description;
    CallRecord& entry = record(Call::UpdateCapture, status, capture);
    entry.capture = description;
    return status;
}

Errno SimulatedHardware::createRoute(const RouteDescription& description, ObjectId& route) {
    route = kNoObject;
    Errno status = begin(Call::CreateRoute);
    std::lock_guard guard(lock_);
    if (status == 0) {
        // The description names the device by its node name, so a device without one cannot be
        // used for a route.
        const bool known = std::any_of(devices_.begin(), devices_.end(), [&](const auto& entry) {
            return entry.second.nodeName && *entry.second.nodeName == description.device;
        });
        if (!known) status = -ENODEV;
    }
    // An empty capture means a route that reads none, and then neither check applies. Otherwise
    // the capture must exist and can be read by one route at a time.
    if (status == 0 && !description.capture.empty()) {
        const bool known = std::any_of(identifiers_.begin(), identifiers_.end(), [&](const auto& entry) {
            return entry.second == description.capture;
        });
        if (!known) status = -ENOENT;
        for (const auto& [other, reading] : routes_)
            if (status == 0 && reading.capture == description.capture) status = -EBUSY;  // in a route already
    }
    ObjectId id = 0;
    if (status == 0) {
        id = nextObject_++;
        routes_[id] = description;
        route = id;
    }
    CallRecord& entry = record(Call::CreateRoute, status);
    entry.result = id;
    entry.route = description;
    return status;
}

Errno SimulatedHardware::destroyRoute(ObjectId route) {
    Errno status = begin(Call::DestroyRoute);
    std::lock_guard guard(lock_);
    if (status == 0 && !routes_.count(route)) status = -ENOENT;
    if (status == 0) {
        // Its callbacks and listeners must go first.
        for (const auto& [id, callback] : callbacks_)
            if (callback.route == route) status = -EBUSY;
        for (const auto& [id, listener] : listeners_)
            if (listener.route == route) status = -EBUSY;
    }
    if (status == 0) routes_.erase(route);
    record(Call::DestroyRoute, status, route);
    return status;
}

Errno SimulatedHardware::streamFormat(ObjectId route, Direction direction, StreamFormat& format) {
    format = {};
    // Each direction counts as a call of its own, so a test can make the input query fail and let
    // the output query succeed.
    const Call call = direction == Direction::Input ? Call::InputStreamFormat : Call::OutputStreamFormat;
    Errno status = begin(call);
    std::lock_guard guard(lock_);
    if (status == 0 && !routes_.count(route)) status = -ENOENT;
    if (status == 0) {
        // The route's device must still be there.
        const std::string& device = routes_.at(route).device;
        const bool present = std::any_of(devices_.begin(), devices_.end(), [&](const auto& entry) {
            return entry.second.nodeName && *entry.second.nodeName == device;
        });
        if (!present) status = -ENODEV;
    }
    // Both formats belong to the simulator as a whole, so every route reports the same pair.
    if (status == 0) format = direction == Direction::Input ? inputFormat_ : outputFormat_;
    record(call, status, route);
    return status;
}

Errno SimulatedHardware::createCallback(ObjectId route, VLIOProc callback, void* clientData,
                                        CallbackId& id) {
    id = 0;
    Errno status = begin(Call::CreateCallback);
    std::lock_guard guard(lock_);
    if (status == 0 && !routes_.count(route)) status = -ENOENT;
    if (status == 0 && !callback) status = -EINVAL;
    for (const auto& [other, existing] : callbacks_)
        if (status == 0 && existing.route == route) status = -EBUSY;  // one callback per route
    CallbackId created = 0;
    if (status == 0) {
        // Callbacks, overload listeners and application watchers share this counter, which is
        // separate from the one for objects.
        created = nextID_++;
        // The null thread marks the callback as registered but not running; startCallback fills it
        // in.
        callbacks_[created] = Callback{route, callback, clientData, nullptr};
        id = created;
    }
    CallRecord& entry = record(Call::CreateCallback, status, route);
    entry.function = callback;
    entry.clientData = clientData;
    entry.callback = created;
    return status;
}

Errno SimulatedHardware::destroyCallback(ObjectId route, CallbackId id) {
    Errno status = begin(Call::DestroyCallback);
    std::unique_lock guard(lock_);
    auto it = callbacks_.find(id);
    if (status == 0 && (it == callbacks_.end() || it->second.route != route)) status = -ENOENT;
    if (status == 0) {
        // stopThread gives up the lock while it joins, so the entry is erased by id afterwards
        // instead of through the iterator found before.
        stopThread(guard, it->second);
        callbacks_.erase(id);
    }
    CallRecord& entry = record(Call::DestroyCallback, status, route);
    entry.callback = id;
    return status;
}

Errno SimulatedHardware::startCallback(ObjectId route, CallbackId id) {
    Errno status = begin(Call::StartCallback);
    std::lock_guard guard(lock_);
    auto it = callbacks_.find(id);
    if (status == 0 && (it == callbacks_.end() || it->second.route != route)) status = -ENOENT;
    // Starting a callback that already runs succeeds and changes nothing, so there is at most one
    // thread per callback.
    if (status == 0 && !it->second.thread) {
        auto io = std::make_unique<IOThread>();
        io->route = route;
        io->function = it->second.function;
        io->clientData = it->second.clientData;
        io->frames = blockFrames_;
        // Falls back to 48000 for a rate of zero or less, because runIO divides by it.
        io->rate = inputFormat_.rate > 0 ? inputFormat_.rate : 48000;
        io->input.layOut(inputFormat_, blockFrames_);
        io->output.layOut(outputFormat_, blockFrames_);
        IOThread* raw = io.get();
        // The new thread begins by taking the lock, which is held here until the call is recorded.
        // No cycle can therefore run before the Callback owns its IOThread.
        io->thread = std::thread([this, raw] { runIO(*raw); });
        it->second.thread = std::move(io);
    }
    CallRecord& entry = record(Call::StartCallback, status, route);
    entry.callback = id;
    return status;
}

Errno SimulatedHardware::stopCallback(ObjectId route, CallbackId id) {
    Errno status = begin(Call::StopCallback);
    std::unique_lock guard(lock_);
    auto it = callbacks_.find(id);
    if (status == 0 && (it == callbacks_.end() || it->second.route != route)) status = -ENOENT;
    // Returns after the thread has ended, so the function is not running any more. The callback
    // stays registered and can be started again; stopping one that does not run succeeds as well.
    if (status == 0) stopThread(guard, it->second);
    CallRecord& entry = record(Call::StopCallback, status, route);
    entry.callback = id;
    return status;
}

Errno SimulatedHardware::addOverloadListener(ObjectId route, Executor executor,
                                             std::function<void()> listener, ListenerId& id) {
    id = 0;
    Errno status = begin(Call::AddOverloadListener);
    std::lock_guard guard(lock_);
    if (status == 0 && !routes_.count(route)) status = -ENOENT;
    // Both parts are required: triggerOverload hands the listener to the executor, which decides
    // where it runs.
    if (status == 0 && (!executor || !listener)) status = -EINVAL;
    ListenerId created = 0;
    if (status == 0) {
        created = nextID_++;
        listeners_[created] = Listener{route, std::move(executor), std::move(listener)};
        id = created;
    }
    CallRecord& entry = record(Call::AddOverloadListener, status, route);
    entry.listener = created;
    return status;
}

Errno SimulatedHardware::removeOverloadListener(ObjectId route, ListenerId id) {
    Errno status = begin(Call::RemoveOverloadListener);
    std::lock_guard guard(lock_);
    auto it = listeners_.find(id);
    if (status == 0 && (it == listeners_.end() || it->second.route != route)) status = -ENOENT;
    if (status == 0) listeners_.erase(it);
    CallRecord& entry = record(Call::RemoveOverloadListener, status, route);
    entry.listener = id;
    return status;
}

// --- Applications ---------------------------------------------------------------

PlayingApplications SimulatedHardware::judgedLocked() const {
    PlayingApplications judged = playing_;
    for (auto& application : judged) application.processed = rule_.processes(application.identity);
    return judged;
}

// Sends all watchers the same snapshot. It must be called without the lock, because an executor
// may run the listener at once and the listener may call back in.
void SimulatedHardware::tellWatchers() {
    std::vector<std::pair<Executor, ApplicationsListener>> watchers;
    PlayingApplications now;
    {
        std::lock_guard guard(lock_);
        for (const auto& [id, watcher] : applicationWatchers_) watchers.push_back(watcher);
        now = judgedLocked();
    }
    for (auto& watcher : watchers) {
        ApplicationsListener listener = watcher.second;
        // Listener and list are captured by value, since the executor may run this after
        // tellWatchers has returned. A call queued that way can arrive after its watcher has been
        // removed.
        watcher.first([listener, now] { listener(now); });
    }
}

// The application methods do not go through begin or record, so they cannot be made to fail by the
// script and do not appear in calls().
Errno SimulatedHardware::setApplicationRule(const ApplicationRule& rule) {
    {
        std::lock_guard guard(lock_);
        rule_ = rule;
    }
    tellWatchers();
    return 0;
}

Errno SimulatedHardware::watchApplications(Executor executor, ApplicationsListener listener, ListenerId& id) {
    id = 0;
    if (!executor || !listener) return -EINVAL;
    PlayingApplications now;
    {
        std::lock_guard guard(lock_);
        // The id is written before the first notification below, so a listener that is run at once
        // can already use it.
        id = nextID_++;
        applicationWatchers_[id] = {executor, listener};
        now = judgedLocked();
    }
    // A new watcher gets the present state straight away and does not have to wait for a change.
    executor([listener, now] { listener(now); });
    return 0;
}

Errno SimulatedHardware::stopWatchingApplications(ListenerId id) {
    std::lock_guard guard(lock_);
    return applicationWatchers_.erase(id) ? 0 : -ENOENT;
}

Errno SimulatedHardware::playingApplications(PlayingApplications& applications) {
    std::lock_guard guard(lock_);
    applications = judgedLocked();
    return 0;
}

void SimulatedHardware::setPlayingApplications(PlayingApplications applications) {
    {
        std::lock_guard guard(lock_);
        playing_ = std::move(applications);
    }
    tellWatchers();
}

ApplicationRule SimulatedHardware::applicationRule() const {
    std::lock_guard guard(lock_);
    return rule_;
}

// --- The device thread --------------------------------------------------------

void SimulatedHardware::stopThread(std::unique_lock<std::mutex>& guard, Callback& callback) {
    if (!callback.thread) return;
    // Taking ownership first marks the callback as not running and keeps the IOThread alive
    // through the join, whatever happens to the Callback while the lock is free.
    std::unique_ptr<IOThread> io = std::move(callback.thread);
    io->stop = true;
    changed_.notify_all();
    guard.unlock();
    io->thread.join();
    guard.lock();
}

// Body of a device thread. Each pass waits under the lock until a cycle is due, takes what the
// script has set for it, runs the cycle unlocked and then publishes the results. Every wait leads
// back to the top of the loop, so stop, stall and pacing are checked afresh after each wake-up.
void SimulatedHardware::runIO(IOThread& io) {
    using Steady = std::chrono::steady_clock;
    // The time one block lasts: 512 frames at 48000 per second give about 10.7 ms.
    const auto period = std::chrono::duration_cast<Steady::duration>(
        std::chrono::duration<double>(io.frames / io.rate));
    auto next = Steady::now() + period;
    const double step = 2 * std::numbers::pi / io.rate;

    std::unique_lock guard(lock_);
    for (;;) {
        if (io.stop) break;
        if (neverStart_ || stalled_) {
            changed_.wait(guard);
            continue;
        }
        if (pacing_ == Pacing::Manual) {
            if (credits_ == 0) {
                changed_.wait(guard);
                continue;
            }
            --credits_;
        } else {
            const auto now = Steady::now();
            if (now < next) {
                changed_.wait_until(guard, next);
                continue;
            }
            // Advances from the previous due time and not from now, so small delays do not add up
            // and the average rate holds.
            next += period;
            if (next < now) next = now + period;  // no burst after a pause
        }
        // The script's counters are used up and the signal is copied while the lock is held, so
        // each request affects exactly one cycle and the signal cannot change halfway through a
        // block.
        const bool shortOutput = shortOutputs_ > 0;
        if (shortOutput) --shortOutputs_;
        const bool invalidInput = invalidInputs_ > 0;
        if (invalidInput) --invalidInputs_;
        const Signal signal = signal_;
        // Counted before unlocking so that stall can see the cycle under way. The lock is then
        // released so that the callback and other threads can use the simulator meanwhile.
        ++busy_;
        guard.unlock();

        for (uint32_t frame = 0; frame < io.frames; ++frame) {
            float left = 0, right = 0;
            if (signal.kind == Signal::Kind::Sine) {
                left = signal.amplitude * float(std::sin(io.phase));
                // The right channel runs a quarter turn behind the left, which makes the two tell
                // apart: at phase 0 left is 0 and right is minus the amplitude.
                right = signal.amplitude * float(std::sin(io.phase - std::numbers::pi / 2));
                // At 1000 Hz and 48000 frames per second the wave repeats every 48 frames.
                // Wrapping at a full turn keeps the angle small, so that it does not lose
                // precision in a long run.
                io.phase = std::fmod(io.phase + step * signal.frequency, 2 * std::numbers::pi);
            } else if (signal.kind == Signal::Kind::Constant) {
                left = right = signal.amplitude;
            }
            // Channel 1 gets the right signal and every other channel the left one, so a mono
            // input carries the left signal.
            for (uint32_t channel = 0; channel < io.input.channels; ++channel)
                io.input.at(frame, channel) = channel == 1 ? right : left;
        }
        // Has to follow the fill, which would overwrite it. One NaN in the first sample marks the
        // block as invalid, and the next cycle's fill removes it.
        if (invalidInput && io.input.channels > 0)
            io.input.at(0, 0) = std::numeric_limits<float>::quiet_NaN();
        // The size is set anew in every cycle, which also undoes the halving from a cycle before.
        // With 512 frames a buffer offers 2048 bytes, or 1024 when shortened.
        for (uint32_t b = 0; b < io.output.list->mNumberBuffers; ++b)
            io.output.list->mBuffers[b].mDataByteSize =
                shortOutput ? io.output.fullBytes[b] / 2 : io.output.fullBytes[b];

        const AudioTimeStamp stamp{io.sampleTime, uint64_t(Steady::now().time_since_epoch().count())};
        // Input, output and current time all get the same stamp, so the simulated device has no
        // latency between them.
        io.function(io.route, &stamp, io.input.list, &stamp, io.output.list, &stamp, io.clientData);
        io.sampleTime += io.frames;
        if (OutputRing* ring = outputRing_.load()) {
            std::vector<float> left(io.frames), right(io.frames);
            const AudioBufferList& list = *io.output.list;
            for (uint32_t frame = 0; frame < io.frames; ++frame) {
                if (list.mNumberBuffers >= 2) {
                    left[frame] = static_cast<const float*>(list.mBuffers[0].mData)[frame];
                    right[frame] = static_cast<const float*>(list.mBuffers[1].mData)[frame];
                } else if (list.mNumberBuffers == 1) {
                    // layOut makes buffers of one channel, for which both sides get the same
                    // sample. If the callback has set a higher count the data is read as
                    // interleaved: with 2 channels, frame 3 is at positions 6 and 7.
                    const uint32_t channels = std::max<uint32_t>(1, list.mBuffers[0].mNumberChannels);
                    const float* data = static_cast<const float*>(list.mBuffers[0].mData);
                    left[frame] = data[frame * channels];
                    right[frame] = data[frame * channels + (channels > 1 ? 1 : 0)];
                }
            }
            ring->write(left.data(), right.data(), io.frames);
        }

        // Reads the sizes as they stand after the callback, so a shortened block is measured over
        // its first half. A NaN sample does not show in the peak, because std::max keeps its first
        // argument when the comparison is false.
        float peak = 0;
        for (uint32_t b = 0; b < io.output.list->mNumberBuffers; ++b) {
            const AudioBuffer& buffer = io.output.list->mBuffers[b];
            const float* data = static_cast<const float*>(buffer.mData);
            for (uint32_t i = 0; i < buffer.mDataByteSize / sizeof(float); ++i)
                peak = std::max(peak, std::fabs(data[i]));
        }

        // The count and the peak change under one lock, so whoever waits for a cycle through
        // deliver or waitForCycles finds a peak at least as recent. The notification also wakes
        // stall, which waits for busy_ to reach 0.
        guard.lock();
        --busy_;
        ++completed_;
        lastOutputPeak_ = peak;
        changed_.notify_all();
    }
}

}  // namespace veltrane
