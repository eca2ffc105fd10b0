// SPDX-License-Identifier: GPL-3.0-or-later
// The control side of the engine: creation, rate configuration, reset, the
// setters and the snapshot. Parameters are clamped or replaced here, once, so
// the render callback never checks them again.
#include <cmath>
#include <new>

#include "stages.h"

using namespace veltrane::engine;

namespace veltrane::engine {

// Owns the engine's storage and checks values before they are stored for rendering. Setters write
// atomic fields one at a time, so a reader can see a new room beside the old motion flag.
// configure sends rates through usableRate, which accepts 8 to 192 kHz inclusive and turns others,
// NaN included, into the default. VLReset also writes plain fields such as filter memories and
// delay lines, so it must not overlap with another thread using them.
double usableRate(double rate) {
    return !std::isfinite(rate) || rate < 8000.0 || rate > 192000.0 ? kDefaultRate : rate;
}

float bandGain(float decibels) {
    // NaN fails both comparisons below and would pass through unclamped. Infinities become neutral
    // here too and are not taken to the nearest limit.
    if (!std::isfinite(decibels)) return 0.0f;
    const float db = decibels < -6.0f ? -6.0f : (decibels > 6.0f ? 6.0f : decibels);
    // The stored value is linear gain minus one, so 0 dB is exactly 0, +6 dB about 0.995 and -6 dB
    // about -0.499.
    return ::exp10f(db / 20.0f) - 1.0f;
}

}  // namespace veltrane::engine

namespace {

// Checking once and passing the same result on keeps both stages at one rate.
void configure(VLEngine& e, double rate) {
    rate = usableRate(rate);
    configureEqualiser(e, rate);
    configureSpatial(e, rate);
}

}  // namespace

extern "C" {

VLEngine* VLCreate(void) {
    // Storage from the aligned form must be released with the same alignment, as VLFree does. With
    // nothrow a failed allocation gives null, which the caller has to check.
    void* memory = ::operator new(sizeof(VLEngine), std::align_val_t{alignof(VLEngine)}, std::nothrow);
    if (memory == nullptr) return nullptr;
    // Value-initialisation zero-fills every field, the delay lines included.
    VLEngine* e = new (memory) VLEngine();
    // Neutral gain is 1, so the zero fill does not suit these two fields.
    e->amplification.store(1.0f, kShared);
    e->currentAmplification = 1.0f;
    configure(*e, kDefaultRate);
    e->kernels = &kernelsForThisProcessor();
    return e;
}

void VLFree(VLEngine* engine) {
    if (engine == nullptr) return;
    engine->~VLEngine();
    ::operator delete(engine, std::align_val_t{alignof(VLEngine)});
}

void VLConfigureRate(VLEngine* engine, double sampleRate) { configure(*engine, sampleRate); }

void VLReset(VLEngine* engine) {
    VLEngine& e = *engine;
    e.room.store(0, kShared);
    e.motion.store(false, kShared);
    e.surround.store(false, kShared);
    // Targets and current values go to neutral together, so the two agree again after a reset.
    for (auto& target : e.eqTarget) target.store(0.0f, kShared);
    for (float& current : e.eqCurrent) current = 0.0f;
    for (ChannelState& ch : e.channel) {
        for (double& s : ch.s1) s = 0.0;
        for (double& s : ch.s2) s = 0.0;
        for (float& sample : ch.ring) sample = 0.0f;
        ch.writeIndex = 0;
    }
    e.motionPhase = 0.0f;
    for (float& space : e.spaceCurrent) space = 0.0f;
    e.surroundCurrent = 0.0f;
    e.enabled.store(false, kShared);
    e.amplification.store(1.0f, kShared);
    e.currentAmplification = 1.0f;
    e.callbacks.store(0, kShared);
    e.shortBuffers.store(0, kShared);
    e.invalidSamples.store(0, kShared);
    e.overloads.store(0, kShared);
    e.inputPeak.store(0.0f, kShared);
    e.outputPeak.store(0.0f, kShared);
    e.inputRMS.store(0.0f, kShared);
    e.outputRMS.store(0.0f, kShared);
}

void VLEnable(VLEngine* engine, bool enabled) { engine->enabled.store(enabled, kShared); }

void VLSetAmplification(VLEngine* engine, float gain) {
    float stored = 1.0f;
    // 0.5 becomes 1 and 5 becomes 3; NaN and infinities keep the neutral 1.
    if (std::isfinite(gain)) stored = gain < 1.0f ? 1.0f : (gain > 3.0f ? 3.0f : gain);
    engine->amplification.exchange(stored, kShared);
}

void VLSetEQBand(VLEngine* engine, uint32_t band, float decibels) {
    // The index is unsigned, so a negative number converted by the caller arrives as a large one
    // and is ignored here.
    if (band >= static_cast<uint32_t>(kBands)) return;
    engine->eqTarget[band].exchange(bandGain(decibels), kShared);
}

void VLSetEffects(VLEngine* engine, uint32_t room, bool motion) {
    // Rooms 1 to 4 are kept; 5 and above become 0, the value a reset stores.
    engine->room.exchange(room >= 5 ? 0 : room, kShared);
    engine->motion.exchange(motion, kShared);
}

void VLSetSurround(VLEngine* engine, bool surround) { engine->surround.exchange(surround, kShared); }

void VLOverload(VLEngine* engine) { engine->overloads.fetch_add(1, kShared); }

// The fields are loaded one after another, so while rendering runs they may belong to different
// callbacks.
VLStats VLSnapshot(const VLEngine* engine) {
    VLStats stats;
    stats.callbacks = engine->callbacks.load(kShared);
    stats.shortBuffers = engine->shortBuffers.load(kShared);
    stats.invalidSamples = engine->invalidSamples.load(kShared);
    stats.overloads = engine->overloads.load(kShared);
    stats.inputPeak = engine->inputPeak.load(kShared);
    stats.outputPeak = engine->outputPeak.load(kShared);
    stats.inputRMS = engine->inputRMS.load(kShared);
    stats.outputRMS = engine->outputRMS.load(kShared);
    return stats;
}

}  // extern "C"
