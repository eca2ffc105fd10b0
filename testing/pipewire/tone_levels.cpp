// SPDX-License-Identifier: GPL-3.0-or-later
#include "tone_levels.h"

#include <cmath>

namespace veltrane::testing {

double toneRms(const std::vector<float>& stereo, uint64_t first, uint64_t count, double frequency, int rate) {
    if (count == 0) return 0;
    const double step = 2 * M_PI * frequency / rate;
    double power = 0;
    for (int channel = 0; channel < 2; ++channel) {
        double re = 0, im = 0, weights = 0;
        for (uint64_t i = 0; i < count; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / static_cast<double>(count));
            const double x = w * stereo[(first + i) * 2 + static_cast<uint64_t>(channel)];
            const double phase = step * static_cast<double>(first + i);
            re += x * std::cos(phase);
            im -= x * std::sin(phase);
            weights += w;
        }
        // A sine of amplitude a gives |X| = a·Σw/2; its RMS is a/√2.
        const double amplitude = 2 * std::hypot(re, im) / weights;
        power += amplitude * amplitude / 2;
    }
    return std::sqrt(power / 2);
}

std::vector<double> toneRmsByWindow(const std::vector<float>& stereo, uint64_t window, double frequency, int rate,
                                    uint64_t hop) {
    std::vector<double> levels;
    const uint64_t frames = stereo.size() / 2;
    if (hop == 0) hop = window;
    // Only whole windows count: 1000 frames with window 480 and hop 240 give starts 0, 240 and
    // 480. A zero window yields an empty list.
    for (uint64_t first = 0; window > 0 && first + window <= frames; first += hop)
        levels.push_back(toneRms(stereo, first, window, frequency, rate));
    return levels;
}

}  // namespace veltrane::testing
