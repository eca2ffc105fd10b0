// The audio layer over PipeWire's native API.
//
// Devices are audio sinks: the default output is the node named by
// default.audio.sink in the "default" metadata. The tap is a set of links
// from every other process's Stream/Output/Audio node playing to the route's
// device into the private route's inputs, kept up to date as streams come and
// go. The private route (the "aggregate device") is one pw_filter with two
// mono float inputs and two mono float outputs linked to the device; its
// realtime process callback is the I/O procedure.
//
// Muted while tapped takes the tapped streams' own playback off the device
// while the procedure runs: with a session manager by moving them (their
// target.object in the "default" metadata) to a private null sink of this
// connection, which disappears with the process, so the session manager gives
// them back even after a crash; without one by removing their links to the
// device and re-creating them afterwards.
//
// Calls may come from any one thread at a time (never the data thread, never
// the layer's own loop: work an executor runs there inline gets -EDEADLK). Each
// locks the PipeWire thread loop, acts and waits for the server's answer with
// a bounded wait. Without a daemon, calls return negative errno values; the
// next call tries to connect again.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "audio_hardware.h"

namespace veltrane {

// Called on the data thread at the start and at the end of every process
// cycle of every route; lets a test see what a cycle does.
struct ProcessProbe {
    void (*enter)(void* context) = nullptr;
    void (*leave)(void* context) = nullptr;
    void* context = nullptr;
};

struct PipeWireHardwareOptions {
    std::string applicationName = "Veltrane";
    // The longest wait for the server's answer to one call.
    std::chrono::milliseconds timeout{3000};
};

class PipeWireHardware final : public AudioHardware {
public:
    explicit PipeWireHardware(PipeWireHardwareOptions options = {});
    // Gives every tapped stream back and releases every object.
    ~PipeWireHardware() override;
    PipeWireHardware(const PipeWireHardware&) = delete;
    PipeWireHardware& operator=(const PipeWireHardware&) = delete;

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

    OSStatus createAggregateDevice(const AggregateDeviceDescription& description, AudioObjectID& device) override;
    OSStatus destroyAggregateDevice(AudioObjectID device) override;
    OSStatus streamFormat(AudioObjectID device, Scope scope, AudioStreamBasicDescription& format) override;

    OSStatus createIOProc(AudioObjectID device, VLIOProc proc, void* clientData, IOProcID& id) override;
    OSStatus destroyIOProc(AudioObjectID device, IOProcID id) override;
    OSStatus startDevice(AudioObjectID device, IOProcID id) override;
    OSStatus stopDevice(AudioObjectID device, IOProcID id) override;

    // The executor is called on the layer's own loop, once per missed cycle;
    // it must hand the work on without blocking.
    OSStatus addOverloadListener(AudioObjectID device, Executor executor, std::function<void()> listener,
                                 ListenerID& id) override;
    OSStatus removeOverloadListener(AudioObjectID device, ListenerID id) override;

    // What the route's realtime callback has seen, for diagnostics.
    struct RouteCounters {
        uint64_t cycles = 0;        // process cycles, with or without a running procedure
        uint64_t missedCycles = 0;  // overloads seen while the procedure ran
        uint32_t quantum = 0;       // frames of the last cycle
        uint32_t rate = 0;          // the graph's rate in the last cycle
    };
    OSStatus routeCounters(AudioObjectID device, RouteCounters& counters);
    // Number of streams the tap currently takes in (for diagnostics).
    OSStatus tappedStreamCount(AudioObjectID tap, uint32_t& count);

    // Installs (or, with nullptr, removes) the probe of every route's cycle.
    // The probe must stay valid until it is removed.
    static void setProcessProbe(const ProcessProbe* probe);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace veltrane
