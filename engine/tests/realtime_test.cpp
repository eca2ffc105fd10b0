// SPDX-License-Identifier: GPL-3.0-or-later
// The realtime promise: VLCallback never allocates, never takes a lock and
// makes no system call, with every effect on, and the control functions do
// not allocate or lock either. RealtimeProbe counts allocations, frees and
// locks on this thread between enter() and leave(), in every build; system
// calls are proven in a child process that any system call kills.
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <limits>
#include <mutex>

#include <gtest/gtest.h>

#include "engine_test_support.h"
#include "realtime_probe.h"

namespace veltrane::engine::testing {
namespace {

using veltrane::testing::RealtimeProbe;

struct Counted {
    uint64_t allocations;
    uint64_t frees;
    uint64_t locks;
};

template <typename F>
Counted counting(F&& f) {
    RealtimeProbe::reset();
    RealtimeProbe::enter();
    f();
    RealtimeProbe::leave();
    const RealtimeProbe::Counts c = RealtimeProbe::counts();
    return {c.allocations, c.frees, c.locks};
}

// The counts below prove nothing unless the probe sees a real allocation
// through malloc and through operator new, and a real lock.
TEST(CountingHooks, SeeAllocationsAndLocks) {
    std::mutex mutex;
    const Counted c = counting([&] {
        void* volatile p = std::malloc(24);
        std::free(p);
        int* volatile q = new int(3);  // kept, or the compiler may drop the pair
        delete q;
        const std::lock_guard<std::mutex> guard(mutex);
    });
    EXPECT_GE(c.allocations, 2u);
    EXPECT_GE(c.frees, 2u);
    EXPECT_GE(c.locks, 1u);
}

// Buffers for every shape the callback meets, prepared before counting.
struct Shapes {
    static constexpr uint32_t kFrames = 512;
    std::vector<float> interleaved = noise(kFrames, 2, 0.7f, 21);
    std::vector<float> left = noise(kFrames, 1, 0.7f, 22);
    std::vector<float> right = noise(kFrames, 1, 0.7f, 23);
    std::vector<float> out = std::vector<float>(2 * kFrames);
    std::vector<float> outRight = std::vector<float>(kFrames);
    VLBufferList<2> interleavedIn, interleavedOut, splitIn, splitOut, monoIn, monoOut, faultyIn, faultyOut;

    Shapes() {
        interleaved[100] = std::numeric_limits<float>::quiet_NaN();
        left[7] = std::numeric_limits<float>::infinity();
        interleavedIn.mNumberBuffers = interleavedOut.mNumberBuffers = 1;
        interleavedIn.mBuffers[0] = {2, 2 * kFrames * 4, interleaved.data()};
        interleavedOut.mBuffers[0] = {2, 2 * kFrames * 4, out.data()};
        splitIn.mNumberBuffers = splitOut.mNumberBuffers = 2;
        splitIn.mBuffers[0] = {1, kFrames * 4, left.data()};
        splitIn.mBuffers[1] = {1, kFrames * 4, right.data()};
        splitOut.mBuffers[0] = {1, kFrames * 4, out.data()};
        splitOut.mBuffers[1] = {1, kFrames * 4, outRight.data()};
        monoIn.mNumberBuffers = monoOut.mNumberBuffers = 1;
        monoIn.mBuffers[0] = {1, kFrames * 4, left.data()};
        monoOut.mBuffers[0] = {1, kFrames * 4, out.data()};
        // A shorter input and a second output without a partner.
        faultyIn.mNumberBuffers = 1;
        faultyIn.mBuffers[0] = {2, kFrames * 4, interleaved.data()};
        faultyOut.mNumberBuffers = 2;
        faultyOut.mBuffers[0] = {2, 2 * kFrames * 4, out.data()};
        faultyOut.mBuffers[1] = {1, kFrames * 4, outRight.data()};
    }
};

void renderAllShapes(VLEngine* engine, Shapes& s, int rounds) {
    for (int i = 0; i < rounds; ++i) {
        VLCallback(0, nullptr, s.interleavedIn.list(), nullptr, s.interleavedOut.list(), nullptr, engine);
        VLCallback(0, nullptr, s.splitIn.list(), nullptr, s.splitOut.list(), nullptr, engine);
        VLCallback(0, nullptr, s.monoIn.list(), nullptr, s.monoOut.list(), nullptr, engine);
        if (i % 16 == 0) VLCallback(0, nullptr, s.faultyIn.list(), nullptr, s.faultyOut.list(), nullptr, engine);
    }
}

TEST(RenderCallback, NeverAllocatesOrLocksWithEveryEffectOn) {
    Engine engine = enabledEngine();
    Shapes shapes;
    Counted total{0, 0, 0};
    // Each round pushes new settings, so the glides run as well as the
    // settled paths.
    for (int round = 0; round < 12; ++round) {
        Settings s = everyEffect();
        s.amplification = 1.0f + 0.2f * static_cast<float>(round % 11);
        s.room = round % 2 == 0 ? 3 : static_cast<uint32_t>(round % 5);
        s.eq[round % 10] = -s.eq[round % 10];
        push(engine.get(), s);
        VLEnable(engine.get(), round != 5);
        const Counted c = counting([&] { renderAllShapes(engine.get(), shapes, 100); });
        total.allocations += c.allocations;
        total.frees += c.frees;
        total.locks += c.locks;
    }
    EXPECT_GT(VLSnapshot(engine.get()).callbacks, 3000u);
    EXPECT_EQ(total.allocations, 0u);
    EXPECT_EQ(total.frees, 0u);
    EXPECT_EQ(total.locks, 0u);
}

TEST(ControlFunctions, NeverAllocateOrLock) {
    Engine engine(VLCreate());
    const Counted c = counting([&] {
        for (int i = 0; i < 100; ++i) {
            VLReset(engine.get());
            VLConfigureRate(engine.get(), 44100.0 + i);
            push(engine.get(), everyEffect());
            VLEnable(engine.get(), true);
            VLOverload(engine.get());
            volatile uint64_t callbacks = VLSnapshot(engine.get()).callbacks;
            (void)callbacks;
        }
    });
    EXPECT_EQ(c.allocations, 0u);
    EXPECT_EQ(c.frees, 0u);
    EXPECT_EQ(c.locks, 0u);
}

// Runs `work` in a child process in which any system call but exit_group
// kills the process. Returns the child's wait status, or -1 when this system
// has no seccomp filters.
template <typename F>
int underSystemCallBan(F&& work) {
    const pid_t child = fork();
    if (child < 0) return -2;
    if (child == 0) {
        struct sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_exit_group, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        };
        struct sock_fprog program = {sizeof filter / sizeof filter[0], filter};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
            _exit(3);
        }
        work();
        syscall(SYS_exit_group, 0);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -2;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) return -1;
    return status;
}

bool exitedCleanly(int status) { return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0; }

TEST(RenderCallback, MakesNoSystemCall) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer's runtime makes system calls of its own inside instrumented code";
#endif
    // The ban itself must catch a system call, or the check below proves nothing.
    const int probe = underSystemCallBan([] { syscall(SYS_getppid); });
    if (probe == -1) GTEST_SKIP() << "seccomp filters are not available here";
    ASSERT_FALSE(exitedCleanly(probe)) << "a system call went unnoticed";

    Engine engine = enabledEngine();
    push(engine.get(), everyEffect());
    Shapes shapes;
    renderAllShapes(engine.get(), shapes, 2);  // binds every lazily bound symbol first
    const int status = underSystemCallBan([&] { renderAllShapes(engine.get(), shapes, 300); });
    EXPECT_TRUE(exitedCleanly(status)) << "the render callback made a system call (wait status " << status << ")";
}

}  // namespace
}  // namespace veltrane::engine::testing
