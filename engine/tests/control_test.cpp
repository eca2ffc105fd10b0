// SPDX-License-Identifier: GPL-3.0-or-later
// The control interface: what each setter stores, rate configuration, reset,
// the counters and the snapshot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine_test_support.h"

namespace veltrane::engine::testing {
namespace {

// Each setter test primes a field with a value that no case expects, makes the call under test and
// reads the stored field, so a call that was ignored cannot pass for one that stored the right
// value. Rate tests compare the fields derived from the rate as one block of bytes. The reset and
// rate-change tests first run dirty to fill settings, filter state and counters, then check which
// of them were cleared and which were kept.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Finite factors clamp to 1 to 3, so 5 stores 3 and 0.5 stores 1. Infinity does not clamp to the
// nearer end: like NaN, it stores 1.
struct AmplificationCase {
    float given;
    float stored;
};

class AmplificationSetter : public ::testing::TestWithParam<AmplificationCase> {};

TEST_P(AmplificationSetter, StoresTheClampedFactor) {
    Engine engine(VLCreate());
    // No case expects 2, so a call that left the old factor in place would fail.
    VLSetAmplification(engine.get(), 2.0f);
    VLSetAmplification(engine.get(), GetParam().given);
    EXPECT_EQ(engine->amplification.load(), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Values, AmplificationSetter,
                         ::testing::Values(AmplificationCase{kNaN, 1.0f}, AmplificationCase{kInf, 1.0f},
                                           AmplificationCase{-kInf, 1.0f}, AmplificationCase{0.5f, 1.0f},
                                           AmplificationCase{-2.0f, 1.0f}, AmplificationCase{5.0f, 3.0f},
                                           AmplificationCase{1.35f, 1.35f}, AmplificationCase{1.0f, 1.0f},
                                           AmplificationCase{3.0f, 3.0f}));

// The stored value is 10^(dB/20) - 1 after a clamp to 6 dB either way. For 12 dB the clamp gives
// 6, 10^0.3 is 1.9952623, and 0.9952623 is stored; -40 dB becomes -6 and stores -0.4988128.
// Non-finite decibels store 0, which is flat.
struct BandCase {
    uint32_t band;
    float decibels;
    float stored;
};

class EqualiserSetter : public ::testing::TestWithParam<BandCase> {};

TEST_P(EqualiserSetter, StoresTheLinearGainMinusOne) {
    Engine engine(VLCreate());
    const BandCase c = GetParam();
    // Starting from 2 dB shows that NaN and infinity reset the band to 0 instead of leaving its
    // earlier gain.
    VLSetEQBand(engine.get(), c.band, 2.0f);
    VLSetEQBand(engine.get(), c.band, c.decibels);
    EXPECT_FLOAT_EQ(engine->eqTarget[c.band].load(), c.stored);
    for (uint32_t other = 0; other < 10; ++other) {
        if (other != c.band) {
            EXPECT_EQ(engine->eqTarget[other].load(), 0.0f) << "band " << other;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Values, EqualiserSetter,
                         ::testing::Values(BandCase{3, kNaN, 0.0f}, BandCase{3, kInf, 0.0f}, BandCase{3, -kInf, 0.0f},
                                           BandCase{3, 12.0f, 0.9952623f}, BandCase{3, 6.0f, 0.9952623f},
                                           BandCase{3, -6.0f, -0.4988128f}, BandCase{3, -40.0f, -0.4988128f},
                                           BandCase{3, 0.0f, 0.0f}, BandCase{0, 3.0f, 0.4125375f},
                                           BandCase{9, -3.0f, -0.2920542f}));

TEST(EqualiserSetter, BandAboveNineChangesNothing) {
    Engine engine(VLCreate());
    // The gains run from -4.5 to 4.5 dB in whole steps and skip 0, so each band holds its own
    // nonzero value and a stray write to any of them shows.
    for (uint32_t band = 0; band < 10; ++band) VLSetEQBand(engine.get(), band, static_cast<float>(band) - 4.5f);
    float before[10];
    for (int band = 0; band < 10; ++band) before[band] = engine->eqTarget[band].load();
    std::vector<unsigned char> instance(sizeof(VLEngine));
    // The whole instance is copied as raw bytes, so a write past the end of eqTarget into a
    // neighbouring field is caught too.
    std::memcpy(instance.data(), static_cast<const void*>(engine.get()), sizeof(VLEngine));
    // 10 is the first index past the end and 0xffffffff the largest a uint32_t holds. NaN and
    // finite gains are both tried, because the band has to be rejected whichever way the gain
    // would be handled.
    for (uint32_t band : {10u, 11u, 255u, 0xffffffffu}) {
        for (float db : {kNaN, 0.0f, -6.0f, 6.0f}) VLSetEQBand(engine.get(), band, db);
    }
    for (int band = 0; band < 10; ++band) EXPECT_EQ(engine->eqTarget[band].load(), before[band]) << "band " << band;
    // Not a byte of the instance changed, padding included.
    EXPECT_EQ(std::memcmp(instance.data(), static_cast<const void*>(engine.get()), sizeof(VLEngine)), 0);
}

// A room above 4 stores 0, not the nearest room: 5 and 0xffffffff both give 0. The motion switch
// is stored even when the room is out of range.
struct EffectsCase {
    uint32_t room;
    bool motion;
    uint32_t storedRoom;
};

class EffectsSetter : public ::testing::TestWithParam<EffectsCase> {};

TEST_P(EffectsSetter, StoresRoomZeroToFourAndTheMotionSwitch) {
    Engine engine(VLCreate());
    // Room 2 is not an expected result and motion starts as the opposite of the case's value, so
    // both fields have to be written by the second call.
    VLSetEffects(engine.get(), 2, !GetParam().motion);
    VLSetEffects(engine.get(), GetParam().room, GetParam().motion);
    EXPECT_EQ(engine->room.load(), GetParam().storedRoom);
    EXPECT_EQ(engine->motion.load(), GetParam().motion);
}

INSTANTIATE_TEST_SUITE_P(Values, EffectsSetter,
                         ::testing::Values(EffectsCase{7, true, 0}, EffectsCase{5, false, 0},
                                           EffectsCase{0xffffffffu, true, 0}, EffectsCase{4, true, 4},
                                           EffectsCase{3, false, 3}, EffectsCase{0, true, 0}));

TEST(SurroundSetter, StoresTheSwitch) {
    Engine engine(VLCreate());
    VLSetSurround(engine.get(), true);
    EXPECT_TRUE(engine->surround.load());
    VLSetSurround(engine.get(), false);
    EXPECT_FALSE(engine->surround.load());
}

// The rate-dependent fields, copied for comparison.
struct RateFields {
    // Only ten bands are held, and the copy lengths in rateFields come from these arrays rather
    // than from the engine's.
    double b0[10], a1[10], a2[10];
    float motionStep;
    uint32_t delay[2];
};

RateFields rateFields(const VLEngine& e) {
    RateFields f;
    // The members take 252 bytes, and alignment to 8 pads the struct to 256. Zeroing it first
    // keeps stray padding bytes from making equal fields compare as different.
    std::memset(&f, 0, sizeof f);
    std::memcpy(f.b0, e.eqB0, sizeof f.b0);
    std::memcpy(f.a1, e.eqA1, sizeof f.a1);
    std::memcpy(f.a2, e.eqA2, sizeof f.a2);
    f.motionStep = e.motionStep;
    f.delay[0] = e.delay[0];
    f.delay[1] = e.delay[1];
    return f;
}

// A comparison of bytes is stricter than ==, since 0.0 and -0.0 differ here. It depends on
// rateFields having cleared the padding.
bool sameRateFields(const RateFields& a, const RateFields& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class UnusableRate : public ::testing::TestWithParam<double> {};

TEST_P(UnusableRate, ConfiguresAsFor48000) {
    Engine reference(VLCreate());
    Engine engine(VLCreate());
    // Moving away from 48000 first proves that an unusable rate rewrites the fields; a call that
    // merely returned early would leave those for 96000. The reference engine is untouched since
    // creation.
    VLConfigureRate(engine.get(), 96000.0);
    VLConfigureRate(engine.get(), GetParam());
    EXPECT_TRUE(sameRateFields(rateFields(*engine), rateFields(*reference)));
    EXPECT_EQ(engine->delay[0], 912u);
    EXPECT_EQ(engine->delay[1], 1296u);
}

// 7999.999 and 192000.001 sit just outside the usable range, whose two ends, 8000 and 192000, are
// accepted in the UsableRate cases.
INSTANTIATE_TEST_SUITE_P(Values, UnusableRate,
                         ::testing::Values(4000.0, 7999.999, 192000.001, 250000.0, 0.0, -48000.0,
                                           std::numeric_limits<double>::quiet_NaN(),
                                           std::numeric_limits<double>::infinity(),
                                           -std::numeric_limits<double>::infinity()));

// The delays are 19 ms and 27 ms in frames, with the fraction dropped: at 44100 Hz, 837.9 becomes
// 837 and 1190.7 becomes 1190. At 8000 Hz bands 7 to 9 have a zero eqB0, at 32000 Hz only band 9,
// and from 44100 Hz none.
struct RateCase {
    double rate;
    uint32_t delay0;
    uint32_t delay1;
    int silentFrom;  // first band with eqB0 exactly 0; 10 when none is
};

class UsableRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(UsableRate, UsesTheRateItself) {
    const RateCase c = GetParam();
    Engine engine(VLCreate());
    VLConfigureRate(engine.get(), c.rate);
    EXPECT_EQ(engine->delay[0], c.delay0);
    EXPECT_EQ(engine->delay[1], c.delay1);
    // A full turn is spread over 8 × rate steps. At 48000 Hz that is 384000 steps of about
    // 1.636e-05 radians, the value the Create test expects.
    EXPECT_FLOAT_EQ(engine->motionStep, static_cast<float>(2.0 * M_PI / (8.0 * c.rate)));
    for (int band = 0; band < 10; ++band) {
        if (band < c.silentFrom) {
            EXPECT_GT(engine->eqB0[band], 0.0) << "band " << band;
        } else {
            EXPECT_EQ(engine->eqB0[band], 0.0) << "band " << band;
        }
        // The feedback coefficients must be finite for silent bands too, where only eqB0 is zero.
        EXPECT_TRUE(std::isfinite(engine->eqA1[band]) && std::isfinite(engine->eqA2[band])) << "band " << band;
    }
}

INSTANTIATE_TEST_SUITE_P(Values, UsableRate,
                         ::testing::Values(RateCase{8000.0, 152, 216, 7}, RateCase{32000.0, 608, 864, 9},
                                           RateCase{44100.0, 837, 1190, 10}, RateCase{48000.0, 912, 1296, 10},
                                           RateCase{192000.0, 3648, 5184, 10}));

TEST(Create, StartsNeutralDisabledAndConfiguredFor48000) {
    Engine engine(VLCreate());
    ASSERT_NE(engine, nullptr);
    const VLEngine& e = *engine;
    EXPECT_FALSE(e.enabled.load());
    EXPECT_EQ(e.amplification.load(), 1.0f);
    EXPECT_EQ(e.currentAmplification, 1.0f);
    EXPECT_EQ(e.room.load(), 0u);
    EXPECT_FALSE(e.motion.load());
    EXPECT_FALSE(e.surround.load());
    for (int band = 0; band < 10; ++band) {
        EXPECT_EQ(e.eqTarget[band].load(), 0.0f);
        EXPECT_EQ(e.eqCurrent[band], 0.0f);
    }
    EXPECT_FLOAT_EQ(e.motionStep, 1.636246e-05f);
    EXPECT_EQ(e.delay[0], 912u);
    EXPECT_EQ(e.delay[1], 1296u);
    // This engine goes to 32000 and back. Matching the fresh one byte for byte shows that creation
    // configures 48000 and that nothing of the earlier rate lingers.
    Engine configured(VLCreate());
    VLConfigureRate(configured.get(), 32000.0);
    VLConfigureRate(configured.get(), 48000.0);
    EXPECT_TRUE(sameRateFields(rateFields(e), rateFields(*configured)));
    const VLStats s = VLSnapshot(&e);
    EXPECT_EQ(s.callbacks + s.shortBuffers + s.invalidSamples + s.overloads, 0u);
    EXPECT_EQ(s.inputPeak + s.outputPeak + s.inputRMS + s.outputRMS, 0.0f);
}

// Everything a route run leaves behind: settings, glides, filter and delay
// state, counters and levels.
void dirty(VLEngine* engine) {
    VLEnable(engine, true);
    push(engine, everyEffect());
    render(engine, Layout::Interleaved, noise(3000, 2, 0.5f, 1));
    // The Reset test requires invalidSamples and shortBuffers to be above zero after dirty. This
    // one-frame call supplies a NaN sample and an output list whose second buffer has no
    // counterpart in the input.
    const float bad[2] = {std::numeric_limits<float>::quiet_NaN(), 0.0f};
    VLBufferList<1> in;
    VLBufferList<2> out;
    float sink[2][2];
    in.mNumberBuffers = 1;
    in.mBuffers[0] = {2, sizeof bad, const_cast<float*>(bad)};
    out.mNumberBuffers = 2;
    out.mBuffers[0] = {2, sizeof sink[0], sink[0]};
    out.mBuffers[1] = {2, sizeof sink[1], sink[1]};
    VLCallback(0, nullptr, in.list(), nullptr, out.list(), nullptr, engine);
    VLOverload(engine);
}

TEST(Reset, ReturnsToTheCreatedStateButKeepsTheRate) {
    Engine engine(VLCreate());
    VLConfigureRate(engine.get(), 96000.0);
    // Taken before dirty and reset, at a rate other than the default, so a reset that fell back to
    // 48000 would be noticed.
    const RateFields rate = rateFields(*engine);
    dirty(engine.get());
    const VLStats before = VLSnapshot(engine.get());
    // These three assertions prove that dirty left something to clear. Without them the checks for
    // zero below could pass on an engine that had never changed.
    ASSERT_GT(before.shortBuffers, 0u);
    ASSERT_GT(before.invalidSamples, 0u);
    ASSERT_NE(engine->channel[0].writeIndex, 0u);

    VLReset(engine.get());
    const VLEngine& e = *engine;
    EXPECT_TRUE(sameRateFields(rateFields(e), rate));
    EXPECT_FALSE(e.enabled.load());
    EXPECT_EQ(e.amplification.load(), 1.0f);
    EXPECT_EQ(e.currentAmplification, 1.0f);
    EXPECT_EQ(e.room.load(), 0u);
    EXPECT_FALSE(e.motion.load());
    EXPECT_FALSE(e.surround.load());
    EXPECT_EQ(e.motionPhase, 0.0f);
    EXPECT_EQ(e.surroundCurrent, 0.0f);
    for (int q = 0; q < 4; ++q) EXPECT_EQ(e.spaceCurrent[q], 0.0f);
    for (int band = 0; band < 10; ++band) {
        EXPECT_EQ(e.eqTarget[band].load(), 0.0f);
        EXPECT_EQ(e.eqCurrent[band], 0.0f);
    }
    for (const ChannelState& ch : e.channel) {
        EXPECT_EQ(ch.writeIndex, 0u);
        for (int band = 0; band < kBandLanes; ++band) {
            EXPECT_EQ(ch.s1[band], 0.0);
            EXPECT_EQ(ch.s2[band], 0.0);
        }
        bool silent = true;
        // One flag gathers the whole ring, so a failure is reported once per channel instead of
        // once per sample.
        for (float s : ch.ring) silent &= s == 0.0f;
        EXPECT_TRUE(silent);
    }
    const VLStats s = VLSnapshot(&e);
    EXPECT_EQ(s.callbacks, 0u);
    EXPECT_EQ(s.shortBuffers, 0u);
    EXPECT_EQ(s.invalidSamples, 0u);
    EXPECT_EQ(s.overloads, 0u);
    EXPECT_EQ(s.inputPeak, 0.0f);
    EXPECT_EQ(s.outputPeak, 0.0f);
    EXPECT_EQ(s.inputRMS, 0.0f);
    EXPECT_EQ(s.outputRMS, 0.0f);
}

TEST(Reset, EnableAloneThenGivesUnityGainWhateverWasSetBefore) {
    Engine engine(VLCreate());
    dirty(engine.get());
    VLReset(engine.get());
    VLEnable(engine.get(), true);
    // The engine is enabled with no setter called, so output identical bit for bit means that no
    // gain, filter tail or delayed sound survived the reset. The noise stays under 0.9, within the
    // 0.98 output bound that the concurrency test checks.
    const std::vector<float> input = noise(4000, 2, 0.9f, 2);
    EXPECT_TRUE(sameBits(render(engine.get(), Layout::Interleaved, input), input));
}

TEST(ConfigureRate, KeepsFilterAndDelayStateAndCounters) {
    Engine engine(VLCreate());
    dirty(engine.get());
    // The whole channel is copied, delay ring included, and compared as bytes after the rate
    // change. A rate change therefore must not clear or rescale filter memory.
    const ChannelState before = engine->channel[1];
    float current[kBandLanes];
    std::memcpy(current, engine->eqCurrent, sizeof current);
    const VLStats stats = VLSnapshot(engine.get());
    VLConfigureRate(engine.get(), 44100.0);
    EXPECT_EQ(std::memcmp(&before, &engine->channel[1], sizeof before), 0);
    EXPECT_EQ(std::memcmp(current, engine->eqCurrent, sizeof current), 0);
    EXPECT_EQ(VLSnapshot(engine.get()).callbacks, stats.callbacks);
    // Both values come from everyEffect, which dirty pushes; changing them there means changing
    // them here.
    EXPECT_EQ(engine->amplification.load(), 3.0f);
    EXPECT_EQ(engine->room.load(), 3u);
}

TEST(Overload, CountsOnlyOverloads) {
    Engine engine(VLCreate());
    dirty(engine.get());
    // dirty has already reported one overload, so a count of exactly 3 also shows that the reset
    // started again from zero.
    VLReset(engine.get());
    for (int i = 0; i < 3; ++i) VLOverload(engine.get());
    const VLStats s = VLSnapshot(engine.get());
    EXPECT_EQ(s.overloads, 3u);
    EXPECT_EQ(s.callbacks, 0u);
    EXPECT_EQ(s.shortBuffers, 0u);
    EXPECT_EQ(s.invalidSamples, 0u);
}

TEST(Snapshot, CopiesTheCountersAndLevels) {
    Engine engine = enabledEngine();
    const std::vector<float> input = constant(256, 2, 0.5f, -0.25f);
    // A block as long as the input gives exactly one callback, which the count below relies on.
    render(engine.get(), Layout::Interleaved, input, 256);
    VLOverload(engine.get());
    const VLStats s = VLSnapshot(engine.get());
    EXPECT_EQ(s.callbacks, 1u);
    EXPECT_EQ(s.overloads, 1u);
    EXPECT_EQ(s.inputPeak, 0.5f);
    EXPECT_EQ(s.outputPeak, 0.5f);
    // The RMS covers both channels together: 0.5 squared is 0.25, -0.25 squared is 0.0625, and the
    // root of their mean, 0.15625, is about 0.395. The peak is the largest magnitude, here the
    // left channel's 0.5.
    EXPECT_FLOAT_EQ(s.inputRMS, std::sqrt((0.25f + 0.0625f) / 2.0f));
    EXPECT_FLOAT_EQ(s.outputRMS, s.inputRMS);
}

}  // namespace
}  // namespace veltrane::engine::testing
