// SPDX-License-Identifier: GPL-3.0-or-later
// An in-process audio layer for fault injection: a virtual output device, a
// device thread that calls the registered I/O procedure with generated stereo
// input, and a script for every status, format, device change, stall and
// release failure. It stands in for the platform in tests of the code above
// it; it is never the thing under test.
//
// Thread safety: every member may be called from any thread. Hooks and
// overload listeners run without the simulator's lock held, so they may call
// back into it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "audio_hardware.h"

namespace veltrane {

class SimulatedHardware final : public AudioHardware {
public:
    // One entry per operation of the interface; the stream format read is split
    // by scope so that each side can be scripted on its own.
    enum class Call {
        DefaultOutputDevice,
        DeviceName,
        DeviceUID,
        DeviceIsAlive,
        DeviceNominalSampleRate,
        ProcessObject,
        CreateProcessTap,
        DestroyProcessTap,
        TapUID,
        SetTapDescription,
        CreateAggregateDevice,
        DestroyAggregateDevice,
        InputStreamFormat,
        OutputStreamFormat,
        CreateIOProc,
        DestroyIOProc,
        StartDevice,
        StopDevice,
        AddOverloadListener,
        RemoveOverloadListener,
    };
    static const char* name(Call call);

    // What one call asked for and what it answered.
    struct CallRecord {
        Call call{};
        OSStatus status = 0;
        AudioObjectID object = 0;  // the device, tap or aggregate addressed (0: system-wide)
        AudioObjectID result = 0;  // the object found or created (DefaultOutputDevice,
                                   // ProcessObject, CreateProcessTap, CreateAggregateDevice)
        pid_t pid = 0;                                        // ProcessObject
        std::optional<TapDescription> tap;                    // CreateProcessTap, SetTapDescription
        std::optional<AggregateDeviceDescription> aggregate;  // CreateAggregateDevice
        VLIOProc ioProc = nullptr;                            // CreateIOProc
        void* clientData = nullptr;                           // CreateIOProc
        IOProcID proc = 0;          // CreateIOProc (created), DestroyIOProc, StartDevice, StopDevice
        ListenerID listener = 0;    // AddOverloadListener (created), RemoveOverloadListener
    };

    struct Device {
        std::optional<std::string> name = "Simulated Output";  // empty: the device has no name
        std::optional<std::string> uid = "simulated.output";   // empty: the device has no identifier
        bool alive = true;
        double nominalRate = 48000;
    };

    struct Signal {
        enum class Kind { Silence, Sine, Constant };
        Kind kind = Kind::Sine;
        double frequency = 440;  // Hz; the right channel runs a quarter period behind the left
        float amplitude = 0.25f;
    };

    // RealTime: the device thread calls the procedure once per block period of
    // the input format's rate, like a sound card. Manual: it calls only when a
    // test asks with deliver(), so counts are exact.
    enum class Pacing { RealTime, Manual };

    // The first device; it is the default output at construction.
    static constexpr AudioObjectID kDefaultDevice = 10;

    // 32-bit float, packed, native endian, the given channel count and layout.
    static AudioStreamBasicDescription floatFormat(double rate, uint32_t channels, bool interleaved);

    // One device (kDefaultDevice, the Device defaults) as default output;
    // process object 7 for every pid; both stream formats split stereo float at
    // 48 kHz; a 0.25 sine at 440 Hz; blocks of 512 frames; RealTime pacing.
    SimulatedHardware();
    ~SimulatedHardware() override;  // stops every device thread
    SimulatedHardware(const SimulatedHardware&) = delete;
    SimulatedHardware& operator=(const SimulatedHardware&) = delete;

    // --- Script: devices. Reads on an unknown or removed device answer -ENODEV,
    // except deviceIsAlive(), which answers 0 and "not alive" for a removed one.
    AudioObjectID addDevice(Device device);
    void setDefaultOutput(AudioObjectID device);  // 0: there is no default (-ENOENT)
    void setDeviceAlive(AudioObjectID device, bool alive);
    void setDeviceRate(AudioObjectID device, double rate);
    void setDeviceName(AudioObjectID device, std::optional<std::string> name);
    void setDeviceUID(AudioObjectID device, std::optional<std::string> uid);
    // Removing the default moves the default to the lowest remaining device (or none).
    void removeDevice(AudioObjectID device);
    // The object processObject() answers for every pid; 0 means "no audio object".
    void setProcessObject(AudioObjectID object);
    // Taps answer 0 without an identifier string while set.
    void setTapUIDMissing(bool missing);

    // --- Script: formats the aggregate device reports. The device thread lays
    // out its buffers from the formats current at startDevice(): one buffer per
    // channel when non-interleaved, one buffer of all channels otherwise.
    void setStreamFormats(AudioStreamBasicDescription input, AudioStreamBasicDescription output);
    void setStreamFormat(Scope scope, AudioStreamBasicDescription format);

    // --- Script: statuses. A failing call changes nothing and leaves its output
    // arguments empty, as the contract in audio_hardware.h says.
    void setStatus(Call call, OSStatus status);  // every later call answers `status`; 0 restores
    void failNext(Call call, OSStatus status, unsigned times = 1);  // takes precedence over setStatus
    // Runs on the caller's thread at the start of every such call, before it
    // answers; may block (a slow system call) or change the script.
    void onCall(Call call, std::function<void()> hook);

    // --- Script: the I/O thread.
    void setPacing(Pacing pacing);
    void setBlockFrames(uint32_t frames);  // used from the next startDevice(); 1 to 8192
    void setSignal(Signal signal);
    // startDevice() succeeds but the procedure is never called while set.
    void setCallbacksNeverStart(bool never);
    // After stall() returns no cycle is running and none starts until resume().
    void stall();
    void resume();
    // Manual pacing: lets the device thread run `cycles` more cycles and waits for
    // them; RealTime pacing: waits for `cycles` more. False when they did not all
    // run within `timeout` (no device running, stalled, never started); cycles
    // that did not run by then are dropped.
    bool deliver(uint64_t cycles, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // The next `cycles` cycles hand output buffers half as long as the input's.
    void shortenNextOutputs(unsigned cycles = 1);
    // The next `cycles` cycles carry one NaN input sample each (the first sample).
    void corruptNextInputs(unsigned cycles = 1);
    // Every listener of every aggregate device, once, through its executor.
    void triggerOverload();

    // --- Observation.
    uint64_t cyclesDelivered() const;  // procedure calls completed, all devices together
    // Polls until at least `count` cycles have completed; false at the deadline.
    bool waitForCycles(uint64_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    float lastOutputPeak() const;  // largest |sample| the procedure wrote in the last cycle
    std::vector<CallRecord> calls() const;
    std::vector<CallRecord> calls(Call call) const;
    std::vector<Call> callSequence() const;
    void clearCalls();
    std::vector<AudioObjectID> taps() const;        // live taps
    std::vector<AudioObjectID> aggregates() const;  // live aggregate devices
    size_t ioProcCount() const;
    size_t listenerCount() const;
    bool isRunning(AudioObjectID aggregate) const;  // some procedure of it is started
    std::optional<TapDescription> tapDescription(AudioObjectID tap) const;
    std::optional<AggregateDeviceDescription> aggregateDescription(AudioObjectID aggregate) const;
    bool holdsNothing() const;  // no tap, aggregate, procedure or listener left

    // --- AudioHardware.
    OSStatus defaultOutputDevice(AudioObjectID& device) override;
    OSStatus deviceName(AudioObjectID device, std::optional<std::string>& name) override;
    OSStatus deviceUID(AudioObjectID device, std::optional<std::string>& uid) override;
    OSStatus deviceIsAlive(AudioObjectID device, uint32_t& alive) override;
    OSStatus deviceNominalSampleRate(AudioObjectID device, double& rate) override;
    OSStatus processObject(pid_t pid, AudioObjectID& object) override;
    OSStatus createProcessTap(const TapDescription& description, AudioObjectID& tap) override;
    OSStatus destroyProcessTap(AudioObjectID tap) override;
    OSStatus tapUID(AudioObjectID tap, std::optional<std::string>& uid) override;
    OSStatus setTapDescription(AudioObjectID tap, const TapDescription& description) override;
    OSStatus createAggregateDevice(const AggregateDeviceDescription& description,
                                   AudioObjectID& device) override;
    OSStatus destroyAggregateDevice(AudioObjectID device) override;
    OSStatus streamFormat(AudioObjectID device, Scope scope,
                          AudioStreamBasicDescription& format) override;
    OSStatus createIOProc(AudioObjectID device, VLIOProc proc, void* clientData,
                          IOProcID& id) override;
    OSStatus destroyIOProc(AudioObjectID device, IOProcID id) override;
    OSStatus startDevice(AudioObjectID device, IOProcID id) override;
    OSStatus stopDevice(AudioObjectID device, IOProcID id) override;
    OSStatus addOverloadListener(AudioObjectID device, Executor executor,
                                 std::function<void()> listener, ListenerID& id) override;
    OSStatus removeOverloadListener(AudioObjectID device, ListenerID id) override;

    struct IOThread;

private:
    struct Listener {
        AudioObjectID device;
        Executor executor;
        std::function<void()> listener;
    };
    struct Proc {
        AudioObjectID device;
        VLIOProc proc;
        void* clientData;
        std::unique_ptr<IOThread> thread;  // present while started
    };

    // Hook, then the scripted status; the caller holds no lock.
    OSStatus begin(Call call);
    // Appends to the call log; the caller holds the lock.
    CallRecord& record(Call call, OSStatus status, AudioObjectID object = 0);
    void stopThread(std::unique_lock<std::mutex>& guard, Proc& proc);
    void runIO(IOThread& io);

    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::map<AudioObjectID, Device> devices_;
    AudioObjectID defaultDevice_ = kDefaultDevice;
    AudioObjectID processObject_ = 7;
    std::set<AudioObjectID> processObjects_;  // every one processObject() answered
    std::set<AudioObjectID> removedDevices_;  // answer "not alive" rather than "no device"
    bool tapUIDMissing_ = false;
    AudioStreamBasicDescription inputFormat_;
    AudioStreamBasicDescription outputFormat_;
    std::map<Call, OSStatus> statuses_;
    std::map<Call, std::vector<OSStatus>> oneShots_;
    std::map<Call, std::function<void()>> hooks_;
    Pacing pacing_ = Pacing::RealTime;
    uint32_t blockFrames_ = 512;
    Signal signal_;
    bool neverStart_ = false;
    bool stalled_ = false;
    uint64_t credits_ = 0;
    uint64_t completed_ = 0;
    unsigned shortOutputs_ = 0;
    unsigned invalidInputs_ = 0;
    unsigned busy_ = 0;  // cycles running right now
    float lastOutputPeak_ = 0;
    std::vector<CallRecord> calls_;
    std::map<AudioObjectID, TapDescription> taps_;
    std::map<AudioObjectID, std::string> tapUIDs_;
    std::map<AudioObjectID, AggregateDeviceDescription> aggregates_;
    std::map<IOProcID, Proc> procs_;
    std::map<ListenerID, Listener> listeners_;
    AudioObjectID nextObject_ = 100;
    uint64_t nextID_ = 1;
};

}  // namespace veltrane
