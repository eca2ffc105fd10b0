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

// Simulates the audio layer with objects held in memory: output devices, taps, aggregate devices
// that read taps, callback procedures and overload listeners. Each audio-layer call passes through
// begin(), which runs a scripted hook and picks a scripted status, then makes its own checks under
// lock_ and logs itself through record(). startDevice() gives a procedure a thread in runIO(),
// which feeds it a generated signal and measures what it puts out. Script methods, calls and
// device threads share that lock and the condition variable changed_. Destroying a tap or
// aggregate device that is still in use answers -EBUSY.
constexpr uint32_t kMaxBlockFrames = 8192;
// Channels beyond this are left out of the buffers: a 10-channel format is laid out with 8.
constexpr uint32_t kMaxChannels = 8;

// An AudioBufferList of any length over storage of its own.
struct BufferSet {
    // One block holds the samples of all buffers. The list points into this vector and into
    // storage, so a copied BufferSet would still point at the original's memory.
    std::vector<float> samples;
    std::vector<uint64_t> storage;  // 8-byte words keep the list aligned
    AudioBufferList* list = nullptr;
    // The byte size each buffer was laid out with, from which runIO() restores mDataByteSize
    // before every cycle.
    std::vector<uint32_t> fullBytes;
    uint32_t channels = 0;
    bool interleaved = true;

    // Interleaved sound uses one buffer for all channels, other sound one buffer per channel.
    // Stereo with 512 frames gives one buffer of 4096 bytes, or two of 2048 bytes with the second
    // starting at sample 512. A format with no channels gives an empty list.
    void layOut(const AudioStreamBasicDescription& format, uint32_t frames) {
        channels = std::min(format.mChannelsPerFrame, kMaxChannels);
        interleaved = !(format.mFormatFlags & kAudioFormatFlagIsNonInterleaved);
        const uint32_t buffers = channels == 0 ? 0 : (interleaved ? 1 : channels);
        // AudioBufferList already contains one AudioBuffer, so only the buffers after the first
        // need extra room.
        const size_t listBytes =
            sizeof(AudioBufferList) + (buffers > 1 ? buffers - 1 : 0) * sizeof(AudioBuffer);
        // Rounds up to whole 8-byte words, so a list of 20 bytes would take 3 words.
        storage.assign((listBytes + sizeof(uint64_t) - 1) / sizeof(uint64_t), 0);
        list = reinterpret_cast<AudioBufferList*>(storage.data());
        list->mNumberBuffers = buffers;
        samples.assign(size_t(frames) * channels, 0.0f);
        fullBytes.assign(buffers, 0);
        const uint32_t perBuffer = interleaved ? channels : 1;
        for (uint32_t b = 0; b < buffers; ++b) {
            AudioBuffer& buffer = list->mBuffers[b];
            buffer.mNumberChannels = perBuffer;
            buffer.mDataByteSize = frames * perBuffer * uint32_t(sizeof(float));
            buffer.mData = samples.data() + size_t(b) * frames * perBuffer;
            fullBytes[b] = buffer.mDataByteSize;
        }
    }

    // Hides the layout from the caller. In interleaved stereo, frame 3 of channel 1 is sample 3 *
    // 2 + 1 = 7 of the only buffer; otherwise it is sample 3 of the second buffer. The indices are
    // not checked.
    float& at(uint32_t frame, uint32_t channel) {
        AudioBuffer& buffer = list->mBuffers[interleaved ? 0 : channel];
        float* data = static_cast<float*>(buffer.mData);
        return interleaved ? data[size_t(frame) * channels + channel] : data[frame];
    }
};

}  // namespace

// What one started procedure needs on its thread. After the start, runIO() uses these fields
// without the lock, except for stop, so other code must leave them alone until the thread is
// joined.
struct SimulatedHardware::IOThread {
    AudioObjectID device = 0;
    VLIOProc proc = nullptr;
    void* clientData = nullptr;
    uint32_t frames = 0;
    double rate = 48000;
    BufferSet input;
    BufferSet output;
    double phase = 0;
    double sampleTime = 0;
    bool stop = false;  // under the simulator's lock
    std::thread thread;
};

// The switch has no default, which lets a compiler warn when a new Call lacks a name. The "?"
// answers values outside the enum.
const char* SimulatedHardware::name(Call call) {
    switch (call) {
    case Call::DefaultOutputDevice: return "defaultOutputDevice";
    case Call::DeviceName: return "deviceName";
    case Call::DeviceUID: return "deviceUID";
    case Call::DeviceIsAlive: return "deviceIsAlive";
    case Call::DeviceNominalSampleRate: return "deviceNominalSampleRate";
    case Call::ProcessObject: return "processObject";
    case Call::CreateProcessTap: return "createProcessTap";
    case Call::DestroyProcessTap: return "destroyProcessTap";
    case Call::TapUID: return "tapUID";
    case Call::SetTapDescription: return "setTapDescription";
    case Call::CreateAggregateDevice: return "createAggregateDevice";
    case Call::DestroyAggregateDevice: return "destroyAggregateDevice";
    case Call::InputStreamFormat: return "streamFormat(input)";
    case Call::OutputStreamFormat: return "streamFormat(output)";
    case Call::CreateIOProc: return "createIOProc";
    case Call::DestroyIOProc: return "destroyIOProc";
    case Call::StartDevice: return "startDevice";
    case Call::StopDevice: return "stopDevice";
    case Call::AddOverloadListener: return "addOverloadListener";
    case Call::RemoveOverloadListener: return "removeOverloadListener";
    }
    return "?";
}

AudioStreamBasicDescription SimulatedHardware::floatFormat(double rate, uint32_t channels,
                                                           bool interleaved) {
    AudioStreamBasicDescription format;
    format.mSampleRate = rate;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked |
                          (interleaved ? 0 : kAudioFormatFlagIsNonInterleaved);
    format.mBitsPerChannel = 32;
    format.mChannelsPerFrame = channels;
    // Bytes per frame count one buffer only: stereo takes 8 when interleaved and 4 when each
    // channel has its own buffer. A packet is one frame, so it has the same size.
    format.mBytesPerFrame = interleaved ? 4 * channels : 4;
    format.mFramesPerPacket = 1;
    format.mBytesPerPacket = format.mBytesPerFrame;
    return format;
}

SimulatedHardware::SimulatedHardware()
    : inputFormat_(floatFormat(48000, 2, false)), outputFormat_(floatFormat(48000, 2, false)) {
    // Starts with one usable device as a possible default output; ids handed out later begin right
    // after it.
    devices_[kDefaultDevice] = Device{};
    nextObject_ = kDefaultDevice + 1;
}

// The device threads use this object's lock and fields, so they are joined before the members are
// destroyed.
SimulatedHardware::~SimulatedHardware() {
    std::unique_lock guard(lock_);
    for (auto& [id, proc] : procs_) stopThread(guard, proc);
}

// --- Script -------------------------------------------------------------------

AudioObjectID SimulatedHardware::addDevice(Device device) {
    std::lock_guard guard(lock_);
    const AudioObjectID id = nextObject_++;
    devices_[id] = std::move(device);
    return id;
}

void SimulatedHardware::setDefaultOutput(AudioObjectID device) {
    std::lock_guard guard(lock_);
    defaultDevice_ = device;
}

// An unknown id is ignored, here and in the other setters that take a device.
void SimulatedHardware::setDeviceAlive(AudioObjectID device, bool alive) {
    std::lock_guard guard(lock_);
    if (auto it = devices_.find(device); it != devices_.end()) it->second.alive = alive;
}

void SimulatedHardware::setDeviceRate(AudioObjectID device, double rate) {
    std::lock_guard guard(lock_);
    if (auto it = devices_.find(device); it != devices_.end()) it->second.nominalRate = rate;
}

void SimulatedHardware::setDeviceName(AudioObjectID device, std::optional<std::string> name) {
    std::lock_guard guard(lock_);
    if (auto it = devices_.find(device); it != devices_.end()) it->second.name = std::move(name);
}

void SimulatedHardware::setDeviceUID(AudioObjectID device, std::optional<std::string> uid) {
    std::lock_guard guard(lock_);
    if (auto it = devices_.find(device); it != devices_.end()) it->second.uid = std::move(uid);
}

// The removed id is remembered so that deviceIsAlive() can answer "not alive" for it instead of
// failing. If it was the default output, the first remaining device takes over, or 0 when none is
// left.
void SimulatedHardware::removeDevice(AudioObjectID device) {
    std::lock_guard guard(lock_);
    if (devices_.erase(device)) removedDevices_.insert(device);
    if (defaultDevice_ == device) defaultDevice_ = devices_.empty() ? 0 : devices_.begin()->first;
}

void SimulatedHardware::setProcessObject(AudioObjectID object) {
    std::lock_guard guard(lock_);
    processObject_ = object;
}

// Makes tapUID() succeed without giving a text, a different case from a failing call.
void SimulatedHardware::setTapUIDMissing(bool missing) {
    std::lock_guard guard(lock_);
    tapUIDMissing_ = missing;
}

void SimulatedHardware::setStreamFormats(AudioStreamBasicDescription input,
                                         AudioStreamBasicDescription output) {
    std::lock_guard guard(lock_);
    inputFormat_ = input;
    outputFormat_ = output;
}

void SimulatedHardware::setStreamFormat(Scope scope, AudioStreamBasicDescription format) {
    std::lock_guard guard(lock_);
    (scope == Scope::Input ? inputFormat_ : outputFormat_) = format;
}

// This status stays for every later call of that kind until it is set again; 0 brings back normal
// behaviour. Statuses queued by failNext() come first.
void SimulatedHardware::setStatus(Call call, OSStatus status) {
    std::lock_guard guard(lock_);
    statuses_[call] = status;
}

// Adds to what is already queued, and the entries are used up in order. A queued 0 also counts: it
// lets one call past a status set by setStatus().
void SimulatedHardware::failNext(Call call, OSStatus status, unsigned times) {
    std::lock_guard guard(lock_);
    auto& queue = oneShots_[call];
    queue.insert(queue.end(), times, status);
}

// There is one hook per kind of call, and a new one replaces the old. An empty function means no
// hook.
void SimulatedHardware::onCall(Call call, std::function<void()> hook) {
    std::lock_guard guard(lock_);
    hooks_[call] = std::move(hook);
}

// The wake-up makes a waiting device thread look at the new pacing at once, not at its next
// deadline.
void SimulatedHardware::setPacing(Pacing pacing) {
    std::lock_guard guard(lock_);
    pacing_ = pacing;
    changed_.notify_all();
}

// Zero becomes 1, since a block without frames would have no duration. startDevice() reads the
// value, so a running thread keeps its block size.
void SimulatedHardware::setBlockFrames(uint32_t frames) {
    std::lock_guard guard(lock_);
    blockFrames_ = std::clamp<uint32_t>(frames, 1, kMaxBlockFrames);
}

void SimulatedHardware::setSignal(Signal signal) {
    std::lock_guard guard(lock_);
    signal_ = signal;
}

void SimulatedHardware::setCallbacksNeverStart(bool never) {
    std::lock_guard guard(lock_);
    neverStart_ = never;
    changed_.notify_all();
}

// Returns only when no procedure is running, so the caller can rely on silence afterwards. Calling
// it from inside a procedure would wait forever, because that cycle itself keeps busy_ above zero.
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

// In manual pacing this grants credits, each worth one cycle, and waits until they are spent;
// otherwise it just waits for that many more cycles. With 10 completed, 2 credits unspent and 3
// requested, the target is 15 and the credits become 5. Returns false on timeout.
bool SimulatedHardware::deliver(uint64_t cycles, std::chrono::milliseconds timeout) {
    std::unique_lock guard(lock_);
    const uint64_t target = completed_ + (pacing_ == Pacing::Manual ? credits_ : 0) + cycles;
    if (pacing_ == Pacing::Manual) credits_ += cycles;
    changed_.notify_all();
    const bool done = changed_.wait_for(guard, timeout, [&] { return completed_ >= target; });
    if (!done) credits_ = 0;  // what did not run now must not run later by surprise
    return done;
}

// Adds to the cycles still pending, so two calls with 1 affect two cycles. corruptNextInputs()
// adds up in the same way.
void SimulatedHardware::shortenNextOutputs(unsigned cycles) {
    std::lock_guard guard(lock_);
    shortOutputs_ += cycles;
}

void SimulatedHardware::corruptNextInputs(unsigned cycles) {
    std::lock_guard guard(lock_);
    invalidInputs_ += cycles;
}

void SimulatedHardware::triggerOverload() {
    // The listeners are copied under the lock and called without it, so they may call back into
    // the simulator.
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

// The count runs over the simulator's whole life and all its procedures; it does not restart with
// a new route.
bool SimulatedHardware::waitForCycles(uint64_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, timeout, [&] { return completed_ >= count; });
}

float SimulatedHardware::lastOutputPeak() const {
    std::lock_guard guard(lock_);
    return lastOutputPeak_;
}

// Gives a copy, so the caller can look through it while other threads go on recording.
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

std::vector<AudioObjectID> SimulatedHardware::taps() const {
    std::lock_guard guard(lock_);
    std::vector<AudioObjectID> ids;
    for (const auto& [id, tap] : taps_) ids.push_back(id);
    return ids;
}

std::vector<AudioObjectID> SimulatedHardware::aggregates() const {
    std::lock_guard guard(lock_);
    std::vector<AudioObjectID> ids;
    for (const auto& [id, aggregate] : aggregates_) ids.push_back(id);
    return ids;
}

size_t SimulatedHardware::ioProcCount() const {
    std::lock_guard guard(lock_);
    return procs_.size();
}

size_t SimulatedHardware::listenerCount() const {
    std::lock_guard guard(lock_);
    return listeners_.size();
}

// Tells whether a thread exists, not whether cycles arrive: a stalled device still counts as
// running.
bool SimulatedHardware::isRunning(AudioObjectID aggregate) const {
    std::lock_guard guard(lock_);
    return std::any_of(procs_.begin(), procs_.end(), [&](const auto& entry) {
        return entry.second.device == aggregate && entry.second.thread;
    });
}

std::optional<TapDescription> SimulatedHardware::tapDescription(AudioObjectID tap) const {
    std::lock_guard guard(lock_);
    if (auto it = taps_.find(tap); it != taps_.end()) return it->second;
    return std::nullopt;
}

std::optional<AggregateDeviceDescription> SimulatedHardware::aggregateDescription(
    AudioObjectID aggregate) const {
    std::lock_guard guard(lock_);
    if (auto it = aggregates_.find(aggregate); it != aggregates_.end()) return it->second;
    return std::nullopt;
}

// The check for a complete teardown. Devices are left out because they belong to the simulated
// machine, not to a route.
bool SimulatedHardware::holdsNothing() const {
    std::lock_guard guard(lock_);
    return taps_.empty() && aggregates_.empty() && procs_.empty() && listeners_.empty();
}

// --- The audio layer ----------------------------------------------------------

OSStatus SimulatedHardware::begin(Call call) {
    // The hook is copied and called without the lock, so it may use the script methods. It runs
    // before the status is picked, so it can even decide the outcome of this very call.
    std::function<void()> hook;
    {
        std::lock_guard guard(lock_);
        if (auto it = hooks_.find(call); it != hooks_.end()) hook = it->second;
    }
    if (hook) hook();
    std::lock_guard guard(lock_);
    // A queued status is used up by one call and goes before the standing one. With neither, the
    // answer is 0 and the calling method makes its own checks.
    if (auto it = oneShots_.find(call); it != oneShots_.end() && !it->second.empty()) {
        const OSStatus status = it->second.front();
        it->second.erase(it->second.begin());
        return status;
    }
    if (auto it = statuses_.find(call); it != statuses_.end()) return it->second;
    return 0;
}

// The caller must hold lock_. The returned entry lies in a vector, so it has to be filled in
// before the next record() can move it.
SimulatedHardware::CallRecord& SimulatedHardware::record(Call call, OSStatus status,
                                                         AudioObjectID object) {
    CallRecord& entry = calls_.emplace_back();
    entry.call = call;
    entry.status = status;
    entry.object = object;
    return entry;
}

OSStatus SimulatedHardware::defaultOutputDevice(AudioObjectID& device) {
    device = kAudioObjectUnknown;
    OSStatus status = begin(Call::DefaultOutputDevice);
    std::lock_guard guard(lock_);
    // Without any default device a call that would have succeeded fails. A scripted failure is
    // kept as it is, here and in the checks of the other calls.
    if (status == 0 && defaultDevice_ == 0) status = -ENODEV;
    if (status == 0) device = defaultDevice_;
    CallRecord& entry = record(Call::DefaultOutputDevice, status);
    entry.result = status == 0 ? defaultDevice_ : 0;
    return status;
}

OSStatus SimulatedHardware::deviceName(AudioObjectID device, std::optional<std::string>& name) {
    name.reset();
    OSStatus status = begin(Call::DeviceName);
    std::lock_guard guard(lock_);
    auto it = devices_.find(device);
    if (status == 0 && it == devices_.end()) status = -ENODEV;
    // A device without a name still succeeds and leaves the optional empty, so callers have to
    // check both the status and the value.
    if (status == 0) name = it->second.name;
    record(Call::DeviceName, status, device);
    return status;
}

OSStatus SimulatedHardware::deviceUID(AudioObjectID device, std::optional<std::string>& uid) {
    uid.reset();
    OSStatus status = begin(Call::DeviceUID);
    std::lock_guard guard(lock_);
    auto it = devices_.find(device);
    if (status == 0 && it == devices_.end()) status = -ENODEV;
    if (status == 0) uid = it->second.uid;
    record(Call::DeviceUID, status, device);
    return status;
}

OSStatus SimulatedHardware::deviceIsAlive(AudioObjectID device, uint32_t& alive) {
    alive = 0;
    OSStatus status = begin(Call::DeviceIsAlive);
    std::lock_guard guard(lock_);
    auto it = devices_.find(device);
    // A device that was removed is a valid question with the answer 0; only an id that never was a
    // device fails.
    if (status == 0 && it == devices_.end() && !removedDevices_.count(device)) status = -ENODEV;
    if (status == 0) alive = it != devices_.end() && it->second.alive ? 1 : 0;
    record(Call::DeviceIsAlive, status, device);
    return status;
}

OSStatus SimulatedHardware::deviceNominalSampleRate(AudioObjectID device, double& rate) {
    rate = 0;
    OSStatus status = begin(Call::DeviceNominalSampleRate);
    std::lock_guard guard(lock_);
    auto it = devices_.find(device);
    if (status == 0 && it == devices_.end()) status = -ENODEV;
    if (status == 0) rate = it->second.nominalRate;
    record(Call::DeviceNominalSampleRate, status, device);
    return status;
}

OSStatus SimulatedHardware::processObject(pid_t pid, AudioObjectID& object) {
    object = kAudioObjectUnknown;
    OSStatus status = begin(Call::ProcessObject);
    std::lock_guard guard(lock_);
    if (status == 0) object = processObject_;
    // Remembers the objects given out, because a tap may exclude only those. An object of 0 is
    // returned with status 0 but not remembered.
    if (status == 0 && processObject_ != 0) processObjects_.insert(processObject_);
    CallRecord& entry = record(Call::ProcessObject, status);
    entry.result = status == 0 ? processObject_ : 0;
    entry.pid = pid;
    return status;
}

OSStatus SimulatedHardware::createProcessTap(const TapDescription& description,
                                             AudioObjectID& tap) {
    tap = kAudioObjectUnknown;
    OSStatus status = begin(Call::CreateProcessTap);
    std::lock_guard guard(lock_);
    // One excluded process that processObject() never returned makes the whole request fail, and
    // no tap is made.
    for (AudioObjectID process : description.excludedProcesses)
        if (status == 0 && !processObjects_.count(process)) status = -ENOENT;
    AudioObjectID id = 0;
    if (status == 0) {
        id = nextObject_++;
        taps_[id] = description;
        // The text derives from the id, so tap 12 is "simulated.tap.12". Aggregate devices refer
        // to a tap by this text, not by its id.
        tapUIDs_[id] = "simulated.tap." + std::to_string(id);
        tap = id;
    }
    CallRecord& entry = record(Call::CreateProcessTap, status);
    entry.result = id;
    // The description is logged even when the call failed, so a refused request can be examined
    // too.
    entry.tap = description;
    return status;
}

OSStatus SimulatedHardware::destroyProcessTap(AudioObjectID tap) {
    OSStatus status = begin(Call::DestroyProcessTap);
    std::lock_guard guard(lock_);
    if (status == 0 && !taps_.count(tap)) status = -ENOENT;
    if (status == 0) {
        const std::string& uid = tapUIDs_[tap];
        // Searches the aggregate devices for this tap's text, which means an aggregate device has
        // to be destroyed before the tap it reads.
        for (const auto& [id, aggregate] : aggregates_)
            for (const auto& used : aggregate.taps)
                if (used.uid == uid) status = -EBUSY;  // an aggregate device still reads it
    }
    if (status == 0) {
        taps_.erase(tap);
        tapUIDs_.erase(tap);
    }
    record(Call::DestroyProcessTap, status, tap);
    return status;
}

OSStatus SimulatedHardware::tapUID(AudioObjectID tap, std::optional<std::string>& uid) {
    uid.reset();
    OSStatus status = begin(Call::TapUID);
    std::lock_guard guard(lock_);
    if (status == 0 && !taps_.count(tap)) status = -ENOENT;
    if (status == 0) {
        if (tapUIDMissing_)
            uid.reset();
        else
            uid = tapUIDs_[tap];
    }
    record(Call::TapUID, status, tap);
    return status;
}

OSStatus SimulatedHardware::setTapDescription(AudioObjectID tap, const TapDescription& description) {
    OSStatus status = begin(Call::SetTapDescription);
    std::lock_guard guard(lock_);
    if (status == 0 && !taps_.count(tap)) status = -ENOENT;
    for (AudioObjectID process : description.excludedProcesses)
        if (status == 0 && !processObjects_.count(process)) status = -ENOENT;
    // Replaces the whole description, not single fields. After a failure the former one stays in
    // force.
    if (status == 0) taps_[tap] = description;
    CallRecord& entry = record(Call::SetTapDescription, status, tap);
    entry.tap = description;
    return status;
}

OSStatus SimulatedHardware::createAggregateDevice(const AggregateDeviceDescription& description,
                                                  AudioObjectID& device) {
    device = kAudioObjectUnknown;
    OSStatus status = begin(Call::CreateAggregateDevice);
    std::lock_guard guard(lock_);
    if (status == 0) {
        for (const auto& sub : description.subDevices)
            if (sub != description.mainSubDevice) status = -ENOTSUP;  // one output device per route
        if (description.taps.size() > 1) status = -ENOTSUP;
    }
    if (status == 0) {
        // The main device is looked up by UID among those present now, so a removed device or one
        // without a UID cannot carry a route.
        const bool known = std::any_of(devices_.begin(), devices_.end(), [&](const auto& entry) {
            return entry.second.uid && *entry.second.uid == description.mainSubDevice;
        });
        if (!known) status = -ENODEV;
    }
    for (const auto& used : description.taps) {
        // Each tap must exist and must not be read by another aggregate device. The first problem
        // found decides the status.
        if (status != 0) break;
        const bool known = std::any_of(tapUIDs_.begin(), tapUIDs_.end(),
                                       [&](const auto& entry) { return entry.second == used.uid; });
        if (!known) status = -ENOENT;
        for (const auto& [other, aggregate] : aggregates_)
            for (const auto& reading : aggregate.taps)
                if (status == 0 && reading.uid == used.uid) status = -EBUSY;  // in a route already
    }
    AudioObjectID id = 0;
    if (status == 0) {
        id = nextObject_++;
        aggregates_[id] = description;
        device = id;
    }
    CallRecord& entry = record(Call::CreateAggregateDevice, status);
    entry.result = id;
    entry.aggregate = description;
    return status;
}

OSStatus SimulatedHardware::destroyAggregateDevice(AudioObjectID device) {
    OSStatus status = begin(Call::DestroyAggregateDevice);
    std::lock_guard guard(lock_);
    if (status == 0 && !aggregates_.count(device)) status = -ENOENT;
    if (status == 0) {
        // Its procedures and listeners must go first.
        for (const auto& [id, proc] : procs_)
            if (proc.device == device) status = -EBUSY;
        for (const auto& [id, listener] : listeners_)
            if (listener.device == device) status = -EBUSY;
    }
    if (status == 0) aggregates_.erase(device);
    record(Call::DestroyAggregateDevice, status, device);
    return status;
}

OSStatus SimulatedHardware::streamFormat(AudioObjectID device, Scope scope,
                                         AudioStreamBasicDescription& format) {
    format = {};
    const Call call = scope == Scope::Input ? Call::InputStreamFormat : Call::OutputStreamFormat;
    OSStatus status = begin(call);
    std::lock_guard guard(lock_);
    if (status == 0 && !aggregates_.count(device)) status = -ENOENT;
    if (status == 0) {
        // The route's device must still be there.
        const std::string& main = aggregates_.at(device).mainSubDevice;
        // Checked on every call, so removing the output device makes the format reads of an
        // existing route fail with -ENODEV.
        const bool present = std::any_of(devices_.begin(), devices_.end(), [&](const auto& entry) {
            return entry.second.uid && *entry.second.uid == main;
        });
        if (!present) status = -ENODEV;
    }
    // Both formats belong to the simulator as a whole, so every aggregate device reports the same
    // pair.
    if (status == 0) format = scope == Scope::Input ? inputFormat_ : outputFormat_;
    record(call, status, device);
    return status;
}

OSStatus SimulatedHardware::createIOProc(AudioObjectID device, VLIOProc proc, void* clientData,
                                         IOProcID& id) {
    id = 0;
    OSStatus status = begin(Call::CreateIOProc);
    std::lock_guard guard(lock_);
    if (status == 0 && !aggregates_.count(device)) status = -ENOENT;
    if (status == 0 && !proc) status = -EINVAL;
    for (const auto& [other, existing] : procs_)
        if (status == 0 && existing.device == device) status = -EBUSY;  // one procedure per route
    IOProcID created = 0;
    if (status == 0) {
        // Procedures and listeners draw from one counter, so an id of one kind is never also an id
        // of the other.
        created = nextID_++;
        // The thread stays null here; startDevice() creates it.
        procs_[created] = Proc{device, proc, clientData, nullptr};
        id = created;
    }
    CallRecord& entry = record(Call::CreateIOProc, status, device);
    entry.ioProc = proc;
    entry.clientData = clientData;
    entry.proc = created;
    return status;
}

OSStatus SimulatedHardware::destroyIOProc(AudioObjectID device, IOProcID id) {
    OSStatus status = begin(Call::DestroyIOProc);
    std::unique_lock guard(lock_);
    auto it = procs_.find(id);
    if (status == 0 && (it == procs_.end() || it->second.device != device)) status = -ENOENT;
    if (status == 0) {
        // A procedure that is still running is stopped first, so it is not called again once this
        // returns.
        stopThread(guard, it->second);
        // Erases by id and not by iterator, because stopThread() gives up the lock while it waits.
        procs_.erase(id);
    }
    CallRecord& entry = record(Call::DestroyIOProc, status, device);
    entry.proc = id;
    return status;
}

OSStatus SimulatedHardware::startDevice(AudioObjectID device, IOProcID id) {
    OSStatus status = begin(Call::StartDevice);
    std::lock_guard guard(lock_);
    auto it = procs_.find(id);
    if (status == 0 && (it == procs_.end() || it->second.device != device)) status = -ENOENT;
    // Starting a procedure that already runs succeeds and changes nothing, so there is at most one
    // thread per procedure.
    if (status == 0 && !it->second.thread) {
        auto io = std::make_unique<IOThread>();
        io->device = device;
        io->proc = it->second.proc;
        io->clientData = it->second.clientData;
        io->frames = blockFrames_;
        // A rate of 0 would make the block's duration infinite, hence the fallback.
        io->rate = inputFormat_.mSampleRate > 0 ? inputFormat_.mSampleRate : 48000;
        // The buffers are laid out once, with the formats of this moment. A format changed later
        // shows in streamFormat() but not in the running thread.
        io->input.layOut(inputFormat_, blockFrames_);
        io->output.layOut(outputFormat_, blockFrames_);
        // The thread gets a plain pointer, which stays valid when the unique_ptr is moved: first
        // into the procedure's entry, later into stopThread(). The new thread waits for lock_,
        // held here, before it begins its loop.
        IOThread* raw = io.get();
        io->thread = std::thread([this, raw] { runIO(*raw); });
        it->second.thread = std::move(io);
    }
    CallRecord& entry = record(Call::StartDevice, status, device);
    entry.proc = id;
    return status;
}

OSStatus SimulatedHardware::stopDevice(AudioObjectID device, IOProcID id) {
    OSStatus status = begin(Call::StopDevice);
    std::unique_lock guard(lock_);
    auto it = procs_.find(id);
    if (status == 0 && (it == procs_.end() || it->second.device != device)) status = -ENOENT;
    // Stopping a procedure that has no thread also succeeds. The entry stays, so the procedure can
    // be started again.
    if (status == 0) stopThread(guard, it->second);
    CallRecord& entry = record(Call::StopDevice, status, device);
    entry.proc = id;
    return status;
}

OSStatus SimulatedHardware::addOverloadListener(AudioObjectID device, Executor executor,
                                                std::function<void()> listener, ListenerID& id) {
    id = 0;
    OSStatus status = begin(Call::AddOverloadListener);
    std::lock_guard guard(lock_);
    if (status == 0 && !aggregates_.count(device)) status = -ENOENT;
    // Registration demands both an executor and a listener.
    if (status == 0 && (!executor || !listener)) status = -EINVAL;
    ListenerID created = 0;
    if (status == 0) {
        created = nextID_++;
        listeners_[created] = Listener{device, std::move(executor), std::move(listener)};
        id = created;
    }
    CallRecord& entry = record(Call::AddOverloadListener, status, device);
    entry.listener = created;
    return status;
}

OSStatus SimulatedHardware::removeOverloadListener(AudioObjectID device, ListenerID id) {
    OSStatus status = begin(Call::RemoveOverloadListener);
    std::lock_guard guard(lock_);
    auto it = listeners_.find(id);
    // The device must match as well as the id, so a listener cannot be removed through another
    // route's device.
    if (status == 0 && (it == listeners_.end() || it->second.device != device)) status = -ENOENT;
    if (status == 0) listeners_.erase(it);
    CallRecord& entry = record(Call::RemoveOverloadListener, status, device);
    entry.listener = id;
    return status;
}

// --- The device thread --------------------------------------------------------

void SimulatedHardware::stopThread(std::unique_lock<std::mutex>& guard, Proc& proc) {
    if (!proc.thread) return;
    // Taking the thread out of the entry first makes a second stop during the wait find nothing to
    // do. The local pointer keeps the IOThread alive until the join is over.
    std::unique_ptr<IOThread> io = std::move(proc.thread);
    io->stop = true;
    changed_.notify_all();
    // The device thread needs the lock to see stop and to finish its cycle, so joining with it
    // held would deadlock. For the same reason a procedure must not stop itself: a thread cannot
    // join itself.
    guard.unlock();
    io->thread.join();
    guard.lock();
}

void SimulatedHardware::runIO(IOThread& io) {
    using Steady = std::chrono::steady_clock;
    // The time one block lasts: 480 frames at 48000 per second give 10 ms.
    const auto period = std::chrono::duration_cast<Steady::duration>(
        std::chrono::duration<double>(io.frames / io.rate));
    auto next = Steady::now() + period;
    // The phase step per frame for 1 Hz, multiplied by the frequency below. At 48000 frames per
    // second a 1000 Hz tone completes a turn in 48 frames.
    const double step = 2 * std::numbers::pi / io.rate;

    std::unique_lock guard(lock_);
    for (;;) {
        // Tested before everything else on each round, so a stalled or creditless thread can still
        // be ended.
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
            // The credit is spent before the cycle runs, and completed_ grows only after it.
            --credits_;
        } else {
            const auto now = Steady::now();
            if (now < next) {
                changed_.wait_until(guard, next);
                continue;
            }
            // Deadlines advance by whole periods, so small delays do not add up. With a 10 ms
            // period, a deadline of 100 and a wake-up at 135, the sum 110 is already past and the
            // next deadline becomes 145.
            next += period;
            if (next < now) next = now + period;  // no burst after a pause
        }
        // The scripted faults and the signal are taken while the lock is held, so one cycle sees a
        // single consistent setting.
        const bool shortOutput = shortOutputs_ > 0;
        if (shortOutput) --shortOutputs_;
        const bool invalidInput = invalidInputs_ > 0;
        if (invalidInput) --invalidInputs_;
        const Signal signal = signal_;
        // Raised before the lock is given up, so that stall() waits for this cycle.
        ++busy_;
        guard.unlock();

        for (uint32_t frame = 0; frame < io.frames; ++frame) {
            float left = 0, right = 0;
            if (signal.kind == Signal::Kind::Sine) {
                left = signal.amplitude * float(std::sin(io.phase));
                // The right channel runs a quarter turn behind the left, which makes the two
                // distinguishable: at phase 0 the left is 0 and the right is the negative
                // amplitude.
                right = signal.amplitude * float(std::sin(io.phase - std::numbers::pi / 2));
                // The phase carries on from block to block, so the tone has no jumps, and wrapping
                // it keeps it small enough to stay precise.
                io.phase = std::fmod(io.phase + step * signal.frequency, 2 * std::numbers::pi);
            } else if (signal.kind == Signal::Kind::Constant) {
                left = right = signal.amplitude;
            }
            // Only the second channel gets the right signal; a mono input and any channel from the
            // third on get the left one.
            for (uint32_t channel = 0; channel < io.input.channels; ++channel)
                io.input.at(frame, channel) = channel == 1 ? right : left;
        }
        // A single NaN, in the first sample of the first channel, is what makes a cycle's input
        // invalid.
        if (invalidInput && io.input.channels > 0)
            io.input.at(0, 0) = std::numeric_limits<float>::quiet_NaN();
        // Sizes are set anew each cycle, because a shortened cycle or the procedure itself may
        // have changed them. Shortening halves the stated size, 2048 to 1024 bytes, while the
        // memory behind it stays whole.
        for (uint32_t b = 0; b < io.output.list->mNumberBuffers; ++b)
            io.output.list->mBuffers[b].mDataByteSize =
                shortOutput ? io.output.fullBytes[b] / 2 : io.output.fullBytes[b];

        const AudioTimeStamp stamp{io.sampleTime, uint64_t(Steady::now().time_since_epoch().count())};
        // Called without the lock, so the script methods and other calls go on while the procedure
        // works.
        io.proc(io.device, &stamp, io.input.list, &stamp, io.output.list, &stamp, io.clientData);
        io.sampleTime += io.frames;

        float peak = 0;
        for (uint32_t b = 0; b < io.output.list->mNumberBuffers; ++b) {
            const AudioBuffer& buffer = io.output.list->mBuffers[b];
            const float* data = static_cast<const float*>(buffer.mData);
            // Reads only as much as the buffer's stated size, so a shortened cycle is measured
            // over its first half. A NaN does not change the peak, since std::max keeps its first
            // argument when the comparison is false.
            for (uint32_t i = 0; i < buffer.mDataByteSize / sizeof(float); ++i)
                peak = std::max(peak, std::fabs(data[i]));
        }

        guard.lock();
        // The counters and the peak change under one lock before the wake-up, so whoever waits for
        // this cycle also finds its peak, unless a later cycle has replaced it.
        --busy_;
        ++completed_;
        lastOutputPeak_ = peak;
        changed_.notify_all();
    }
}

}  // namespace veltrane
