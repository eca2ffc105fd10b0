// SPDX-License-Identifier: GPL-3.0-or-later
// How the render callback hands a pass of frames to the equaliser, the spatial
// stage and the amplifier. Internal to engine/.
#pragma once

#include <cstdint>

#include "engine_state.h"

namespace veltrane::engine {

// Band gains of one frame in two layouts: [g0..g9, 0, 0] for a channel on
// its own, then from kPairGains on [g0, g0, g1, g1, ..., g9, g9] for a pair of
// channels whose bands alternate left and right.
inline constexpr int kGainLanes = 32;
inline constexpr int kPairGains = 12;

// The smoothed parameters of one pass, one entry per frame.
struct Trajectory {
    alignas(64) float eqGain[kChunk][kGainLanes];
    // Where a band's gain is exactly 0 its weighted output becomes -0 and adds
    // nothing, whatever the filter gave (even an output beyond the float
    // range, whose product with 0 would be NaN): eqKeep clears it, eqSilent
    // sets the sign bit.
    alignas(64) uint32_t eqKeep[kChunk][kGainLanes];
    alignas(64) uint32_t eqSilent[kChunk][kGainLanes];
    // 1, or 0 when every frame of the pass has the gains of row 0.
    uint32_t eqRowStep;
    alignas(64) float amplification[kChunk];
    alignas(64) float surround[kChunk];
    alignas(64) float early[kChunk];
    alignas(64) float hall[kChunk];
    alignas(64) float empty[kChunk];
    alignas(64) float depth[kChunk];
    alignas(64) float motion[kChunk];
    // All ones where the output ceiling applies.
    alignas(64) uint32_t ceiling[kChunk];
    // Whether any frame of the pass needs the stage at all.
    bool anyEq;
    bool anySilentBand;  // some band of some frame has a gain of exactly 0
    bool anySurround;
    bool anyRoom;
    bool anyHall;
    bool anyEmpty;
    bool anyMotion;
    bool everyFrameMoves;  // the motion depth is above 0 in every frame of the pass
    bool anyAmplification;
};

// One channel's samples of one pass on their way through the stages.
struct Lane {
    uint32_t channel;  // 0 or 1
    uint32_t frames;   // the first `frames` frames of the pass carry a sample
    alignas(64) float input[kChunk];    // checked input x
    alignas(64) float partner[kChunk];  // raw surround partner, or x where there is none
    alignas(64) float value[kChunk];    // acc through the stages, then the output sample
};

// The smoothed values that persist between callbacks.
struct Smoothed {
    float eq[kBandLanes];
    float amplification;
    float surround;
    float space[4];  // early, hall, empty, motion depth
    float phase;
};

struct Targets {
    float eq[kBandLanes];
    float amplification;
    float surround;
    float space[4];
};

// An output buffer that passed the checks, with its input and, for split
// stereo, the other channel's input as surround partner.
struct Job {
    const float* in;
    float* out;
    const float* partner;
    uint32_t partnerSamples;
    uint32_t channels;
    uint32_t base;
    uint32_t samples;     // n
    uint32_t outSamples;  // the output buffer's size in samples
    uint32_t frames;      // frames with at least one sample
};

struct StageKernels {
    // Runs the processed buffers through the chain; leaves the trajectory of
    // the last buffer in `result` and counts non-finite output in `invalid`.
    void (*render)(VLEngine& engine, const Job* jobs, uint32_t jobCount, const Targets& target, Smoothed& result,
                   uint64_t& invalid);
    // value = x plus the weighted band outputs; advances the band filters.
    void (*equalise)(VLEngine& engine, const Trajectory& trajectory, Lane* lanes, uint32_t laneCount);
    // The motion phase and value of each frame whose depth is above 0.
    void (*oscillate)(Trajectory& trajectory, float& phase, float step, uint32_t frames);
    // Surround, room and motion on value; advances the delay line.
    void (*spatialise)(VLEngine& engine, const Trajectory& trajectory, Lane& lane);
    // Amplification, output ceiling and output check on value. Returns the
    // number of non-finite samples replaced by 0.
    uint32_t (*amplify)(const Trajectory& trajectory, Lane& lane);
    const char* name;
};

// The baseline build of the stage code (16-byte vectors: SSE2 on x86-64, NEON
// on aarch64, plain arithmetic on a processor without vectors) and, on
// x86-64, an AVX2 build of the same code; all give the same bits. VLCreate
// picks the best one the processor runs.
#if defined(__x86_64__)
#define VL_AVX2 1
#else
#define VL_AVX2 0
#endif
extern const StageKernels kBaselineKernels;
#if VL_AVX2
extern const StageKernels kAvx2Kernels;
#endif
const StageKernels& kernelsForThisProcessor();
// Always false off x86-64.
bool processorHasAvx2();

void equaliseBaseline(VLEngine&, const Trajectory&, Lane*, uint32_t);
void oscillateBaseline(Trajectory&, float&, float, uint32_t);
void spatialiseBaseline(VLEngine&, const Trajectory&, Lane&);
#if VL_AVX2
void equaliseAvx2(VLEngine&, const Trajectory&, Lane*, uint32_t);
void oscillateAvx2(Trajectory&, float&, float, uint32_t);
void spatialiseAvx2(VLEngine&, const Trajectory&, Lane&);
#endif

// Rate-dependent fields of each stage.
void configureEqualiser(VLEngine& engine, double rate);
// One band's band-pass at a rate that usableRate() gave.
struct BandCoefficients {
    double b0, a1, a2;
};
BandCoefficients bandCoefficients(double rate, int band);
// The rate the stages are configured for when asked for `rate`.
double usableRate(double rate);
// A band's gain as the render side applies it: 10^(dB/20) - 1, the decibels
// limited to -6 ... +6; 0 for a value that is not finite.
float bandGain(float decibels);
void configureSpatial(VLEngine& engine, double rate);

// sin(phase) rounded to float, for phases in 0 to 2π; the motion stage's sine,
// exposed for its test.
float motionSine(float phase);

}  // namespace veltrane::engine
