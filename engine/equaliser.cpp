// Ten-band graphic equaliser: a parallel bank of band-pass filters whose
// weighted outputs are added to the dry sample. The bands sit side by side in
// vectors of doubles, so each filter update is a few vector operations; the
// sum over bands stays in band order, one sample at a time, as a plain float
// accumulation.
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

// The sum over bands, in band order, one sample at a time.
VL_INLINE float sumBands(float x, const float* bands) {
    float acc = x;
    for (int k = 0; k < kBands; ++k) acc = bands[k] + acc;
    return acc;
}

// The filter bank in vectors of kBytes: groups of W::kDoubles bands. One
// channel alone covers the padded lanes of its record (bands 0-9, then spare
// lanes with zero coefficients). Two channels share the twenty lanes [left
// 0-9, right 0-9], so no lane is wasted on padding.
template <int kBytes>
struct Bank {
    using W = simd::Width<kBytes>;
    using D = typename W::D;
    using L = typename W::L;
    static constexpr int kWidth = W::kDoubles;
    static constexpr int kSingleGroups = (kBands + kWidth - 1) / kWidth;
    static constexpr int kPairGroups = 2 * kBands / kWidth;

    D b0[kPairGroups];
    D a1[kPairGroups];
    D negA2[kPairGroups];  // -a2, so that -y * a2 is y * -a2: the same product
    D s1[kPairGroups];
    D s2[kPairGroups];

    // States below 1e-20 in magnitude become exactly 0, so silence never
    // leaves denormals behind.
    static VL_INLINE D flushTiny(D v) {
        const L bits = reinterpret_cast<L>(v);
        const D magnitude = reinterpret_cast<D>(bits & INT64_MAX);
        return reinterpret_cast<D>(bits & (magnitude >= 1e-20));
    }

    // Groups kFirst to kFirst + kCount - 1 over frames `from` to `to`. The
    // groups of one loop are few enough to keep their states in registers
    // and many enough to hide the latency of each band's recurrence.
    // With kSumLeft the loop also forms the left channel's sums, whose bands
    // an earlier loop completed: work for the slots the recurrences leave.
    template <bool kWeighted, bool kSilent, bool kPair, int kFirst, int kCount, bool kSumLeft = false>
    VL_INLINE void run(const Trajectory& t, const double* left, const double* right, uint32_t from, uint32_t to,
                       float (*bands)[kPairLanes], Lane* sumLane = nullptr) {
        D s1Local[kCount];
        D s2Local[kCount];
        for (int g = 0; g < kCount; ++g) {
            s1Local[g] = s1[kFirst + g];
            s2Local[g] = s2[kFirst + g];
        }
        for (uint32_t i = from; i < to; ++i) {
            const double xl = left[i];
            const double xr = right[i];
            const uint32_t row = i * t.eqRowStep;
            for (int g = 0; g < kCount; ++g) {
                const int group = kFirst + g;
                D x;
                for (int k = 0; k < kWidth; ++k) x[k] = kPair && group * kWidth + k >= kBands ? xr : xl;
                const D bx = b0[group] * x;
                const D y = bx + s1Local[g];
                const D nextS1 = s2Local[g] - a1[group] * y;
                const D nextS2 = y * negA2[group] - bx;
                s1Local[g] = flushTiny(nextS1);
                s2Local[g] = flushTiny(nextS2);
                if constexpr (kWeighted) {
                    // (y as float) x gain, or -0 for a band whose gain is 0.
                    using HalfF = typename W::HalfF;
                    using HalfU = typename W::HalfU;
                    const auto gain = W::template load<HalfF>(&t.eqGain[row][group * kWidth]);
                    HalfF weighted = __builtin_convertvector(y, HalfF) * gain;
                    if constexpr (kSilent) {
                        const auto keep = W::template load<HalfU>(&t.eqKeep[row][group * kWidth]);
                        const auto silent = W::template load<HalfU>(&t.eqSilent[row][group * kWidth]);
                        weighted = reinterpret_cast<HalfF>((reinterpret_cast<HalfU>(weighted) & keep) | silent);
                    }
                    W::store(&bands[i][group * kWidth], weighted);
                }
            }
            if constexpr (kSumLeft) sumLane->value[i] = sumBands(sumLane->input[i], bands[i]);
        }
        for (int g = 0; g < kCount; ++g) {
            s1[kFirst + g] = s1Local[g];
            s2[kFirst + g] = s2Local[g];
        }
    }
};

template <int kBytes, bool kWeighted, bool kSilent>
VL_INLINE void runSingle(VLEngine& e, const Trajectory& t, const Lane& lane, const double* x, uint32_t from,
                         float (*bands)[kPairLanes]) {
    using B = Bank<kBytes>;
    using W = typename B::W;
    using D = typename B::D;
    ChannelState& ch = e.channel[lane.channel];
    B bank;
    for (int g = 0; g < B::kSingleGroups; ++g) {
        const int lane0 = g * B::kWidth;
        bank.b0[g] = W::template load<D>(&e.eqB0[lane0]);
        bank.a1[g] = W::template load<D>(&e.eqA1[lane0]);
        bank.negA2[g] = -W::template load<D>(&e.eqA2[lane0]);
        bank.s1[g] = W::template load<D>(&ch.s1[lane0]);
        bank.s2[g] = W::template load<D>(&ch.s2[lane0]);
    }
    bank.template run<kWeighted, kSilent, false, 0, B::kSingleGroups>(t, x, x, from, lane.frames, bands);
    for (int g = 0; g < B::kSingleGroups; ++g) {
        W::store(&ch.s1[g * B::kWidth], bank.s1[g]);
        W::store(&ch.s2[g * B::kWidth], bank.s2[g]);
    }
}

// Ten values of the left and ten of the right as the twenty pair lanes.
template <typename B>
VL_INLINE void loadPair(const double* left, const double* right, typename B::D (&v)[B::kPairGroups]) {
    alignas(64) double both[2 * kBands];
    for (int k = 0; k < kBands; ++k) {
        both[k] = left[k];
        both[k + kBands] = right[k];
    }
    for (int g = 0; g < B::kPairGroups; ++g) v[g] = B::W::template load<typename B::D>(both + g * B::kWidth);
}

template <typename B>
VL_INLINE void storePair(const typename B::D (&v)[B::kPairGroups], double* left, double* right) {
    alignas(64) double both[2 * kBands];
    for (int g = 0; g < B::kPairGroups; ++g) B::W::store(both + g * B::kWidth, v[g]);
    for (int k = 0; k < kBands; ++k) {
        left[k] = both[k];
        right[k] = both[k + kBands];
    }
}

// Both channels over the frames they share; returns that count.
template <int kBytes, bool kWeighted, bool kSilent>
VL_INLINE uint32_t runPair(VLEngine& e, const Trajectory& t, Lane& left, const Lane& right, const double* xl,
                           const double* xr, float (*bands)[kPairLanes]) {
    using B = Bank<kBytes>;
    ChannelState& l = e.channel[left.channel];
    ChannelState& r = e.channel[right.channel];
    B bank;
    loadPair<B>(e.eqB0, e.eqB0, bank.b0);
    loadPair<B>(e.eqA1, e.eqA1, bank.a1);
    loadPair<B>(e.eqA2, e.eqA2, bank.negA2);
    for (int g = 0; g < B::kPairGroups; ++g) bank.negA2[g] = -bank.negA2[g];
    loadPair<B>(l.s1, r.s1, bank.s1);
    loadPair<B>(l.s2, r.s2, bank.s2);
    const uint32_t common = std::min(left.frames, right.frames);
    // The first loop completes the left channel's bands; the second forms
    // its sums on the side.
    constexpr int kFirstGroups = B::kPairGroups == 5 ? 3 : 5;
    constexpr int kSecondGroups = B::kPairGroups - kFirstGroups;
    bank.template run<kWeighted, kSilent, true, 0, kFirstGroups>(t, xl, xr, 0, common, bands);
    bank.template run<kWeighted, kSilent, true, kFirstGroups, kSecondGroups, kWeighted>(t, xl, xr, 0, common, bands,
                                                                                       &left);
    storePair<B>(bank.s1, l.s1, r.s1);
    storePair<B>(bank.s2, l.s2, r.s2);
    return common;
}

template <int kBytes, bool kWeighted, bool kSilent>
VL_INLINE void runBanks(VLEngine& e, const Trajectory& t, Lane* lanes, uint32_t laneCount,
                        float (*pairBands)[kPairLanes], float (*singleBands)[kPairLanes]) {
    alignas(64) double x[2][kChunk];
    for (uint32_t l = 0; l < laneCount; ++l) {
        for (uint32_t i = 0; i < kChunk; ++i) x[l][i] = lanes[l].input[i];
    }
    uint32_t done = 0;
    if (laneCount == 2) done = runPair<kBytes, kWeighted, kSilent>(e, t, lanes[0], lanes[1], x[0], x[1], pairBands);
    // A lane with more frames than the other finishes alone.
    for (uint32_t l = 0; l < laneCount; ++l) {
        if (lanes[l].frames > done) runSingle<kBytes, kWeighted, kSilent>(e, t, lanes[l], x[l], done, singleBands);
    }
}

template <int kBytes>
VL_INLINE void equaliseBody(VLEngine& e, const Trajectory& t, Lane* lanes, uint32_t laneCount) {
    alignas(64) float pairBands[kChunk][kPairLanes];
    alignas(64) float singleBands[kChunk][kPairLanes];
    if (!t.anyEq) {
        runBanks<kBytes, false, false>(e, t, lanes, laneCount, pairBands, singleBands);
        for (uint32_t l = 0; l < laneCount; ++l) {
            for (uint32_t i = 0; i < kChunk; ++i) lanes[l].value[i] = lanes[l].input[i];
        }
        return;
    }
    if (t.anySilentBand) {
        runBanks<kBytes, true, true>(e, t, lanes, laneCount, pairBands, singleBands);
    } else {
        runBanks<kBytes, true, false>(e, t, lanes, laneCount, pairBands, singleBands);
    }
    uint32_t done = 0;
    if (laneCount == 2) {
        done = std::min(lanes[0].frames, lanes[1].frames);
        for (uint32_t i = 0; i < done; ++i) lanes[1].value[i] = sumBands(lanes[1].input[i], pairBands[i] + kBands);
    }
    for (uint32_t l = 0; l < laneCount; ++l) {
        Lane& lane = lanes[l];
        for (uint32_t i = done; i < lane.frames; ++i) lane.value[i] = sumBands(lane.input[i], singleBands[i]);
        for (uint32_t i = lane.frames; i < kChunk; ++i) lane.value[i] = 0.0f;
    }
}

}  // namespace

void equaliseBaseline(VLEngine& engine, const Trajectory& t, Lane* lanes, uint32_t laneCount) {
    equaliseBody<16>(engine, t, lanes, laneCount);
}

[[gnu::target("avx2")]] void equaliseAvx2(VLEngine& engine, const Trajectory& t, Lane* lanes,
                                          uint32_t laneCount) {
    equaliseBody<32>(engine, t, lanes, laneCount);
}

}  // namespace veltrane::engine
