// SPDX-License-Identifier: GPL-3.0-or-later
// The equaliser's magnitude response, worked out from the coefficients and the
// band gains the engine itself uses, so that a drawn curve or a fitted
// correction is what the render path does. C++ only; not part of the twelve
// VL functions.
#pragma once

#include <array>
#include <complex>
#include <vector>

namespace veltrane {

inline constexpr int kEqualiserBands = 10;
using EqualiserGains = std::array<double, kEqualiserBands>;  // decibels, band order

class EqualiserResponse {
public:
    // At the rate the engine would run for `sampleRate` (48 kHz for one it
    // refuses).
    explicit EqualiserResponse(double sampleRate = 48000.0);

    double sampleRate() const { return rate_; }
    // Band k's band-pass at `frequency` Hz (0 dB and no phase at its centre).
    std::complex<double> band(int k, double frequency) const;
    // A band's weight as the engine applies it: 10^(dB/20) - 1 in single
    // precision, the decibels limited to -6 ... +6.
    static double weight(double decibels);
    // The equaliser's gain in dB at `frequency` for these band gains.
    double decibels(const EqualiserGains& gains, double frequency) const;
    std::vector<double> decibels(const EqualiserGains& gains, const std::vector<double>& frequencies) const;

private:
    struct Band {
        double b0, a1, a2;
    };
    double rate_;
    std::array<Band, kEqualiserBands> bands_;
};

// `count` frequencies evenly spaced on a log axis from `low` to `high`.
std::vector<double> logFrequencies(double low, double high, int count);

}  // namespace veltrane
