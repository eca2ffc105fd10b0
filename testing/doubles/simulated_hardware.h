// SPDX-License-Identifier: GPL-3.0-or-later
// An in-process audio layer for fault injection: a virtual output device, a
// device thread that calls the registered callback with generated stereo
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
        DefaultOutput,
        DeviceName,
        DeviceNodeName,
        DeviceAlive,
        DeviceRate,
        ProcessClient,
        CreateCapture,
        DestroyCapture,
        CaptureIdentifier,
        UpdateCapture,
        CreateRoute,
        DestroyRoute,
        InputStreamFormat,
        OutputStreamFormat,
        CreateCallback,
        DestroyCallback,
        StartCallback,
        StopCallback,
        AddOverloadListener,
        RemoveOverloadListener,
    };
    static const char* name(Call call);

    // What one call asked for and what it answered.
    struct CallRecord {
        Call call{};
        Errno status = 0;
        ObjectId object = 0;  // the device, capture or route addressed (0: system-wide)
        ObjectId result = 0;  // the object found or created (DefaultOutput,
                              // ProcessClient, CreateCapture, CreateRoute)
        pid_t pid = 0;                              // ProcessClient
        std::optional<CaptureDescription> capture;  // CreateCapture, UpdateCapture
        std::optional<RouteDescription> route;      // CreateRoute
        VLIOProc function = nullptr;                // CreateCallback
        void* clientData = nullptr;                 // CreateCallback
        CallbackId callback = 0;  // CreateCallback (created), DestroyCallback, StartCallback, StopCallback
        ListenerId listener = 0;  // AddOverloadListener (created), RemoveOverloadListener
    };

    struct Device {
        std::optional<std::string> name = "Simulated Output";  // empty: the device has no name
        std::optional<std::string> nodeName = "simulated.output";  // empty: the device has none
        bool alive = true;
        double rate = 48000;
    };

    struct Signal {
        enum class Kind { Silence, Sine, Constant };
        Kind kind = Kind::Sine;
        double frequency = 440;  // Hz; the right channel runs a quarter period behind the left
        float amplitude = 0.25f;
    };

    // RealTime: the device thread calls the callback once per block period of
    // the input format's rate, like a sound card. Manual: it calls only when a
    // test asks with deliver(), so counts are exact.
    enum class Pacing { RealTime, Manual };

    // The first device; it is the default output at construction.
    static constexpr ObjectId kDefaultDevice = 10;

    // One device (kDefaultDevice, the Device defaults) as default output;
    // client 7 for every pid; both stream formats stereo at 48 kHz; a 0.25 sine at 440 Hz; blocks of 512 frames; RealTime pacing.
    SimulatedHardware();
    ~SimulatedHardware() override;  // stops every device thread
    SimulatedHardware(const SimulatedHardware&) = delete;
    SimulatedHardware& operator=(const SimulatedHardware&) = delete;

    // --- Script: devices. Reads on an unknown or removed device answer -ENODEV,
    // except deviceAlive(), which answers 0 and "not alive" for a removed one.
    ObjectId addDevice(Device device);
    void setDefaultOutput(ObjectId device);  // 0: there is no default (-ENOENT)
    void setDeviceAlive(ObjectId device, bool alive);
    void setDeviceRate(ObjectId device, double rate);
    void setDeviceName(ObjectId device, std::optional<std::string> name);
    void setDeviceNodeName(ObjectId device, std::optional<std::string> nodeName);
    // Removing the default moves the default to the lowest remaining device (or none).
    void removeDevice(ObjectId device);
    // The client processClient() answers for every pid; 0 means "plays nothing".
    void setProcessClient(ObjectId client);
    // Captures answer 0 without an identifier string while set.
    void setCaptureIdentifierMissing(bool missing);

    // --- Script: formats the route reports. The device thread lays out its
    // buffers, one per channel, from the formats current at startCallback().
    void setStreamFormats(StreamFormat input, StreamFormat output);
    void setStreamFormat(Direction direction, StreamFormat format);

    // --- Script: statuses. A failing call changes nothing and leaves its output
    // arguments empty, as the contract in audio_hardware.h says.
    void setStatus(Call call, Errno status);  // every later call answers `status`; 0 restores
    void failNext(Call call, Errno status, unsigned times = 1);  // takes precedence over setStatus
    // Runs on the caller's thread at the start of every such call, before it
    // answers; may block (a slow system call) or change the script.
    void onCall(Call call, std::function<void()> hook);

    // --- Script: the I/O thread.
    void setPacing(Pacing pacing);
    void setBlockFrames(uint32_t frames);  // used from the next startCallback(); 1 to 8192
    void setSignal(Signal signal);
    // startCallback() succeeds but the callback is never called while set.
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
    // Every listener of every route, once, through its executor.
    void triggerOverload();

    // --- Observation.
    uint64_t cyclesDelivered() const;  // callback calls completed, all routes together
    // Polls until at least `count` cycles have completed; false at the deadline.
    bool waitForCycles(uint64_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    float lastOutputPeak() const;  // largest |sample| the callback wrote in the last cycle
    std::vector<CallRecord> calls() const;
    std::vector<CallRecord> calls(Call call) const;
    std::vector<Call> callSequence() const;
    void clearCalls();
    std::vector<ObjectId> captures() const;  // live captures
    std::vector<ObjectId> routes() const;    // live routes
    size_t callbackCount() const;
    size_t listenerCount() const;
    bool isRunning(ObjectId route) const;  // its callback is started
    std::optional<CaptureDescription> captureDescription(ObjectId capture) const;
    std::optional<RouteDescription> routeDescription(ObjectId route) const;
    bool holdsNothing() const;  // no capture, route, callback or listener left

    // --- AudioHardware.
    Errno defaultOutput(ObjectId& device) override;
    Errno deviceName(ObjectId device, std::optional<std::string>& name) override;
    Errno deviceNodeName(ObjectId device, std::optional<std::string>& nodeName) override;
    Errno deviceAlive(ObjectId device, bool& alive) override;
    Errno deviceRate(ObjectId device, double& rate) override;
    Errno processClient(pid_t pid, ObjectId& client) override;
    Errno createCapture(const CaptureDescription& description, ObjectId& capture) override;
    Errno destroyCapture(ObjectId capture) override;
    Errno captureIdentifier(ObjectId capture, std::optional<std::string>& identifier) override;
    Errno updateCapture(ObjectId capture, const CaptureDescription& description) override;
    Errno createRoute(const RouteDescription& description, ObjectId& route) override;
    Errno destroyRoute(ObjectId route) override;
    Errno streamFormat(ObjectId route, Direction direction, StreamFormat& format) override;
    Errno createCallback(ObjectId route, VLIOProc callback, void* clientData, CallbackId& id) override;
    Errno destroyCallback(ObjectId route, CallbackId id) override;
    Errno startCallback(ObjectId route, CallbackId id) override;
    Errno stopCallback(ObjectId route, CallbackId id) override;
    Errno addOverloadListener(ObjectId route, Executor executor, std::function<void()> listener,
                              ListenerId& id) override;
    Errno removeOverloadListener(ObjectId route, ListenerId id) override;

    // What plays is scripted with setPlayingApplications(); the rule decides
    // each one's `processed`. Watchers are told through their executor, at
    // once and at every change, without the simulator's lock held.
    Errno setApplicationRule(const ApplicationRule& rule) override;
    Errno watchApplications(Executor executor, ApplicationsListener listener, ListenerId& id) override;
    Errno stopWatchingApplications(ListenerId id) override;
    Errno playingApplications(PlayingApplications& applications) override;
    void setPlayingApplications(PlayingApplications applications);
    ApplicationRule applicationRule() const;
    // The device thread copies each cycle's output there, as the real layer does.
    void setOutputRing(OutputRing* ring) override { outputRing_.store(ring); }

    struct IOThread;

private:
    std::atomic<OutputRing*> outputRing_{nullptr};
    struct Listener {
        ObjectId route;
        Executor executor;
        std::function<void()> listener;
    };
    struct Callback {
        ObjectId route;
        VLIOProc function;
        void* clientData;
        std::unique_ptr<IOThread> thread;  // present while started
    };

    // Hook, then the scripted status; the caller holds no lock.
    Errno begin(Call call);
    // Appends to the call log; the caller holds the lock.
    CallRecord& record(Call call, Errno status, ObjectId object = 0);
    void stopThread(std::unique_lock<std::mutex>& guard, Callback& callback);
    void runIO(IOThread& io);

    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::map<ObjectId, Device> devices_;
    ObjectId defaultDevice_ = kDefaultDevice;
    ObjectId processClient_ = 7;
    std::set<ObjectId> processClients_;  // every one processClient() answered
    std::set<ObjectId> removedDevices_;  // answer "not alive" rather than "no device"
    bool identifierMissing_ = false;
    StreamFormat inputFormat_;
    StreamFormat outputFormat_;
    std::map<Call, Errno> statuses_;
    std::map<Call, std::vector<Errno>> oneShots_;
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
    std::map<ObjectId, CaptureDescription> captures_;
    std::map<ObjectId, std::string> identifiers_;
    std::map<ObjectId, RouteDescription> routes_;
    std::map<CallbackId, Callback> callbacks_;
    std::map<ListenerId, Listener> listeners_;
    // Which applications play and which the rule lets in.
    PlayingApplications playing_;
    ApplicationRule rule_;
    std::map<ListenerId, std::pair<Executor, ApplicationsListener>> applicationWatchers_;
    PlayingApplications judgedLocked() const;
    void tellWatchers();
    ObjectId nextObject_ = 100;
    uint64_t nextID_ = 1;
};

}  // namespace veltrane
