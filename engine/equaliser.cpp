// Ten-band graphic equaliser: a parallel bank of band-pass filters whose
// weighted outputs are added to the dry sample. The bands of one channel sit
// side by side in three groups of four doubles, so each filter update is a few
// vector operations; the sum over bands stays in band order, one sample at a
// time, as a plain float accumulation.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "simd.h"
#include "stages.h"

namespace veltrane::engine {

void configureEqualiser(VLEngine& engine, double rate) {
    for (int k = 0; k < kBandLanes; ++k) {
        engine.eqB0[k] = 0.0;
        engine.eqA1[k] = 0.0;
        engine.eqA2[k] = 0.0;
    }
    for (int k = 0; k < kBands; ++k) {
        const double centre = kBandCentres[k];
        const double fc = std::fmin(centre, 0.45 * rate);
        const double w = kTwoPi * fc / rate;
        const double alpha = std::sin(w) / 2.82842712474;
        engine.eqB0[k] = centre < rate / 2.0 ? alpha / (1.0 + alpha) : 0.0;
        engine.eqA1[k] = -2.0 * std::cos(w) / (1.0 + alpha);
        engine.eqA2[k] = (1.0 - alpha) / (1.0 + alpha);
    }
}

namespace {

using simd::d4;
using simd::f4;
using simd::l4;
using simd::u4;

// One channel alone uses the padded layout of its record: bands 0-3, 4-7 and
// 8-11. Two channels share five vectors: bands 0-3 and 4-7 of the left, the
// left's 8-9 with the right's 0-1, then the right's 2-5 and 6-9.
// States below 1e-20 in magnitude become exactly 0, so silence never leaves
// denormals behind.
VL_INLINE d4 flushTiny(d4 v) {
    const l4 bits = reinterpret_cast<l4>(v);
    const d4 magnitude = reinterpret_cast<d4>(bits & INT64_MAX);
    return reinterpret_cast<d4>(bits & (magnitude >= 1e-20));
}

// Coefficients and states of up to five groups of four bands. One channel
// alone uses the padded layout of its record: bands 0-3, 4-7 and 8-11. Two
// channels share five groups: bands 0-3 and 4-7 of the left, the left's 8-9
// with the right's 0-1, then the right's 2-5 and 6-9.
struct Bank {
    d4 b0[5];
    d4 a1[5];
    d4 negA2[5];  // -a2, so that -y * a2 is y * -a2: the same product
    d4 s1[5];
    d4 s2[5];
};

// Where each group takes its sample from: 0 the left, 2 the right, 1 both.
constexpr int kSingleSource[5] = {0, 0, 0, 0, 0};
constexpr int kPairSource[5] = {0, 0, 1, 2, 2};

// A few groups over the frames of a pass. The groups of one loop are few
// enough to keep their states in registers and many enough to hide the
// latency of each band's recurrence.
template <bool kWeighted, int kFirst, int kCount>
VL_INLINE void runGroups(Bank& bank, const int (&source)[5], const Trajectory& t, const double* left,
                         const double* right, uint32_t from, uint32_t to, float (*bands)[kPairLanes]) {
    d4 s1[kCount];
    d4 s2[kCount];
    for (int g = 0; g < kCount; ++g) {
        s1[g] = bank.s1[kFirst + g];
        s2[g] = bank.s2[kFirst + g];
    }
    for (uint32_t i = from; i < to; ++i) {
        const double xl = left[i];
        const double xr = right[i];
        const uint32_t row = i * t.eqRowStep;
        for (int g = 0; g < kCount; ++g) {
            const int group = kFirst + g;
            const d4 x = source[group] == 0 ? d4{xl, xl, xl, xl}
                                            : (source[group] == 2 ? d4{xr, xr, xr, xr} : d4{xl, xl, xr, xr});
            const d4 bx = bank.b0[group] * x;
            const d4 y = bx + s1[g];
            const d4 nextS1 = s2[g] - bank.a1[group] * y;
            const d4 nextS2 = y * bank.negA2[group] - bx;
            s1[g] = flushTiny(nextS1);
            s2[g] = flushTiny(nextS2);
            if constexpr (kWeighted) {
                // (y as float) x gain, or -0 for a band whose gain is 0.
                const f4 gain = simd::load<f4>(&t.eqGain[row][4 * group]);
                const u4 silent = simd::load<u4>(&t.eqSilent[row][4 * group]);
                const f4 weighted = __builtin_convertvector(y, f4) * gain;
                simd::store(&bands[i][4 * group], reinterpret_cast<f4>(reinterpret_cast<u4>(weighted) | silent));
            }
        }
    }
    for (int g = 0; g < kCount; ++g) {
        bank.s1[kFirst + g] = s1[g];
        bank.s2[kFirst + g] = s2[g];
    }
}

// The sum over bands, in band order, one sample at a time.
VL_INLINE float sumBands(float x, const float* bands) {
    float acc = x;
    for (int k = 0; k < kBands; ++k) acc = bands[k] + acc;
    return acc;
}

VL_INLINE void toDouble(const Lane& lane, double* x) {
    for (uint32_t i = 0; i < kChunk; ++i) x[i] = lane.input[i];
}

template <bool kWeighted>
VL_INLINE void runSingle(VLEngine& e, const Trajectory& t, const Lane& lane, const double* x, uint32_t from,
                         float (*bands)[kPairLanes]) {
    ChannelState& ch = e.channel[lane.channel];
    Bank bank;
    for (int g = 0; g < 3; ++g) {
        bank.b0[g] = simd::load<d4>(&e.eqB0[4 * g]);
        bank.a1[g] = simd::load<d4>(&e.eqA1[4 * g]);
        bank.negA2[g] = -simd::load<d4>(&e.eqA2[4 * g]);
        bank.s1[g] = simd::load<d4>(&ch.s1[4 * g]);
        bank.s2[g] = simd::load<d4>(&ch.s2[4 * g]);
    }
    runGroups<kWeighted, 0, 3>(bank, kSingleSource, t, x, x, from, lane.frames, bands);
    for (int g = 0; g < 3; ++g) {
        simd::store(&ch.s1[4 * g], bank.s1[g]);
        simd::store(&ch.s2[4 * g], bank.s2[g]);
    }
}

// Ten values of the left and ten of the right as five groups.
VL_INLINE void loadPair(const double* left, const double* right, d4 (&v)[5]) {
    alignas(64) double both[20];
    for (int k = 0; k < kBands; ++k) {
        both[k] = left[k];
        both[k + kBands] = right[k];
    }
    for (int g = 0; g < 5; ++g) v[g] = simd::load<d4>(both + 4 * g);
}

VL_INLINE void storePair(const d4 (&v)[5], double* left, double* right) {
    alignas(64) double both[20];
    for (int g = 0; g < 5; ++g) simd::store(both + 4 * g, v[g]);
    for (int k = 0; k < kBands; ++k) {
        left[k] = both[k];
        right[k] = both[k + kBands];
    }
}

// Both channels over the frames they share; returns that count.
template <bool kWeighted>
VL_INLINE uint32_t runPair(VLEngine& e, const Trajectory& t, const Lane& left, const Lane& right,
                           const double* xl, const double* xr, float (*bands)[kPairLanes]) {
    ChannelState& l = e.channel[left.channel];
    ChannelState& r = e.channel[right.channel];
    Bank bank;
    loadPair(e.eqB0, e.eqB0, bank.b0);
    loadPair(e.eqA1, e.eqA1, bank.a1);
    loadPair(e.eqA2, e.eqA2, bank.negA2);
    for (int g = 0; g < 5; ++g) bank.negA2[g] = -bank.negA2[g];
    loadPair(l.s1, r.s1, bank.s1);
    loadPair(l.s2, r.s2, bank.s2);
    const uint32_t common = std::min(left.frames, right.frames);
    runGroups<kWeighted, 0, 3>(bank, kPairSource, t, xl, xr, 0, common, bands);
    runGroups<kWeighted, 3, 2>(bank, kPairSource, t, xl, xr, 0, common, bands);
    storePair(bank.s1, l.s1, r.s1);
    storePair(bank.s2, l.s2, r.s2);
    return common;
}

template <bool kWeighted>
VL_INLINE void runBank(VLEngine& e, const Trajectory& t, Lane* lanes, uint32_t laneCount,
                       float (*pairBands)[kPairLanes], float (*singleBands)[kPairLanes]) {
    alignas(64) double x[2][kChunk];
    for (uint32_t l = 0; l < laneCount; ++l) toDouble(lanes[l], x[l]);
    uint32_t done = 0;
    if (laneCount == 2) done = runPair<kWeighted>(e, t, lanes[0], lanes[1], x[0], x[1], pairBands);
    // A lane with more frames than the other finishes alone.
    for (uint32_t l = 0; l < laneCount; ++l) {
        if (lanes[l].frames > done) runSingle<kWeighted>(e, t, lanes[l], x[l], done, singleBands);
    }
}

VL_INLINE void equaliseBody(VLEngine& e, const Trajectory& t, Lane* lanes, uint32_t laneCount) {
    alignas(64) float pairBands[kChunk][kPairLanes];
    alignas(64) float singleBands[kChunk][kPairLanes];
    if (!t.anyEq) {
        runBank<false>(e, t, lanes, laneCount, pairBands, singleBands);
        for (uint32_t l = 0; l < laneCount; ++l) {
            for (uint32_t i = 0; i < kChunk; ++i) lanes[l].value[i] = lanes[l].input[i];
        }
        return;
    }
    runBank<true>(e, t, lanes, laneCount, pairBands, singleBands);
    uint32_t done = 0;
    if (laneCount == 2) {
        done = std::min(lanes[0].frames, lanes[1].frames);
        for (uint32_t i = 0; i < done; ++i) {
            lanes[0].value[i] = sumBands(lanes[0].input[i], pairBands[i]);
            lanes[1].value[i] = sumBands(lanes[1].input[i], pairBands[i] + kBands);
        }
    }
    for (uint32_t l = 0; l < laneCount; ++l) {
        Lane& lane = lanes[l];
        for (uint32_t i = done; i < lane.frames; ++i) lane.value[i] = sumBands(lane.input[i], singleBands[i]);
        for (uint32_t i = lane.frames; i < kChunk; ++i) lane.value[i] = 0.0f;
    }
}

}  // namespace

void equaliseBaseline(VLEngine& engine, const Trajectory& t, Lane* lanes, uint32_t laneCount) {
    equaliseBody(engine, t, lanes, laneCount);
}

[[gnu::target("avx2")]] void equaliseAvx2(VLEngine& engine, const Trajectory& t, Lane* lanes,
                                          uint32_t laneCount) {
    equaliseBody(engine, t, lanes, laneCount);
}

}  // namespace veltrane::engine
