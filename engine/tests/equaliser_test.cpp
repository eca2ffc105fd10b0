// SPDX-License-Identifier: GPL-3.0-or-later
// The equaliser: gain at a band's centre, silent bands, and the glide of every
// smoothed parameter.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>

#include "engine_test_support.h"

namespace veltrane::engine::testing {
namespace {

// The squares are summed in double, so 24000 float samples add up with little rounding. `count`
// must not be 0, and `first + count` must stay within `v`.
double rms(const std::vector<float>& v, size_t first, size_t count) {
    double sum = 0.0;
    for (size_t i = first; i < first + count; ++i) sum += static_cast<double>(v[i]) * v[i];
    return std::sqrt(sum / static_cast<double>(count));
}

// The window covers whole periods, so the mean square does not depend on where in the sine it
// starts. At 48000 Hz a 1000 Hz period is 48 frames, and 48 * 500 frames hold exactly 500 of them.
struct CentreCase {
    uint32_t band;
    float decibels;
    double rate;
    double frequency;  // where the band's filter peaks
    uint32_t window;   // a whole number of periods, in frames
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to print a failing
// parameter readably instead of as raw bytes.
void PrintTo(const CentreCase& c, std::ostream* os) {
    *os << "band " << c.band << " " << c.decibels << " dB at " << c.frequency << " Hz, rate " << c.rate;
}

class BandCentre : public ::testing::TestWithParam<CentreCase> {};

// At its centre the filter passes the sine unchanged, so output over input is the linear gain: 6
// dB gives 10^(6/20) = 1.9953.
TEST_P(BandCentre, GainIsTheBandsGainAlone) {
    const CentreCase c = GetParam();
    Engine engine = enabledEngine(c.rate);
    VLSetEQBand(engine.get(), c.band, c.decibels);
    // Half a second, 24000 frames at 48000 Hz, is left out of the measurement. It outlasts the
    // gain's glide, which takes 1020 frames for 6 dB, and gives the filter time to settle.
    const auto settle = static_cast<uint32_t>(0.5 * c.rate);
    // A quarter of full scale leaves headroom: 0.25 * 1.9953 is about 0.499, well below the 0.98
    // ceiling that applies while a band's gain is non-zero.
    const std::vector<float> input = sine(settle + c.window, 1, c.frequency, c.rate, 0.25f);
    const std::vector<float> output = render(engine.get(), Layout::Mono, input);
    const double gain = rms(output, settle, c.window) / rms(input, settle, c.window);
    EXPECT_NEAR(gain, std::pow(10.0, c.decibels / 20.0), 2e-4);
}

// Where a period is not a whole number of frames, the window spans a whole group of them. At 44100
// Hz, 441 frames hold 160 periods of 16000 Hz; at 34000 Hz, 20 frames hold 9 periods of 15300 Hz,
// which is 0.45 of the rate.
INSTANTIATE_TEST_SUITE_P(Bands, BandCentre,
                         ::testing::Values(CentreCase{5, 6.0f, 48000.0, 1000.0, 48 * 500},
                                           CentreCase{5, -6.0f, 48000.0, 1000.0, 48 * 500},
                                           CentreCase{0, 6.0f, 48000.0, 31.25, 1536 * 16},
                                           CentreCase{3, -3.5f, 48000.0, 250.0, 192 * 100},
                                           CentreCase{9, 6.0f, 44100.0, 16000.0, 441 * 50},
                                           // Between 0.45 and 0.5 of the rate a band works at 0.45 of it.
                                           CentreCase{9, 4.0f, 34000.0, 15300.0, 20 * 1000}));

TEST(BandCentre, SixDecibelsOnOneKilohertzDoublesAQuarterScaleSine) {
    Engine engine = enabledEngine();
    VLSetEQBand(engine.get(), 5, 6.0f);
    const std::vector<float> output = render(engine.get(), Layout::Mono, sine(48000, 1, 1000.0, 48000.0, 0.25f));
    float peak = 0.0f;
    // Only the second half is searched, so the lower gain during the glide and the filter's
    // start-up play no part in the peak.
    for (size_t i = 24000; i < output.size(); ++i) peak = std::max(peak, std::fabs(output[i]));
    EXPECT_NEAR(peak, 0.25f * 1.9952623f, 1e-4f);
}

// Band 9 is centred on 16000 Hz, exactly half of this rate, and there it must stay silent although
// its gain is set to 6 dB. The input holds a tone near that limit and then a low one, both under
// the 0.98 ceiling, so nothing else may alter the bits.
TEST(SilentBand, ChangesNothingAtAll) {
    Engine engine = enabledEngine(32000.0);
    VLSetEQBand(engine.get(), 9, 6.0f);
    std::vector<float> input = sine(16000, 2, 15000.0, 32000.0, 0.25f);
    const std::vector<float> low = sine(16000, 2, 440.0, 32000.0, 0.5f);
    input.insert(input.end(), low.begin(), low.end());
    std::string where;
    EXPECT_TRUE(sameBits(render(engine.get(), Layout::Interleaved, input), input, &where)) << where;
}

TEST(ZeroGainBand, AddsNothingEvenWhenItsFilterOutgrowsFloat) {
    // A square wave near the top of the float range at 1000 Hz: the 1000 Hz
    // band's output exceeds the largest float, which must not matter while its
    // gain is 0. Another band's gain is non-zero, so the weighted sum runs.
    Engine engine = enabledEngine();
    VLSetEQBand(engine.get(), 0, 6.0f);
    std::vector<float> input(4800);
    // The sign flips every 24 samples, which makes a period of 48 frames, or 1000 Hz at 48000 Hz.
    for (size_t i = 0; i < input.size(); ++i) input[i] = (i / 24) % 2 == 0 ? 0.9f * FLT_MAX : -0.9f * FLT_MAX;
    const std::vector<float> output = render(engine.get(), Layout::Mono, input);
    // An infinite band output times a gain of 0 would be NaN, which the final check counts here
    // and replaces with 0.
    EXPECT_EQ(VLSnapshot(engine.get()).invalidSamples, 0u);
    for (size_t i = 0; i < output.size(); ++i) {
        // Band 0 has left 0 by the first frame, so the output ceiling applies from sample 0 and
        // reduces each huge sample to 0.98 with its sign kept.
        ASSERT_EQ(output[i], std::copysign(0.98f, input[i])) << "sample " << i;
    }
}

// `set` changes one control, while `smoothed` and `target` read the gliding value and its goal
// straight from the engine. `frames` is the distance divided by 1/1024, rounded up.
struct GlideCase {
    const char* name;
    std::function<void(VLEngine*)> set;
    std::function<float(const VLEngine&)> smoothed;
    std::function<float(const VLEngine&)> target;
    uint32_t frames;  // the frame on which the target is reached
};

void PrintTo(const GlideCase& c, std::ostream* os) { *os << c.name; }

class Glide : public ::testing::TestWithParam<std::tuple<GlideCase, Layout>> {};

// Rendering stops one frame short of the target, then adds that frame, then 100 more. This pins
// the exact arrival and shows that the value neither overshoots nor drifts afterwards.
TEST_P(Glide, ReachesTheTargetOnTheExpectedFrame) {
    const auto& [c, layout] = GetParam();
    Engine engine = enabledEngine();
    c.set(engine.get());
    const float start = c.smoothed(*engine);
    const float target = c.target(*engine);
    const uint32_t channels = channelsOf(layout);
    // Blocks of 97 frames split the glide over several callbacks, so its progress must carry over
    // from one to the next.
    render(engine.get(), layout, constant(c.frames - 1, channels, 0.1f, 0.1f), 97);
    const float before = c.smoothed(*engine);
    EXPECT_NE(before, target);
    // Full steps of 1/1024 until then.
    EXPECT_FLOAT_EQ(std::fabs(before - start), static_cast<float>(c.frames - 1) / 1024.0f);
    render(engine.get(), layout, constant(1, channels, 0.1f, 0.1f));
    EXPECT_EQ(c.smoothed(*engine), target);
    render(engine.get(), layout, constant(100, channels, 0.1f, 0.1f));
    EXPECT_EQ(c.smoothed(*engine), target);
}

// Band values are the linear gain minus 1, starting at 0. Up 6 dB is 0.99526 * 1024 = 1019.2, so
// frame 1020; down 6 dB is 0.49881 * 1024 = 510.8, so frame 511. Amplification starts at 1 and
// needs 2 * 1024 = 2048 frames to reach 3.
const GlideCase kGlides[] = {
    {"BandUpSixDecibels", [](VLEngine* e) { VLSetEQBand(e, 5, 6.0f); },
     [](const VLEngine& e) { return e.eqCurrent[5]; },
     [](const VLEngine& e) { return e.eqTarget[5].load(); }, 1020},
    {"BandDownSixDecibels", [](VLEngine* e) { VLSetEQBand(e, 2, -6.0f); },
     [](const VLEngine& e) { return e.eqCurrent[2]; },
     [](const VLEngine& e) { return e.eqTarget[2].load(); }, 511},
    {"AmplificationToThree", [](VLEngine* e) { VLSetAmplification(e, 3.0f); },
     [](const VLEngine& e) { return e.currentAmplification; }, [](const VLEngine&) { return 3.0f; }, 2048},
    {"HallEarlyReflections", [](VLEngine* e) { VLSetEffects(e, 3, false); },
     [](const VLEngine& e) { return e.spaceCurrent[0]; }, [](const VLEngine&) { return 0.31f; }, 318},
    {"HallTaps", [](VLEngine* e) { VLSetEffects(e, 3, false); },
     [](const VLEngine& e) { return e.spaceCurrent[1]; }, [](const VLEngine&) { return 0.16f; }, 164},
    {"EmptyRoomTaps", [](VLEngine* e) { VLSetEffects(e, 4, false); },
     [](const VLEngine& e) { return e.spaceCurrent[2]; }, [](const VLEngine&) { return 0.34f; }, 349},
    {"MotionDepth", [](VLEngine* e) { VLSetEffects(e, 0, true); },
     [](const VLEngine& e) { return e.spaceCurrent[3]; }, [](const VLEngine&) { return 1.0f; }, 1024},
    {"Surround", [](VLEngine* e) { VLSetSurround(e, true); },
     [](const VLEngine& e) { return e.surroundCurrent; }, [](const VLEngine&) { return 1.0f; }, 1024},
};

// Each glide runs in both two-channel layouts. The generated names join the glide and layout
// names, and GoogleTest needs them to be unique.
INSTANTIATE_TEST_SUITE_P(Parameters, Glide,
                         ::testing::Combine(::testing::ValuesIn(kGlides),
                                            ::testing::Values(Layout::Interleaved, Layout::Split)),
                         [](const ::testing::TestParamInfo<std::tuple<GlideCase, Layout>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    layoutName(std::get<1>(info.param));
                         });

// A gain of 3.3 dB is 0.4622 above neutral and takes 474 frames each way, so 2000 frames are
// ample. The end must be exactly 0, because any remainder would keep the band in the sum and the
// output ceiling active.
TEST(Glide, BackToNeutralEndsExactlyAtZero) {
    Engine engine = enabledEngine();
    VLSetEQBand(engine.get(), 7, 3.3f);
    render(engine.get(), Layout::Interleaved, constant(2000, 2, 0.1f, 0.1f));
    VLSetEQBand(engine.get(), 7, 0.0f);
    render(engine.get(), Layout::Interleaved, constant(2000, 2, 0.1f, 0.1f));
    EXPECT_EQ(engine->eqCurrent[7], 0.0f);
    // With every gain back at 0 the output is the input again, bit for bit.
    const std::vector<float> input = noise(1000, 2, 0.7f, 8);
    const std::vector<float> output = render(engine.get(), Layout::Interleaved, input);
    std::string where;
    EXPECT_TRUE(sameBits(output, input, &where)) << where;
}

}  // namespace
}  // namespace veltrane::engine::testing
