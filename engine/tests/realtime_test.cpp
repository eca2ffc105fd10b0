// The realtime promise: VLCallback never allocates, never takes a lock and
// makes no system call, with every effect on, and the control functions do
// not allocate or lock either. Allocation is counted through replaced global
// operator new/delete and, outside the sanitizers, replaced malloc-family
// functions; the sanitizers own malloc, so there their allocator hooks count
// instead. Locks are counted by interposing the pthread lock functions.
#include <dlfcn.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <new>

#include <gtest/gtest.h>

#include "engine_test_support.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VL_SANITIZED 1
#else
#define VL_SANITIZED 0
#endif

namespace {

std::atomic<bool> gArmed{false};
std::atomic<uint64_t> gAllocatorCalls{0};
std::atomic<uint64_t> gLockCalls{0};

void noteAllocatorCall() {
    if (gArmed.load(std::memory_order_relaxed)) gAllocatorCalls.fetch_add(1, std::memory_order_relaxed);
}

void noteLockCall() {
    if (gArmed.load(std::memory_order_relaxed)) gLockCalls.fetch_add(1, std::memory_order_relaxed);
}

void* allocate(std::size_t size) {
    noteAllocatorCall();
    return std::malloc(size == 0 ? 1 : size);
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    noteAllocatorCall();
    const auto a = static_cast<std::size_t>(alignment);
    return std::aligned_alloc(a, (size + a - 1) / a * a);
}

void release(void* p) {
    noteAllocatorCall();
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) {
    if (void* p = allocateAligned(size, a)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t a) {
    if (void* p = allocateAligned(size, a)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocateAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocateAligned(size, a);
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }

extern "C" {

#if VL_SANITIZED
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
static void sanitizerMallocHook(const volatile void*, size_t) { noteAllocatorCall(); }
static void sanitizerFreeHook(const volatile void*) { noteAllocatorCall(); }
__attribute__((constructor)) static void installSanitizerHooks() {
    __sanitizer_install_malloc_and_free_hooks(sanitizerMallocHook, sanitizerFreeHook);
}
#else
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t size) {
    noteAllocatorCall();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    noteAllocatorCall();
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
    noteAllocatorCall();
    return __libc_realloc(p, size);
}
void free(void* p) {
    noteAllocatorCall();
    __libc_free(p);
}
void* aligned_alloc(size_t alignment, size_t size) {
    noteAllocatorCall();
    return __libc_memalign(alignment, size);
}
void* memalign(size_t alignment, size_t size) {
    noteAllocatorCall();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    noteAllocatorCall();
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}
#endif

// Each lock function counts, then forwards to the next definition: the C
// library's, or a sanitizer's interceptor in front of it.
#define VL_FORWARD_LOCK(name, type)                                                         \
    static std::atomic<int (*)(type*)> next_##name{nullptr};                                \
    int name(type* lock) {                                                                  \
        noteLockCall();                                                                     \
        auto next = next_##name.load(std::memory_order_relaxed);                            \
        if (next == nullptr) {                                                              \
            next = reinterpret_cast<int (*)(type*)>(dlsym(RTLD_NEXT, #name));               \
            next_##name.store(next, std::memory_order_relaxed);                             \
        }                                                                                   \
        return next(lock);                                                                  \
    }
VL_FORWARD_LOCK(pthread_mutex_lock, pthread_mutex_t)
VL_FORWARD_LOCK(pthread_mutex_trylock, pthread_mutex_t)
VL_FORWARD_LOCK(pthread_rwlock_rdlock, pthread_rwlock_t)
VL_FORWARD_LOCK(pthread_rwlock_wrlock, pthread_rwlock_t)
VL_FORWARD_LOCK(pthread_spin_lock, pthread_spinlock_t)
#undef VL_FORWARD_LOCK

}  // extern "C"

namespace veltrane::engine::testing {
namespace {

struct Counted {
    uint64_t allocatorCalls;
    uint64_t lockCalls;
};

template <typename F>
Counted counting(F&& f) {
    const uint64_t allocations = gAllocatorCalls.load();
    const uint64_t locks = gLockCalls.load();
    gArmed.store(true);
    f();
    gArmed.store(false);
    return {gAllocatorCalls.load() - allocations, gLockCalls.load() - locks};
}

TEST(CountingHooks, SeeAllocationsAndLocks) {
    std::mutex mutex;
    const Counted c = counting([&] {
        void* volatile p = std::malloc(24);
        std::free(p);
        delete new int(3);
        const std::lock_guard<std::mutex> guard(mutex);
    });
    EXPECT_GE(c.allocatorCalls, 4u);
    EXPECT_GE(c.lockCalls, 1u);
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
    Counted total{0, 0};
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
        total.allocatorCalls += c.allocatorCalls;
        total.lockCalls += c.lockCalls;
    }
    EXPECT_GT(VLSnapshot(engine.get()).callbacks, 3000u);
    EXPECT_EQ(total.allocatorCalls, 0u);
    EXPECT_EQ(total.lockCalls, 0u);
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
    EXPECT_EQ(c.allocatorCalls, 0u);
    EXPECT_EQ(c.lockCalls, 0u);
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
