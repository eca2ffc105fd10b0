// SPDX-License-Identifier: GPL-3.0-or-later
// Fits Veltrane's ten bands to a correction's target response: least squares
// in dB over 20 Hz to 16 kHz on the real response of the band-pass bank (not
// the band centres alone), within the faders' -6 to +6 dB, then in whole
// decibels as the faders take them.
#pragma once

#include <vector>

#include "correction_file.h"
#include "veltrane_response.h"

namespace veltrane::correction {

inline constexpr double kFitLowest = 20.0;
inline constexpr double kFitHighest = 16000.0;

struct Fit {
    EqualiserGains gains{};  // whole dB, -6 to +6
    double largestError = 0;  // dB, over the fitted range
    double meanError = 0;     // dB, mean of the absolute error
    // For drawing: frequencies from 20 Hz to 20 kHz, the target and the
    // equaliser's response with `gains` there.
    std::vector<double> frequencies;
    std::vector<double> target;
    std::vector<double> fitted;
};

// At `rate`, the rate the equaliser runs at (48 kHz when stopped).
Fit fitCorrection(const Correction& correction, double rate = 48000.0);

}  // namespace veltrane::correction
