// SPDX-License-Identifier: GPL-3.0-or-later
// Counts what a thread does inside marked regions: heap allocations and frees,
// mutex locks, and the blocking system calls that code reaches through libc
// (read, write, sleeps, yields, poll, ioctl, futex). Mark a region with enter()
// and leave() on the thread itself, for example in the audio layer's process
// probe. Allocations (operator new included) and locks are counted in every
// build, allocations through the sanitizers' hooks in sanitizer builds; system
// calls only in plain builds, where the sanitizers' interceptors of the same
// functions are not in the way.
#pragma once

#include <cstdint>

namespace veltrane::testing {

class RealtimeProbe {
public:
    struct Counts {
        uint64_t regions = 0;      // regions entered
        uint64_t allocations = 0;  // malloc, calloc, realloc, aligned forms, operator new
        uint64_t frees = 0;
        uint64_t locks = 0;        // pthread mutex, rwlock and spin lock acquisitions
        uint64_t systemCalls = 0;
    };

    static void enter();
    static void leave();
    static Counts counts();
    static void reset();
    // False where system calls cannot be seen (sanitizer builds); locks are seen everywhere.
    static bool seesSystemCalls();
    static bool seesLocksAndSystemCalls() { return seesSystemCalls(); }
    // Hooks with the audio layer's probe signature: void(void*).
    static void enterHook(void*) { enter(); }
    static void leaveHook(void*) { leave(); }
};

}  // namespace veltrane::testing
