// SPDX-License-Identifier: GPL-3.0-or-later
// The audio layer the application runs on: the PipeWire one.
#pragma once

#include "audio_route.h"

namespace veltrane {

// Dependencies of an AudioRoute over PipeWire, with the system clock and Qt timers.
// The audio layer's diagnostics go to the logging category "veltrane.route",
// warnings shown by default, the rest with QT_LOGGING_RULES or this switch.
AudioRoute::Dependencies audioRouteDependencies();
void enableVerboseAudioLog();

}  // namespace veltrane
