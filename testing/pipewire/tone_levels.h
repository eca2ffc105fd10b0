// SPDX-License-Identifier: GPL-3.0-or-later
// The level of each tone of a recording on its own: a narrow-band measure
// (one bin of a Hann-windowed discrete Fourier transform) per frequency. Over
// a stretch of a whole number of periods of every tone, tones two or more bins
// apart do not leak into one another's measure, whatever their phase; and a
// tone whose level steps inside the stretch spills little beyond its
// neighbouring bins. With tones at multiples of 100 Hz at least 200 Hz apart
// and windows of 10 or 20 ms, each window gives each tone's level.
#pragma once

#include <cstdint>
#include <vector>

namespace veltrane::testing {

// RMS of the sine at `frequency` in frames [first, first + count) of an
// interleaved stereo recording, both channels together.
double toneRms(const std::vector<float>& stereo, uint64_t first, uint64_t count, double frequency, int rate);

// The same, window by window over the whole recording, a window every `hop`
// frames (0: one after another).
std::vector<double> toneRmsByWindow(const std::vector<float>& stereo, uint64_t window, double frequency, int rate,
                                    uint64_t hop = 0);

}  // namespace veltrane::testing
