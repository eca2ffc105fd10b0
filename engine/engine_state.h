// SPDX-License-Identifier: GPL-3.0-or-later
// The engine instance and the constants its stages share. Internal to engine/
// (and its tests): the rest of the program sees only veltrane_engine.h.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "veltrane_engine.h"

namespace veltrane::engine {

// Every shared field below is a std::atomic and is accessed with this one
// order: parameter and level stores are exchanges, counter increments are
// read-modify-writes, reads are loads, all sequentially consistent. The render
// side reads each control field once per callback.
inline constexpr std::memory_order kShared = std::memory_order_seq_cst;

inline constexpr int kBands = 10;
// Band state and coefficients are padded to three groups of four lanes; the
// two spare lanes have zero coefficients, so their state stays exactly 0.
inline constexpr int kBandLanes = 12;
inline constexpr uint32_t kRingSize = 65536;
inline constexpr uint32_t kRingMask = kRingSize - 1;
// Frames per pass of the stages. It must stay below the shortest delay tap
// (a third of the base delay at 8000 Hz, 50 frames), so that a pass reads the
// delay line only where earlier passes wrote.
inline constexpr uint32_t kChunk = 32;
inline constexpr float kGlideStep = 1.0f / 1024.0f;
inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr double kDefaultRate = 48000.0;

inline constexpr double kBandCentres[kBands] = {31.25, 62.5, 125.0, 250.0, 500.0,
                                                1000.0, 2000.0, 4000.0, 8000.0, 16000.0};

struct ChannelState {
    alignas(64) double s1[kBandLanes];
    alignas(64) double s2[kBandLanes];
    alignas(64) float ring[kRingSize];
    uint32_t writeIndex;
};

struct StageKernels;

}  // namespace veltrane::engine

struct alignas(64) VLEngine {
    // Control fields.
    std::atomic<bool> enabled;
    std::atomic<float> amplification;
    // Render side.
    float currentAmplification;
    // Counters.
    std::atomic<uint64_t> callbacks;
    std::atomic<uint64_t> shortBuffers;
    std::atomic<uint64_t> invalidSamples;
    std::atomic<uint64_t> overloads;
    // Equaliser.
    std::atomic<float> eqTarget[veltrane::engine::kBands];
    alignas(64) double eqB0[veltrane::engine::kBandLanes];
    alignas(64) double eqA1[veltrane::engine::kBandLanes];
    alignas(64) double eqA2[veltrane::engine::kBandLanes];
    // Spatial control.
    std::atomic<uint32_t> room;
    std::atomic<bool> motion;
    std::atomic<bool> surround;
    // Render-side working fields.
    float motionPhase;
    float motionStep;
    alignas(64) float eqCurrent[veltrane::engine::kBandLanes];
    float spaceCurrent[4];
    float surroundCurrent;
    uint32_t delay[2];
    veltrane::engine::ChannelState channel[2];
    // Levels.
    std::atomic<float> inputPeak;
    std::atomic<float> outputPeak;
    std::atomic<float> inputRMS;
    std::atomic<float> outputRMS;
    // The stage implementations for this processor, chosen by VLCreate.
    const veltrane::engine::StageKernels* kernels;
    // eqB0, eqA1 and -eqA2 with each band twice, [b0, b0, b1, b1, ...], for
    // a pair of channels whose bands alternate left and right.
    alignas(64) double eqPairB0[2 * veltrane::engine::kBands];
    alignas(64) double eqPairA1[2 * veltrane::engine::kBands];
    alignas(64) double eqPairNegA2[2 * veltrane::engine::kBands];
};

static_assert(std::atomic<float>::is_always_lock_free);
static_assert(std::atomic<uint64_t>::is_always_lock_free);
static_assert(std::atomic<uint32_t>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);
