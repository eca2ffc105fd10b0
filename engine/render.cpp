// SPDX-License-Identifier: GPL-3.0-or-later
// The render callback: checks the buffer lists, glides the parameters once per
// frame, runs the stages over passes of frames, amplifies and limits, and
// publishes counters and levels. Realtime: no allocation, locks, system calls
// or logging; the only library call is the zero fill of the output.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "simd.h"
#include "stages.h"

namespace veltrane::engine {

namespace {

// The comparison is false for NaN and for both infinities, so one test catches every non-finite
// value.
VL_INLINE bool finite(float v) { return std::fabs(v) <= FLT_MAX; }

// The one transition of the engine: at most 1/1024 per frame.
VL_INLINE float glide(float current, float target) {
    // The difference is clamped to one step either way, so a move from 0 to 1 takes 1024 frames,
    // about 21 ms at 48 kHz. A remainder smaller than the step is added whole, which brings the
    // value onto the target without overshoot.
    float difference = target - current;
    difference = std::max(difference, -kGlideStep);
    difference = std::min(difference, kGlideStep);
    return current + difference;
}

// Compares for exact equality, which works because glide adds the last remainder whole. The motion
// phase is left out: it belongs to no target and may advance while every parameter rests.
VL_INLINE bool settled(const Smoothed& s, const Targets& t) {
    bool same = s.amplification == t.amplification && s.surround == t.surround;
    for (int k = 0; k < kBands; ++k) same &= s.eq[k] == t.eq[k];
    for (int q = 0; q < 4; ++q) same &= s.space[q] == t.space[q];
    return same;
}

// Writes one frame's smoothed values into the trajectory and folds them into the pass-wide flags,
// by which the stages skip work. Each equaliser gain is stored twice over: once in the padded
// record that runSingle reads, and doubled from kPairGains on, where PairBank expects left and
// right side by side.
VL_INLINE void recordFrame(Trajectory& t, uint32_t i, const Smoothed& s) {
    bool eqActive = false;
    bool silentBand = false;
    for (int k = 0; k < kBands; ++k) {
        const float g = s.eq[k];
        // The masks turn a band with zero gain into exactly -0, because x + -0 gives back x even
        // when x is itself -0, while adding +0 would lose that sign. They also discard the NaN
        // that an infinite band output times 0 would give.
        const uint32_t silent = g == 0.0f ? 0x80000000u : 0u;
        const uint32_t keep = silent != 0u ? 0u : ~0u;
        t.eqGain[i][k] = t.eqGain[i][kPairGains + 2 * k] = t.eqGain[i][kPairGains + 2 * k + 1] = g;
        t.eqKeep[i][k] = t.eqKeep[i][kPairGains + 2 * k] = t.eqKeep[i][kPairGains + 2 * k + 1] = keep;
        t.eqSilent[i][k] = t.eqSilent[i][kPairGains + 2 * k] = t.eqSilent[i][kPairGains + 2 * k + 1] = silent;
        eqActive |= g != 0.0f;
        silentBand |= g == 0.0f;
    }
    for (int k = kBands; k < kBandLanes; ++k) {
        t.eqGain[i][k] = 0.0f;
        t.eqKeep[i][k] = t.eqSilent[i][k] = 0u;
    }
    t.anySilentBand |= silentBand;
    t.amplification[i] = s.amplification;
    t.surround[i] = s.surround;
    t.early[i] = s.space[0];
    t.hall[i] = s.space[1];
    t.empty[i] = s.space[2];
    t.depth[i] = s.space[3];
    const bool spatial = s.space[0] != 0.0f || s.space[1] != 0.0f || s.space[2] != 0.0f || s.space[3] != 0.0f ||
                         s.surround != 0.0f;
    // The ceiling mask is set per frame, only while the equaliser or a spatial effect has weight.
    // With all of them at 0, amplifyBody leaves out its hard limit at 0.98 for that frame.
    t.ceiling[i] = eqActive || spatial ? ~0u : 0u;
    t.anyEq |= eqActive;
    t.anySurround |= s.surround > 0.0f;
    t.anyRoom |= s.surround > 0.0f || s.space[0] > 0.0f || s.space[1] > 0.0f || s.space[2] > 0.0f;
    t.anyHall |= s.space[1] > 0.0f;
    t.anyEmpty |= s.space[2] > 0.0f;
    t.anyMotion |= s.space[3] > 0.0f;
    // This flag is combined with AND, unlike the others, so buildTrajectory has to start it at
    // true and one frame without motion clears it for the pass.
    t.everyFrameMoves &= s.space[3] > 0.0f;
    t.anyAmplification |= s.amplification > 1.0f;
}

// Frame-start smoothing of `frames` frames; the entries past them are neutral.
VL_INLINE void buildTrajectory(const StageKernels& k, Trajectory& t, Smoothed& s, const Targets& target,
                               float motionStep, uint32_t frames) {
    t.anyEq = t.anySilentBand = t.anySurround = t.anyRoom = t.anyHall = t.anyEmpty = t.anyMotion =
        t.anyAmplification = false;
    t.everyFrameMoves = true;
    if (settled(s, target)) {
        // Nothing glides: one row of gains serves the whole pass.
        recordFrame(t, 0, s);
        // A row step of 0 makes the equaliser's row index i * eqRowStep stay at row 0, the only
        // one written here. The per-frame arrays below have no such step, so their first entry is
        // copied across the whole chunk.
        t.eqRowStep = 0;
        for (uint32_t i = 1; i < kChunk; ++i) {
            t.amplification[i] = t.amplification[0];
            t.surround[i] = t.surround[0];
            t.early[i] = t.early[0];
            t.hall[i] = t.hall[0];
            t.empty[i] = t.empty[0];
            t.depth[i] = t.depth[0];
            t.ceiling[i] = t.ceiling[0];
        }
    } else {
        t.eqRowStep = 1;
        for (uint32_t i = 0; i < frames; ++i) {
            // Values move before they are recorded, so the first frame of a glide is already one
            // step on its way. Equaliser rows past `frames` are left unwritten; the equaliser
            // reads rows only for frames a lane really has.
            for (int b = 0; b < kBands; ++b) s.eq[b] = glide(s.eq[b], target.eq[b]);
            s.amplification = glide(s.amplification, target.amplification);
            s.surround = glide(s.surround, target.surround);
            for (int q = 0; q < 4; ++q) s.space[q] = glide(s.space[q], target.space[q]);
            recordFrame(t, i, s);
        }
        // The stages load whole vectors up to kChunk, so the tail needs defined values: gain 1, no
        // effect weight and no ceiling.
        for (uint32_t i = frames; i < kChunk; ++i) {
            t.amplification[i] = 1.0f;
            t.surround[i] = t.early[i] = t.hall[i] = t.empty[i] = t.depth[i] = 0.0f;
            t.ceiling[i] = 0u;
        }
    }
    // Runs after the flags are complete. When motion has faded out in every frame, the oscillator
    // is not called and the phase stays where it was.
    if (t.anyMotion) k.oscillate(t, s.phase, motionStep, frames);
}

// Gives a lane its share of the pass. The test comes before the unsigned subtraction, which would
// wrap for a lane that has already ended: with first = 32 and frames = 32, a lane of 40 frames
// gets 8 and a lane of 20 gets 0.
VL_INLINE void setLaneFrames(Lane& lane, uint32_t laneFrames, uint32_t first, uint32_t frames) {
    lane.frames = laneFrames > first ? std::min(laneFrames - first, frames) : 0;
}

// Checked input and surround partners of one pass.
VL_INLINE void gather(const Job& job, Lane* lanes, uint32_t first) {
    if (job.channels == 1) {
        Lane& lane = lanes[0];
        const float* in = job.in + first;
        const bool partnered = job.partner != nullptr;
        // The partner buffer may be shorter than this one, so its share is bounded separately,
        // again testing before subtracting.
        const uint32_t partnerFrames =
            partnered && job.partnerSamples > first ? std::min(job.partnerSamples - first, lane.frames) : 0;
        for (uint32_t i = 0; i < lane.frames; ++i) {
            const float x = finite(in[i]) ? in[i] : 0.0f;
            lane.input[i] = x;
            // Each sample starts as its own partner. The partner's samples then replace it as far
            // as they reach, so a missing or short partner leaves the lane paired with itself.
            lane.partner[i] = x;
        }
        if (partnerFrames > 0) {
            const float* partner = job.partner + first;
            for (uint32_t i = 0; i < partnerFrames; ++i) lane.partner[i] = partner[i];
        }
        // equaliseBody and amplifyBody run over the full chunk whatever the lane's length, so the
        // unused entries must hold silence rather than leftovers from the previous pass.
        for (uint32_t i = lane.frames; i < kChunk; ++i) lane.input[i] = lane.partner[i] = 0.0f;
        return;
    }
    Lane& left = lanes[0];
    Lane& right = lanes[1];
    const float* in = job.in + 2 * first;
    // The right lane is never longer than the left, so its count bounds the loop over complete
    // frames.
    for (uint32_t i = 0; i < right.frames; ++i) {
        const float l = in[2 * i];
        const float r = in[2 * i + 1];
        left.input[i] = finite(l) ? l : 0.0f;
        right.input[i] = finite(r) ? r : 0.0f;
        left.partner[i] = r;
        right.partner[i] = l;
    }
    if (left.frames > right.frames) {
        // The last frame's right sample lies beyond the buffer.
        const uint32_t i = right.frames;
        left.input[i] = left.partner[i] = finite(in[2 * i]) ? in[2 * i] : 0.0f;
    }
    for (uint32_t i = left.frames; i < kChunk; ++i) left.input[i] = left.partner[i] = 0.0f;
    for (uint32_t i = right.frames; i < kChunk; ++i) right.input[i] = right.partner[i] = 0.0f;
}

// Writes only the frames each lane has. Output beyond them keeps the zeros that VLCallback put
// there, including the tail of an output larger than its input.
VL_INLINE void scatter(const Job& job, const Lane* lanes, uint32_t first) {
    if (job.channels == 1) {
        float* out = job.out + first;
        for (uint32_t i = 0; i < lanes[0].frames; ++i) out[i] = lanes[0].value[i];
        return;
    }
    float* out = job.out + 2 * first;
    const uint32_t both = lanes[1].frames;
    for (uint32_t i = 0; i < both; ++i) {
        out[2 * i] = lanes[0].value[i];
        out[2 * i + 1] = lanes[1].value[i];
    }
    if (lanes[0].frames > both) out[2 * both] = lanes[0].value[both];
}

// Drives all buffers through gather, equalise, spatialise, amplify and scatter, one pass at a
// time. Needs at least one job and at most two channels in total, since it reads the last job and
// holds two lanes. `result` enters with the stored values and leaves with those reached at the end
// of the last job.
VL_INLINE void renderBody(const StageKernels& k, VLEngine& e, const Job* jobs, uint32_t jobCount,
                          const Targets& target, Smoothed& result, uint64_t& invalid) {
    Smoothed working = result;
    uint32_t total = 0;
    for (uint32_t b = 0; b < jobCount; ++b) total = std::max(total, jobs[b].frames);
    const uint32_t lastFrames = jobs[jobCount - 1].frames;

    // Every buffer of a callback runs the same trajectory from the stored
    // values, so the buffers run side by side, one pass at a time.
    Lane lanes[2];
    uint32_t laneFrames[2];
    uint32_t laneCount = 0;
    for (uint32_t b = 0; b < jobCount; ++b) {
        for (uint32_t q = 0; q < jobs[b].channels; ++q) {
            lanes[laneCount].channel = jobs[b].base + q;
            // Splits an odd sample count between channels: 5 interleaved samples give (5 + 1) / 2
            // = 3 frames on the left and (5 + 0) / 2 = 2 on the right.
            laneFrames[laneCount] = (jobs[b].samples + jobs[b].channels - 1 - q) / jobs[b].channels;
            ++laneCount;
        }
    }
    Trajectory t;
    uint32_t first = 0;
    while (first < total) {
        uint32_t frames = std::min(kChunk, total - first);
        // The callback keeps the trajectory of its last buffer.
        if (first < lastFrames) frames = std::min(frames, lastFrames - first);
        buildTrajectory(k, t, working, target, e.motionStep, frames);
        for (uint32_t l = 0; l < laneCount; ++l) setLaneFrames(lanes[l], laneFrames[l], first, frames);
        Lane* lane = lanes;
        for (uint32_t b = 0; b < jobCount; ++b) {
            gather(jobs[b], lane, first);
            lane += jobs[b].channels;
        }
        // All lanes go in together because the equaliser can run two channels as one bank. The
        // later stages take one lane at a time and work on what the equaliser left in its value
        // array.
        k.equalise(e, t, lanes, laneCount);
        for (uint32_t l = 0; l < laneCount; ++l) {
            k.spatialise(e, t, lanes[l]);
            invalid += k.amplify(t, lanes[l]);
        }
        lane = lanes;
        for (uint32_t b = 0; b < jobCount; ++b) {
            scatter(jobs[b], lane, first);
            lane += jobs[b].channels;
        }
        first += frames;
        // If the last job has no frames this is never reached, and the stored values survive the
        // callback unchanged.
        if (first == lastFrames) result = working;
    }
}

// Chosen so that the curve 0.98 - kKnee / (m - 0.52) meets the straight line at m = 0.75: 0.0529 /
// 0.23 = 0.23 gives 0.75 with slope 1, so there is no corner. Above that it approaches 0.98; m =
// 1.5 gives about 0.926.
constexpr float kKnee = 0.23f * 0.23f;

// Amplifies with a soft knee, applies the hard ceiling and replaces non-finite results by 0.
// Returns how many of the lane's real samples were non-finite.
template <int kBytes>
VL_INLINE uint32_t amplifyBody(const Trajectory& t, Lane& lane) {
    using W = simd::Width<kBytes>;
    using F = typename W::F;
    using I = typename W::I;
    const F one = W::template splat<F>(1.0f);
    const F ceiling = W::template splat<F>(0.98f);
    I invalid = W::template splat<I>(0);
    for (uint32_t i = 0; i < kChunk; i += W::kFloats) {
        F u = W::template load<F>(lane.value + i);
        if (t.anyAmplification) {
            const F a = W::template load<F>(t.amplification + i);
            const F w = a * u;
            // The knee fades in with the gain, from nothing at 1 to full strength at 1.125, so
            // that raising the gain from 1 does not switch the curve on at once. A gain of 1.05
            // gives a blend of 0.4.
            const F blend = W::min((a - 1.0f) * 8.0f, one);
            const F magnitude = W::abs(w);
            // Computed for every lane of the vector, even where the divisor is zero or negative;
            // the selection below keeps w for magnitudes up to 0.75 and discards those values.
            const F rounded = W::copysign(0.98f - kKnee / (magnitude - 0.52f), w);
            const F shaped = magnitude <= 0.75f ? w : rounded;
            const F b = (1.0f - blend) * w + blend * shaped;
            // Never louder than 0.98 or than the sample was before this stage.
            const F bound = W::max(W::abs(u), ceiling);
            const F limited = W::copysign(W::min(W::abs(b), bound), b);
            // Frames with a gain of 1 or less keep the sample exactly as it came in, even when
            // others in the same vector are amplified.
            u = a > 1.0f ? limited : u;
        }
        const I applies = W::template load<I>(t.ceiling + i) != 0;
        // The order matters for the count. Under the mask an infinity becomes 0.98 here and is not
        // counted, while NaN fails the comparison and goes on to the finite test.
        u = (applies & (W::abs(u) > 0.98f)) ? W::copysign(ceiling, u) : u;
        const I good = W::finite(u);
        // A true vector comparison is -1 in its lane, so subtracting the mask adds one. The second
        // mask keeps padding past the lane's end out of the count.
        invalid -= ~good & W::below(i, lane.frames);
        u = good ? u : W::template splat<F>(0.0f);
        W::store(lane.value + i, u);
    }
    uint32_t count = 0;
    for (int l = 0; l < W::kFloats; ++l) count += static_cast<uint32_t>(invalid[l]);
    return count;
}

uint32_t amplifyBaseline(const Trajectory& t, Lane& lane) { return amplifyBody<16>(t, lane); }
#if VL_AVX2
[[gnu::target("avx2")]] uint32_t amplifyAvx2(const Trajectory& t, Lane& lane) { return amplifyBody<32>(t, lane); }
#endif

// Names its table directly, so the stages called inside renderBody match the vector width this
// function is built for; only the call to render itself goes through the engine's pointer.
void renderBaseline(VLEngine& e, const Job* jobs, uint32_t jobCount, const Targets& target, Smoothed& result,
                    uint64_t& invalid) {
    renderBody(kBaselineKernels, e, jobs, jobCount, target, result, invalid);
}

#if VL_AVX2
[[gnu::target("avx2")]] void renderAvx2(VLEngine& e, const Job* jobs, uint32_t jobCount, const Targets& target,
                                        Smoothed& result, uint64_t& invalid) {
    renderBody(kAvx2Kernels, e, jobs, jobCount, target, result, invalid);
}
#endif

// Running totals across the jobs of one callback. The sums are double so that many small squares
// are not lost beside a large total.
struct Meter {
    float inputPeak = 0.0f;
    float outputPeak = 0.0f;
    double inputSum = 0.0;
    double outputSum = 0.0;
    uint64_t inputCount = 0;
    uint64_t outputCount = 0;
    uint64_t invalid = 0;
};

// Levels in sample order over the buffers, as the chain met the samples.
void measure(const Job& job, bool enabled, Meter& meter) {
    float inputPeak = meter.inputPeak;
    float outputPeak = meter.outputPeak;
    double inputSum = meter.inputSum;
    double outputSum = meter.outputSum;
    uint64_t invalid = 0;
    if (enabled) {
        for (uint32_t j = 0; j < job.samples; ++j) {
            float x = job.in[j];
            const float u = job.out[j];
            if (!finite(x)) {
                ++invalid;
                x = 0.0f;
            }
            inputPeak = std::max(inputPeak, std::fabs(x));
            inputSum += static_cast<double>(x) * static_cast<double>(x);
            outputPeak = std::max(outputPeak, std::fabs(u));
            outputSum += static_cast<double>(u) * static_cast<double>(u);
        }
    } else {
        for (uint32_t j = 0; j < job.samples; ++j) {
            float x = job.in[j];
            if (!finite(x)) {
                ++invalid;
                x = 0.0f;
            }
            inputPeak = std::max(inputPeak, std::fabs(x));
            inputSum += static_cast<double>(x) * static_cast<double>(x);
        }
    }
    meter.inputPeak = inputPeak;
    meter.outputPeak = outputPeak;
    meter.inputSum = inputSum;
    meter.outputSum = outputSum;
    meter.invalid += invalid;
    meter.inputCount += job.samples;
    // Counts the whole output, silent tail included, so the output mean covers samples that were
    // never rendered: 64 rendered samples in a buffer of 128 halve it.
    meter.outputCount += job.outSamples;
}

}  // namespace

// The entries are positional and must follow the member order of StageKernels.
const StageKernels kBaselineKernels = {renderBaseline,     equaliseBaseline, oscillateBaseline,
                                       spatialiseBaseline, amplifyBaseline,  "baseline"};
#if VL_AVX2
const StageKernels kAvx2Kernels = {renderAvx2, equaliseAvx2, oscillateAvx2, spatialiseAvx2, amplifyAvx2, "avx2"};

bool processorHasAvx2() {
    // Fills the processor data that __builtin_cpu_supports reads, which is needed if this runs
    // before the static constructors.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

const StageKernels& kernelsForThisProcessor() { return processorHasAvx2() ? kAvx2Kernels : kBaselineKernels; }
#else
bool processorHasAvx2() { return false; }

const StageKernels& kernelsForThisProcessor() { return kBaselineKernels; }
#endif

}  // namespace veltrane::engine

using namespace veltrane::engine;

extern "C" int32_t VLCallback(uint32_t, const AudioTimeStamp*, const AudioBufferList* input, const AudioTimeStamp*,
                              AudioBufferList* output, const AudioTimeStamp*, void* clientData) {
    // Without an engine the output is left untouched, not even cleared.
    if (clientData == nullptr) return 0;
    VLEngine& e = *static_cast<VLEngine*>(clientData);

    const bool enabled = e.enabled.load(kShared);
    Targets target;
    target.amplification = e.amplification.load(kShared);
    for (int k = 0; k < kBands; ++k) target.eq[k] = e.eqTarget[k].load(kShared);
    for (int k = kBands; k < kBandLanes; ++k) target.eq[k] = 0.0f;
    const uint32_t room = e.room.load(kShared);
    const bool motion = e.motion.load(kShared);
    const bool surround = e.surround.load(kShared);
    // Early-reflection, hall-tap and empty-room weights of each room.
    static constexpr float kRoomWeights[5][3] = {
        {0.0f, 0.0f, 0.0f}, {0.12f, 0.0f, 0.0f}, {0.21f, 0.0f, 0.0f}, {0.31f, 0.16f, 0.0f}, {0.0f, 0.0f, 0.34f}};
    target.surround = surround ? 1.0f : 0.0f;
    // The room value selects a row without a check here, so it must be 0 to 4. Each weight glides
    // on its own, so a change of room is a crossfade: from row 3 to row 4, the early weight falls
    // from 0.31 in about 318 frames while the empty-room weight rises to 0.34.
    for (int q = 0; q < 3; ++q) target.space[q] = kRoomWeights[room][q];
    target.space[3] = motion ? 1.0f : 0.0f;

    // The render side works on this copy, and the engine's fields are written back once at the
    // end.
    Smoothed stored;
    for (int k = 0; k < kBandLanes; ++k) stored.eq[k] = e.eqCurrent[k];
    stored.amplification = e.currentAmplification;
    stored.surround = e.surroundCurrent;
    for (int q = 0; q < 4; ++q) stored.space[q] = e.spaceCurrent[q];
    stored.phase = e.motionPhase;

    const uint32_t inputCount = input != nullptr ? input->mNumberBuffers : 0;
    const uint32_t outputCount = output != nullptr ? output->mNumberBuffers : 0;
    // The lists end in a one-element array; the buffers continue past it.
    const AudioBuffer* inputs = input != nullptr ? input->mBuffers : nullptr;
    AudioBuffer* outputs = output != nullptr ? output->mBuffers : nullptr;
    bool bad = false;
    Job jobs[2];
    uint32_t jobCount = 0;
    uint64_t base = 0;
    for (uint32_t i = 0; i < outputCount; ++i) {
        AudioBuffer& out = outputs[i];
        if (out.mData == nullptr) {
            bad = true;
            continue;
        }
        // Cleared before any check that can skip the buffer, so a rejected one plays silence.
        // Input and output must not share memory, because this would erase the input before it is
        // read.
        std::memset(out.mData, 0, out.mDataByteSize);
        const uint32_t channels = out.mNumberChannels;
        if (channels == 0) {
            bad = true;
            continue;
        }
        // The index test comes first, so inputs is not read past its end or through a null list. A
        // buffer skipped here takes no channel slot.
        if (i >= inputCount || inputs[i].mData == nullptr || inputs[i].mNumberChannels != channels) {
            bad = true;
            continue;
        }
        // The engine keeps filter and delay state for two channels. A buffer that does not fit
        // still advances base, so those after it are skipped too: widths 3 and 1 render nothing.
        // The 64-bit base keeps the sum from wrapping.
        if (base + channels > 2) {
            bad = true;
            base += channels;
            continue;
        }
        const AudioBuffer& in = inputs[i];
        // A size mismatch is only reported; the shorter length is still rendered.
        if (in.mDataByteSize != out.mDataByteSize) bad = true;
        Job& job = jobs[jobCount++];
        job.in = static_cast<const float*>(in.mData);
        job.out = static_cast<float*>(out.mData);
        job.channels = channels;
        job.base = static_cast<uint32_t>(base);
        job.samples = std::min(in.mDataByteSize, out.mDataByteSize) / 4;
        job.outSamples = out.mDataByteSize / 4;
        job.frames = (job.samples + channels - 1) / channels;
        job.partner = nullptr;
        job.partnerSamples = 0;
        // A partner without data is no partner.
        if (inputCount == 2 && channels == 1) {
            // With exactly two inputs, i is 0 or 1 here and 1 - i is the other one. It serves as
            // partner even if its own output was rejected.
            const AudioBuffer& other = inputs[1 - i];
            if (other.mNumberChannels == 1 && other.mData != nullptr) {
                job.partner = static_cast<const float*>(other.mData);
                job.partnerSamples = other.mDataByteSize / 4;
            }
        }
        base += channels;
    }

    Smoothed result = stored;
    uint64_t invalid = 0;
    // When disabled, nothing is rendered: the output stays silent and the smoothed values stand
    // still, so a glide resumes where it stopped.
    if (enabled && jobCount > 0) e.kernels->render(e, jobs, jobCount, target, result, invalid);

    Meter meter;
    for (uint32_t b = 0; b < jobCount; ++b) measure(jobs[b], enabled, meter);

    for (int k = 0; k < kBandLanes; ++k) e.eqCurrent[k] = result.eq[k];
    e.currentAmplification = result.amplification;
    e.surroundCurrent = result.surround;
    for (int q = 0; q < 4; ++q) e.spaceCurrent[q] = result.space[q];
    e.motionPhase = result.phase;

    // Adds one per callback, however many buffers were at fault.
    if (inputCount != outputCount || bad) e.shortBuffers.fetch_add(1, kShared);
    // Joins the non-finite input samples with those the amplify stage found.
    invalid += meter.invalid;
    if (invalid > 0) e.invalidSamples.fetch_add(invalid, kShared);
    const double inputMean = meter.inputCount > 0 ? meter.inputSum / static_cast<double>(meter.inputCount) : 0.0;
    const double outputMean =
        meter.outputCount > 0 ? meter.outputSum / static_cast<double>(meter.outputCount) : 0.0;
    e.inputPeak.exchange(meter.inputPeak, kShared);
    e.outputPeak.exchange(meter.outputPeak, kShared);
    e.inputRMS.exchange(static_cast<float>(std::sqrt(inputMean)), kShared);
    e.outputRMS.exchange(static_cast<float>(std::sqrt(outputMean)), kShared);
    // Raised last, so a reader that loads the new count first then finds the levels of this
    // callback or a later one.
    e.callbacks.fetch_add(1, kShared);
    return 0;
}
