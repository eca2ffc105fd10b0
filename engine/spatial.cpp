// SPDX-License-Identifier: GPL-3.0-or-later
// Surround widening, the five room models and the slow left-right motion.
// Every room is a fixed set of taps on the channel's delay line, without
// feedback. A pass of frames is shorter than the shortest tap, so all its taps
// lie in frames written by earlier passes and each step runs over the whole
// pass at once.

#include <algorithm>
#include <cstring>

#include "simd.h"
#include "stages.h"

namespace veltrane::engine {

void configureSpatial(VLEngine& engine, double rate) {
    engine.motionStep = static_cast<float>(kTwoPi / (8.0 * rate));
    engine.delay[0] = static_cast<uint32_t>(0.019 * rate);
    engine.delay[1] = static_cast<uint32_t>(0.027 * rate);
}

namespace {

// The pass's window of the line k frames back: straight from the ring unless
// it wraps around the end.
VL_INLINE const float* tap(const ChannelState& ch, uint32_t write, uint32_t k,
                                               float* scratch) {
    const uint32_t start = (write - k) & kRingMask;
    if (start + kChunk <= kRingSize) return ch.ring + start;
    for (uint32_t i = 0; i < kChunk; ++i) scratch[i] = ch.ring[(start + i) & kRingMask];
    return scratch;
}

// The line records acc after the equaliser and the widening, never the room.
VL_INLINE void writeLine(ChannelState& ch, uint32_t write, const float* __restrict value,
                                             uint32_t frames) {
    if (write + frames <= kRingSize) {
        float* __restrict line = ch.ring + write;
        for (uint32_t i = 0; i < frames; ++i) line[i] = value[i];
    } else {
        for (uint32_t i = 0; i < frames; ++i) ch.ring[(write + i) & kRingMask] = value[i];
    }
}

template <int kBytes>
VL_INLINE void spatialiseBody(VLEngine& engine, const Trajectory& t, Lane& lane) {
    using W = simd::Width<kBytes>;
    using F = typename W::F;
    ChannelState& ch = engine.channel[lane.channel];
    const uint32_t d = engine.delay[lane.channel];
    const uint32_t write = ch.writeIndex;
    const F zero = W::template splat<F>(0.0f);

    if (t.anySurround) {
        for (uint32_t i = 0; i < kChunk; i += W::kFloats) {
            const F s = W::template load<F>(t.surround + i);
            const F m = W::template load<F>(lane.partner + i);
            const F x = W::template load<F>(lane.input + i);
            const F acc = W::template load<F>(lane.value + i);
            const F widened = acc + 0.16f * s * (x - m);
            W::store(lane.value + i, ((s > 0.0f) & W::finite(m)) ? widened : acc);
        }
    }

    if (t.anyRoom) {
        alignas(64) float scratch[8][kChunk];
        const float* r1 = tap(ch, write, d, scratch[0]);
        const float* r2 = tap(ch, write, 2 * d, scratch[1]);
        const float* r3 = r1;
        const float* r5 = r1;
        const float* r7 = r1;
        const float* r9 = r1;
        const float* rHalf = r1;
        const float* rThird = r1;
        if (t.anyHall) {
            r3 = tap(ch, write, 3 * d, scratch[2]);
            r5 = tap(ch, write, 5 * d, scratch[3]);
            r7 = tap(ch, write, 7 * d, scratch[4]);
            r9 = tap(ch, write, 9 * d, scratch[5]);
        }
        if (t.anyEmpty) {
            rHalf = tap(ch, write, d / 2, scratch[6]);
            rThird = tap(ch, write, d / 3, scratch[7]);
        }
        alignas(64) float mixed[kChunk];
        for (uint32_t i = 0; i < kChunk; i += W::kFloats) {
            const F acc = W::template load<F>(lane.value + i);
            const F r1i = W::template load<F>(r1 + i);
            const F early = 0.65f * r1i + 0.35f * W::template load<F>(r2 + i);
            const F hall = W::template load<F>(t.hall + i);
            const F empty = W::template load<F>(t.empty + i);
            F p = zero;
            if (t.anyHall) {
                p = ((0.40f * W::template load<F>(r3 + i) + 0.29f * W::template load<F>(r5 + i)) +
                     0.19f * W::template load<F>(r7 + i)) +
                    0.12f * W::template load<F>(r9 + i);
                p = hall > 0.0f ? p : zero;
            }
            F q = zero;
            if (t.anyEmpty) {
                q = (0.32f * W::template load<F>(rHalf + i) + 0.5f * W::template load<F>(rThird + i)) + 0.18f * r1i;
                q = empty > 0.0f ? q : zero;
            }
            // Surround adds early reflections of its own, even in the dry room.
            const F e = 0.16f * W::template load<F>(t.surround + i) + W::template load<F>(t.early + i);
            const F mix = (1.0f - e - hall - empty) * acc + e * early + hall * p + empty * q;
            W::store(mixed + i, ((e > 0.0f) | (hall > 0.0f) | (empty > 0.0f)) ? mix : acc);
        }
        writeLine(ch, write, lane.value, lane.frames);
        for (uint32_t i = 0; i < kChunk; ++i) lane.value[i] = mixed[i];
    } else {
        writeLine(ch, write, lane.value, lane.frames);
    }
    ch.writeIndex = (write + lane.frames) & kRingMask;

    if (t.anyMotion) {
        const float sign = lane.channel == 0 ? 1.0f : -1.0f;
        for (uint32_t i = 0; i < kChunk; i += W::kFloats) {
            const F s = sign * W::template load<F>(t.motion + i);
            const F gain = 1.0f + W::template load<F>(t.depth + i) * -0.7f * W::max(s, zero);
            W::store(lane.value + i, gain * W::template load<F>(lane.value + i));
        }
    }
}

// sin(x) for x in 0 to 2π, to double precision: the quadrant by rounding
// x / (π/2), then the classic kernels on |r| <= π/4. Rounded to float this is
// the correctly rounded sine on the whole phase range, on every processor.
// kKernel 0 or 1 promises that every lane's quadrant has that parity, so only
// that kernel is evaluated; -1 evaluates both and picks per lane.
template <typename D, typename L, int kKernel = -1>
VL_INLINE D sine(D x) {
    constexpr double kTwoOverPi = 6.36619772367581382433e-01;
    constexpr double kShift = 0x1.8p52;
    constexpr double kPiHalf1 = 1.57079632673412561417e+00;  // the first 33 bits of π/2
    constexpr double kPiHalf2 = 6.07710050650619224932e-11;  // π/2 - kPiHalf1
    constexpr double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03,
                     S3 = -1.98412698298579493134e-04, S4 = 2.75573137070700676789e-06,
                     S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;
    constexpr double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03,
                     C3 = 2.48015872894767294178e-05, C4 = -2.75573143513906633035e-07,
                     C5 = 2.08757232129817482790e-09, C6 = -1.13596475577881948265e-11;
    const D shifted = x * kTwoOverPi + kShift;
    const D k = shifted - kShift;
    const D r = (x - k * kPiHalf1) - k * kPiHalf2;
    const D z = r * r;
    D s{}, c{};
    if constexpr (kKernel != 1) s = r + (z * r) * (S1 + z * (S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)))));
    if constexpr (kKernel != 0) {
        const D hz = 0.5 * z;
        const D w = 1.0 - hz;
        c = w + (((1.0 - w) - hz) + z * (z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))))));
    }
    // The low bits of the shifted value are the quadrant.
    const L quadrant = reinterpret_cast<L>(shifted);
    D value;
    if constexpr (kKernel == 0) {
        value = s;
    } else if constexpr (kKernel == 1) {
        value = c;
    } else {
        value = (quadrant & 1) != 0 ? c : s;
    }
    return (quadrant & 2) != 0 ? -value : value;
}

// The quadrant the sine above works in for x: x / (π/2) rounded.
VL_INLINE int64_t quadrantOf(double x) {
    const double shifted = x * 6.36619772367581382433e-01 + 0x1.8p52;
    int64_t bits;
    std::memcpy(&bits, &shifted, sizeof bits);
    return bits;
}

// When every frame of a pass advances and the phase stays inside one binade
// of floats and below the wrap, each `phase += step` rounds to the same
// increment: the step rounded to that binade's spacing (unless the step lies
// exactly halfway, where the rounding would depend on the last bit). Then the
// pass's phases are that increment's multiples added to the first phase, all
// exact, as the frame-by-frame sum gives them. Returns 0 where this does not
// hold.
VL_INLINE float uniformIncrement(float phase, float step, uint32_t frames) {
    uint32_t bits;
    std::memcpy(&bits, &phase, sizeof bits);
    const uint32_t exponent = bits >> 23;  // the phase is positive
    // Below 2^-8 the multiples would need more than a float's 24 bits.
    if (exponent < 127 - 8 || exponent >= 254) return 0.0f;
    float spacing, top;
    const uint32_t spacingBits = (exponent - 23) << 23;
    const uint32_t topBits = (exponent + 1) << 23;
    std::memcpy(&spacing, &spacingBits, sizeof spacing);
    std::memcpy(&top, &topBits, sizeof top);
    const double units = static_cast<double>(step) / spacing;  // exact: the spacing is a power of two
    const auto whole = static_cast<int64_t>(units);
    const double fraction = units - static_cast<double>(whole);
    if (fraction == 0.5) return 0.0f;
    const double increment = static_cast<double>(whole + (fraction > 0.5 ? 1 : 0)) * spacing;
    // The rounded increment may exceed the step, so the last phase of the
    // pass is checked as it will be, exactly (a few dozen bits in a double).
    const double last = static_cast<double>(phase) + frames * increment;
    if (last >= static_cast<double>(top) || last >= static_cast<double>(6.2831855f)) return 0.0f;
    return static_cast<float>(increment);
}

// The phase advances only in frames whose depth is above 0; a frame without
// depth keeps a gain of exactly 1 whatever its motion value.
template <int kBytes>
VL_INLINE void oscillateBody(Trajectory& t, float& phase, float step, uint32_t frames) {
    using W = simd::Width<kBytes>;
    alignas(64) float at[kChunk];
    float p = phase;
    const float increment = t.everyFrameMoves ? uniformIncrement(p, step, frames) : 0.0f;
    if (increment > 0.0f) {
        for (uint32_t i = 0; i < kChunk; ++i) at[i] = p + static_cast<float>(std::min(i + 1, frames)) * increment;
        p = at[frames - 1];
    } else {
        for (uint32_t i = 0; i < frames; ++i) {
            if (t.depth[i] > 0.0f) {
                p += step;
                if (p >= 6.2831855f) p -= 6.2831855f;
            }
            at[i] = p;
        }
        for (uint32_t i = frames; i < kChunk; ++i) at[i] = p;
    }
    phase = p;
    using D = typename W::D;
    using L = typename W::L;
    using HalfF = typename W::HalfF;
    // A pass spans a tiny arc: rising phases in one quadrant need one kernel.
    const int64_t first = quadrantOf(at[0]);
    const int kernel = increment > 0.0f && first == quadrantOf(at[kChunk - 1]) ? static_cast<int>(first & 1) : -1;
    for (uint32_t i = 0; i < kChunk; i += W::kDoubles) {
        const D x = __builtin_convertvector(W::template load<HalfF>(at + i), D);
        D value;
        if (kernel == 0) {
            value = sine<D, L, 0>(x);
        } else if (kernel == 1) {
            value = sine<D, L, 1>(x);
        } else {
            value = sine<D, L>(x);
        }
        W::store(t.motion + i, __builtin_convertvector(value, HalfF));
    }
}

}  // namespace

void spatialiseBaseline(VLEngine& engine, const Trajectory& t, Lane& lane) { spatialiseBody<16>(engine, t, lane); }

#if VL_AVX2
[[gnu::target("avx2")]] void spatialiseAvx2(VLEngine& engine, const Trajectory& t, Lane& lane) {
    spatialiseBody<32>(engine, t, lane);
}
#endif

void oscillateBaseline(Trajectory& t, float& phase, float step, uint32_t frames) {
    oscillateBody<16>(t, phase, step, frames);
}

#if VL_AVX2
[[gnu::target("avx2")]] void oscillateAvx2(Trajectory& t, float& phase, float step, uint32_t frames) {
    oscillateBody<32>(t, phase, step, frames);
}
#endif

float motionSine(float phase) {
    using W = simd::Width<16>;
    const W::D x = {phase, phase};
    return static_cast<float>(sine<W::D, W::L>(x)[0]);
}

}  // namespace veltrane::engine
