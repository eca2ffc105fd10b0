// SPDX-License-Identifier: GPL-3.0-or-later
#include "quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace veltrane::QuitSignals {

namespace {

// install() makes the pipe and points both signals at onQuitSignal(). That handler ends the
// process until takeOver() sets `delivered`; from then on it writes to the pipe, which drain()
// empties. restoreDefaults() leaves the pipe open, so a later takeOver() only has to set the
// handlers again.
int signalPipe[2] = {-1, -1};
bool installed = false;
// Stays false when the pipe could not be made, so later install() calls report that failure
// without another try.
bool installedOk = false;
std::atomic<bool> delivered{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onQuitSignal(int) {
    // _exit() may be called from a signal handler and, unlike exit(), runs no atexit functions or
    // static destructors.
    if (!delivered.load(std::memory_order_acquire)) ::_exit(0);  // nothing to clean up yet
    const int saved = errno;
    const char byte = 1;
    // On a full pipe the non-blocking write fails at once, which loses nothing: bytes already
    // waiting tell drain() the same.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

bool setDisposition(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0;
}

}  // namespace

bool install() {
    if (installed) return installedOk;
    installed = true;
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    installedOk = setDisposition(onQuitSignal);
    return installedOk;
}

bool takeOver() {
    delivered.store(true, std::memory_order_release);
    if (!install()) return false;
    setDisposition(onQuitSignal);  // again, after a restoreDefaults()
    return true;
}

int descriptor() { return signalPipe[0]; }

bool drain() {
    if (signalPipe[0] < 0) return false;
    char bytes[64];
    bool any = false;
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) any = true;
    return any;
}

void restoreDefaults() { setDisposition(SIG_DFL); }

}  // namespace veltrane::QuitSignals
