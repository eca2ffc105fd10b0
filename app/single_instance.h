// SPDX-License-Identifier: GPL-3.0-or-later
// The per-user lock that keeps a second copy of Veltrane from running: a file
// in the runtime directory held with flock for the life of the process.
#pragma once

#include <QString>

namespace veltrane {

class SingleInstance {
public:
    // Either the open descriptor holding the lock, or the POSIX error that
    // prevented taking it.
    struct Lock {
        int descriptor = -1;
        int error = 0;
        bool held() const { return descriptor >= 0; }
    };

    // $XDG_RUNTIME_DIR when it is a directory of ours that only we can use;
    // otherwise the private fallback "$XDG_CACHE_HOME/Veltrane/runtime"
    // (~/.cache when unset; created 0700, refused when it is a link or someone
    // else's), never a name in the shared temporary folder that another user
    // could take first. Empty when neither can be used. Prints nothing.
    static QString runtimeDirectory();
    // Why the last runtimeDirectory() found no folder, naming it; empty when it found one.
    static QString runtimeDirectoryRefusal();
    // "<runtime directory>/<identifier>.instance-lock"; empty without a runtime
    // directory. Reads no settings, so it cannot block.
    static QString lockPath();
    // Takes the lock now (the lazy value's computation, exposed for tests).
    static Lock acquire(const QString& path);
    // Evaluated once, on first use; the descriptor is never closed.
    static const Lock& lock();
    // Returns only while the lock is held. Another instance holding it: exit 0,
    // silently. Any other failure: the message on standard error (naming a
    // refused folder), exit 1.
    static void enforce();
    // "Veltrane couldn't acquire its instance lock: " + the error's description.
    static QString failureMessage(int error);
};

}  // namespace veltrane
