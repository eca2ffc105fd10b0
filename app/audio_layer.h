// The audio layer the application runs on: the PipeWire one.
#pragma once

#include "audio_route.h"

namespace veltrane {

// Dependencies of an AudioRoute over PipeWire, with the system clock and Qt timers.
AudioRoute::Dependencies audioRouteDependencies();

}  // namespace veltrane
