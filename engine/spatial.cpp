// Surround widening, the five room models and the slow left-right motion.
// Every room is a fixed set of taps on the channel's delay line, without
// feedback. A pass of frames is shorter than the shortest tap, so all its taps
// lie in frames written by earlier passes and each step runs over the whole
// pass at once.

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
[[gnu::always_inline]] inline const float* tap(const ChannelState& ch, uint32_t write, uint32_t k,
                                               float* scratch) {
    const uint32_t start = (write - k) & kRingMask;
    if (start + kChunk <= kRingSize) return ch.ring + start;
    for (uint32_t i = 0; i < kChunk; ++i) scratch[i] = ch.ring[(start + i) & kRingMask];
    return scratch;
}

// The line records acc after the equaliser and the widening, never the room.
[[gnu::always_inline]] inline void writeLine(ChannelState& ch, uint32_t write, const float* __restrict value,
                                             uint32_t frames) {
    if (write + frames <= kRingSize) {
        float* __restrict line = ch.ring + write;
        for (uint32_t i = 0; i < frames; ++i) line[i] = value[i];
    } else {
        for (uint32_t i = 0; i < frames; ++i) ch.ring[(write + i) & kRingMask] = value[i];
    }
}

[[gnu::always_inline]] inline void spatialiseBody(VLEngine& engine, const Trajectory& t, Lane& lane) {
    using namespace simd;
    ChannelState& ch = engine.channel[lane.channel];
    const uint32_t d = engine.delay[lane.channel];
    const uint32_t write = ch.writeIndex;

    if (t.anySurround) {
        for (uint32_t i = 0; i < kChunk; i += 8) {
            const f8 s = load<f8>(t.surround + i);
            const f8 m = load<f8>(lane.partner + i);
            const f8 x = load<f8>(lane.input + i);
            const f8 acc = load<f8>(lane.value + i);
            const f8 widened = acc + 0.16f * s * (x - m);
            store(lane.value + i, ((s > 0.0f) & finite(m)) ? widened : acc);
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
        for (uint32_t i = 0; i < kChunk; i += 8) {
            const f8 acc = load<f8>(lane.value + i);
            const f8 early = 0.65f * load<f8>(r1 + i) + 0.35f * load<f8>(r2 + i);
            const f8 hall = load<f8>(t.hall + i);
            const f8 empty = load<f8>(t.empty + i);
            f8 p = splat(0.0f);
            if (t.anyHall) {
                p = ((0.40f * load<f8>(r3 + i) + 0.29f * load<f8>(r5 + i)) + 0.19f * load<f8>(r7 + i)) +
                    0.12f * load<f8>(r9 + i);
                p = hall > 0.0f ? p : splat(0.0f);
            }
            f8 q = splat(0.0f);
            if (t.anyEmpty) {
                q = (0.32f * load<f8>(rHalf + i) + 0.5f * load<f8>(rThird + i)) + 0.18f * load<f8>(r1 + i);
                q = empty > 0.0f ? q : splat(0.0f);
            }
            // Surround adds early reflections of its own, even in the dry room.
            const f8 e = 0.16f * load<f8>(t.surround + i) + load<f8>(t.early + i);
            const f8 mix = (1.0f - e - hall - empty) * acc + e * early + hall * p + empty * q;
            store(mixed + i, ((e > 0.0f) | (hall > 0.0f) | (empty > 0.0f)) ? mix : acc);
        }
        writeLine(ch, write, lane.value, lane.frames);
        for (uint32_t i = 0; i < kChunk; ++i) lane.value[i] = mixed[i];
    } else {
        writeLine(ch, write, lane.value, lane.frames);
    }
    ch.writeIndex = (write + lane.frames) & kRingMask;

    if (t.anyMotion) {
        const float sign = lane.channel == 0 ? 1.0f : -1.0f;
        for (uint32_t i = 0; i < kChunk; i += 8) {
            const f8 s = sign * load<f8>(t.motion + i);
            const f8 gain = 1.0f + load<f8>(t.depth + i) * -0.7f * max(s, splat(0.0f));
            store(lane.value + i, gain * load<f8>(lane.value + i));
        }
    }
}

// sin(x) for x in 0 to 2π, to double precision: the quadrant by rounding
// x / (π/2), then the classic kernels on |r| <= π/4. Rounded to float this is
// the correctly rounded sine on the whole phase range, on every processor.
VL_INLINE simd::d4 sine(simd::d4 x) {
    using namespace simd;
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
    const d4 shifted = x * kTwoOverPi + kShift;
    const d4 k = shifted - kShift;
    const d4 r = (x - k * kPiHalf1) - k * kPiHalf2;
    const d4 z = r * r;
    const d4 s = r + (z * r) * (S1 + z * (S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)))));
    const d4 hz = 0.5 * z;
    const d4 w = 1.0 - hz;
    const d4 c = w + (((1.0 - w) - hz) + z * (z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))))));
    // The low bits of the shifted value are the quadrant.
    const l4 quadrant = reinterpret_cast<l4>(shifted);
    const d4 value = (quadrant & 1) != 0 ? c : s;
    return (quadrant & 2) != 0 ? -value : value;
}

// The phase advances only in frames whose depth is above 0; a frame without
// depth keeps a gain of exactly 1 whatever its motion value.
VL_INLINE void oscillateBody(Trajectory& t, float& phase, float step, uint32_t frames) {
    using namespace simd;
    alignas(64) float at[kChunk];
    float p = phase;
    for (uint32_t i = 0; i < frames; ++i) {
        if (t.depth[i] > 0.0f) {
            p += step;
            if (p >= 6.2831855f) p -= 6.2831855f;
        }
        at[i] = p;
    }
    for (uint32_t i = frames; i < kChunk; ++i) at[i] = p;
    phase = p;
    for (uint32_t i = 0; i < kChunk; i += 4) {
        const d4 x = __builtin_convertvector(load<f4>(at + i), d4);
        store(t.motion + i, __builtin_convertvector(sine(x), f4));
    }
}

}  // namespace

void spatialiseBaseline(VLEngine& engine, const Trajectory& t, Lane& lane) { spatialiseBody(engine, t, lane); }

[[gnu::target("avx2")]] void spatialiseAvx2(VLEngine& engine, const Trajectory& t, Lane& lane) {
    spatialiseBody(engine, t, lane);
}

void oscillateBaseline(Trajectory& t, float& phase, float step, uint32_t frames) {
    oscillateBody(t, phase, step, frames);
}

[[gnu::target("avx2")]] void oscillateAvx2(Trajectory& t, float& phase, float step, uint32_t frames) {
    oscillateBody(t, phase, step, frames);
}

float motionSine(float phase) {
    const simd::d4 x = {phase, phase, phase, phase};
    return static_cast<float>(sine(x)[0]);
}

}  // namespace veltrane::engine
