// SPDX-License-Identifier: GPL-3.0-or-later
// AutoEq headphone corrections: any text gives either a correction within
// the reader's bounds or a reason; a correction's fit is finite, in whole
// decibels and within the faders' range.
#include <cmath>
#include <string>

#include "correction_fit.h"
#include "fuzz_check.h"

using namespace veltrane::correction;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built from pointer and length, so zero bytes within the input stay part of the text.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const CorrectionRead read = parseCorrection(text);
    if (!read.correction) {
        FUZZ_CHECK(!read.problem.empty(), "a refused file says why");
        // Without the cast, bytes of 0x80 and above would be negative where char is signed, and
        // any UTF-8 text in a reason would fail.
        for (char c : read.problem) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20, "no control characters in a reason");
        return 0;
    }
    const Correction& c = *read.correction;
    FUZZ_CHECK(read.problem.empty(), "a correction comes without a reason");
    // Either list alone is enough; only a correction with both empty is wrong.
    FUZZ_CHECK(!c.points.empty() || !c.filters.empty(), "a correction has something to fit");
    FUZZ_CHECK(c.points.size() <= kMaximumEntries && c.filters.size() <= kMaximumEntries, "entries within bounds");
    for (const GraphicPoint& p : c.points)
        FUZZ_CHECK(p.frequency >= kLowestFrequency && p.frequency <= kHighestFrequency && std::isfinite(p.gain),
                   "points within bounds");
    // A NaN frequency or q also fails here, because its comparisons are false.
    for (const Filter& f : c.filters)
        FUZZ_CHECK(f.frequency >= kLowestFrequency && f.frequency <= kHighestFrequency && std::isfinite(f.gain) &&
                       f.q > 0,
                   "filters within bounds");
    const Fit fit = fitCorrection(c);
    FUZZ_CHECK(std::isfinite(fit.largestError) && std::isfinite(fit.meanError), "the errors are finite");
    // The slack is for rounding: when all errors are equal, their computed mean can land slightly
    // above the largest.
    FUZZ_CHECK(fit.largestError >= fit.meanError - 1e-9, "the largest error is at least the mean");
    // Comparing with the rounded value also rejects NaN, which never equals itself.
    for (double g : fit.gains) FUZZ_CHECK(g == std::round(g) && std::fabs(g) <= 6.0, "whole decibels within ±6");
    return 0;
}
