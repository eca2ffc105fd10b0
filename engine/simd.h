// SPDX-License-Identifier: GPL-3.0-or-later
// Vector types for the stage loops, in the register width of each build: 16
// bytes for the baseline build (SSE2 on x86-64, NEON on aarch64; the compiler
// splits them into plain operations where a processor has no vectors), 32
// bytes for AVX2. Every operation is an IEEE operation per lane, so every
// build of the same code gives the same bits.
// Internal to engine/.
#pragma once

#include <cstdint>
#include <cstring>

// Every helper is inlined into its caller, so no vector ever crosses a
// function boundary and the argument-passing ABI does not matter.
#pragma GCC diagnostic ignored "-Wpsabi"

#define VL_INLINE inline __attribute__((always_inline))

namespace veltrane::engine::simd {

// The vector types of one width (the compiler takes vector sizes only as
// constants, hence one specialisation each).
template <int kBytes>
struct Types;

#define VL_VECTOR_TYPES(bytes)                                              \
    template <>                                                             \
    struct Types<bytes> {                                                   \
        using F = float __attribute__((vector_size(bytes)));                \
        using I = int32_t __attribute__((vector_size(bytes)));              \
        using U = uint32_t __attribute__((vector_size(bytes)));             \
        using D = double __attribute__((vector_size(bytes)));               \
        using L = int64_t __attribute__((vector_size(bytes)));              \
        /* The floats of one D. */                                          \
        using HalfF = float __attribute__((vector_size(bytes / 2)));        \
        using HalfU = uint32_t __attribute__((vector_size(bytes / 2)));     \
    };
VL_VECTOR_TYPES(16)
VL_VECTOR_TYPES(32)
#undef VL_VECTOR_TYPES

template <int kBytes>
struct Width {
    static constexpr int kFloats = kBytes / 4;
    static constexpr int kDoubles = kBytes / 8;
    using F = typename Types<kBytes>::F;
    using I = typename Types<kBytes>::I;
    using U = typename Types<kBytes>::U;
    using D = typename Types<kBytes>::D;
    using L = typename Types<kBytes>::L;
    using HalfF = typename Types<kBytes>::HalfF;
    using HalfU = typename Types<kBytes>::HalfU;

    template <typename V, typename T>
    static VL_INLINE V load(const T* p) {
        V v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }

    template <typename V, typename T>
    static VL_INLINE void store(T* p, const V& v) {
        std::memcpy(p, &v, sizeof v);
    }

    template <typename V, typename T>
    static VL_INLINE V splat(T s) {
        V v{};
        for (int i = 0; i < static_cast<int>(sizeof(V) / sizeof(T)); ++i) v[i] = s;
        return v;
    }

    static VL_INLINE F abs(F v) { return reinterpret_cast<F>(reinterpret_cast<U>(v) & 0x7fffffffu); }

    // The magnitude of `m` with the sign of `s`.
    static VL_INLINE F copysign(F m, F s) {
        return reinterpret_cast<F>((reinterpret_cast<U>(m) & 0x7fffffffu) | (reinterpret_cast<U>(s) & 0x80000000u));
    }

    // std::min and std::max, lane by lane: min(a, b) = b < a ? b : a.
    static VL_INLINE F min(F a, F b) { return b < a ? b : a; }
    static VL_INLINE F max(F a, F b) { return a < b ? b : a; }

    static VL_INLINE I finite(F v) { return abs(v) <= 3.40282347e+38f; }

    // All ones in the lanes whose index, counted from `start`, is below `count`.
    static VL_INLINE I below(uint32_t start, uint32_t count) {
        I lanes{};
        for (int i = 0; i < kFloats; ++i) lanes[i] = i;
        return lanes + static_cast<int32_t>(start) < static_cast<int32_t>(count);
    }
};

}  // namespace veltrane::engine::simd
