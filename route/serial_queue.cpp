// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial_queue.h"

#include <pthread.h>

#include <cassert>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace veltrane {

namespace {

using Clock = std::chrono::steady_clock;

struct TimerState {
    std::function<void()> handler;
    std::chrono::nanoseconds interval;
    Clock::time_point deadline;  // under the queue's lock
};

// A throwing piece of work must not end the worker: every later piece, such as
// the stop that gives the user's sound back, still has to run.
template <typename Work>
void runGuarded(const std::string& label, Work& work) noexcept {
    try {
        work();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: queued work threw: %s\n", label.c_str(), error.what());
    } catch (...) {
        std::fprintf(stderr, "%s: queued work threw\n", label.c_str());
    }
}

}  // namespace

struct SerialQueue::Impl {
    std::string label;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> work;
    std::vector<std::shared_ptr<TimerState>> timers;
    bool stopping = false;
    bool finished = false;  // the worker has left run()

    void run();
    void cancel(const std::shared_ptr<TimerState>& timer);
};

namespace {

thread_local const SerialQueue::Impl* currentQueue = nullptr;

class QueueTimer final : public RepeatingTimer {
public:
    QueueTimer(std::weak_ptr<SerialQueue::Impl> queue, std::shared_ptr<TimerState> state)
        : queue_(std::move(queue)), state_(std::move(state)) {}
    ~QueueTimer() override { cancel(); }
    void cancel() override {
        if (auto queue = queue_.lock()) queue->cancel(state_);
    }

private:
    std::weak_ptr<SerialQueue::Impl> queue_;
    std::shared_ptr<TimerState> state_;
};

}  // namespace

void SerialQueue::Impl::cancel(const std::shared_ptr<TimerState>& timer) {
    std::lock_guard guard(lock);
    std::erase(timers, timer);
    wake.notify_all();
}

void SerialQueue::Impl::run() {
    currentQueue = this;
    std::unique_lock guard(lock);
    bool workFirst = false;  // after a firing, queued work gets its turn
    for (;;) {
        // The earliest live timer, if any.
        std::shared_ptr<TimerState> next;
        if (!stopping) {
            for (const auto& timer : timers)
                if (!next || timer->deadline < next->deadline) next = timer;
        }
        const auto now = Clock::now();
        const bool timerDue = next && next->deadline <= now;
        if (timerDue && !(workFirst && !work.empty())) {
            // Firings missed while the queue was busy collapse into one, and the
            // schedule keeps its phase: the next deadline is the first one still ahead.
            const auto behind = (now - next->deadline) / next->interval;
            next->deadline += next->interval * (behind + 1);
            workFirst = true;
            guard.unlock();
            runGuarded(label, next->handler);
            next.reset();
            guard.lock();
            continue;
        }
        if (!work.empty()) {
            auto item = std::move(work.front());
            work.pop_front();
            workFirst = false;
            guard.unlock();
            runGuarded(label, item);
            item = nullptr;  // captured state goes before the next item runs
            guard.lock();
            continue;
        }
        if (stopping) break;
        if (next)
            wake.wait_until(guard, next->deadline);
        else
            wake.wait(guard);
    }
    finished = true;
    wake.notify_all();
    currentQueue = nullptr;
}

SerialQueue::SerialQueue(std::string label) : impl_(std::make_shared<Impl>()) {
    impl_->label = std::move(label);
    // The thread owns the state too, so a queue destroyed from its own work can
    // let the thread finish on its own.
    std::thread([impl = impl_] {
        // Named after the label's last part, so that tools tell the thread apart.
        std::string name = impl->label.substr(impl->label.rfind('.') + 1).substr(0, 15);
        pthread_setname_np(pthread_self(), name.c_str());
        impl->run();
    }).detach();
}

SerialQueue::~SerialQueue() {
    std::unique_lock guard(impl_->lock);
    impl_->stopping = true;
    impl_->timers.clear();
    impl_->wake.notify_all();
    if (isCurrent()) return;  // the current work finishes, then the rest, then the thread ends
    impl_->wake.wait(guard, [&] { return impl_->finished; });
}

const std::string& SerialQueue::label() const { return impl_->label; }

void SerialQueue::async(std::function<void()> work) {
    std::lock_guard guard(impl_->lock);
    impl_->work.push_back(std::move(work));
    impl_->wake.notify_all();
}

void SerialQueue::drain() {
    assert(!isCurrent() && "drain() on the queue's own thread would wait for itself");
    if (isCurrent()) return;
    std::mutex doneLock;
    std::condition_variable doneWake;
    bool done = false;
    {
        std::lock_guard guard(impl_->lock);
        impl_->work.push_back([&] {
            std::lock_guard doneGuard(doneLock);
            done = true;
            doneWake.notify_all();
        });
        impl_->wake.notify_all();
    }
    std::unique_lock doneGuard(doneLock);
    doneWake.wait(doneGuard, [&] { return done; });
}

bool SerialQueue::isCurrent() const { return currentQueue == impl_.get(); }

std::unique_ptr<RepeatingTimer> SerialQueue::scheduleRepeating(std::chrono::nanoseconds interval,
                                                               std::function<void()> handler) {
    if (interval <= std::chrono::nanoseconds::zero()) interval = std::chrono::nanoseconds(1);
    auto state = std::make_shared<TimerState>();
    state->handler = std::move(handler);
    state->interval = interval;
    state->deadline = Clock::now() + interval;
    {
        std::lock_guard guard(impl_->lock);
        if (!impl_->stopping) impl_->timers.push_back(state);
        impl_->wake.notify_all();
    }
    return std::make_unique<QueueTimer>(impl_, std::move(state));
}

}  // namespace veltrane
