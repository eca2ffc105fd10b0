// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_timers.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace veltrane {

namespace {

// Runs callbacks after a delay or at an interval, either through Qt's event loop or against a
// clock moved by hand. In the manual version both kinds of timer become entries in one list, and
// advance() picks the earliest due entry, moves the clock to it and runs it until nothing more is
// due. Cancelling goes through the token, whose destruction stops the timer.
int milliseconds(Seconds s) {
    return static_cast<int>(std::llround(std::max(0.0, s.count()) * 1000.0));
}

class QtTimerToken final : public TimerToken {
public:
    QtTimerToken(Seconds interval, std::function<void()> tick) {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(milliseconds(interval));
        // The timer is its own context object, so the connection ends when the token destroys it.
        QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(tick));
        timer_.start();
    }

private:
    QTimer timer_;
};

}  // namespace

std::unique_ptr<TimerToken> QtMainTimers::repeating(Seconds interval, std::function<void()> tick) {
    return std::make_unique<QtTimerToken>(interval, std::move(tick));
}

// No token is returned, so this call cannot be cancelled.
void QtMainTimers::after(Seconds delay, std::function<void()> work) {
    QTimer::singleShot(milliseconds(delay), Qt::PreciseTimer, std::move(work));
}

struct ManualMainTimers::Entry {
    TimePoint due;
    std::uint64_t order = 0;  // keeps equal due times in scheduling order
    Seconds interval{0};      // zero for a one-shot
    std::function<void()> work;
    bool armed = true;
};

namespace {

class ManualTimerToken final : public TimerToken {
public:
    explicit ManualTimerToken(std::weak_ptr<ManualMainTimers::Entry> entry) : entry_(std::move(entry)) {}
    // Only disarms; advance() removes the entry later. The weak pointer lets a token outlive its
    // timers object.
    ~ManualTimerToken() override {
        if (auto entry = entry_.lock()) entry->armed = false;
    }

private:
    std::weak_ptr<ManualMainTimers::Entry> entry_;
};

}  // namespace

ManualMainTimers::ManualMainTimers(std::shared_ptr<ManualClock> clock) : clock_(std::move(clock)) {}

ManualMainTimers::~ManualMainTimers() = default;

std::unique_ptr<TimerToken> ManualMainTimers::repeating(Seconds interval, std::function<void()> tick) {
    auto entry = std::make_shared<Entry>();
    entry->due = clock_->now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(interval);
    entry->order = order_++;
    entry->interval = interval;
    entry->work = std::move(tick);
    entries_.push_back(entry);
    return std::make_unique<ManualTimerToken>(entry);
}

void ManualMainTimers::after(Seconds delay, std::function<void()> work) {
    auto entry = std::make_shared<Entry>();
    entry->due = clock_->now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(delay);
    entry->order = order_++;
    entry->work = std::move(work);
    entries_.push_back(std::move(entry));
}

void ManualMainTimers::advance(Seconds by) {
    const TimePoint target =
        clock_->now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(by);
    for (;;) {
        // Sweeping and searching again each round lets work add or cancel timers; one added within
        // the target time still runs in this call.
        std::erase_if(entries_, [](const auto& e) { return !e->armed; });
        std::shared_ptr<Entry> next;
        for (const auto& e : entries_) {
            if (e->due > target) continue;
            if (!next || e->due < next->due || (e->due == next->due && e->order < next->order)) next = e;
        }
        if (!next) break;
        // A due time already past runs at the current time, as the clock must not go back.
        if (next->due > clock_->now()) clock_->advance(next->due - clock_->now());
        if (next->interval.count() > 0) {
            // Rescheduled before the work runs, from the due time, so there is no drift: a 1 s
            // timer advanced by 2.5 s fires at 1 and 2 and is next due at 3.
            next->due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(next->interval);
            next->order = order_++;
        } else {
            next->armed = false;
        }
        auto work = next->work;  // the work may cancel its own timer
        work();
    }
    // Covers the rest after the last firing, 0.5 s in that example.
    if (target > clock_->now()) clock_->advance(target - clock_->now());
}

std::size_t ManualMainTimers::pending() const {
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(),
                                                  [](const auto& e) { return e->armed; }));
}

}  // namespace veltrane
