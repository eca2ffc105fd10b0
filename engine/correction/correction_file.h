// SPDX-License-Identifier: GPL-3.0-or-later
// Headphone corrections as the AutoEq project publishes them, in Equalizer
// APO's two text forms: "GraphicEQ: f g; f g; ..." and parametric lines
// "Filter N: ON PK Fc f Hz Gain g dB Q q" (with LSC/HSC shelves) after a
// "Preamp:" line. Read with fixed bounds; the preamp is not kept, since
// amplification is the user's own setting.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace veltrane::correction {

inline constexpr size_t kMaximumFileBytes = 256 * 1024;
inline constexpr size_t kMaximumLineBytes = 4 * 1024;
inline constexpr size_t kMaximumEntries = 1000;  // points, and filters
inline constexpr double kLowestFrequency = 1.0;
inline constexpr double kHighestFrequency = 100000.0;
inline constexpr double kLargestGain = 100.0;  // dB either way

enum class FilterType { Peaking, LowShelf, HighShelf };

struct Filter {
    FilterType type;
    double frequency;  // Hz
    double gain;       // dB
    double q;
};

struct GraphicPoint {
    double frequency;  // Hz
    double gain;       // dB
};

struct Correction {
    std::vector<GraphicPoint> points;  // sorted by frequency
    std::vector<Filter> filters;       // the ones switched on
    double preamp = 0;                 // read, not applied

    // The target response in dB at `frequency`: the filters as biquads at
    // `rate`, plus the graphic points interpolated on a log-frequency axis
    // (held flat beyond the first and the last point).
    double decibels(double frequency, double rate = 48000.0) const;
};

struct CorrectionRead {
    std::optional<Correction> correction;
    // Why it was refused, in words to follow the file's name:
    // "it is larger than 256 KiB", "line 3 is longer than 4 KiB", ...
    std::string problem;
};

// Parses the text of a file.
CorrectionRead parseCorrection(const std::string& text);
// Reads a regular file (at most kMaximumFileBytes + 1 bytes, whatever it
// reports; a FIFO, device or directory is refused without waiting on it).
CorrectionRead readCorrectionFile(const std::string& path);

}  // namespace veltrane::correction
