// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace veltrane {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

// Polls until `done` holds or the deadline passes.
template <typename Predicate>
bool eventually(Predicate done, std::chrono::milliseconds timeout = 5s) {
    // The predicate is tested before the clock, so a condition that already holds returns true
    // without a sleep, and after each sleep it is tested once more before the deadline can turn
    // the answer into false.
    const auto deadline = Steady::now() + timeout;
    while (!done()) {
        if (Steady::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Firing times of a timer, written on the queue, read after drain().
struct Firings {
    // The test thread polls count() while the timer's handler calls add() on the queue, so both
    // take the lock. Tests read the vector directly after cancel() and drain(), when no handler
    // appends to it.
    std::mutex lock;
    std::vector<Steady::time_point> times;
    void add() {
        std::lock_guard guard(lock);
        times.push_back(Steady::now());
    }
    size_t count() {
        std::lock_guard guard(lock);
        return times.size();
    }
};

TEST(SerialQueue, RunsWorkInSubmissionOrderOnItsOwnThread) {
    SerialQueue queue("test.order");
    EXPECT_EQ(queue.label(), "test.order");
    EXPECT_FALSE(queue.isCurrent());
    std::vector<int> seen;  // touched only on the queue until drain() returns
    std::atomic<bool> alwaysCurrent{true};
    const auto caller = std::this_thread::get_id();
    std::atomic<bool> neverCaller{true};
    for (int i = 0; i < 1000; ++i) {
        // The index is copied, since the loop variable changes while the work waits; the rest is
        // captured by reference and has to live until drain() returns.
        queue.async([&, i] {
            seen.push_back(i);
            if (!queue.isCurrent()) alwaysCurrent = false;
            if (std::this_thread::get_id() == caller) neverCaller = false;
        });
    }
    queue.drain();
    ASSERT_EQ(seen.size(), 1000u);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(seen[i], i);
    EXPECT_TRUE(alwaysCurrent);
    EXPECT_TRUE(neverCaller);
}

TEST(SerialQueue, WorkFromManyThreadsNeverOverlaps) {
    SerialQueue queue("test.exclusive");
    int running = 0, overlaps = 0, total = 0;  // queue-only state
    std::vector<std::thread> submitters;
    for (int t = 0; t < 4; ++t) {
        submitters.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                queue.async([&] {
                    // The counters are plain ints on purpose: if two pieces of work ran at once,
                    // the second would find running at 2 and count an overlap. In serial order
                    // each piece raises it from 0 to 1 and puts it back.
                    if (++running != 1) ++overlaps;
                    ++total;
                    --running;
                });
        });
    }
    // Joining first makes sure that all 4 × 200 = 800 submissions are in the queue before drain()
    // is called; otherwise the total could be read while a thread still submits.
    for (auto& submitter : submitters) submitter.join();
    queue.drain();
    EXPECT_EQ(total, 800);
    EXPECT_EQ(overlaps, 0);
}

TEST(SerialQueue, DrainWaitsForSlowWork) {
    SerialQueue queue("test.drain");
    bool finished = false;  // written on the queue, read after drain()
    queue.async([&] {
        std::this_thread::sleep_for(30ms);  // slow work, not a wait for anything
        finished = true;
    });
    queue.drain();
    EXPECT_TRUE(finished);
}

TEST(SerialQueue, DestroyingTheQueueRunsQueuedWorkFirst) {
    std::atomic<int> ran{0};
    {
        SerialQueue queue("test.destroy");
        // The sleep keeps the queue busy, so the increments pile up behind it and are likely still
        // waiting when the scope ends. The destructor then has to run them before the count is
        // read.
        queue.async([] { std::this_thread::sleep_for(10ms); });
        for (int i = 0; i < 100; ++i) queue.async([&] { ++ran; });
    }
    EXPECT_EQ(ran, 100);
}

TEST(SerialQueue, QueueDestroyedByItsOwnWorkStillRunsTheRest) {
    auto queue = std::make_unique<SerialQueue>("test.self-destroy");
    // Work is submitted through this plain pointer because the unique_ptr is emptied on the
    // queue's own thread. The pointer may be used just until the gate opens.
    SerialQueue* raw = queue.get();
    std::atomic<bool> gate{false};
    std::atomic<int> ran{0};
    raw->async([&] {
        while (!gate) std::this_thread::sleep_for(1ms);
        queue.reset();  // must not wait for itself
    });
    for (int i = 0; i < 10; ++i) raw->async([&] { ++ran; });  // only touch what outlives it
    // The gate opens after the last submission, so the queue cannot be destroyed while this thread
    // still calls it. From here on there is no queue to drain, hence the polling below.
    gate = true;
    ASSERT_TRUE(eventually([&] { return ran.load() == 10; }));
    EXPECT_EQ(queue, nullptr);
}

TEST(SerialQueue, WorkThatThrowsLeavesTheQueueRunning) {
    SerialQueue queue("test.throws");
    std::atomic<int> ran{0};
    queue.async([] { throw std::runtime_error("work failed"); });
    // An int is not a std::exception, so this covers a handler that would catch that type alone.
    queue.async([] { throw 42; });
    queue.async([&] { ++ran; });
    std::atomic<int> firings{0};
    auto timer = queue.scheduleRepeating(1ms, [&] {
        ++firings;
        throw std::runtime_error("tick failed");
    });
    queue.drain();
    EXPECT_EQ(ran, 1) << "later work still runs";
    EXPECT_TRUE(eventually([&] { return firings.load() >= 3; })) << "a throwing timer keeps its schedule";
    timer->cancel();
    queue.drain();
}

TEST(SerialQueue, TimerFirstFiresOneIntervalAfterScheduling) {
    SerialQueue queue("test.timer-first");
    Firings firings;
    // The time is taken before scheduling, so the measured gap includes the call itself and cannot
    // come out shorter than the real interval.
    const auto scheduled = Steady::now();
    auto timer = queue.scheduleRepeating(60ms, [&] { firings.add(); });
    ASSERT_TRUE(eventually([&] { return firings.count() >= 1; }));
    timer->cancel();
    queue.drain();
    EXPECT_GE(firings.times.front() - scheduled, 60ms);
}

TEST(SerialQueue, TimerRepeatsOnItsOwnScheduleOnTheQueue) {
    SerialQueue queue("test.timer-repeat");
    Firings firings;
    std::atomic<bool> onQueue{true};
    const auto scheduled = Steady::now();
    auto timer = queue.scheduleRepeating(25ms, [&] {
        if (!queue.isCurrent()) onQueue = false;
        firings.add();
    });
    // Five firings give the loop below several multiples to check: with 25 ms, the first (k = 0)
    // must come at 25 ms or later and the fifth (k = 4) at 125 ms or later. Lateness has no bound,
    // so a loaded machine does not fail the test.
    ASSERT_TRUE(eventually([&] { return firings.count() >= 5; }));
    timer->cancel();
    queue.drain();
    EXPECT_TRUE(onQueue);
    // Zero leeway and a fixed phase: firing k comes no earlier than k intervals in.
    for (size_t k = 0; k < firings.times.size(); ++k)
        EXPECT_GE(firings.times[k] - scheduled, 25ms * (k + 1)) << "firing " << k;
}

TEST(SerialQueue, TimerCancelledOnTheQueueNeverRunsAgain) {
    SerialQueue queue("test.timer-cancel");
    std::unique_ptr<RepeatingTimer> timer;
    int runs = 0;  // queue-only
    // Scheduling from queued work means that the assignment to timer is finished before the
    // handler can run on the same queue, so the handler finds a timer to cancel.
    queue.async([&] {
        timer = queue.scheduleRepeating(10ms, [&] {
            if (++runs == 3) timer->cancel();  // from inside its own handler
        });
    });
    // A second timer with the same interval proves time went on: had the first
    // one survived, its earlier deadlines would have run before these.
    Firings witness;
    auto reference = queue.scheduleRepeating(10ms, [&] { witness.add(); });
    ASSERT_TRUE(eventually([&] { return witness.count() >= 10; }));
    reference->cancel();
    queue.drain();
    EXPECT_EQ(runs, 3);
    // The timer is released on the queue, where it was also assigned and cancelled, and the
    // drain() after it keeps the captured locals alive until that is done.
    queue.async([&] { timer.reset(); });
    queue.drain();
}

TEST(SerialQueue, TimerCancelledFromOtherWorkOnTheQueueNeverRunsAgain) {
    SerialQueue queue("test.timer-cancel-work");
    std::atomic<int> runs{0};
    auto timer = queue.scheduleRepeating(5ms, [&] { ++runs; });
    ASSERT_TRUE(eventually([&] { return runs.load() >= 2; }));
    // Starts at -1 so that the final comparison fails if the cancelling work did not run, as at
    // least two firings have been counted by then.
    int atCancel = -1;
    queue.async([&] {
        timer->cancel();
        // The count is taken on the queue right after the cancel. No handler can run between the
        // two lines, so any higher value later means a firing after cancellation.
        atCancel = runs;
    });
    queue.drain();
    Firings witness;
    // Six firings of a timer with the same 5 ms interval show that enough time has passed for the
    // cancelled one to fire again if it were still scheduled.
    auto reference = queue.scheduleRepeating(5ms, [&] { witness.add(); });
    ASSERT_TRUE(eventually([&] { return witness.count() >= 6; }));
    reference->cancel();
    queue.drain();
    EXPECT_EQ(runs, atCancel);
}

TEST(SerialQueue, DestroyingTheTimerCancelsIt) {
    SerialQueue queue("test.timer-destroy");
    std::atomic<int> runs{0};
    auto timer = queue.scheduleRepeating(5ms, [&] { ++runs; });
    ASSERT_TRUE(eventually([&] { return runs.load() >= 1; }));
    int atDestroy = -1;
    queue.async([&] {
        // There is no cancel() here: destruction alone has to end the schedule. The count is taken
        // in the same piece of work, so no firing can slip in between.
        timer.reset();
        atDestroy = runs;
    });
    queue.drain();
    Firings witness;
    auto reference = queue.scheduleRepeating(5ms, [&] { witness.add(); });
    ASSERT_TRUE(eventually([&] { return witness.count() >= 6; }));
    reference.reset();
    queue.drain();
    EXPECT_EQ(runs, atDestroy);
}

TEST(SerialQueue, TimerThatIsAlwaysDueDoesNotStarveQueuedWork) {
    SerialQueue queue("test.timer-fair");
    auto timer = queue.scheduleRepeating(1us, [] {
        // Each handler runs for 20 us against a 1 us interval, so the next deadline has already
        // passed when it returns. The drain() below finishes only if the waiting work still gets
        // its turns.
        const auto until = Steady::now() + 20us;  // longer than its interval
        while (Steady::now() < until) {
        }
    });
    std::atomic<int> ran{0};
    for (int i = 0; i < 100; ++i) queue.async([&] { ++ran; });
    queue.drain();
    EXPECT_EQ(ran, 100);
    timer->cancel();
}

TEST(SerialQueue, TimerHandlerHoldingItsOwnerWeaklyLetsTheOwnerGo) {
    struct Owner {
        int ticks = 0;  // queue-only
    };
    SerialQueue queue("test.timer-weak");
    auto owner = std::make_shared<Owner>();
    std::weak_ptr<Owner> watch = owner;
    std::atomic<int> handled{0};
    // The handler owns a weak pointer of its own; capturing the shared one by value would keep the
    // owner alive for as long as the timer holds the handler.
    auto timer = queue.scheduleRepeating(5ms, [weak = std::weak_ptr<Owner>(owner), &handled] {
        if (auto alive = weak.lock()) ++alive->ticks;
        ++handled;
    });
    ASSERT_TRUE(eventually([&] { return handled.load() >= 2; }));
    queue.async([&] { owner.reset(); });  // the last strong reference
    queue.drain();
    EXPECT_TRUE(watch.expired()) << "the timer must hold nothing but its handler";
    // The count is noted after the owner is gone, and three more firings prove that the handler
    // goes on and takes the path where lock() yields null.
    const int after = handled;
    ASSERT_TRUE(eventually([&] { return handled.load() >= after + 3; }))
        << "ticks go on and find no owner";
    timer.reset();
    queue.drain();
}

TEST(SerialQueue, TimerOutlivingItsQueueCancelsSafely) {
    // Declared outside the block so that it outlives the queue; both the explicit cancel() and the
    // destructor then run with the queue already destroyed.
    std::unique_ptr<RepeatingTimer> timer;
    {
        SerialQueue queue("test.timer-outlives");
        timer = queue.scheduleRepeating(1ms, [] {});
    }
    timer->cancel();
    timer.reset();
}

}  // namespace
}  // namespace veltrane
