// SPDX-License-Identifier: GPL-3.0-or-later
// The private route's node: one pw_filter with two mono float inputs (the
// capture) and two mono float outputs (to the device), whose realtime process
// callback runs the registered callback over the port buffers.
//
// Cancellation: while set, the outputs carry the callback's output minus
// the input, computed in the same cycle, so the device, which receives the
// captured streams directly as well, sums to the callback's output alone.
// Unset, the outputs carry the callback's output (silence while it is not
// running), and the device plays the streams as they are.
//
// Everything but process() runs on the PipeWire thread loop with its lock
// held. process() runs on the data thread and touches only atomics and the
// buffers allocated here at construction.
#pragma once

#include <pipewire/filter.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "audio_hardware.h"
#include "pipewire_hardware.h"

namespace veltrane {

class PipeWireRouteNode {
public:
    // The largest cycle the node serves; PipeWire's quantum limit is 8192.
    static constexpr uint32_t kMaxFrames = 16384;
    static constexpr const char* kInputNames[2] = {"input_FL", "input_FR"};
    static constexpr const char* kOutputNames[2] = {"output_FL", "output_FR"};
    static constexpr const char* kChannels[2] = {"FL", "FR"};

    using ChangeHandler = void (*)(void* context);

    PipeWireRouteNode(struct pw_core* core, ObjectId device, const std::string& nodeName,
                      const std::string& description, ChangeHandler onChange, void* context);
    ~PipeWireRouteNode();  // destroys the filter; the caller has stopped the callback
    PipeWireRouteNode(const PipeWireRouteNode&) = delete;
    PipeWireRouteNode& operator=(const PipeWireRouteNode&) = delete;

    int connect();
    uint32_t nodeId() const;
    bool failed() const;

    bool hasCallback() const { return callback_.load() != nullptr; }
    void setCallback(VLIOProc proc, void* clientData);
    void clearCallback();
    // After setRunning(false), idle() turns true once no cycle is inside the callback.
    void setRunning(bool running);
    bool running() const { return running_.load(); }
    bool idle() const { return busy_.load() == 0; }
    // Takes effect at the next cycle boundary. To stop a cancelling route,
    // clear the running flag first, then this one.
    void setCancelling(bool cancelling) { cancelling_.store(cancelling, std::memory_order_seq_cst); }
    bool cancelling() const { return cancelling_.load(std::memory_order_seq_cst); }
    // While the graph does not run the node (nothing plays, the device
    // suspends), calls the running callback with an empty cycle, so that its
    // owner sees it is alive. Called on the layer's loop; false when a cycle
    // was running or nothing is started.
    bool heartbeat();
    // Whether the server runs the node: its links are active.
    bool streaming() const { return streaming_.load(std::memory_order_relaxed); }

    uint64_t cycles() const { return cycles_.load(std::memory_order_relaxed); }
    uint64_t missedCycles() const { return missed_.load(std::memory_order_relaxed); }
    uint32_t quantum() const { return quantum_.load(std::memory_order_relaxed); }
    uint32_t rate() const { return rate_.load(std::memory_order_relaxed); }

    static void setProbe(const ProcessProbe* probe) { probe_.store(probe, std::memory_order_release); }
    // Where each cycle's callback output goes as well; set before connect().
    void setOutputRing(const std::atomic<OutputRing*>* ring) { outputRing_ = ring; }

private:
    static void onProcess(void* data, struct spa_io_position* position);
    static void onStateChanged(void* data, enum pw_filter_state old, enum pw_filter_state state, const char* error);
    void process(struct spa_io_position* position);

    struct pw_filter* filter_ = nullptr;
    struct spa_hook listener_ {};
    void* inputs_[2] = {};
    void* outputs_[2] = {};
    ObjectId device_;
    ChangeHandler onChange_;
    void* context_;
    bool failed_ = false;

    // Shared with the data thread.
    std::atomic<VLIOProc> callback_{nullptr};
    std::atomic<void*> clientData_{nullptr};
    std::atomic<bool> running_{false};
    std::atomic<int> busy_{0};
    std::atomic<uint64_t> cycles_{0};
    std::atomic<uint64_t> missed_{0};
    std::atomic<uint32_t> quantum_{0};
    std::atomic<uint32_t> rate_{0};
    std::atomic<bool> cancelling_{false};
    std::atomic<bool> streaming_{false};
    // Held by whoever calls the callback: a cycle or a heartbeat.
    std::atomic<bool> inProc_{false};
    // Set by a heartbeat or a return to streaming: the next cycle starts
    // counting overloads afresh.
    std::atomic<bool> resync_{false};
    static std::atomic<const ProcessProbe*> probe_;
    const std::atomic<OutputRing*>* outputRing_ = nullptr;

    // Data thread only.
    bool counting_ = false;
    uint64_t expectedPosition_ = 0;
    std::unique_ptr<float[]> silence_;
    std::unique_ptr<float[]> scratch_;
};

}  // namespace veltrane
