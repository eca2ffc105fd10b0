// SPDX-License-Identifier: GPL-3.0-or-later
// Owns the capture route: the capture ("tap"), the route node ("private
// route"), the realtime callback running the engine, the overload listener
// and the health watchdog. Every operation runs on queue(); AudioRoute is the
// only client.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio_hardware.h"
#include "clock.h"
#include "serial_queue.h"
#include "veltrane_engine.h"

namespace veltrane {

// The route's one error: `message` reaches the user unchanged.
class RouteFailure : public std::exception {
public:
    explicit RouteFailure(std::string message, Errno status = 0)
        : message(std::move(message)), status(status) {}
    const char* what() const noexcept override { return message.c_str(); }
    std::string message;
    Errno status;  // the audio layer's answer that failed the step; 0 for other failures
};

// A flag shared by AudioRoute and the controller, always under its lock.
class Cancellation {
public:
    bool value() const {
        std::lock_guard guard(lock_);
        return value_;
    }
    void set(bool value) {
        std::lock_guard guard(lock_);
        value_ = value;
    }

private:
    mutable std::mutex lock_;
    bool value_ = false;
};

struct BufferBaseline {
    uint64_t shortBuffers = 0;    // `short`
    uint64_t invalidSamples = 0;  // `invalid`
    bool operator==(const BufferBaseline&) const = default;
};

using ReportHandler =
    std::function<void(const std::string& status, const std::string& detail, bool cleanupComplete)>;

class RouteController : public std::enable_shared_from_this<RouteController> {
public:
    // `listenerExecutor` runs the overload listener (the main thread in the app).
    static std::shared_ptr<RouteController> create(VLEngine* state,
                                                   std::shared_ptr<AudioHardware> hardware,
                                                   Executor listenerExecutor,
                                                   std::shared_ptr<const Clock> clock = systemClock());
    ~RouteController();

    SerialQueue& queue();
    const std::shared_ptr<Cancellation>& cancellation() const;

    // Everything below runs on queue() only.
    void start();                          // throws RouteFailure
    void setMute(bool muted);              // throws RouteFailure
    void inspect();                        // throws RouteFailure
    std::vector<std::string> stop();       // never throws
    void checkHealth();
    bool holdsObjects() const;

    double sampleRate() const;
    uint32_t channels() const;
    const std::string& output() const;
    const std::string& outputUID() const;
    // When the watchdog last found the route's output as it was started on
    // (none yet for this route). A change is seen only some time after it
    // happened, longer on a loaded machine: this is how long the output
    // surely stayed.
    std::optional<TimePoint> outputConfirmed() const;

    // Installed once on the main thread before any route exists; called on queue().
    void setReport(ReportHandler report);
    void setEnabledBufferBaseline(std::optional<BufferBaseline> baseline);
    std::optional<BufferBaseline> enabledBufferBaseline() const;

    struct Impl;

private:
    RouteController();
    std::unique_ptr<Impl> impl_;
};

}  // namespace veltrane
