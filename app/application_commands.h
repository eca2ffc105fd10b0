// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's switches about applications: --list-applications and
// the changes of the stored choice. They run without taking the
// single-instance lock: a running Veltrane sees the stored change itself.
#pragma once

#include "command_line.h"

namespace veltrane {

// Exit status: 0, or 2 when the list cannot be had from PipeWire.
int runApplicationCommands(const CommandLine& line);

}  // namespace veltrane
