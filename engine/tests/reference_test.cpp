// SPDX-License-Identifier: GPL-3.0-or-later
// The engine against a plain model of the render callback that takes one
// sample at a time through every stage in turn, as the chain reads, with no
// passes and no vectors. Outputs, counters, levels and all carried state must
// agree bit for bit, on every vector path, for any shape of buffer lists,
// gliding settings and awkward samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "engine_test_support.h"

namespace veltrane::engine::testing {
namespace {

// Plain copies of the engine's atomic controls. These are the goals of the glides; the current
// gliding values live in Model.
struct Controls {
    bool enabled;
    float amplification;
    float eqTarget[10];
    uint32_t room;
    bool motion;
    bool surround;
};

// Must run after the settings are pushed and before the callback, so that engine and model work
// towards the same targets.
Controls controlsOf(const VLEngine& e) {
    Controls c;
    c.enabled = e.enabled.load();
    c.amplification = e.amplification.load();
    for (int k = 0; k < 10; ++k) c.eqTarget[k] = e.eqTarget[k].load();
    c.room = e.room.load();
    c.motion = e.motion.load();
    c.surround = e.surround.load();
    return c;
}

// `s1` and `s2` are the two memory values of each band's filter. `writeIndex` is the ring slot the
// next sample goes into, which until then holds the oldest sample.
struct ModelChannel {
    double s1[10];
    double s2[10];
    std::vector<float> ring;
    uint32_t writeIndex;
};

// The counters accumulate over callbacks, whereas the peaks and RMS levels describe only the
// latest one. Filter coefficients, delays and the motion step are copied once and never change in
// the model.
struct Model {
    double b0[10], a1[10], a2[10];
    float motionStep;
    uint32_t delay[2];
    float currentAmplification;
    float eqCurrent[10];
    float spaceCurrent[4];
    float surroundCurrent;
    float motionPhase;
    ModelChannel channel[2];
    uint64_t callbacks = 0, shortBuffers = 0, invalidSamples = 0;
    float inputPeak = 0, outputPeak = 0, inputRMS = 0, outputRMS = 0;
};

// The model starts from whatever state the engine holds.
Model modelOf(const VLEngine& e) {
    Model m;
    for (int k = 0; k < 10; ++k) {
        m.b0[k] = e.eqB0[k];
        m.a1[k] = e.eqA1[k];
        m.a2[k] = e.eqA2[k];
        m.eqCurrent[k] = e.eqCurrent[k];
    }
    m.motionStep = e.motionStep;
    m.delay[0] = e.delay[0];
    m.delay[1] = e.delay[1];
    m.currentAmplification = e.currentAmplification;
    for (int q = 0; q < 4; ++q) m.spaceCurrent[q] = e.spaceCurrent[q];
    m.surroundCurrent = e.surroundCurrent;
    m.motionPhase = e.motionPhase;
    for (int c = 0; c < 2; ++c) {
        for (int k = 0; k < 10; ++k) {
            m.channel[c].s1[k] = e.channel[c].s1[k];
            m.channel[c].s2[k] = e.channel[c].s2[k];
        }
        // The ring is copied by value, so the engine's later writes cannot reach the model's
        // history.
        m.channel[c].ring.assign(e.channel[c].ring, e.channel[c].ring + kRingSize);
        m.channel[c].writeIndex = e.channel[c].writeIndex;
    }
    // The levels are not taken over, since each modelled callback replaces them before they are
    // compared.
    const VLStats s = VLSnapshot(&e);
    m.callbacks = s.callbacks;
    m.shortBuffers = s.shortBuffers;
    m.invalidSamples = s.invalidSamples;
    return m;
}

// Moves by at most 1/1024 and lands on the target with a shorter last step. From 0 to 0.31, 317
// full steps reach about 0.3096 and the 318th adds the remainder.
float glide(float current, float target) {
    const float step = 1.0f / 1024.0f;
    return current + std::clamp(target - current, -step, step);
}

bool finite(float v) { return std::isfinite(v); }

// Each accepted output buffer starts from the glide values held at the start of the callback, so
// two split channels follow the same curve. Results are kept aside and stored in `m` only after
// the loop; filter memory, rings and the invalid-sample counter change as samples pass.
void modelCallback(Model& m, const Controls& c, const AudioBufferList* input, AudioBufferList* output) {
    // A row is a room from 0 to 4, and its columns are the weights of the early reflections and of
    // the two further tap groups. Room 3 gives 0.31, 0.16 and 0. `c.room` indexes the table
    // unchecked, so it must stay within that range.
    static const float kWeights[5][3] = {{0, 0, 0}, {0.12f, 0, 0}, {0.21f, 0, 0}, {0.31f, 0.16f, 0}, {0, 0, 0.34f}};
    const float surroundTarget = c.surround ? 1.0f : 0.0f;
    const float spaceTarget[4] = {kWeights[c.room][0], kWeights[c.room][1], kWeights[c.room][2],
                                  c.motion ? 1.0f : 0.0f};

    // The results start as the current values, so a callback in which no buffer is accepted leaves
    // the glides where they were.
    float resultAmplification = m.currentAmplification;
    float resultEq[10];
    std::copy(m.eqCurrent, m.eqCurrent + 10, resultEq);
    float resultSpace[4];
    std::copy(m.spaceCurrent, m.spaceCurrent + 4, resultSpace);
    float resultSurround = m.surroundCurrent;
    float resultPhase = m.motionPhase;

    bool bad = false;
    float inputPeak = 0, outputPeak = 0;
    double inputSum = 0, outputSum = 0;
    uint64_t inputCount = 0, outputCount = 0;
    // Index of the first channel of the current buffer. Accepted buffers and those with too many
    // channels advance it; buffers skipped for missing data or a mismatched input do not. With the
    // first split output null, the second one therefore runs as channel 0.
    uint64_t base = 0;
    const uint32_t inputBuffers = input ? input->mNumberBuffers : 0;
    const uint32_t outputBuffers = output ? output->mNumberBuffers : 0;
    for (uint32_t i = 0; i < outputBuffers; ++i) {
        AudioBuffer& out = output->mBuffers[i];
        if (out.mData == nullptr) {
            bad = true;
            continue;
        }
        // Clearing the whole buffer first makes silence the result for every later skip, for the
        // tail beyond a shorter input and for a disabled engine.
        std::memset(out.mData, 0, out.mDataByteSize);
        const uint32_t channels = out.mNumberChannels;
        if (channels == 0) {
            bad = true;
            continue;
        }
        if (i >= inputBuffers || input->mBuffers[i].mData == nullptr ||
            input->mBuffers[i].mNumberChannels != channels) {
            bad = true;
            continue;
        }
        // Only two channels have state. The index still advances, so a mono buffer after one of
        // three channels arrives at channel 3 and is refused too, rather than being taken for
        // channel 0.
        if (base + channels > 2) {
            bad = true;
            base += channels;
            continue;
        }
        const AudioBuffer& in = input->mBuffers[i];
        // Counts samples over all channels, not frames. The division drops trailing bytes: 4n + 3
        // bytes in and 4n + 2 out give n samples, and the unequal sizes still mark the callback as
        // bad.
        const uint32_t n = std::min(in.mDataByteSize, out.mDataByteSize) / 4;
        if (in.mDataByteSize != out.mDataByteSize) bad = true;

        float amplification = m.currentAmplification;
        float eq[10];
        std::copy(m.eqCurrent, m.eqCurrent + 10, eq);
        float space[4];
        std::copy(m.spaceCurrent, m.spaceCurrent + 4, space);
        float surround = m.surroundCurrent;
        float phase = m.motionPhase;

        const float* partner = nullptr;
        uint32_t partnerSamples = 0;
        // The input check above guarantees `i` is below `inputBuffers`, so with two inputs `1 - i`
        // is always the other one. The number of outputs does not matter: a single mono output
        // still finds its partner.
        if (inputBuffers == 2 && channels == 1 && input->mBuffers[1 - i].mNumberChannels == 1 &&
            input->mBuffers[1 - i].mData != nullptr) {
            partner = static_cast<const float*>(input->mBuffers[1 - i].mData);
            partnerSamples = input->mBuffers[1 - i].mDataByteSize / 4;
        }

        const auto* samples = static_cast<const float*>(in.mData);
        auto* written = static_cast<float*>(out.mData);
        bool eqActive = false;
        float motionValue = 0;
        for (uint32_t j = 0; j < n; ++j) {
            float x = samples[j];
            // Replacing the sample before the filters matters, since a NaN would stay in their
            // memory and spoil every later output. It is counted even while the engine is
            // disabled.
            if (!finite(x)) {
                ++m.invalidSamples;
                x = 0;
            }
            inputPeak = std::max(inputPeak, std::fabs(x));
            inputSum += static_cast<double>(x) * static_cast<double>(x);
            // A disabled engine still measures its input, but glides, filters and rings stand
            // still and the output keeps its zeros.
            if (!c.enabled) continue;

            // Glides move once per frame, so both interleaved channels get the same values. An odd
            // final sample also begins a frame and takes a step.
            if (j % channels == 0) {
                eqActive = false;
                for (int k = 0; k < 10; ++k) {
                    eq[k] = glide(eq[k], c.eqTarget[k]);
                    eqActive |= eq[k] != 0;
                }
                amplification = glide(amplification, c.amplification);
                surround = glide(surround, surroundTarget);
                for (int q = 0; q < 4; ++q) space[q] = glide(space[q], spaceTarget[q]);
                // The phase advances only while the depth is above 0. It wraps by a single
                // subtraction of 2 pi, which keeps the float small and suffices as long as one
                // step is less than a full turn.
                if (space[3] > 0) {
                    phase += m.motionStep;
                    if (phase >= 6.2831855f) phase -= 6.2831855f;
                    motionValue = motionSine(phase);
                }
            }
            const uint32_t ch = static_cast<uint32_t>(base) + j % channels;
            ModelChannel& state = m.channel[ch];

            // Equaliser.
            float acc = x;
            // Every band filters the same `x`, and the weighted results are added to it, so the
            // bands run in parallel rather than in series. Each is a second-order band-pass in
            // transposed form with its middle feed-forward term 0 and its last one minus `b0`. The
            // filters run even at gain 0, so their memory is current when a gain starts to rise.
            for (int k = 0; k < 10; ++k) {
                const double xd = x;
                const double y = m.b0[k] * xd + state.s1[k];
                const double s1 = state.s2[k] - m.a1[k] * y;
                const double s2 = -y * m.a2[k] - m.b0[k] * xd;
                // Values below 1e-20 become 0, so a decaying filter ends in exact silence instead
                // of lingering in ever smaller numbers.
                state.s1[k] = std::fabs(s1) < 1e-20 ? 0.0 : s1;
                state.s2[k] = std::fabs(s2) < 1e-20 ? 0.0 : s2;
                // The test is needed because `y` may overflow to infinity as a float, and infinity
                // times 0 is NaN. The order of the operations decides the rounding, so changing it
                // can change the bits.
                if (eq[k] != 0) acc = static_cast<float>(y) * eq[k] + acc;
            }

            // Surround.
            const float s = surround;
            // Adds 0.16 of the difference from the other channel, scaled by the glide. With x =
            // 0.5, a partner of 0.1 and s = 1 this adds 0.064. A missing partner leaves
            // `partnerSample` equal to `x`, so the difference is 0.
            if (s > 0) {
                float partnerSample = x;
                if (channels == 2) {
                    // Flipping the lowest bit pairs samples 0 with 1 and 2 with 3. The bound
                    // covers an odd length, where the last sample has no partner.
                    if ((j ^ 1u) < n) partnerSample = samples[j ^ 1u];
                } else if (partner != nullptr && j < partnerSamples) {
                    partnerSample = partner[j];
                }
                // The partner is read from the raw input, which may still hold NaN or infinity, so
                // such a value skips the addition altogether.
                if (finite(partnerSample)) acc += 0.16f * s * (x - partnerSample);
            }

            // Room.
            const uint32_t d = m.delay[ch];
            const uint32_t w = state.writeIndex;
            // Reads the sample from `k` frames ago. The unsigned subtraction may wrap below 0, and
            // the mask corrects that only because the ring size is a power of two. All taps are
            // read before slot `w` is overwritten, so the longest one, 9 * d, must not exceed the
            // ring size.
            auto r = [&](uint32_t k) { return state.ring[(w - k) & (kRingSize - 1)]; };
            const float early = space[0], hall = space[1], empty = space[2], depth = space[3];
            const float E = 0.65f * r(d) + 0.35f * r(2 * d);
            const float P = hall > 0 ? ((0.40f * r(3 * d) + 0.29f * r(5 * d)) + 0.19f * r(7 * d)) + 0.12f * r(9 * d) : 0;
            const float Q = empty > 0 ? (0.32f * r(d / 2) + 0.5f * r(d / 3)) + 0.18f * r(d) : 0;
            // The ring stores the signal before the reflections are mixed in. Nothing feeds back,
            // so an echo ends once its longest tap has passed.
            state.ring[w] = acc;
            state.writeIndex = (w + 1) & (kRingSize - 1);
            // Surround brings in early reflections of its own. Hall with full surround gives e =
            // 0.16 + 0.31 = 0.47, and with 0.16 for the hall taps the direct signal keeps a share
            // of 0.37.
            const float e = 0.16f * s + early;
            // With every weight at 0 the stage returns acc unchanged (the sum
            // would turn -0 into +0, and 0 x a non-finite tap into NaN).
            const float mix =
                e > 0 || hall > 0 || empty > 0 ? (1 - e - hall - empty) * acc + e * E + hall * P + empty * Q : acc;

            // Motion.
            const float S = ch == 0 ? motionValue : -motionValue;
            // The sign of S differs between the channels, so at most one side is lowered at a
            // time. At full depth and a motion value of 0.5, channel 0 gets a gain of 0.65 and
            // channel 1 stays at 1; the lowest gain is 0.3 when the sine reaches 1.
            const float gain = 1 + depth * -0.7f * std::max(S, 0.0f);
            float U = gain * mix;

            // Amplification.
            const float a = amplification;
            // Up to 0.75 the shaping is linear; above that it bends towards 0.98, meeting the line
            // at 0.75 with equal slope. At a = 3, U = 0.5 becomes W = 1.5 and is shaped to about
            // 0.926. V blends the curve in from a = 1 to 1.125, so a gliding amplification causes
            // no jump.
            if (a > 1.0f) {
                const float W = a * U;
                const float V = std::min((a - 1) * 8, 1.0f);
                const float shaped =
                    std::fabs(W) <= 0.75f ? W : std::copysign(0.98f - 0.23f * 0.23f / (std::fabs(W) - 0.52f), W);
                const float B = (1 - V) * W + V * shaped;
                // The limit is 0.98, or the level before amplification where that was already
                // higher, so a loud sample is not cut below its own level here.
                const float Z = std::max(std::fabs(U), 0.98f);
                U = std::copysign(std::min(std::fabs(B), Z), B);
            }

            // Output ceiling and check.
            const bool spatial = space[0] != 0 || space[1] != 0 || space[2] != 0 || space[3] != 0 || surround != 0;
            // With neutral settings a sample of 1.6 passes untouched; the ceiling applies only
            // while a band, room, motion or surround value is non-zero. It also turns an infinite
            // result into 0.98, which is then finite and not counted as invalid.
            if ((eqActive || spatial) && std::fabs(U) > 0.98f) U = std::copysign(0.98f, U);
            if (!finite(U)) {
                ++m.invalidSamples;
                U = 0;
            }
            written[j] = U;
            outputPeak = std::max(outputPeak, std::fabs(U));
            outputSum += static_cast<double>(U) * static_cast<double>(U);
        }
        if (n >= 1) inputCount += n;
        // The whole output buffer counts, including a silent tail, while the input counts only the
        // samples used. A short input therefore lowers the output RMS.
        outputCount += out.mDataByteSize / 4;
        // The last accepted buffer decides what is carried on. If two split buffers differ in
        // length, the glides continue from where the second one ended.
        resultAmplification = amplification;
        std::copy(eq, eq + 10, resultEq);
        std::copy(space, space + 4, resultSpace);
        resultSurround = surround;
        resultPhase = phase;
        base += channels;
    }
    m.currentAmplification = resultAmplification;
    std::copy(resultEq, resultEq + 10, m.eqCurrent);
    std::copy(resultSpace, resultSpace + 4, m.spaceCurrent);
    m.motionPhase = resultPhase;
    m.surroundCurrent = resultSurround;
    // Adds at most 1 per callback, however many buffers were faulty.
    if (inputBuffers != outputBuffers || bad) ++m.shortBuffers;
    m.inputPeak = inputPeak;
    m.outputPeak = outputPeak;
    // The test for a zero count avoids 0 / 0, which would yield NaN when no samples were
    // processed.
    m.inputRMS = static_cast<float>(inputCount > 0 ? std::sqrt(inputSum / static_cast<double>(inputCount)) : 0.0);
    m.outputRMS = static_cast<float>(outputCount > 0 ? std::sqrt(outputSum / static_cast<double>(outputCount)) : 0.0);
    ++m.callbacks;
}

// Comparing bytes tells -0 from +0 and accepts two NaNs with equal bits, both of which == would
// get wrong.
bool sameFloat(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool sameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// What differs between the engine's carried state and the model's, or "".
std::string stateDifference(const VLEngine& e, const Model& m) {
    // Every difference is collected rather than only the first, so a failure shows which stages
    // have diverged together.
    std::ostringstream out;
    if (!sameFloat(e.currentAmplification, m.currentAmplification)) out << "currentAmplification ";
    if (!sameFloat(e.surroundCurrent, m.surroundCurrent)) out << "surroundCurrent ";
    if (!sameFloat(e.motionPhase, m.motionPhase)) out << "motionPhase " << e.motionPhase << " vs " << m.motionPhase << " ";
    for (int q = 0; q < 4; ++q) {
        if (!sameFloat(e.spaceCurrent[q], m.spaceCurrent[q])) out << "spaceCurrent[" << q << "] ";
    }
    for (int k = 0; k < 10; ++k) {
        if (!sameFloat(e.eqCurrent[k], m.eqCurrent[k])) out << "eqCurrent[" << k << "] ";
    }
    for (int c = 0; c < 2; ++c) {
        for (int k = 0; k < 10; ++k) {
            if (!sameDouble(e.channel[c].s1[k], m.channel[c].s1[k]) || !sameDouble(e.channel[c].s2[k], m.channel[c].s2[k])) {
                out << "channel " << c << " band " << k << " state ";
            }
        }
        if (e.channel[c].writeIndex != m.channel[c].writeIndex) out << "channel " << c << " writeIndex ";
        // The whole ring is compared, not just the slot last written, so a stray write anywhere in
        // the history is noticed.
        if (std::memcmp(e.channel[c].ring, m.channel[c].ring.data(), kRingSize * sizeof(float)) != 0) {
            out << "channel " << c << " ring ";
        }
    }
    return out.str();
}

// The levels are compared bit for bit as well, so an engine that sums the squares in another order
// must still arrive at the same floats.
std::string statsDifference(const VLStats& s, const Model& m) {
    std::ostringstream out;
    if (s.callbacks != m.callbacks) out << "callbacks ";
    if (s.shortBuffers != m.shortBuffers) out << "shortBuffers " << s.shortBuffers << " vs " << m.shortBuffers << " ";
    if (s.invalidSamples != m.invalidSamples) {
        out << "invalidSamples " << s.invalidSamples << " vs " << m.invalidSamples << " ";
    }
    if (!sameFloat(s.inputPeak, m.inputPeak)) out << "inputPeak ";
    if (!sameFloat(s.outputPeak, m.outputPeak)) out << "outputPeak ";
    if (!sameFloat(s.inputRMS, m.inputRMS)) out << "inputRMS ";
    if (!sameFloat(s.outputRMS, m.outputRMS)) out << "outputRMS ";
    return out.str();
}

// One callback's buffer lists: input buffers with their samples, output
// buffers of a given shape; a null data pointer where `null` is set.
struct Buffer {
    // Sizes are in bytes rather than samples, so a shape can describe a buffer that ends in the
    // middle of a float.
    uint32_t channels;
    uint32_t bytes;
    bool null = false;
};

// `name` only labels failure messages. The two flags pass a null pointer in place of the whole
// list, unlike `null` in Buffer, which removes the data of a single entry.
struct Shape {
    const char* name;
    std::vector<Buffer> inputs;
    std::vector<Buffer> outputs;
    bool nullInputList = false;
    bool nullOutputList = false;
};

// Mostly the three layouts a route delivers, sometimes a faulty pairing.
Shape randomShape(std::mt19937& random) {
    const uint32_t n = std::uniform_int_distribution<uint32_t>(1, 700)(random);
    const uint32_t m = std::uniform_int_distribution<uint32_t>(0, 700)(random);
    // Of the 30 equally likely draws, 0 to 14 give one special shape each, 15 to 17 split, 18 and
    // 19 mono, and the remaining ten interleaved.
    switch (std::uniform_int_distribution<int>(0, 29)(random)) {
        case 0:
            return {"OddInterleaved", {{2, 4 * (2 * n + 1)}}, {{2, 4 * (2 * n + 1)}}};
        case 1:
            return {"SplitOfTwoLengths", {{1, 4 * n}, {1, 4 * m}}, {{1, 4 * n}, {1, 4 * m}}};
        case 2:
            return {"SplitLongerSecondOutput", {{1, 4 * n}, {1, 4 * n}}, {{1, 4 * n}, {1, 4 * (n + m)}}};
        case 3:
            return {"InterleavedShortOutput", {{2, 8 * (n + m)}}, {{2, 8 * n}}};
        case 4:
            return {"SplitWithoutFirstOutput", {{1, 4 * n}, {1, 4 * n}}, {{1, 4 * n, true}, {1, 4 * n}}};
        case 5:
            return {"TwoInterleaved", {{2, 8 * n}, {2, 8 * n}}, {{2, 8 * n}, {2, 8 * n}}};
        case 6:
            return {"ThreeMono", {{1, 4 * n}, {1, 4 * n}, {1, 4 * n}}, {{1, 4 * n}, {1, 4 * n}, {1, 4 * n}}};
        case 7:
            return {"SplitPartnerWithoutData", {{1, 4 * n}, {1, 4 * n, true}}, {{1, 4 * n}, {1, 4 * n}}};
        case 8:
            // One output against two inputs counts as a short callback, yet the second input still
            // serves as the surround partner.
            return {"MonoWithPartnerInput", {{1, 4 * n}, {1, 4 * m}}, {{1, 4 * n}}};
        case 9:
            return {"ByteSizesNotMultiplesOfFour", {{1, 4 * n + 3}, {1, 4 * n + 1}}, {{1, 4 * n + 2}, {1, 4 * n + 1}}};
        case 10:
            return {"StereoAfterMono", {{1, 4 * n}, {2, 8 * n}}, {{1, 4 * n}, {2, 8 * n}}};
        case 11:
            return {"NoOutputs", {{2, 8 * n}}, {}, false, true};
        case 12:
            // The empty second buffer is still accepted and, being last, sets the carried glides
            // back to their values at the start of the callback. The filters and ring of channel 0
            // nevertheless keep their progress.
            return {"ZeroLengthSecondBuffer", {{1, 4 * n}, {1, 0}}, {{1, 4 * n}, {1, 0}}};
        case 13:
            return {"MonoAfterThreeChannels", {{3, 12 * n}, {1, 4 * n}}, {{3, 12 * n}, {1, 4 * n}}};
        case 14:
            return {"EmptyInput", {{2, 0}}, {{2, 8 * n}}};
        case 15:
        case 16:
        case 17:
            return {"Split", {{1, 4 * n}, {1, 4 * n}}, {{1, 4 * n}, {1, 4 * n}}};
        case 18:
        case 19:
            return {"Mono", {{1, 4 * n}}, {{1, 4 * n}}};
        default:
            return {"Interleaved", {{2, 8 * n}}, {{2, 8 * n}}};
    }
}

// Noise, tones and silence, with now and then a value no audio should hold.
void fillInput(std::mt19937& random, std::vector<float>& v) {
    // Two of the eight entries are silence, 1.6 lies above the output ceiling, and 2e38 is close
    // enough to the largest float to overflow in later stages.
    const float amplitudes[] = {0.0f, 0.05f, 0.5f, 1.0f, 1.6f, 0.0f, 0.3f, 2e38f};
    const float amplitude = amplitudes[std::uniform_int_distribution<int>(0, 7)(random)];
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const double frequency = std::uniform_real_distribution<double>(0.001, 0.4)(random);
    for (size_t j = 0; j < v.size(); ++j) {
        v[j] = amplitude * (0.5f * unit(random) + 0.5f * static_cast<float>(std::sin(frequency * j)));
    }
    // Besides NaN and both infinities there are a negative zero, two subnormal numbers and two
    // huge values, each of which exposes a different shortcut in vector code.
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), -0.0f, 1e-40f, -3e-39f, 3e37f, -2e38f};
    if (!v.empty() && random() % 4 == 0) {
        const int count = static_cast<int>(random() % 4);
        for (int i = 0; i < count; ++i) v[random() % v.size()] = specials[random() % 8];
    }
}

Settings randomSettings(std::mt19937& random) {
    Settings s;
    // Now and then one effect alone, the rest neutral.
    if (random() % 3 == 0) {
        // Cases 0 to 4 switch on one effect and the default leaves everything neutral, so paths
        // that skip idle stages are tested too.
        switch (random() % 6) {
            case 0:
                s.eq[random() % 10] = std::uniform_real_distribution<float>(-6.0f, 6.0f)(random);
                break;
            case 1:
                s.amplification = 1.0f + static_cast<float>(random() % 9) / 4.0f;
                break;
            case 2:
                s.room = 1 + static_cast<uint32_t>(random() % 4);
                break;
            case 3:
                s.surround = true;
                break;
            case 4:
                s.motion = true;
                break;
            default:
                break;
        }
        return s;
    }
    // 1.0625 lies halfway through the range in which the soft limiter is blended in; 1.3 and above
    // use it fully.
    const float amplifications[] = {1.0f, 1.0625f, 1.3f, 2.0f, 3.0f};
    s.amplification = amplifications[random() % 5];
    for (float& g : s.eq) g = random() % 3 == 0 ? 0.0f : std::uniform_real_distribution<float>(-6.0f, 6.0f)(random);
    s.room = static_cast<uint32_t>(random() % 5);
    s.motion = random() % 3 != 0;
    s.surround = random() % 2 == 0;
    return s;
}

// Both paths at one rate share a seed, so they receive the same shapes, samples and settings.
struct ReferenceCase {
    double rate;
    bool avx2;
    uint32_t seed;
};

void PrintTo(const ReferenceCase& c, std::ostream* os) {
    *os << c.rate << " Hz, " << (c.avx2 ? "AVX2" : "baseline") << " path, seed " << c.seed;
}

class ReferenceChain : public ::testing::TestWithParam<ReferenceCase> {};

// The model copies the engine's state once and is never synchronised again, so a deviation in any
// callback would carry into later ones. Output, counters and state are therefore checked after
// each of the 400 callbacks, and the first mismatch ends the test.
TEST_P(ReferenceChain, EngineMatchesTheSampleBySampleChainBitForBit) {
    const ReferenceCase c = GetParam();
    if (c.avx2 && !processorHasAvx2()) GTEST_SKIP() << "this processor has no AVX2";
    Engine engine = enabledEngine(c.rate);
#if VL_AVX2
    // The path is set by hand, so the baseline is also tested on processors that have AVX2.
    engine->kernels = c.avx2 ? &kAvx2Kernels : &kBaselineKernels;
#else
    engine->kernels = &kBaselineKernels;
#endif
    std::mt19937 random(c.seed);
    // Close to the wrap, so the motion phase wraps early on.
    engine->motionPhase = 6.2831855f - std::uniform_real_distribution<float>(0.0f, 0.002f)(random);
    Settings first = everyEffect();
    push(engine.get(), first);
    // The copy must come after `motionPhase` is changed, or the model would start from a different
    // phase.
    Model model = modelOf(*engine);

    for (int callback = 0; callback < 400; ++callback) {
        if (random() % 6 == 0) push(engine.get(), randomSettings(random));
        if (random() % 50 == 0) VLEnable(engine.get(), !engine->enabled.load());
        const Shape shape = randomShape(random);
        std::vector<std::vector<float>> inputs, outputs, modelOutputs;
        VLBufferList<4> in, out, modelOut;
        in.mNumberBuffers = static_cast<uint32_t>(shape.inputs.size());
        for (size_t i = 0; i < shape.inputs.size(); ++i) {
            // The size is rounded up to whole floats, plus one spare: 4n + 3 bytes get n + 2
            // floats, so a partial last float still has storage behind it.
            inputs.emplace_back((shape.inputs[i].bytes + 3) / 4 + 1);
            fillInput(random, inputs[i]);
            in.mBuffers[i] = {shape.inputs[i].channels, shape.inputs[i].bytes,
                              shape.inputs[i].null ? nullptr : inputs[i].data()};
        }
        out.mNumberBuffers = modelOut.mNumberBuffers = static_cast<uint32_t>(shape.outputs.size());
        for (size_t i = 0; i < shape.outputs.size(); ++i) {
            // Both outputs start filled with 7. A write beyond the stated size, or a part that
            // should have been cleared but was not, then shows up as a difference.
            outputs.emplace_back((shape.outputs[i].bytes + 3) / 4 + 1, 7.0f);
            modelOutputs.emplace_back(outputs[i]);
            const uint32_t ch = shape.outputs[i].channels, bytes = shape.outputs[i].bytes;
            out.mBuffers[i] = {ch, bytes, shape.outputs[i].null ? nullptr : outputs[i].data()};
            modelOut.mBuffers[i] = {ch, bytes, shape.outputs[i].null ? nullptr : modelOutputs[i].data()};
        }
        const Controls controls = controlsOf(*engine);
        VLCallback(0, nullptr, shape.nullInputList ? nullptr : in.list(), nullptr,
                   shape.nullOutputList ? nullptr : out.list(), nullptr, engine.get());
        modelCallback(model, controls, shape.nullInputList ? nullptr : in.list(),
                      shape.nullOutputList ? nullptr : modelOut.list());

        // The whole vectors are compared, including the spare float after each buffer and the
        // storage behind an output passed as null.
        for (size_t i = 0; i < outputs.size(); ++i) {
            std::string where;
            ASSERT_TRUE(sameBits(outputs[i], modelOutputs[i], &where))
                << "callback " << callback << " (" << shape.name << "), output buffer " << i << ", " << where;
        }
        const std::string stats = statsDifference(VLSnapshot(engine.get()), model);
        ASSERT_EQ(stats, "") << "callback " << callback << " (" << shape.name << ")";
        const std::string state = stateDifference(*engine, model);
        ASSERT_EQ(state, "") << "callback " << callback << " (" << shape.name << ")";
    }
}

// Six rates run on two paths each. The rate changes the filter coefficients, the delays and the
// motion step, so each rate exercises different numbers.
INSTANTIATE_TEST_SUITE_P(
    RatesAndPaths, ReferenceChain,
    ::testing::Values(ReferenceCase{48000.0, false, 1}, ReferenceCase{48000.0, true, 1},
                      ReferenceCase{44100.0, false, 2}, ReferenceCase{44100.0, true, 2},
                      ReferenceCase{8000.0, false, 3}, ReferenceCase{8000.0, true, 3},
                      ReferenceCase{96000.0, false, 4}, ReferenceCase{96000.0, true, 4},
                      ReferenceCase{192000.0, false, 5}, ReferenceCase{192000.0, true, 5},
                      ReferenceCase{32000.0, false, 6}, ReferenceCase{32000.0, true, 6}),
    [](const ::testing::TestParamInfo<ReferenceCase>& info) {
        return std::to_string(static_cast<int>(info.param.rate)) + (info.param.avx2 ? "Avx2" : "Baseline");
    });

}  // namespace
}  // namespace veltrane::engine::testing
