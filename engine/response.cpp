// SPDX-License-Identifier: GPL-3.0-or-later
// The equaliser's response from the engine's own coefficients: the output is
// x + sum of g_k * BP_k(x), so its transfer function is 1 + sum g_k H_k(z).
#include "veltrane_response.h"

#include <algorithm>
#include <cmath>

#include "stages.h"

namespace veltrane {

// Computes the equaliser's gain curve without running audio: construction stores each band's
// coefficients at the usable rate, band() evaluates one filter on the unit circle, and decibels()
// adds the weighted bands to the dry path's 1.
EqualiserResponse::EqualiserResponse(double sampleRate) : rate_(engine::usableRate(sampleRate)) {
    for (int k = 0; k < kEqualiserBands; ++k) {
        const engine::BandCoefficients c = engine::bandCoefficients(rate_, k);
        bands_[k] = {c.b0, c.a1, c.a2};
    }
}

std::complex<double> EqualiserResponse::band(int k, double frequency) const {
    const Band& b = bands_[k];
    const double w = engine::kTwoPi * frequency / rate_;
    // z1 is z^-1 at this frequency. At half the rate w is π, so z1 is -1, z2 is 1 and the
    // numerator vanishes, as it does at 0.
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> z2 = z1 * z1;
    return b.b0 * (1.0 - z2) / (1.0 + b.a1 * z1 + b.a2 * z2);
}

double EqualiserResponse::weight(double decibels) {
    return static_cast<double>(engine::bandGain(static_cast<float>(decibels)));
}

double EqualiserResponse::decibels(const EqualiserGains& gains, double frequency) const {
    std::complex<double> h = 1.0;
    for (int k = 0; k < kEqualiserBands; ++k) {
        const double g = weight(gains[k]);
        if (g != 0.0) h += g * band(k, frequency);
    }
    // The floor keeps log10 away from zero: a complete cancellation reads -240 dB.
    return 20.0 * std::log10(std::max(std::abs(h), 1e-12));
}

std::vector<double> EqualiserResponse::decibels(const EqualiserGains& gains,
                                                const std::vector<double>& frequencies) const {
    std::vector<double> result;
    result.reserve(frequencies.size());
    for (double f : frequencies) result.push_back(decibels(gains, f));
    return result;
}

std::vector<double> logFrequencies(double low, double high, int count) {
    std::vector<double> result;
    if (count <= 0) return result;
    if (count == 1) return {low};
    // Needs positive bounds; count 1 has already returned, so the divisor is not zero. From 20 to
    // 20000 with count 4, each point is 10 times the last.
    const double step = std::log(high / low) / (count - 1);
    for (int i = 0; i < count; ++i) result.push_back(low * std::exp(step * i));
    // Rounding in log and exp could miss the upper bound, so it is set exactly.
    result.back() = high;
    return result;
}

}  // namespace veltrane
