// SPDX-License-Identifier: GPL-3.0-or-later
// The response function against the engine: what it says of a gain set is
// the level of a steady sine rendered through the engine.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine_test_support.h"
#include "veltrane_response.h"

namespace veltrane::engine::testing {
namespace {

// The amplitude of the sine at `frequency` in `samples` from `first` on: a
// least-squares fit of a sine and a cosine, exact for any window length.
double sineAmplitude(const std::vector<float>& samples, size_t first, size_t count, double frequency, double rate) {
    // The five sums are the terms of the normal equations for fitting y = a·sin + b·cos; they need
    // one pass and no stored waveform.
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (size_t i = first; i < first + count; ++i) {
        // The phase counts from sample 0 of the render, not from `first`. Another origin would
        // only shift the fitted phase, which the result drops.
        const double phase = kTwoPi * frequency * static_cast<double>(i) / rate;
        const double s = std::sin(phase), c = std::cos(phase), y = samples[i];
        ss += s * s;
        cc += c * c;
        sc += s * c;
        ys += y * s;
        yc += y * c;
    }
    // Cramer's rule on the two-by-two system. Over many cycles ss and cc are each near count / 2
    // and sc near 0; at frequency 0 every s is 0, so det would be 0 and the fit undefined.
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    // Taking the length of (a, b) discards the phase, so the delay and phase shift of the filters
    // do not count as error.
    return std::hypot(a, b);
}

struct ResponseCase {
    double rate;
    uint32_t seed;
};

class ResponseAgainstEngine : public ::testing::TestWithParam<ResponseCase> {};

TEST_P(ResponseAgainstEngine, RandomGainSetsAgreeWithinFiveHundredthsOfADecibel) {
    const ResponseCase c = GetParam();
    std::mt19937 random(c.seed);
    std::uniform_real_distribution<double> gain(-6.0, 6.0);
    const EqualiserResponse response(c.rate);
    // The top stays below half the rate: 0.47 of 34000 is 15980 Hz, while at 44100 and 48000 the
    // 20000 Hz limit applies.
    const std::vector<double> frequencies = logFrequencies(20.0, std::min(20000.0, 0.47 * c.rate), 40);
    for (int set = 0; set < 3; ++set) {
        EqualiserGains gains{};
        Settings settings;
        for (int k = 0; k < kBands; ++k) {
            // Whole decibels as the faders give, and some in between.
            gains[k] = set == 0 ? std::round(gain(random)) : gain(random);
            settings.eq[k] = static_cast<float>(gains[k]);
        }
        double worst = 0.0;
        for (double f : frequencies) {
            // A new engine for each frequency, so no filter state or gain glide from the previous
            // sine reaches this one.
            Engine engine = enabledEngine(c.rate);
            push(engine.get(), settings);
            // Past the glide (about 21 ms) and the slowest band's ringing.
            const auto settle = static_cast<size_t>(0.4 * c.rate);
            // At 48000 Hz this measures 9600 frames after skipping 19200; at 20 Hz the window
            // holds four cycles.
            const auto window = static_cast<size_t>(0.2 * c.rate);
            const float amplitude = 0.1f;
            const std::vector<float> output =
                render(engine.get(), Layout::Mono, sine(static_cast<uint32_t>(settle + window), 1, f, c.rate, amplitude));
            const double rendered = 20.0 * std::log10(sineAmplitude(output, settle, window, f, c.rate) / amplitude);
            const double computed = response.decibels(gains, f);
            EXPECT_NEAR(computed, rendered, 0.05) << f << " Hz, set " << set;
            // Kept beside the check so that a passing run still reports how close each set came to
            // the 0.05 dB limit.
            worst = std::max(worst, std::fabs(computed - rendered));
        }
        RecordProperty("worst_db_set" + std::to_string(set), std::to_string(worst));
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, ResponseAgainstEngine,
                         ::testing::Values(ResponseCase{48000.0, 1}, ResponseCase{44100.0, 2},
                                           // Band 9 works at 0.45 of the rate.
                                           ResponseCase{34000.0, 3}));

TEST(Response, FlatGainsAreZeroDecibelsEverywhere) {
    const EqualiserResponse response(48000.0);
    // Compared exactly: with every gain at zero, no rounding residue is accepted at any frequency.
    for (double f : logFrequencies(20.0, 20000.0, 200)) EXPECT_EQ(response.decibels(EqualiserGains{}, f), 0.0);
}

TEST(Response, OneBandAtItsCentreIsItsGainAlone) {
    const EqualiserResponse response(48000.0);
    EqualiserGains gains{};
    gains[5] = 6.0;
    // 1.9952623 is 10^(6/20) to eight digits, so the expected value is 6 dB to within about 1e-7.
    EXPECT_NEAR(response.decibels(gains, 1000.0), 20.0 * std::log10(1.9952623), 1e-6);
}

TEST(Response, ARefusedRateIsTheDefaultRate) {
    EXPECT_EQ(EqualiserResponse(0.0).sampleRate(), 48000.0);
    // NaN needs its own case because it fails every ordered comparison, so a test such as rate <=
    // 0 would not catch it.
    EXPECT_EQ(EqualiserResponse(NAN).sampleRate(), 48000.0);
    EXPECT_EQ(EqualiserResponse(44100.0).sampleRate(), 44100.0);
}

TEST(Response, ABandAtOrAboveHalfTheRateAddsNothing) {
    const EqualiserResponse response(32000.0);
    EqualiserGains gains{};
    gains[9] = 6.0;
    // Half of 32000 is 16000 Hz and the sweep ends at 15000, so band 9's 6 dB must leave an exact
    // 0 over all of it.
    for (double f : logFrequencies(20.0, 15000.0, 50)) EXPECT_EQ(response.decibels(gains, f), 0.0);
}

TEST(LogFrequencies, SpanTheRangeEvenlyOnALogAxis) {
    // Four points leave three equal ratios over a span of 1000, so each is ten times the one
    // before. The last must equal the upper limit exactly, not merely come close through a power.
    const std::vector<double> f = logFrequencies(20.0, 20000.0, 4);
    ASSERT_EQ(f.size(), 4u);
    EXPECT_DOUBLE_EQ(f[0], 20.0);
    EXPECT_NEAR(f[1], 200.0, 1e-9);
    EXPECT_NEAR(f[2], 2000.0, 1e-9);
    EXPECT_EQ(f[3], 20000.0);
}

}  // namespace
}  // namespace veltrane::engine::testing
