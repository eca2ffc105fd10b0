// SPDX-License-Identifier: GPL-3.0-or-later
// The render callback: buffer pairing, the disabled path, bit-identity with
// neutral settings, amplification and limiting, non-finite samples, levels,
// and independence from block size, layout and vector path.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine_test_support.h"

namespace veltrane::engine::testing {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Fills output buffers before a call. It lies far from the input ramp (0.1 upwards in tiny steps)
// and from 0, so an element the engine never wrote can't pass for a copied or zeroed one.
constexpr float kSentinel = 9.0f;

// The byte size is kept separate from the pointer: nullData hands over a null pointer while still
// announcing the full size.
struct BufferShape {
    uint32_t channels;
    uint32_t bytes;
    bool nullData = false;
};

struct PairingCase {
    const char* name;
    std::vector<BufferShape> inputs;
    std::vector<BufferShape> outputs;
    // Expected counter after one callback. The table has at most 1 here, even where two buffers
    // fail to pair, as in MonoAfterThreeChannels.
    uint64_t shortBuffers;
    // Per output buffer, how many leading samples carry the processed input;
    // the rest of the buffer must be zero.
    std::vector<uint32_t> processed;
    bool nullInputList = false;
    bool nullOutputList = false;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name on failure
// instead of the struct's raw bytes.
void PrintTo(const PairingCase& c, std::ostream* os) { *os << c.name; }

// Distinct in-range samples, so that a copied input is recognisable.
float inputSample(size_t buffer, size_t j) { return 0.1f + 0.01f * buffer + 0.0001f * j; }

class BufferPairing : public ::testing::TestWithParam<PairingCase> {};

TEST_P(BufferPairing, ZeroesEveryReachableOutputProcessesWhatPairsAndCountsOnce) {
    const PairingCase& c = GetParam();
    Engine engine = enabledEngine();
    std::vector<std::vector<float>> inData, outData;
    VLBufferList<4> in, out;
    in.mNumberBuffers = static_cast<uint32_t>(c.inputs.size());
    for (size_t i = 0; i < c.inputs.size(); ++i) {
        // The extra element serves two purposes. It gives a partial sample room (66 bytes need 17
        // floats, not 16), and it keeps data() non-null for a size of 0, so EmptyInputBuffer
        // differs from NullInputData.
        inData.emplace_back(c.inputs[i].bytes / 4 + 1);
        for (size_t j = 0; j < inData[i].size(); ++j) inData[i][j] = inputSample(i, j);
        // The pointer stays valid when inData grows later, because moving an inner vector keeps
        // its heap storage.
        in.mBuffers[i] = {c.inputs[i].channels, c.inputs[i].bytes, c.inputs[i].nullData ? nullptr : inData[i].data()};
    }
    out.mNumberBuffers = static_cast<uint32_t>(c.outputs.size());
    for (size_t i = 0; i < c.outputs.size(); ++i) {
        // Like the input, one element longer than the announced size. Here the spare one is a
        // guard that shows writes past the end.
        outData.emplace_back(c.outputs[i].bytes / 4 + 1, kSentinel);
        out.mBuffers[i] = {c.outputs[i].channels, c.outputs[i].bytes,
                           c.outputs[i].nullData ? nullptr : outData[i].data()};
    }
    // The callback is called directly so that malformed lists reach it unchanged. It must return 0
    // for each of these shapes, null lists included.
    EXPECT_EQ(VLCallback(0, nullptr, c.nullInputList ? nullptr : in.list(), nullptr,
                         c.nullOutputList ? nullptr : out.list(), nullptr, engine.get()),
              0);

    const VLStats s = VLSnapshot(engine.get());
    // The callback counts even when a list is null or nothing could be paired.
    EXPECT_EQ(s.callbacks, 1u);
    EXPECT_EQ(s.shortBuffers, c.shortBuffers);
    EXPECT_EQ(s.invalidSamples, 0u);
    for (size_t i = 0; i < c.outputs.size() && !c.nullOutputList; ++i) {
        if (c.outputs[i].nullData) continue;
        const uint32_t samples = c.outputs[i].bytes / 4;
        for (uint32_t j = 0; j < samples; ++j) {
            // Output i is compared with input i, so pairing goes by position in the list. Exact
            // equality is fair because the engine has neutral settings, which leave sample bits
            // alone.
            const float expected = j < c.processed[i] ? inputSample(i, j) : 0.0f;
            ASSERT_EQ(outData[i][j], expected) << "output buffer " << i << " sample " << j;
        }
        // A trailing partial sample is still inside the buffer and is zeroed.
        if (c.outputs[i].bytes % 4 == 0) {
            // With 66 bytes, element 16 covers bytes 64 to 67 and is half inside the buffer, so
            // the guard can only be checked for whole multiples of four.
            EXPECT_EQ(outData[i][samples], kSentinel) << "written past the buffer";
        }
    }
    bool anyProcessed = false;
    for (uint32_t n : c.processed) anyProcessed |= n > 0;
    if (!anyProcessed) {
        // Even the input levels stay 0 here, although cases such as ChannelCountsDiffer do supply
        // input samples: input that reaches no output is not measured.
        EXPECT_EQ(s.inputPeak, 0.0f);
        EXPECT_EQ(s.outputPeak, 0.0f);
        EXPECT_EQ(s.inputRMS, 0.0f);
        EXPECT_EQ(s.outputRMS, 0.0f);
    } else {
        EXPECT_GT(s.inputPeak, 0.0f);
        // This also proves that unpaired input is left out. In ExtraInputBuffer the first input
        // peaks near 0.1015 and the unused second near 0.1115, so measuring both would make the
        // input peak larger than the output peak.
        EXPECT_EQ(s.outputPeak, s.inputPeak);
    }
}

// The fields are name, inputs, outputs, expected shortBuffers and processed samples per output.
// Processed counts samples, not frames: {2, 64} is 16 samples or 8 stereo frames. With unequal
// sizes the shorter one decides, so 1024 against 512 bytes gives 128. Channels add up across
// buffers to at most two, which is why the second stereo buffer and the third mono buffer stay
// silent.
INSTANTIATE_TEST_SUITE_P(
    Lists, BufferPairing,
    ::testing::Values(
        PairingCase{"MatchingInterleaved", {{2, 64}}, {{2, 64}}, 0, {16}},
        PairingCase{"MatchingSplit", {{1, 64}, {1, 64}}, {{1, 64}, {1, 64}}, 0, {16, 16}},
        PairingCase{"MatchingMono", {{1, 64}}, {{1, 64}}, 0, {16}},
        PairingCase{"OddSampleCountInterleaved", {{2, 12}}, {{2, 12}}, 0, {3}},
        PairingCase{"ByteSizeNotAMultipleOfFour", {{1, 66}}, {{1, 66}}, 0, {16}},
        PairingCase{"NoOutputBuffersButInput", {{2, 64}}, {}, 1, {}},
        PairingCase{"NoBuffersAtAll", {}, {}, 0, {}},
        PairingCase{"NullOutputData", {{1, 64}, {1, 64}}, {{1, 64, true}, {1, 64}}, 1, {0, 16}},
        PairingCase{"ZeroChannelOutput", {{2, 64}}, {{0, 64}}, 1, {0}},
        PairingCase{"MissingInputBuffer", {{1, 64}}, {{1, 64}, {1, 64}}, 1, {16, 0}},
        PairingCase{"NullInputData", {{2, 64, true}}, {{2, 64}}, 1, {0}},
        PairingCase{"ChannelCountsDiffer", {{1, 64}}, {{2, 64}}, 1, {0}},
        PairingCase{"ThreeChannels", {{3, 96}}, {{3, 96}}, 1, {0}},
        // The rejected buffer's channels still count, so the mono buffer would be a third channel.
        PairingCase{"MonoAfterThreeChannels", {{3, 96}, {1, 64}}, {{3, 96}, {1, 64}}, 1, {0, 0}},
        PairingCase{"EmptyInputBuffer", {{2, 0}}, {{2, 64}}, 1, {0}},
        PairingCase{"TwoInterleavedStereoBuffers", {{2, 64}, {2, 64}}, {{2, 64}, {2, 64}}, 1, {16, 0}},
        PairingCase{"ThreeMonoBuffers", {{1, 64}, {1, 64}, {1, 64}}, {{1, 64}, {1, 64}, {1, 64}}, 1, {16, 16, 0}},
        PairingCase{"InputLongerThanOutput", {{2, 1024}}, {{2, 512}}, 1, {128}},
        PairingCase{"OutputLongerThanInput", {{2, 512}}, {{2, 1024}}, 1, {128}},
        PairingCase{"ExtraInputBuffer", {{1, 64}, {1, 64}}, {{1, 64}}, 1, {16}},
        PairingCase{"NoInputList", {}, {{2, 64}}, 1, {0}, true, false},
        PairingCase{"NoOutputList", {{2, 64}}, {}, 1, {}, false, true}),
    [](const ::testing::TestParamInfo<PairingCase>& info) { return std::string(info.param.name); });

// outputDivisor is the number of samples the output RMS is averaged over. A 1024-byte output gives
// 256, twice the 128 processed samples, since its zeroed tail counts as part of the output.
struct SizeCase {
    uint32_t inBytes;
    uint32_t outBytes;
    double outputDivisor;
};

class MismatchedSizes : public ::testing::TestWithParam<SizeCase> {};

// In both cases the smaller buffer holds 512 bytes, so 128 samples are processed. Only the side
// with the surplus changes.
TEST_P(MismatchedSizes, LevelsCoverTheProcessedSamplesAndTheWholeOutput) {
    const SizeCase c = GetParam();
    Engine engine = enabledEngine();
    std::vector<float> input(c.inBytes / 4);
    for (size_t j = 0; j < input.size(); ++j) input[j] = inputSample(0, j);
    std::vector<float> output(c.outBytes / 4, kSentinel);
    VLBufferList<1> in, out;
    in.mNumberBuffers = out.mNumberBuffers = 1;
    in.mBuffers[0] = {2, c.inBytes, input.data()};
    out.mBuffers[0] = {2, c.outBytes, output.data()};
    VLCallback(0, nullptr, in.list(), nullptr, out.list(), nullptr, engine.get());
    double sum = 0.0;
    for (size_t j = 0; j < 128; ++j) sum += static_cast<double>(input[j]) * input[j];
    const VLStats s = VLSnapshot(engine.get());
    EXPECT_EQ(s.shortBuffers, 1u);
    // The divisor is 128 even when the input holds 256 samples, because the surplus input is not
    // measured.
    EXPECT_FLOAT_EQ(s.inputRMS, static_cast<float>(std::sqrt(sum / 128.0)));
    EXPECT_FLOAT_EQ(s.outputRMS, static_cast<float>(std::sqrt(sum / c.outputDivisor)));
    // The ramp rises, so the last processed sample is the largest. With the 1024-byte input,
    // input[255] is larger still and must not show up.
    EXPECT_EQ(s.inputPeak, input[127]);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MismatchedSizes,
                         ::testing::Values(SizeCase{1024, 512, 128.0}, SizeCase{512, 1024, 256.0}));

TEST(DisabledPath, OutputsSilenceMeasuresTheInputAndFreezesTheState) {
    // Created without enabling it, unlike the engines from enabledEngine().
    Engine engine(VLCreate());
    push(engine.get(), everyEffect());
    const std::vector<float> input = sine(2048, 2, 440.0, 48000.0, 0.5f);
    // The block equals the signal length, so one callback sees all of it and the levels below
    // describe the whole sine.
    const std::vector<float> output = render(engine.get(), Layout::Interleaved, input, 2048);
    for (float s : output) ASSERT_EQ(s, 0.0f);
    const VLStats s = VLSnapshot(engine.get());
    EXPECT_NEAR(s.inputPeak, 0.5f, 1e-4f);
    // 2048 frames of 440 Hz are about 18.8 periods, not a whole number, so the RMS only comes
    // close to 0.3536 and needs the wider tolerance.
    EXPECT_NEAR(s.inputRMS, 0.5f / std::sqrt(2.0f), 1e-3f);
    EXPECT_EQ(s.outputPeak, 0.0f);
    EXPECT_EQ(s.outputRMS, 0.0f);
    // The pushed settings are only targets so far. The gliding values must still be at their
    // neutral start, 1 for amplification and 0 for the rest, so that nothing moves while the
    // engine is disabled.
    EXPECT_EQ(engine->currentAmplification, 1.0f);
    EXPECT_EQ(engine->surroundCurrent, 0.0f);
    EXPECT_EQ(engine->motionPhase, 0.0f);
    for (float v : engine->spaceCurrent) EXPECT_EQ(v, 0.0f);
    for (int band = 0; band < 10; ++band) EXPECT_EQ(engine->eqCurrent[band], 0.0f);
    for (const ChannelState& ch : engine->channel) {
        // An unmoved write index and an empty ring show that input heard while disabled is not
        // stored, so it can't sound later.
        EXPECT_EQ(ch.writeIndex, 0u);
        EXPECT_EQ(ch.s1[0], 0.0);
        EXPECT_EQ(ch.ring[0], 0.0f);
    }
}

// Noise with every awkward value a float can hold.
std::vector<float> awkwardInput(uint32_t frames, uint32_t channels, uint32_t& nonFinite) {
    std::vector<float> v = noise(frames, channels, 1.0f, 11);
    // Three of the ten are non-finite. The rest must survive unchanged: negative zero, two
    // denormals, the largest finite values, and 2.5, which is beyond full scale.
    const float specials[] = {kNaN, kInf, -kInf, -0.0f, 1e-40f, -1e-45f, FLT_MAX, -FLT_MAX, 0.999999f, 2.5f};
    nonFinite = 0;
    for (size_t i = 0; i < sizeof specials / sizeof specials[0]; ++i) {
        // Positions run 5, 42, 79 up to 338. The odd step alternates between even and odd indexes,
        // so both channels of a stereo signal receive specials. The signal needs at least 339
        // samples.
        v[37 * i + 5] = specials[i];
        nonFinite += std::isfinite(specials[i]) ? 0 : 1;
    }
    return v;
}

// block is the number of frames handed over per callback.
struct NeutralCase {
    Layout layout;
    uint32_t block;
};

class NeutralSettings : public ::testing::TestWithParam<NeutralCase> {};

TEST_P(NeutralSettings, OutputEqualsTheCheckedInputBitForBit) {
    const NeutralCase c = GetParam();
    Engine engine = enabledEngine();
    uint32_t nonFinite = 0;
    const std::vector<float> input = awkwardInput(3000, channelsOf(c.layout), nonFinite);
    std::vector<float> expected = input;
    // Only non-finite samples change, to positive zero. FLT_MAX and 2.5 are expected back as they
    // are, so neutral settings must not limit the output.
    for (float& s : expected) s = std::isfinite(s) ? s : 0.0f;
    std::string where;
    // A comparison of bits rather than values, because == would accept 0.0 in place of -0.0.
    EXPECT_TRUE(sameBits(render(engine.get(), c.layout, input, c.block), expected, &where)) << where;
    // The counter adds up across callbacks. With a block of 1 the three bad samples arrive in
    // separate calls and the total is still 3.
    EXPECT_EQ(VLSnapshot(engine.get()).invalidSamples, nonFinite);
}

INSTANTIATE_TEST_SUITE_P(Layouts, NeutralSettings,
                         ::testing::Values(NeutralCase{Layout::Interleaved, 512}, NeutralCase{Layout::Interleaved, 1},
                                           NeutralCase{Layout::Split, 512}, NeutralCase{Layout::Split, 77},
                                           NeutralCase{Layout::Mono, 512}, NeutralCase{Layout::Mono, 4096}),
                         [](const ::testing::TestParamInfo<NeutralCase>& info) {
                             return std::string(layoutName(info.param.layout)) + "Block" +
                                    std::to_string(info.param.block);
                         });

// A settled amplification of `gain` on its own.
Engine amplifyingEngine(float gain) {
    Engine engine = enabledEngine();
    VLSetAmplification(engine.get(), gain);
    // The gain glides to its target, so silence is rendered first. Without this the first test
    // samples would be scaled by less than the full gain, and the exact comparisons in the tests
    // would fail.
    render(engine.get(), Layout::Interleaved, constant(4096, 2, 0.0f), 4096);
    return engine;
}

class Amplification : public ::testing::TestWithParam<float> {};

// The expected curve is the identity up to 0.75 and 0.98 - 0.0529 / (|w| - 0.52) above it. Both
// pieces meet at 0.75, since 0.0529 / 0.23 = 0.23, and both have slope 1 there, so there is no
// corner. An amplitude of 0.5 gives w = 1.5 and about 0.926; 1.0 gives w = 3 and about 0.959.
TEST_P(Amplification, RoundsAboveThreeQuartersAndStaysBelowTheCeiling) {
    const float amplitude = GetParam();
    Engine engine = amplifyingEngine(3.0f);
    const std::vector<float> input = sine(4800, 2, 100.0, 48000.0, amplitude);
    const std::vector<float> output = render(engine.get(), Layout::Interleaved, input);
    float peak = 0.0f;
    for (size_t i = 0; i < input.size(); ++i) {
        const float w = 3.0f * input[i];
        peak = std::max(peak, std::fabs(output[i]));
        if (std::fabs(w) <= 0.75f) {
            ASSERT_EQ(output[i], w) << "sample " << i;
        } else {
            // copysign applies the curve to the magnitude and restores the sign. The tolerance
            // leaves room for a different order of rounding in the engine.
            ASSERT_NEAR(output[i], std::copysign(0.98f - 0.0529f / (std::fabs(w) - 0.52f), w), 2e-6f) << "sample " << i;
            ASSERT_LT(std::fabs(output[i]), std::fabs(w)) << "sample " << i;
        }
    }
    // Strictly below, because the curve approaches 0.98 without reaching it at these amplitudes.
    EXPECT_LT(peak, 0.98f);
}

// At a gain of 3, 0.2 peaks at 0.6 and stays in the straight part, while 0.5 and 1.0 go into the
// curve.
INSTANTIATE_TEST_SUITE_P(Amplitudes, Amplification, ::testing::Values(0.2f, 0.5f, 1.0f));

TEST(Amplification, NeverLouderThanTheSampleOrTheCeilingWhicheverIsLarger) {
    for (float gain : {1.001f, 1.01f, 1.05f, 1.1f, 1.125f, 1.5f, 2.0f, 3.0f}) {
        for (float x : {0.3f, -0.6f, 0.9f, -0.99f, 1.0f, -1.5f, 8.0f}) {
            // A fresh engine for each pair, so that no earlier sample or gain carries over.
            Engine engine = amplifyingEngine(gain);
            const std::vector<float> out = render(engine.get(), Layout::Interleaved, constant(64, 2, x, -x));
            // For 0.3 the bound is 0.98, for 8.0 it is 8.0: input already above the ceiling may
            // stay there, but amplification must not raise it further.
            const float bound = std::max(std::fabs(x), 0.98f);
            for (size_t i = 0; i < out.size(); ++i) {
                ASSERT_LE(std::fabs(out[i]), bound) << "gain " << gain << " sample " << x;
                // Even indexes are the left channel, fed x, and odd ones the right, fed -x.
                // Limiting must not flip the polarity of either.
                ASSERT_EQ(std::signbit(out[i]), std::signbit(i % 2 == 0 ? x : -x));
            }
        }
    }
}

TEST(OutputCeiling, HoldsAnEqualiserBoostOfFullScaleInput) {
    Engine engine = enabledEngine();
    VLSetEQBand(engine.get(), 5, 6.0f);
    std::vector<float> input = sine(9600, 2, 1000.0, 48000.0, 1.0f);
    const std::vector<float> loud = noise(4800, 2, 1.0f, 3);
    input.insert(input.end(), loud.begin(), loud.end());
    const std::vector<float> output = render(engine.get(), Layout::Interleaved, input);
    float peak = 0.0f;
    for (float s : output) peak = std::max(peak, std::fabs(s));
    EXPECT_LE(peak, 0.98f);
    // Equality proves that the boost really ran into the limit. Unlike the amplification curve,
    // which stays below it, this path reaches 0.98 exactly.
    EXPECT_EQ(peak, 0.98f);
}

struct NonFiniteCase {
    Layout layout;
    float value;
};

class NonFiniteInput : public ::testing::TestWithParam<NonFiniteCase> {};

TEST_P(NonFiniteInput, IsProcessedAsSilenceAndCounted) {
    const NonFiniteCase c = GetParam();
    const uint32_t channels = channelsOf(c.layout);
    std::vector<float> clean = noise(6000, channels, 0.4f, 5);
    // Index 700 * channels is channel 0 of frame 700. The reference has a zero there, so the two
    // runs can only agree if the engine treats the bad sample as 0.
    clean[700 * channels] = 0.0f;
    std::vector<float> dirty = clean;
    dirty[700 * channels] = c.value;
    Engine reference = enabledEngine();
    Engine engine = enabledEngine();
    push(reference.get(), everyEffect());
    push(engine.get(), everyEffect());
    const std::vector<float> expected = render(reference.get(), c.layout, clean);
    const std::vector<float> output = render(engine.get(), c.layout, dirty);
    // The other channel skips its widening term where its partner is not
    // finite, so only the channel that met the sample must match.
    std::string where;
    EXPECT_TRUE(sameBits(channel(output, channels, 0), channel(expected, channels, 0), &where)) << where;
    for (float s : output) ASSERT_TRUE(std::isfinite(s));
    EXPECT_EQ(VLSnapshot(engine.get()).invalidSamples, 1u);
    // The filters feed their state back, so one NaN stored in it would spoil each later sample.
    // The first and last equaliser bands are looked at.
    EXPECT_TRUE(std::isfinite(engine->channel[0].s1[0]) && std::isfinite(engine->channel[0].s2[9]));
}

INSTANTIATE_TEST_SUITE_P(Values, NonFiniteInput,
                         ::testing::Values(NonFiniteCase{Layout::Interleaved, kNaN}, NonFiniteCase{Layout::Split, kNaN},
                                           NonFiniteCase{Layout::Interleaved, kInf},
                                           NonFiniteCase{Layout::Split, -kInf}, NonFiniteCase{Layout::Mono, kNaN}));

TEST(NonFiniteOutput, BecomesZeroAndIsCounted) {
    // Opposite extremes overflow the widening to infinities, which the delay
    // line returns one base delay later against infinities of the other sign.
    Engine engine = enabledEngine();
    VLSetSurround(engine.get(), true);
    std::vector<float> input = constant(2000, 2, 0.0f);
    // The input is finite throughout, but the difference of the two channels is twice FLT_MAX and
    // overflows.
    input[0] = FLT_MAX;
    input[1] = -FLT_MAX;
    // 912 is the base delay in frames. With the signs swapped, this frame's infinities meet the
    // delayed ones of opposite sign, and their sum is NaN, which must leave as 0.
    input[2 * 912] = -FLT_MAX;
    input[2 * 912 + 1] = FLT_MAX;
    const std::vector<float> output = render(engine.get(), Layout::Interleaved, input);
    EXPECT_EQ(output[2 * 912], 0.0f);
    for (float s : output) ASSERT_TRUE(std::isfinite(s) && std::fabs(s) <= 0.98f);
    // No input sample is non-finite, so whatever is counted here arose inside the processing.
    EXPECT_GT(VLSnapshot(engine.get()).invalidSamples, 0u);
}

TEST(Levels, CoverTheLastCallbackOnly) {
    Engine engine = enabledEngine();
    // The louder signal comes first, so a peak held across callbacks would still read 0.9 below.
    // Each render is a single callback, as block and length are both 512.
    render(engine.get(), Layout::Interleaved, constant(512, 2, 0.9f, -0.9f), 512);
    render(engine.get(), Layout::Interleaved, constant(512, 2, 0.1f, -0.2f), 512);
    const VLStats s = VLSnapshot(engine.get());
    EXPECT_EQ(s.inputPeak, 0.2f);
    EXPECT_EQ(s.outputPeak, 0.2f);
    EXPECT_FLOAT_EQ(s.inputRMS, std::sqrt((0.01f + 0.04f) / 2.0f));
    // Unlike the levels, this counter runs on from call to call.
    EXPECT_EQ(s.callbacks, 2u);
}

// Every effect on, gliding in from neutral, over a signal with a few
// non-finite samples.
std::vector<float> everyEffectInput(uint32_t channels) {
    std::vector<float> v = noise(20000, channels, 0.6f, 9);
    // In stereo, index 1234 falls in the left channel (frame 617) and 5555 in the right (frame
    // 2777), so both channels meet a bad sample while the other is finite.
    v[1234] = kNaN;
    v[5555] = kInf;
    return v;
}

struct BlockCase {
    Layout layout;
    uint32_t block;
};

class BlockIndependence : public ::testing::TestWithParam<BlockCase> {};

// Settings are pushed before the first sample, so the glides start at the same frame in both
// engines. Anything advanced once per callback instead of once per frame would make the outputs
// drift apart.
TEST_P(BlockIndependence, OutputDoesNotDependOnBlockSizeOrLayout) {
    const BlockCase c = GetParam();
    const uint32_t channels = channelsOf(c.layout);
    const std::vector<float> input = everyEffectInput(channels);
    Engine reference = enabledEngine();
    push(reference.get(), everyEffect());
    const std::vector<float> expected =
        render(reference.get(), c.layout == Layout::Mono ? Layout::Mono : Layout::Interleaved, input, 512);
    Engine engine = enabledEngine();
    push(engine.get(), everyEffect());
    std::string where;
    EXPECT_TRUE(sameBits(render(engine.get(), c.layout, input, c.block), expected, &where)) << where;
}

INSTANTIATE_TEST_SUITE_P(Blocks, BlockIndependence,
                         ::testing::Values(BlockCase{Layout::Interleaved, 1}, BlockCase{Layout::Interleaved, 33},
                                           BlockCase{Layout::Interleaved, 4096}, BlockCase{Layout::Split, 1},
                                           BlockCase{Layout::Split, 64}, BlockCase{Layout::Split, 512},
                                           BlockCase{Layout::Split, 4096}, BlockCase{Layout::Mono, 7},
                                           BlockCase{Layout::Mono, 2048}),
                         [](const ::testing::TestParamInfo<BlockCase>& info) {
                             return std::string(layoutName(info.param.layout)) + "Block" +
                                    std::to_string(info.param.block);
                         });

class VectorPaths : public ::testing::TestWithParam<Layout> {};

TEST_P(VectorPaths, BaselineAndAvx2GiveTheSameBits) {
    // Running AVX2 instructions on a processor without them would end the test program, so the
    // check comes before either engine renders.
    if (!processorHasAvx2()) GTEST_SKIP() << "this processor has no AVX2, so only the baseline path runs";
    const Layout layout = GetParam();
    Engine baseline = enabledEngine();
    Engine avx2 = enabledEngine();
    // Replaces the kernels chosen at creation. This must happen before the first render, so that
    // the whole history of the engine comes from one path.
    baseline->kernels = &kBaselineKernels;
#if VL_AVX2
    avx2->kernels = &kAvx2Kernels;
#endif
    const std::vector<float> input = everyEffectInput(channelsOf(layout));
    // Counted in samples: 6000 for stereo, 3000 for mono. The 20000 frames make seven rounds, the
    // last with 2000 frames.
    const size_t stride = 3000 * channelsOf(layout);
    std::vector<float> a, b;
    // New settings every 3000 frames keep something gliding most of the time.
    for (size_t first = 0, round = 0; first < input.size(); first += stride, ++round) {
        // Starts from the same settings each round, so only one band is inverted at a time and the
        // one from the round before glides back.
        Settings s = everyEffect();
        s.room = static_cast<uint32_t>(round % 5);
        // Runs from 1.0 to 3.0 in steps of 0.4 and returns to 1.0 in round 6, so both neutral and
        // strong gain are covered.
        s.amplification = 1.0f + 0.4f * static_cast<float>(round % 6);
        s.eq[round % 10] = -s.eq[round % 10];
        // Surround is off in rounds 1 and 4, motion in rounds 2 and 6, so each is switched off and
        // on again while the other stays on.
        s.surround = round % 3 != 1;
        s.motion = round % 4 != 2;
        push(baseline.get(), s);
        push(avx2.get(), s);
        const std::vector<float> part(input.begin() + first, input.begin() + std::min(first + stride, input.size()));
        // The engines are not recreated between rounds, so filter states, delay lines and
        // unfinished glides carry over.
        const std::vector<float> pa = render(baseline.get(), layout, part, 300);
        const std::vector<float> pb = render(avx2.get(), layout, part, 300);
        a.insert(a.end(), pa.begin(), pa.end());
        b.insert(b.end(), pb.begin(), pb.end());
    }
    std::string where;
    EXPECT_TRUE(sameBits(a, b, &where)) << where;
    // Matching output could hide a difference in stored state that is heard only later, so the
    // state is compared byte by byte too.
    EXPECT_EQ(std::memcmp(baseline->channel, avx2->channel, sizeof baseline->channel), 0);
    EXPECT_EQ(std::memcmp(baseline->eqCurrent, avx2->eqCurrent, sizeof baseline->eqCurrent), 0);
    EXPECT_EQ(baseline->motionPhase, avx2->motionPhase);
}

INSTANTIATE_TEST_SUITE_P(Layouts, VectorPaths, ::testing::Values(Layout::Interleaved, Layout::Split, Layout::Mono),
                         [](const ::testing::TestParamInfo<Layout>& info) { return layoutName(info.param); });

// The filter states never decay through denormals: below 1e-20 they become 0.
// (The lowest band may keep circling just above that, near 1e-18, around
// -350 dB: the flush itself nudges it.)
TEST(Silence, LeavesNoDenormalsAnywhere) {
    Engine engine = enabledEngine();
    push(engine.get(), everyEffect());
    // Loud noise first, to fill the filters and delay lines with something that has to decay.
    render(engine.get(), Layout::Interleaved, noise(48000, 2, 0.8f, 4));
    for (int block = 0; block < 200; ++block) {
        const std::vector<float> output = render(engine.get(), Layout::Interleaved, constant(480, 2, 0.0f), 480);
        for (size_t i = 0; i < output.size(); ++i) {
            ASSERT_NE(std::fpclassify(output[i]), FP_SUBNORMAL) << "block " << block << " sample " << i;
            // The first 100 blocks, 48000 frames, are allowed for the decay. Denormals are refused
            // from the first block on, since values may pass through that range while decaying.
            if (block >= 100) {
                ASSERT_LT(std::fabs(output[i]), 1e-15f) << "block " << block << " sample " << i;
            }
        }
        for (const ChannelState& ch : engine->channel) {
            for (int band = 0; band < kBandLanes; ++band) {
                for (double s : {ch.s1[band], ch.s2[band]}) {
                    // A state is either exactly 0 or at least 1e-20, which is far above the
                    // denormal range of both float and double.
                    ASSERT_TRUE(s == 0.0 || std::fabs(s) >= 1e-20) << "block " << block << " band " << band;
                    if (block >= 100) {
                        // 1e-15 rather than 0, which leaves room for the residue of about 1e-18 in
                        // the lowest band.
                        ASSERT_LT(std::fabs(s), 1e-15) << "block " << block << " band " << band;
                    }
                }
            }
        }
    }
    for (const ChannelState& ch : engine->channel) {
        for (float s : ch.ring) ASSERT_NE(std::fpclassify(s), FP_SUBNORMAL);
    }
}

}  // namespace
}  // namespace veltrane::engine::testing
