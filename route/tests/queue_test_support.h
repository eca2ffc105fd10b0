// SPDX-License-Identifier: GPL-3.0-or-later
// Running work on a controller's queue from a test and waiting for its result.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <string>

#include "route_controller.h"
#include "serial_queue.h"

namespace veltrane::testing {

template <typename Work>
auto runOnQueue(SerialQueue& queue, Work work) -> decltype(work()) {
    auto task = std::make_shared<std::packaged_task<decltype(work())()>>(std::move(work));
    auto result = task->get_future();
    queue.async([task] { (*task)(); });
    return result.get();
}

// The failure message of an operation, or "" when it succeeded. Caught on the
// queue: an exception handed across threads confuses the race detector.
inline std::string failureOnQueue(SerialQueue& queue, const std::function<void()>& operation) {
    return runOnQueue(queue, [&]() -> std::string {
        try {
            operation();
            return "";
        } catch (const RouteFailure& failure) {
            return failure.message;
        }
    });
}

}  // namespace veltrane::testing
