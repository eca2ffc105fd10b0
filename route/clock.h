// SPDX-License-Identifier: GPL-3.0-or-later
// Time as the route and the sound control see it, injected so that tests move
// time instead of sleeping.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>

namespace veltrane {

using TimePoint = std::chrono::steady_clock::time_point;
using Seconds = std::chrono::duration<double>;

class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
};

class SystemClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
};

// A clock that stands still until a test moves it; safe to read from any thread.
class ManualClock final : public Clock {
public:
    ManualClock() : ticks_(std::chrono::steady_clock::now().time_since_epoch().count()) {}
    TimePoint now() const override {
        return TimePoint(std::chrono::steady_clock::duration(ticks_.load()));
    }
    void advance(Seconds by) {
        ticks_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(by).count();
    }

private:
    std::atomic<std::chrono::steady_clock::rep> ticks_;
};

inline std::shared_ptr<const Clock> systemClock() {
    static const auto clock = std::make_shared<const SystemClock>();
    return clock;
}

}  // namespace veltrane
