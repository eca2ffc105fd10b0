// SPDX-License-Identifier: GPL-3.0-or-later
// The diagnostic capture behind "--route-probe": an unmuted route of its own
// for a few seconds, one report on standard output, and an exit status that
// tells whether audio flowed (0), never arrived (2) or could not be cleaned
// up (3).
#pragma once

#include <QString>

#include <cstdio>

#include "audio_route.h"

namespace veltrane {

struct RouteProbeTimes {
    Seconds inspect{5.0};  // longest wait for the output to be read
    Seconds capture{8.0};
    Seconds cleanup{2.0};
};

// Shortest decimal text that reads back to the same value, always with a
// decimal point: 48000.0, 0.0, 0.25, 0.00001.
QString shortestDecimal(double value);
QString shortestDecimal(float value);

// Runs the probe on the calling (main) thread's event loop and returns the
// exit status. Prints to `out`.
int runRouteProbe(AudioRoute::Dependencies dependencies, std::FILE* out = stdout,
                  RouteProbeTimes times = {});

}  // namespace veltrane
