// SPDX-License-Identifier: GPL-3.0-or-later
// Timers on the main thread, injected so that tests move time by hand: the
// Qt implementation runs on the event loop, the manual one fires only when a
// test advances its clock.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "clock.h"

namespace veltrane {

// Destroying the token cancels its timer.
class TimerToken {
public:
    virtual ~TimerToken() = default;
};

class MainTimers {
public:
    virtual ~MainTimers() = default;
    // `tick` runs every `interval`, first one interval from now, until the token goes.
    virtual std::unique_ptr<TimerToken> repeating(Seconds interval, std::function<void()> tick) = 0;
    // `work` runs once, `delay` from now. It must hold what it touches weakly.
    virtual void after(Seconds delay, std::function<void()> work) = 0;
};

// Qt timers on the calling thread's event loop (the main thread).
class QtMainTimers final : public MainTimers {
public:
    std::unique_ptr<TimerToken> repeating(Seconds interval, std::function<void()> tick) override;
    void after(Seconds delay, std::function<void()> work) override;
};

// Timers that fire, in time order, only inside advance(); the clock moves to
// each firing's time before it runs.
class ManualMainTimers final : public MainTimers {
public:
    explicit ManualMainTimers(std::shared_ptr<ManualClock> clock);
    ~ManualMainTimers() override;

    std::unique_ptr<TimerToken> repeating(Seconds interval, std::function<void()> tick) override;
    void after(Seconds delay, std::function<void()> work) override;

    // Moves the clock forward by `by`, running every timer that falls due.
    void advance(Seconds by);
    // Timers still armed (repeating ones until cancelled, one-shots until run).
    std::size_t pending() const;
    const std::shared_ptr<ManualClock>& clock() const { return clock_; }

    struct Entry;

private:
    std::shared_ptr<ManualClock> clock_;
    std::vector<std::shared_ptr<Entry>> entries_;
    std::uint64_t order_ = 0;
};

}  // namespace veltrane
