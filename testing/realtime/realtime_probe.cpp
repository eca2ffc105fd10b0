// SPDX-License-Identifier: GPL-3.0-or-later
#include "realtime_probe.h"

#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <stdarg.h>
#include <time.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>

namespace veltrane::testing {
namespace {

// Replaces libc's allocation, locking and blocking functions with versions that count and then
// forward to the real ones. A call counts only while the calling thread's own flag is set, which
// enter() and leave() switch, but the totals are shared by all threads. Sanitizer builds take
// allocations from the sanitizer's hooks instead and leave system calls uncounted; the lock
// wrappers are built either way.
thread_local bool inRegion = false;
// Plain atomics with relaxed increments, so counting takes no lock and allocates nothing, which
// would disturb the very thing being measured.
std::atomic<uint64_t> regions{0}, allocations{0}, frees{0}, locks{0}, systemCalls{0};

inline void countAllocation() {
    if (inRegion) allocations.fetch_add(1, std::memory_order_relaxed);
}
// Freeing null does nothing, so it is not counted.
inline void countFree(const volatile void* pointer) {
    if (inRegion && pointer) frees.fetch_add(1, std::memory_order_relaxed);
}
inline void countLock() {
    if (inRegion) locks.fetch_add(1, std::memory_order_relaxed);
}
[[maybe_unused]] inline void countSystemCall() {
    if (inRegion) systemCalls.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

// Sets a flag, not a depth: if regions are nested, the first leave() ends counting for the thread.
void RealtimeProbe::enter() {
    regions.fetch_add(1, std::memory_order_relaxed);
    inRegion = true;
}
void RealtimeProbe::leave() { inRegion = false; }

// Each total is loaded separately, so the values belong together only when no thread is inside a
// region.
RealtimeProbe::Counts RealtimeProbe::counts() {
    return {regions.load(), allocations.load(), frees.load(), locks.load(), systemCalls.load()};
}

// Clears the totals for every thread but no thread's flag; a region already open keeps counting
// from zero.
void RealtimeProbe::reset() {
    regions = 0;
    allocations = 0;
    frees = 0;
    locks = 0;
    systemCalls = 0;
}

}  // namespace veltrane::testing

using veltrane::testing::countAllocation;
using veltrane::testing::countFree;
using veltrane::testing::countLock;
using veltrane::testing::countSystemCall;

namespace {
// RTLD_NEXT skips the definition in this object and finds the one behind it; a plain lookup by
// name could return the wrapper itself and recurse.
template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}
}  // namespace

// Counts, then forwards to the next definition: the C library's, or a
// sanitizer's interceptor in front of it. The address is looked up on first
// use and kept in an atomic, as several threads may race to it; no
// function-local statics, whose guards may lock or call futex.
#define VELTRANE_FORWARD(result, name, params, args, counter)                  \
    namespace {                                                                \
    std::atomic<result(*) params> real_##name{nullptr};                        \
    }                                                                          \
    extern "C" result name params {                                            \
        counter();                                                             \
        auto real = real_##name.load(std::memory_order_relaxed);               \
        if (!real) {                                                           \
            real = next<result(*) params>(#name);                              \
            real_##name.store(real, std::memory_order_relaxed);                \
        }                                                                      \
        return real args;                                                      \
    }

// Counting comes before the call, so a trylock that fails or a timed lock that runs out still adds
// one. Unlocking is not wrapped.
VELTRANE_FORWARD(int, pthread_mutex_lock, (pthread_mutex_t * m), (m), countLock)
VELTRANE_FORWARD(int, pthread_mutex_trylock, (pthread_mutex_t * m), (m), countLock)
VELTRANE_FORWARD(int, pthread_mutex_timedlock, (pthread_mutex_t * m, const struct timespec* t), (m, t), countLock)
VELTRANE_FORWARD(int, pthread_rwlock_rdlock, (pthread_rwlock_t * l), (l), countLock)
VELTRANE_FORWARD(int, pthread_rwlock_wrlock, (pthread_rwlock_t * l), (l), countLock)
VELTRANE_FORWARD(int, pthread_spin_lock, (pthread_spinlock_t * l), (l), countLock)

// GCC names a sanitizer build by macro, clang by feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELTRANE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VELTRANE_SANITIZED 1
#endif
#endif

#if defined(VELTRANE_SANITIZED)

// The sanitizers own malloc and operator new; they call these hooks for every
// allocation and free.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
namespace {
void onMalloc(const volatile void*, size_t) { countAllocation(); }
void onFree(const volatile void* pointer) { countFree(pointer); }
// The initialiser exists for its side effect: it registers the hooks during static initialisation,
// and allocations are not counted before that.
[[maybe_unused]] const int installed = __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree);
}  // namespace

bool veltrane::testing::RealtimeProbe::seesSystemCalls() { return false; }

#else

// operator new and delete reach these through the C++ library.
extern "C" {
// The C library's own entry points are called directly. Finding malloc through dlsym could itself
// allocate and come back into the wrapper before the real address is known.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t size) {
    countAllocation();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    countAllocation();
    return __libc_calloc(count, size);
}
// Counts as one allocation whether the block grows, shrinks or moves, and adds nothing to frees.
void* realloc(void* pointer, size_t size) {
    countAllocation();
    return __libc_realloc(pointer, size);
}
void free(void* pointer) {
    countFree(pointer);
    __libc_free(pointer);
}
void* memalign(size_t alignment, size_t size) {
    countAllocation();
    return __libc_memalign(alignment, size);
}
// Goes straight to the library's entry point and not through memalign above, which would count the
// call twice.
void* aligned_alloc(size_t alignment, size_t size) {
    countAllocation();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** result, size_t alignment, size_t size) {
    countAllocation();
    // Errors are returned as numbers and the result is left untouched. An alignment of 24 is a
    // multiple of 8 but shares a bit with 23, so it is refused as not a power of two; the call has
    // been counted by then.
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return 22;  // EINVAL
    void* pointer = __libc_memalign(alignment, size);
    if (!pointer) return 12;  // ENOMEM
    *result = pointer;
    return 0;
}
}

// The counter is called first and the real function last, so nothing runs after it that could
// change errno for the caller.
VELTRANE_FORWARD(ssize_t, read, (int fd, void* buffer, size_t size), (fd, buffer, size), countSystemCall)
VELTRANE_FORWARD(ssize_t, write, (int fd, const void* buffer, size_t size), (fd, buffer, size), countSystemCall)
VELTRANE_FORWARD(int, nanosleep, (const struct timespec* a, struct timespec* b), (a, b), countSystemCall)
VELTRANE_FORWARD(int, clock_nanosleep, (clockid_t c, int f, const struct timespec* a, struct timespec* b),
                 (c, f, a, b), countSystemCall)
VELTRANE_FORWARD(int, usleep, (useconds_t u), (u), countSystemCall)
VELTRANE_FORWARD(int, sched_yield, (), (), countSystemCall)
VELTRANE_FORWARD(int, poll, (struct pollfd * f, nfds_t n, int t), (f, n, t), countSystemCall)

namespace {
// Variadic functions do not fit the forwarding macro, so these two keep their real addresses here
// and are written out by hand.
std::atomic<int (*)(int, unsigned long, ...)> realIoctl{nullptr};
std::atomic<long (*)(long, ...)> realSyscall{nullptr};
}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) {
    countSystemCall();
    va_list list;
    va_start(list, request);
    // ioctl takes at most one further argument, which is passed on as a pointer-sized value
    // whatever its type.
    void* argument = va_arg(list, void*);
    va_end(list);
    auto real = realIoctl.load(std::memory_order_relaxed);
    if (!real) {
        real = next<int (*)(int, unsigned long, ...)>("ioctl");
        realIoctl.store(real, std::memory_order_relaxed);
    }
    return real(fd, request, argument);
}

extern "C" long syscall(long number, ...) {
    countSystemCall();
    va_list list;
    va_start(list, number);
    // The kernel takes at most six arguments, so six are passed on whatever the call number. Futex
    // waits made through syscall() are counted this way.
    long a = va_arg(list, long), b = va_arg(list, long), c = va_arg(list, long), d = va_arg(list, long),
         e = va_arg(list, long), f = va_arg(list, long);
    va_end(list);
    auto real = realSyscall.load(std::memory_order_relaxed);
    if (!real) {
        real = next<long (*)(long, ...)>("syscall");
        realSyscall.store(real, std::memory_order_relaxed);
    }
    return real(number, a, b, c, d, e, f);
}

bool veltrane::testing::RealtimeProbe::seesSystemCalls() { return true; }

#endif
