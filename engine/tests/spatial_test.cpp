// SPDX-License-Identifier: GPL-3.0-or-later
// Surround, the room models and motion: impulse responses, settling values,
// the motion sweep and its sine.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <map>

#include "engine_test_support.h"

namespace veltrane::engine::testing {
namespace {

// One row of the table below. The response holds output values for an impulse of 0.5, not of 1, so
// a row that changes nothing expects 0.5 at frame 0.
struct ImpulseCase {
    const char* name;
    double rate;
    uint32_t room;
    bool surround;
    Layout layout;
    // Indexes a sample of the first frame, so it must be below the layout's channel count; a mono
    // row can only use 0.
    uint32_t impulseChannel;
    std::map<uint32_t, float> response;  // frame -> value; every other frame is 0
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of a dump
// of its bytes.
void PrintTo(const ImpulseCase& c, std::ostream* os) { *os << c.name; }

class ImpulseResponse : public ::testing::TestWithParam<ImpulseCase> {};

TEST_P(ImpulseResponse, HasExactlyTheRoomsTaps) {
    const ImpulseCase& c = GetParam();
    Engine engine = enabledEngine(c.rate);
    VLSetEffects(engine.get(), c.room, false);
    VLSetSurround(engine.get(), c.surround);
    const uint32_t channels = channelsOf(c.layout);
    // Let the weights settle on silence, so the line holds nothing.
    render(engine.get(), c.layout, constant(2048, channels, 0.0f));
    // 12000 frames reach past the latest tap in the table, frame 11664 of the right channel in the
    // hall.
    std::vector<float> input = constant(12000, channels, 0.0f);
    // Samples are in interleaved order here for the split layout too, so the channel number alone
    // addresses frame 0.
    input[c.impulseChannel] = 0.5f;
    const std::vector<float> output = render(engine.get(), c.layout, input);
    for (uint32_t ch = 0; ch < channels; ++ch) {
        for (uint32_t f = 0; f < 12000; ++f) {
            const float got = output[f * channels + ch];
            const auto tap = c.response.find(f);
            if (ch == c.impulseChannel && tap != c.response.end()) {
                // Taps get a small tolerance because they are products of rounded float weights.
                // ASSERT ends the case at the first wrong frame rather than reporting thousands.
                ASSERT_NEAR(got, tap->second, 1e-6f) << "channel " << ch << " frame " << f;
            } else {
                // Exact zero covers the frames between taps and the whole of the other channel, so
                // a tap one frame off or any leak across channels fails.
                ASSERT_EQ(got, 0.0f) << "channel " << ch << " frame " << f;
            }
        }
    }
}

// Each row's values add up to 0.5, the impulse itself: a room shares the level out between the
// direct sound and its taps. The studio gives 0.44 + 0.039 + 0.021. The hall's taps lie at 1, 2,
// 3, 5, 7 and 9 times a base delay, 912 frames on the left and 1296 on the right at 48000 Hz. At
// 44100 Hz the same 19 ms is 837.9 frames, cut to 837 before multiplying, so the second tap is at
// 1674 and not 1675.
INSTANTIATE_TEST_SUITE_P(
    Rooms, ImpulseResponse,
    ::testing::Values(
        ImpulseCase{"Dry", 48000.0, 0, false, Layout::Interleaved, 0, {{0, 0.5f}}},
        ImpulseCase{"Studio", 48000.0, 1, false, Layout::Interleaved, 0, {{0, 0.44f}, {912, 0.039f}, {1824, 0.021f}}},
        ImpulseCase{"Lounge", 48000.0, 2, false, Layout::Split, 0, {{0, 0.395f}, {912, 0.06825f}, {1824, 0.03675f}}},
        ImpulseCase{"Hall",
                    48000.0,
                    3,
                    false,
                    Layout::Interleaved,
                    0,
                    {{0, 0.265f},
                     {912, 0.10075f},
                     {1824, 0.05425f},
                     {2736, 0.032f},
                     {4560, 0.0232f},
                     {6384, 0.0152f},
                     {8208, 0.0096f}}},
        ImpulseCase{"HallRightChannel",
                    48000.0,
                    3,
                    false,
                    Layout::Split,
                    1,
                    {{0, 0.265f},
                     {1296, 0.10075f},
                     {2592, 0.05425f},
                     {3888, 0.032f},
                     {6480, 0.0232f},
                     {9072, 0.0152f},
                     {11664, 0.0096f}}},
        ImpulseCase{"HallAt44100",
                    44100.0,
                    3,
                    false,
                    Layout::Interleaved,
                    0,
                    {{0, 0.265f},
                     {837, 0.10075f},
                     {1674, 0.05425f},
                     {2511, 0.032f},
                     {4185, 0.0232f},
                     {5859, 0.0152f},
                     {7533, 0.0096f}}},
        ImpulseCase{"EmptyRoom", 48000.0, 4, false, Layout::Interleaved, 0,
                    {{0, 0.33f}, {304, 0.085f}, {456, 0.0544f}, {912, 0.0306f}}},
        ImpulseCase{"EmptyRoomRightChannel", 48000.0, 4, false, Layout::Interleaved, 1,
                    {{0, 0.33f}, {432, 0.085f}, {648, 0.0544f}, {1296, 0.0306f}}},
        // Mono has no partner to widen against, but surround's early reflections remain.
        ImpulseCase{"SurroundMono", 48000.0, 0, true, Layout::Mono, 0, {{0, 0.42f}, {912, 0.052f}, {1824, 0.028f}}}),
    [](const ::testing::TestParamInfo<ImpulseCase>& info) { return std::string(info.param.name); });

class Surround : public ::testing::TestWithParam<Layout> {};

TEST_P(Surround, SettlesAtTheWidenedValues) {
    Engine engine = enabledEngine();
    VLSetSurround(engine.get(), true);
    // The signal is held for 8000 frames so that the weights settle and the delayed reflections
    // carry the same constant; only the last frame is then checked.
    const std::vector<float> output = render(engine.get(), GetParam(), constant(8000, 2, 0.5f, 0.0f));
    // Widening keeps the sum of the channels and enlarges their difference: 0.58 - 0.08 is still
    // 0.5, while the difference grows from 0.5 to 0.66, a factor of 1.32. That is why the silent
    // right channel turns negative.
    EXPECT_NEAR(output[2 * 7999], 0.58f, 1e-6f);
    EXPECT_NEAR(output[2 * 7999 + 1], -0.08f, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Layouts, Surround, ::testing::Values(Layout::Interleaved, Layout::Split),
                         [](const ::testing::TestParamInfo<Layout>& info) { return layoutName(info.param); });

class Motion : public ::testing::TestWithParam<double> {};

TEST_P(Motion, SweepsEachChannelDownToFifteenHundredthsOnceEveryEightSeconds) {
    const double rate = GetParam();
    Engine engine = enabledEngine(rate);
    VLSetEffects(engine.get(), 0, true);
    // One full eight-second cycle, 384000 frames at 48000 Hz, and 2048 more as a margin for the
    // effect to come in.
    const auto frames = static_cast<uint32_t>(8 * rate) + 2048;
    const std::vector<float> output = render(engine.get(), Layout::Interleaved, constant(frames, 2, 0.5f, 0.5f), 4096);
    for (uint32_t ch = 0; ch < 2; ++ch) {
        const std::vector<float> v = channel(output, 2, ch);
        // The frame index of the first minimum. At 48000 Hz it should be near 96000 on the left
        // and 288000 on the right, give or take 960.
        const auto lowest = std::min_element(v.begin(), v.end()) - v.begin();
        // An input of 0.5 that falls to 0.15 has a lowest gain of 0.3.
        EXPECT_NEAR(v[lowest], 0.15f, 2e-6f) << "channel " << ch;
        // Exact equality shows both that unity gain is reached and that no frame exceeds it.
        EXPECT_EQ(*std::max_element(v.begin(), v.end()), 0.5f) << "channel " << ch;
        // Left dips a quarter cycle in, right three quarters in.
        EXPECT_NEAR(static_cast<double>(lowest), (ch == 0 ? 2.0 : 6.0) * rate, 0.02 * rate) << "channel " << ch;
        // While one channel dips the other stays at unity.
        EXPECT_EQ(output[lowest * 2 + (1 - ch)], 0.5f) << "channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, Motion, ::testing::Values(48000.0, 44100.0));

TEST(MotionSine, IsTheCorrectlyRoundedSineOverTheWholePhaseRange) {
    const float special[] = {0.0f, 1e-30f, 0.7853982f, 1.5707964f, 3.1415927f, 4.712389f, 6.283185f, 6.2831850f};
    // The reference is computed in double and rounded once to float, and the comparison is exact:
    // an error of one float unit fails.
    for (float x : special) EXPECT_EQ(motionSine(x), static_cast<float>(std::sin(static_cast<double>(x)))) << x;
    // 2^20 evenly spaced phases from 0 up to just below a full turn.
    constexpr uint32_t kPoints = 1u << 20;
    for (uint32_t i = 0; i < kPoints; ++i) {
        const auto x = static_cast<float>(6.2831853 * i / kPoints);
        ASSERT_EQ(motionSine(x), static_cast<float>(std::sin(static_cast<double>(x)))) << x;
    }
}

}  // namespace
}  // namespace veltrane::engine::testing

namespace veltrane::engine::testing {
namespace {

// The start is a phase in radians, from 0 up to but not including the wrap at 6.2831855.
struct PhaseCase {
    double rate;
    float start;
};

class MotionPhase : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(MotionPhase, IsTheFrameByFrameSumOfSteps) {
    const PhaseCase c = GetParam();
    Engine engine = enabledEngine(c.rate);
    // Written straight into the engine's state, so a case can begin beside a wrap without
    // rendering seconds of audio first.
    engine->motionPhase = c.start;
    VLSetEffects(engine.get(), 0, true);
    // Every frame here has some depth, so every frame advances the phase.
    float expected = c.start;
    const float step = engine->motionStep;
    // 31, 32 and 33 fall on either side of a 32-frame group, and the longer blocks span many. The
    // phase carries over from block to block, so `expected` is not reset.
    for (uint32_t block : {1u, 31u, 32u, 33u, 500u, 4096u}) {
        render(engine.get(), Layout::Interleaved, constant(block, 2, 0.5f, 0.5f), block);
        for (uint32_t f = 0; f < block; ++f) {
            // Added one step at a time in float, since each addition rounds. Start plus n times
            // step would round differently and miss the exact comparison below.
            expected += step;
            if (expected >= 6.2831855f) expected -= 6.2831855f;
        }
        ASSERT_EQ(engine->motionPhase, expected) << "after a block of " << block;
    }
}

// Several starts sit just below 1, 2, 4 or the wrap, where the spacing of floats changes or the
// phase turns over. In the last case the start is 287 units below the wrap: the first two blocks
// make 32 steps of 9 units, 288 in all, where unrounded steps would cover only about 275.
INSTANTIATE_TEST_SUITE_P(Starts, MotionPhase,
                         ::testing::Values(PhaseCase{48000.0, 0.0f}, PhaseCase{48000.0, 0.0039f},
                                           PhaseCase{48000.0, 0.9999f}, PhaseCase{48000.0, 1.9995f},
                                           PhaseCase{48000.0, 3.9999f}, PhaseCase{48000.0, 6.2830f},
                                           PhaseCase{8000.0, 0.5f}, PhaseCase{8000.0, 6.2f},
                                           PhaseCase{22050.0, 3.99f}, PhaseCase{44100.0, 6.28318f},
                                           PhaseCase{96000.0, 1.0f}, PhaseCase{192000.0, 3.99999f},
                                           PhaseCase{192000.0, 0.004f}, PhaseCase{11025.0, 2.0f},
                                           // At 192 kHz each step rounds up to 9 units of the phase's
                                           // binade, more than the step itself: the 31-frame block
                                           // reaches the wrap in its last frame although 32 unrounded
                                           // steps would not.
                                           PhaseCase{192000.0, 6.2831855f - 287 * 0x1p-21f}));

}  // namespace
}  // namespace veltrane::engine::testing
