// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipewire_route_node.h"

#include <pipewire/pipewire.h>

#include <cmath>
#include <cstring>

#include "veltrane_buffers.h"

namespace veltrane {

std::atomic<const ProcessProbe*> PipeWireRouteNode::probe_{nullptr};

namespace {

// Above any server's clock.max-quantum (8192 at most): the server clamps it to its own.
constexpr const char* kLatency = "16384/48000";

struct pw_properties* portProperties(const char* name, const char* channel) {
    return pw_properties_new(PW_KEY_FORMAT_DSP, "32 bit float mono audio", PW_KEY_PORT_NAME, name,
                             PW_KEY_AUDIO_CHANNEL, channel, nullptr);
}

}  // namespace

PipeWireRouteNode::PipeWireRouteNode(struct pw_core* core, ObjectId device, const std::string& nodeName,
                                     const std::string& description, ChangeHandler onChange, void* context)
    : device_(device),
      onChange_(onChange),
      context_(context),
      silence_(new float[kMaxFrames]()),
      scratch_(new float[kMaxFrames]()) {
    // No media class: the session manager leaves the node to us. Passive:
    // the route alone never keeps the device awake. The largest latency the
    // server allows: the route never lowers the quantum the streams asked
    // for, and when the last stream leaves a graph that keeps running (a
    // recorder, a monitor) the quantum does not fall back to the default. A
    // quantum that falls loses the cycle in which it falls (the driver's
    // timer was armed for the longer one), for every consumer of the device.
    struct pw_properties* props = pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Filter", PW_KEY_MEDIA_ROLE, "DSP", PW_KEY_NODE_NAME,
        nodeName.c_str(), PW_KEY_NODE_DESCRIPTION, description.c_str(), PW_KEY_NODE_AUTOCONNECT, "false",
        PW_KEY_NODE_PASSIVE, "true", PW_KEY_NODE_LATENCY, kLatency, nullptr);
    filter_ = pw_filter_new(core, nodeName.c_str(), props);
    if (!filter_) {
        failed_ = true;
        return;
    }
    static const struct pw_filter_events events {
        .version = PW_VERSION_FILTER_EVENTS,
        .state_changed = &PipeWireRouteNode::onStateChanged,
        .process = &PipeWireRouteNode::onProcess,
    };
    pw_filter_add_listener(filter_, &listener_, &events, this);
    for (int side = 0; side < 2; ++side) {
        inputs_[side] = pw_filter_add_port(filter_, PW_DIRECTION_INPUT, PW_FILTER_PORT_FLAG_MAP_BUFFERS,
                                           sizeof(int), portProperties(kInputNames[side], kChannels[side]), nullptr,
                                           0);
        outputs_[side] = pw_filter_add_port(filter_, PW_DIRECTION_OUTPUT, PW_FILTER_PORT_FLAG_MAP_BUFFERS,
                                            sizeof(int), portProperties(kOutputNames[side], kChannels[side]),
                                            nullptr, 0);
        if (!inputs_[side] || !outputs_[side]) failed_ = true;
    }
}

PipeWireRouteNode::~PipeWireRouteNode() {
    running_.store(false);
    if (filter_) {
        // Off the data loop first: removing the listener clears the process
        // callback the data thread reads, which must not happen under a cycle.
        pw_filter_disconnect(filter_);
        spa_hook_remove(&listener_);
        pw_filter_destroy(filter_);
    }
}

int PipeWireRouteNode::connect() {
    if (failed_ || !filter_) return -ENOMEM;
    int result = pw_filter_connect(filter_, PW_FILTER_FLAG_RT_PROCESS, nullptr, 0);
    if (result < 0) failed_ = true;
    return result;
}

uint32_t PipeWireRouteNode::nodeId() const { return filter_ ? pw_filter_get_node_id(filter_) : PW_ID_ANY; }

bool PipeWireRouteNode::failed() const {
    if (failed_ || !filter_) return true;
    return pw_filter_get_state(filter_, nullptr) == PW_FILTER_STATE_ERROR;
}

void PipeWireRouteNode::setCallback(VLIOProc proc, void* clientData) {
    clientData_.store(clientData);
    callback_.store(proc);
}

void PipeWireRouteNode::clearCallback() {
    running_.store(false);
    callback_.store(nullptr);
    clientData_.store(nullptr);
}

void PipeWireRouteNode::setRunning(bool running) { running_.store(running); }

void PipeWireRouteNode::onStateChanged(void* data, enum pw_filter_state, enum pw_filter_state state, const char*) {
    auto* self = static_cast<PipeWireRouteNode*>(data);
    if (state == PW_FILTER_STATE_ERROR) self->failed_ = true;
    const bool streaming = state == PW_FILTER_STATE_STREAMING;
    // Back from a pause (the device suspended): the clock has moved on, and
    // the jump is no missed cycle.
    if (streaming && !self->streaming_.load(std::memory_order_relaxed))
        self->resync_.store(true, std::memory_order_relaxed);
    self->streaming_.store(streaming, std::memory_order_relaxed);
    if (self->onChange_) self->onChange_(self->context_);
}

bool PipeWireRouteNode::heartbeat() {
    VLIOProc proc = callback_.load(std::memory_order_seq_cst);
    if (!proc || !running_.load(std::memory_order_seq_cst)) return false;
    if (inProc_.exchange(true, std::memory_order_acquire)) return false;
    // Checked again inside: a callback cleared meanwhile is not called.
    proc = callback_.load(std::memory_order_seq_cst);
    bool run = proc && running_.load(std::memory_order_seq_cst);
    if (run) {
        VLBufferList<2> input, output;
        input.mNumberBuffers = output.mNumberBuffers = 2;
        for (int side = 0; side < 2; ++side) {
            input.mBuffers[side] = {1, 0, silence_.get()};
            output.mBuffers[side] = {1, 0, scratch_.get()};
        }
        AudioTimeStamp now{}, inputTime{}, outputTime{};
        proc(device_, &now, input.list(), &inputTime, output.list(), &outputTime,
             clientData_.load(std::memory_order_relaxed));
        resync_.store(true, std::memory_order_relaxed);
    }
    inProc_.store(false, std::memory_order_release);
    return run;
}

void PipeWireRouteNode::onProcess(void* data, struct spa_io_position* position) {
    static_cast<PipeWireRouteNode*>(data)->process(position);
}

// The realtime cycle: no allocation, no lock, no log, no system call.
void PipeWireRouteNode::process(struct spa_io_position* position) {
    const ProcessProbe* probe = probe_.load(std::memory_order_acquire);
    if (probe && probe->enter) probe->enter(probe->context);

    uint32_t frames = position ? static_cast<uint32_t>(position->clock.duration) : 0;
    float* in[2];
    float* out[2];
    for (int side = 0; side < 2; ++side) {
        // An input nobody feeds gives no buffer: it is silence.
        in[side] = static_cast<float*>(pw_filter_get_dsp_buffer(inputs_[side], frames));
        out[side] = static_cast<float*>(pw_filter_get_dsp_buffer(outputs_[side], frames));
    }
    if (frames > kMaxFrames) {
        // Never happens below PipeWire's quantum limit: play silence.
        for (int side = 0; side < 2; ++side)
            if (out[side]) std::memset(out[side], 0, frames * sizeof(float));
        frames = 0;
    }
    for (int side = 0; side < 2; ++side) {
        if (!in[side]) in[side] = silence_.get();
        if (!out[side]) out[side] = scratch_.get();
    }

    cycles_.fetch_add(1, std::memory_order_relaxed);
    quantum_.store(frames, std::memory_order_relaxed);
    if (position) rate_.store(position->clock.rate.denom, std::memory_order_relaxed);

    // Announce the cycle before looking at `running_`: stop waits for busy_ to fall.
    busy_.fetch_add(1, std::memory_order_seq_cst);
    // Cancellation is read before the running flag: a stop clears them in the
    // other order, so a cycle that sees cancellation off also sees the stop
    // and plays nothing, never the processed sound over the original.
    const bool cancel = cancelling_.load(std::memory_order_seq_cst);
    VLIOProc proc = callback_.load(std::memory_order_seq_cst);
    bool run = proc && running_.load(std::memory_order_seq_cst);
    // A heartbeat in the callback just as the graph wakes: play nothing this
    // once, so the device gets the streams as they are.
    bool entered = run && !inProc_.exchange(true, std::memory_order_acquire);
    if (run && !entered) run = false;
    if (resync_.exchange(false, std::memory_order_relaxed)) counting_ = false;
    if (run && position) {
        // A cycle the graph skipped shows as a jump of the driver's position.
        uint64_t now = position->clock.position;
        if (counting_ && now != expectedPosition_) missed_.fetch_add(1, std::memory_order_relaxed);
        expectedPosition_ = now + position->clock.duration;
        counting_ = true;
    } else {
        counting_ = false;
    }
    if (run && frames > 0) {
        VLBufferList<2> input, output;
        input.mNumberBuffers = output.mNumberBuffers = 2;
        for (int side = 0; side < 2; ++side) {
            input.mBuffers[side] = {1, frames * 4, in[side]};
            output.mBuffers[side] = {1, frames * 4, out[side]};
        }
        AudioTimeStamp now{}, inputTime{}, outputTime{};
        if (position) {
            now.mSampleTime = static_cast<double>(position->clock.position);
            now.mHostTime = position->clock.nsec;
        }
        inputTime = outputTime = now;
        proc(device_, &now, input.list(), &inputTime, output.list(), &outputTime,
             clientData_.load(std::memory_order_relaxed));
        // The processed sound, before any cancellation, for the spectrum.
        if (outputRing_)
            if (OutputRing* ring = outputRing_->load(std::memory_order_acquire)) ring->write(out[0], out[1], frames);
        if (cancel) {
            // The device adds what it receives from the streams themselves. A
            // sample that is not finite is left out: it reaches the device
            // directly in any case, and must not spoil the sum further.
            for (int side = 0; side < 2; ++side) {
                const float* captured = in[side];
                float* mixed = out[side];
                for (uint32_t i = 0; i < frames; ++i) {
                    float c = captured[i];
                    mixed[i] -= std::isfinite(c) ? c : 0.0f;
                }
            }
        }
    } else {
        for (int side = 0; side < 2; ++side) std::memset(out[side], 0, frames * sizeof(float));
    }
    if (entered) inProc_.store(false, std::memory_order_release);
    busy_.fetch_sub(1, std::memory_order_seq_cst);

    if (probe && probe->leave) probe->leave(probe->context);
}

}  // namespace veltrane
