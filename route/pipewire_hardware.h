// SPDX-License-Identifier: GPL-3.0-or-later
// The audio layer over PipeWire's native API.
//
// Devices are audio sinks: the default output is the node named by
// default.audio.sink in the "default" metadata. The route ("private route")
// is one pw_filter with two mono float inputs and two mono float outputs
// linked to the device; its realtime process callback runs the registered
// callback. The capture ("tap") is a set of mirrored links: every link from
// another process's playback stream to the device's ports the route feeds
// gets a twin from the same stream port into the route's input of that
// channel, kept up to date as links come and go.
//
// A muted capture is cancellation: the route's outputs carry the
// callback's output minus what it captured, so the device, which keeps
// receiving the streams themselves, sums to the processed sound. Nothing is
// moved, unlinked or written for it; when our process dies, our node and
// links go with it and the streams play on as they are.
//
// Parts: pipewire_graph (the graph store), pipewire_tap_links (the links we
// want, re-applied on every graph change), pipewire_route_node (the filter,
// the realtime callback, the cancellation) and this front, whose every call
// locks the PipeWire thread loop, acts and waits for the server's answer with
// a bounded wait. Calls may come from any one thread at a time (never the
// data thread, never the layer's own loop: work an executor runs there inline
// gets -EDEADLK). Without a daemon, calls return negative errno values; the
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
    // Releases every object of ours.
    ~PipeWireHardware() override;
    PipeWireHardware(const PipeWireHardware&) = delete;
    PipeWireHardware& operator=(const PipeWireHardware&) = delete;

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

    // The executor is called on the layer's own loop or the caller's thread,
    // once per missed cycle, at the next call or graph event (the watchdog's
    // reads come at least once a second); it must hand the work on without
    // blocking.
    Errno addOverloadListener(ObjectId route, Executor executor, std::function<void()> listener,
                              ListenerId& id) override;
    Errno removeOverloadListener(ObjectId route, ListenerId id) override;
    void setOutputRing(OutputRing* ring) override;

    Errno setApplicationRule(const ApplicationRule& rule) override;
    // The listener's executor is called on the layer's own loop and must hand
    // the work on without blocking, as the overload listener's.
    Errno watchApplications(Executor executor, ApplicationsListener listener, ListenerId& id) override;
    Errno stopWatchingApplications(ListenerId id) override;
    Errno playingApplications(PlayingApplications& applications) override;

    // What the route's realtime callback has seen, for diagnostics.
    struct RouteCounters {
        uint64_t cycles = 0;        // process cycles, with or without a running callback
        uint64_t missedCycles = 0;  // overloads seen while the callback ran
        uint32_t quantum = 0;       // frames of the last cycle
        uint32_t rate = 0;          // the graph's rate in the last cycle
    };
    Errno routeCounters(ObjectId route, RouteCounters& counters);
    // Number of streams the capture currently takes in (for diagnostics).
    Errno capturedStreamCount(ObjectId capture, uint32_t& count);

    // Installs (or, with nullptr, removes) the probe of every route's cycle.
    // The probe must stay valid until it is removed.
    static void setProcessProbe(const ProcessProbe* probe);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace veltrane
