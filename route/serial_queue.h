// SPDX-License-Identifier: GPL-3.0-or-later
// One worker thread that runs submitted work in submission order, with
// repeating timers whose handlers run on the same thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace veltrane {

class RepeatingTimer {
public:
    virtual ~RepeatingTimer() = default;  // destroying a timer cancels it
    // After cancel() returns on the queue's own thread the handler never runs again.
    virtual void cancel() = 0;
};

class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    // Runs the work already submitted, then ends the worker thread.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const;
    // Work (or a timer handler) that throws is reported on stderr and dropped;
    // the queue goes on with the rest.
    void async(std::function<void()> work);
    // Blocks until every piece of work submitted before this call has run. Never
    // call it on the queue's own thread.
    void drain();
    bool isCurrent() const;

    // First firing `interval` from now, then every `interval`, zero leeway.
    // The handler should hold its owner weakly; the timer holds only the handler.
    std::unique_ptr<RepeatingTimer> scheduleRepeating(std::chrono::nanoseconds interval,
                                                      std::function<void()> handler);

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace veltrane
