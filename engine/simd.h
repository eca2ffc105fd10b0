// Vector types for the stage loops. Each operation is an IEEE operation per
// lane, so the baseline build (two SSE2 halves) and the AVX2 build of the same
// code give the same bits. Internal to engine/.
#pragma once

#include <cstdint>
#include <cstring>

// Every helper is inlined into its caller, so no vector ever crosses a
// function boundary and the argument-passing ABI does not matter.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace veltrane::engine::simd {

using f8 = float __attribute__((vector_size(32)));
using i8 = int32_t __attribute__((vector_size(32)));
using u8 = uint32_t __attribute__((vector_size(32)));
using d4 = double __attribute__((vector_size(32)));
using l4 = int64_t __attribute__((vector_size(32)));
using f4 = float __attribute__((vector_size(16)));
using u4 = uint32_t __attribute__((vector_size(16)));

#define VL_INLINE [[gnu::always_inline]] inline

template <typename V, typename T>
VL_INLINE V load(const T* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename V, typename T>
VL_INLINE void store(T* p, const V& v) {
    std::memcpy(p, &v, sizeof v);
}

VL_INLINE f8 splat(float v) { return f8{v, v, v, v, v, v, v, v}; }

VL_INLINE f8 abs(f8 v) { return reinterpret_cast<f8>(reinterpret_cast<u8>(v) & 0x7fffffffu); }

// The magnitude of `m` with the sign of `s`.
VL_INLINE f8 copysign(f8 m, f8 s) {
    return reinterpret_cast<f8>((reinterpret_cast<u8>(m) & 0x7fffffffu) | (reinterpret_cast<u8>(s) & 0x80000000u));
}

// std::min and std::max, lane by lane: min(a, b) = b < a ? b : a.
VL_INLINE f8 min(f8 a, f8 b) { return b < a ? b : a; }
VL_INLINE f8 max(f8 a, f8 b) { return a < b ? b : a; }

VL_INLINE i8 finite(f8 v) { return abs(v) <= 3.40282347e+38f; }

// All ones in the lanes below `count`.
VL_INLINE i8 below(uint32_t start, uint32_t count) {
    const i8 index = i8{0, 1, 2, 3, 4, 5, 6, 7} + static_cast<int32_t>(start);
    return index < static_cast<int32_t>(count);
}

VL_INLINE uint32_t countSet(i8 mask) {
    uint32_t n = 0;
    for (int i = 0; i < 8; ++i) n += mask[i] != 0 ? 1u : 0u;
    return n;
}

}  // namespace veltrane::engine::simd
