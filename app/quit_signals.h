// SPDX-License-Identifier: GPL-3.0-or-later
// SIGINT and SIGTERM for the whole process. The handlers are installed first
// thing in main, before anything can block (a settings file, a slow server),
// so a quit request is never lost and never kills the process half-way.
// Until a session takes the signals over, nothing has started that needs
// cleaning up, so a signal ends the process at once with status 0. Once taken
// over, a signal is one byte on a self-pipe that the event loop reads.
#pragma once

namespace veltrane::QuitSignals {

// Installs the handlers (once; later calls only report whether that worked).
bool install();
// From now on a signal is a byte on descriptor(); false when install() failed.
bool takeOver();
// The read end of the self-pipe (non-blocking), or -1.
int descriptor();
// Drains the pipe; true when at least one signal arrived.
bool drain();
// The default dispositions again (a session that ends, the route probe, which
// keeps the system's own handling).
void restoreDefaults();

}  // namespace veltrane::QuitSignals
