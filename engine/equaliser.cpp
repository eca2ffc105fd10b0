// SPDX-License-Identifier: GPL-3.0-or-later
// Ten-band graphic equaliser: a parallel bank of band-pass filters whose
// weighted outputs are added to the dry sample. The bands sit side by side in
// vectors of doubles, so each filter update is a few vector operations; the
// sum over bands stays in band order, one sample at a time, as a plain float
// accumulation (for a pair of channels, both channels' sums side by side).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "simd.h"
#include "stages.h"

namespace veltrane::engine {

BandCoefficients bandCoefficients(double rate, int band) {
    const double centre = kBandCentres[band];
    const double fc = std::fmin(centre, 0.45 * rate);
    const double w = kTwoPi * fc / rate;
    const double alpha = std::sin(w) / 2.82842712474;
    BandCoefficients c;
    c.b0 = centre < rate / 2.0 ? alpha / (1.0 + alpha) : 0.0;
    c.a1 = -2.0 * std::cos(w) / (1.0 + alpha);
    c.a2 = (1.0 - alpha) / (1.0 + alpha);
    return c;
}

void configureEqualiser(VLEngine& engine, double rate) {
    for (int k = 0; k < kBandLanes; ++k) {
        engine.eqB0[k] = 0.0;
        engine.eqA1[k] = 0.0;
        engine.eqA2[k] = 0.0;
    }
    for (int k = 0; k < kBands; ++k) {
        const BandCoefficients c = bandCoefficients(rate, k);
        engine.eqB0[k] = c.b0;
        engine.eqA1[k] = c.a1;
        engine.eqA2[k] = c.a2;
    }
    for (int k = 0; k < kBands; ++k) {
        engine.eqPairB0[2 * k] = engine.eqPairB0[2 * k + 1] = engine.eqB0[k];
        engine.eqPairA1[2 * k] = engine.eqPairA1[2 * k + 1] = engine.eqA1[k];
        // -a2, so that -y * a2 is y * -a2: the same product.
        engine.eqPairNegA2[2 * k] = engine.eqPairNegA2[2 * k + 1] = -engine.eqA2[k];
    }
}

namespace {

// The sum over bands, in band order, one sample at a time.
VL_INLINE float sumBands(float x, const float* bands) {
    float acc = x;
    for (int k = 0; k < kBands; ++k) acc = bands[k] + acc;
    return acc;
}

// States below 1e-20 in magnitude become exactly 0, so silence never leaves
// denormals behind.
template <typename W>
VL_INLINE typename W::D flushTiny(typename W::D v) {
    using D = typename W::D;
    using L = typename W::L;
    const L bits = reinterpret_cast<L>(v);
    const D magnitude = reinterpret_cast<D>(bits & INT64_MAX);
    return reinterpret_cast<D>(bits & (magnitude >= 1e-20));
}

// (y as float) x gain, or -0 for a band whose gain is 0.
template <typename W, bool kSilent>
VL_INLINE typename W::HalfF weigh(typename W::D y, const Trajectory& t, uint32_t row, int lane) {
    using HalfF = typename W::HalfF;
    using HalfU = typename W::HalfU;
    const auto gain = W::template load<HalfF>(&t.eqGain[row][lane]);
    HalfF weighted = __builtin_convertvector(y, HalfF) * gain;
    if constexpr (kSilent) {
        const auto keep = W::template load<HalfU>(&t.eqKeep[row][lane]);
        const auto silent = W::template load<HalfU>(&t.eqSilent[row][lane]);
        weighted = reinterpret_cast<HalfF>((reinterpret_cast<HalfU>(weighted) & keep) | silent);
    }
    return weighted;
}

// One channel on its own: its padded record in groups of W::kDoubles bands
// (bands 0-9, then spare lanes with zero coefficients whose state stays 0).
// The weighted band outputs go to `bands`, for the sums in band order.
template <int kBytes, bool kWeighted, bool kSilent>
VL_INLINE void runSingle(VLEngine& e, const Trajectory& t, const Lane& lane, const double* x, uint32_t from,
                         float (*bands)[kBandLanes]) {
    using W = simd::Width<kBytes>;
    using D = typename W::D;
    constexpr int kWidth = W::kDoubles;
    constexpr int kGroups = (kBands + kWidth - 1) / kWidth;
    ChannelState& ch = e.channel[lane.channel];
    D b0[kGroups], a1[kGroups], negA2[kGroups], s1[kGroups], s2[kGroups];
    for (int g = 0; g < kGroups; ++g) {
        b0[g] = W::template load<D>(&e.eqB0[g * kWidth]);
        a1[g] = W::template load<D>(&e.eqA1[g * kWidth]);
        // -a2, so that -y * a2 is y * -a2: the same product.
        negA2[g] = -W::template load<D>(&e.eqA2[g * kWidth]);
        s1[g] = W::template load<D>(&ch.s1[g * kWidth]);
        s2[g] = W::template load<D>(&ch.s2[g * kWidth]);
    }
    for (uint32_t i = from; i < lane.frames; ++i) {
        const D xv = W::template splat<D>(x[i]);
        const uint32_t row = i * t.eqRowStep;
        for (int g = 0; g < kGroups; ++g) {
            const D bx = b0[g] * xv;
            const D y = bx + s1[g];
            const D nextS1 = s2[g] - a1[g] * y;
            const D nextS2 = y * negA2[g] - bx;
            s1[g] = flushTiny<W>(nextS1);
            s2[g] = flushTiny<W>(nextS2);
            if constexpr (kWeighted) W::store(&bands[i][g * kWidth], weigh<W, kSilent>(y, t, row, g * kWidth));
        }
    }
    for (int g = 0; g < kGroups; ++g) {
        W::store(&ch.s1[g * kWidth], s1[g]);
        W::store(&ch.s2[g * kWidth], s2[g]);
    }
}

// Four floats: both channels' running sums in lanes 0 and 1.
using Quad = float __attribute__((vector_size(16)));

// A pair bank's weighted outputs as four floats: for 16-byte vectors one band
// of both channels in lanes 0 and 1 (lanes 2 and 3 are 0), for 32-byte vectors
// two bands.
template <int kBytes>
VL_INLINE Quad toQuad(typename simd::Width<kBytes>::D y) {
    if constexpr (kBytes == 16) {
#if defined(__SSE2__)
        return _mm_cvtpd_ps(y);
#else
        return Quad{static_cast<float>(y[0]), static_cast<float>(y[1]), 0.0f, 0.0f};
#endif
    } else {
        return __builtin_convertvector(y, Quad);
    }
}

template <int kBytes, typename T>
VL_INLINE Quad loadQuad(const T* p) {
    if constexpr (kBytes == 16) {
#if defined(__SSE2__)
        return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p)));
#else
        Quad q{};
        std::memcpy(&q, p, 2 * sizeof(float));
        return q;
#endif
    } else {
        return simd::Width<16>::template load<Quad>(p);
    }
}

// Both channels in one bank whose lanes alternate left and right band by
// band, [L0, R0, L1, R1, ..., L9, R9], so that no lane is padding. Each band's
// two weighted outputs then sit side by side, and both channels' sums run in
// one vector, band after band, without leaving the registers.
template <int kBytes>
struct PairBank {
    using W = simd::Width<kBytes>;
    using D = typename W::D;
    static constexpr int kWidth = W::kDoubles;
    static constexpr int kGroups = 2 * kBands / kWidth;

    D b0[kGroups], a1[kGroups], negA2[kGroups], s1[kGroups], s2[kGroups];

    // Groups kFirst to kFirst + kCount - 1 over the first `frames` frames.
    // Sums start at x, or at `partial` from an earlier run over the lower
    // groups, and end in the lanes' values, or in `partial` for a later run.
    // A run's groups are few enough to keep their states in registers.
    template <bool kWeighted, bool kSilent, int kFirst, int kCount, bool kFromPartial, bool kToPartial>
    VL_INLINE void run(const Trajectory& t, Lane& left, Lane& right, uint32_t frames, Quad* partial) {
        D s1Local[kCount], s2Local[kCount];
        for (int g = 0; g < kCount; ++g) {
            s1Local[g] = s1[kFirst + g];
            s2Local[g] = s2[kFirst + g];
        }
        for (uint32_t i = 0; i < frames; ++i) {
            const double xl = left.input[i];
            const double xr = right.input[i];
            D x;
            for (int k = 0; k < kWidth; k += 2) {
                x[k] = xl;
                x[k + 1] = xr;
            }
            Quad acc;
            if constexpr (kFromPartial) {
                acc = partial[i];
            } else {
                acc = Quad{left.input[i], right.input[i], 0.0f, 0.0f};
            }
            const uint32_t row = i * t.eqRowStep;
            for (int g = 0; g < kCount; ++g) {
                const int group = kFirst + g;
                const D bx = b0[group] * x;
                const D y = bx + s1Local[g];
                const D nextS1 = s2Local[g] - a1[group] * y;
                const D nextS2 = y * negA2[group] - bx;
                s1Local[g] = flushTiny<W>(nextS1);
                s2Local[g] = flushTiny<W>(nextS2);
                if constexpr (kWeighted) {
                    // (y as float) x gain, or -0 for a band whose gain is 0.
                    const int lane = kPairGains + group * kWidth;
                    Quad weighted = toQuad<kBytes>(y) * loadQuad<kBytes>(&t.eqGain[row][lane]);
                    if constexpr (kSilent) {
                        using U4 = uint32_t __attribute__((vector_size(16)));
                        const U4 keep = reinterpret_cast<U4>(loadQuad<kBytes>(&t.eqKeep[row][lane]));
                        const U4 silent = reinterpret_cast<U4>(loadQuad<kBytes>(&t.eqSilent[row][lane]));
                        weighted = reinterpret_cast<Quad>((reinterpret_cast<U4>(weighted) & keep) | silent);
                    }
                    acc = weighted + acc;
                    // With four lanes the group's second band moves down to lanes 0 and 1.
                    if constexpr (kWidth == 4) acc = __builtin_shufflevector(weighted, weighted, 2, 3, 0, 1) + acc;
                }
            }
            if constexpr (kWeighted) {
                if constexpr (kToPartial) {
                    partial[i] = acc;
                } else {
                    left.value[i] = acc[0];
                    right.value[i] = acc[1];
                }
            }
        }
        for (int g = 0; g < kCount; ++g) {
            s1[kFirst + g] = s1Local[g];
            s2[kFirst + g] = s2Local[g];
        }
    }
};

// Both channels over the frames they share; returns that count.
template <int kBytes, bool kWeighted, bool kSilent>
VL_INLINE uint32_t runPair(VLEngine& e, const Trajectory& t, Lane& left, Lane& right) {
    using B = PairBank<kBytes>;
    using W = typename B::W;
    using D = typename B::D;
    ChannelState& l = e.channel[left.channel];
    ChannelState& r = e.channel[right.channel];
    alignas(64) double both[5][2 * kBands];
    for (int k = 0; k < kBands; ++k) {
        both[3][2 * k] = l.s1[k];
        both[3][2 * k + 1] = r.s1[k];
        both[4][2 * k] = l.s2[k];
        both[4][2 * k + 1] = r.s2[k];
    }
    B bank;
    for (int g = 0; g < B::kGroups; ++g) {
        bank.b0[g] = W::template load<D>(&e.eqPairB0[g * B::kWidth]);
        bank.a1[g] = W::template load<D>(&e.eqPairA1[g * B::kWidth]);
        bank.negA2[g] = W::template load<D>(&e.eqPairNegA2[g * B::kWidth]);
        bank.s1[g] = W::template load<D>(&both[3][g * B::kWidth]);
        bank.s2[g] = W::template load<D>(&both[4][g * B::kWidth]);
    }
    const uint32_t common = std::min(left.frames, right.frames);
    if constexpr (B::kGroups <= 5) {
        bank.template run<kWeighted, kSilent, 0, B::kGroups, false, false>(t, left, right, common, nullptr);
    } else {
        // Ten groups of two lanes would not fit the registers: bands 0-4
        // first, then bands 5-9 carry on from their sums.
        alignas(64) Quad partial[kChunk];
        bank.template run<kWeighted, kSilent, 0, 5, false, true>(t, left, right, common, partial);
        bank.template run<kWeighted, kSilent, 5, 5, true, false>(t, left, right, common, partial);
    }
    for (int g = 0; g < B::kGroups; ++g) {
        W::store(&both[3][g * B::kWidth], bank.s1[g]);
        W::store(&both[4][g * B::kWidth], bank.s2[g]);
    }
    for (int k = 0; k < kBands; ++k) {
        l.s1[k] = both[3][2 * k];
        r.s1[k] = both[3][2 * k + 1];
        l.s2[k] = both[4][2 * k];
        r.s2[k] = both[4][2 * k + 1];
    }
    return common;
}

template <int kBytes, bool kWeighted, bool kSilent>
VL_INLINE void runBanks(VLEngine& e, const Trajectory& t, Lane* lanes, uint32_t laneCount) {
    uint32_t done = 0;
    if (laneCount == 2) done = runPair<kBytes, kWeighted, kSilent>(e, t, lanes[0], lanes[1]);
    // A lane with more frames than the other finishes alone.
    for (uint32_t l = 0; l < laneCount; ++l) {
        Lane& lane = lanes[l];
        if (lane.frames <= done) continue;
        alignas(64) double x[kChunk];
        for (uint32_t i = 0; i < kChunk; ++i) x[i] = lane.input[i];
        alignas(64) float bands[kChunk][kBandLanes];
        runSingle<kBytes, kWeighted, kSilent>(e, t, lane, x, done, bands);
        if constexpr (kWeighted) {
            for (uint32_t i = done; i < lane.frames; ++i) lane.value[i] = sumBands(lane.input[i], bands[i]);
        }
    }
}

template <int kBytes>
VL_INLINE void equaliseBody(VLEngine& e, const Trajectory& t, Lane* lanes, uint32_t laneCount) {
    if (!t.anyEq) {
        runBanks<kBytes, false, false>(e, t, lanes, laneCount);
        for (uint32_t l = 0; l < laneCount; ++l) {
            for (uint32_t i = 0; i < kChunk; ++i) lanes[l].value[i] = lanes[l].input[i];
        }
        return;
    }
    if (t.anySilentBand) {
        runBanks<kBytes, true, true>(e, t, lanes, laneCount);
    } else {
        runBanks<kBytes, true, false>(e, t, lanes, laneCount);
    }
    for (uint32_t l = 0; l < laneCount; ++l) {
        for (uint32_t i = lanes[l].frames; i < kChunk; ++i) lanes[l].value[i] = 0.0f;
    }
}

}  // namespace

void equaliseBaseline(VLEngine& engine, const Trajectory& t, Lane* lanes, uint32_t laneCount) {
    equaliseBody<16>(engine, t, lanes, laneCount);
}

#if VL_AVX2
[[gnu::target("avx2")]] void equaliseAvx2(VLEngine& engine, const Trajectory& t, Lane* lanes,
                                          uint32_t laneCount) {
    equaliseBody<32>(engine, t, lanes, laneCount);
}
#endif

}  // namespace veltrane::engine
