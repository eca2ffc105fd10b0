// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace veltrane::engine::testing {

// The helpers create an engine ready to render, push settings through its public setters, generate
// test signals and run them through VLCallback in blocks. Signals are always interleaved here;
// renderBlock alone turns them into separate planes and back for the split layout, so tests can
// compare results in one form. Filter, delay and counter state stays in the engine between calls,
// so successive renders continue one stream. Enabling is separate from pushing settings, and only
// the first helper does it.
Engine enabledEngine(double rate) {
    Engine engine(VLCreate());
    VLReset(engine.get());
    VLConfigureRate(engine.get(), rate);
    VLEnable(engine.get(), true);
    return engine;
}

const char* layoutName(Layout layout) {
    switch (layout) {
        case Layout::Mono:
            return "Mono";
        case Layout::Interleaved:
            return "Interleaved";
        case Layout::Split:
            return "Split";
    }
    // Reached only for a value outside the three enumerators, such as one made by a cast.
    return "?";
}

uint32_t channelsOf(Layout layout) { return layout == Layout::Mono ? 1 : 2; }

// Values go through the setters, so they are clamped as a caller's would be.
void push(VLEngine* engine, const Settings& s) {
    VLSetAmplification(engine, s.amplification);
    for (uint32_t band = 0; band < 10; ++band) VLSetEQBand(engine, band, s.eq[band]);
    VLSetEffects(engine, s.room, s.motion);
    VLSetSurround(engine, s.surround);
}

// Every gain is nonzero and within 6 dB, so none is clamped. The ConfigureRate test expects the
// amplification of 3 and room 3 set here.
Settings everyEffect() {
    Settings s;
    static constexpr float kGains[10] = {4.5f, 3.0f, -2.0f, 1.5f, -3.5f, 2.5f, -1.0f, 3.5f, 5.0f, -4.0f};
    for (int band = 0; band < 10; ++band) s.eq[band] = kGains[band];
    s.amplification = 3.0f;
    s.room = 3;
    s.motion = true;
    s.surround = true;
    return s;
}

// The block length must be above zero, or the loop would never advance. With 3000 frames and
// blocks of 512 there are five full blocks and a last one of 440.
std::vector<float> render(VLEngine* engine, Layout layout, const std::vector<float>& input, uint32_t block) {
    const uint32_t channels = channelsOf(layout);
    const auto frames = static_cast<uint32_t>(input.size() / channels);
    std::vector<float> output(input.size());
    // Shared by all blocks, so the planes are allocated once and not for each callback.
    SplitPlanes planes;
    for (uint32_t first = 0; first < frames; first += block) {
        const uint32_t n = std::min(block, frames - first);
        renderBlock(engine, layout, input.data() + first * channels, output.data() + first * channels, n, planes);
    }
    return output;
}

void renderBlock(VLEngine* engine, Layout layout, const float* input, float* output, uint32_t frames,
                 SplitPlanes& planes) {
    const uint32_t channels = channelsOf(layout);
    VLBufferList<2> in;
    VLBufferList<2> out;
    if (layout == Layout::Split) {
        // Planes grow but never shrink, so a shorter last block reuses them. Growing can move
        // their storage, so the buffer pointers are taken only afterwards.
        for (std::vector<float>* plane : {&planes.left, &planes.right, &planes.leftOut, &planes.rightOut})
            if (plane->size() < frames) plane->resize(frames);
        for (uint32_t f = 0; f < frames; ++f) {
            planes.left[f] = input[2 * f];
            planes.right[f] = input[2 * f + 1];
        }
        in.mNumberBuffers = out.mNumberBuffers = 2;
        in.mBuffers[0] = {1, frames * 4, planes.left.data()};
        in.mBuffers[1] = {1, frames * 4, planes.right.data()};
        out.mBuffers[0] = {1, frames * 4, planes.leftOut.data()};
        out.mBuffers[1] = {1, frames * 4, planes.rightOut.data()};
    } else {
        in.mNumberBuffers = out.mNumberBuffers = 1;
        // The size is in bytes over all channels: 512 stereo frames are 512 × 2 × 4 = 4096. The
        // buffer's data pointer is not const, hence the cast.
        in.mBuffers[0] = {channels, frames * channels * 4, const_cast<float*>(input)};
        out.mBuffers[0] = {channels, frames * channels * 4, output};
    }
    VLCallback(0, nullptr, in.list(), nullptr, out.list(), nullptr, engine);
    if (layout == Layout::Split) {
        for (uint32_t f = 0; f < frames; ++f) {
            output[2 * f] = planes.leftOut[f];
            output[2 * f + 1] = planes.rightOut[f];
        }
    }
}

std::vector<float> constant(uint32_t frames, uint32_t channels, float left, float right) {
    // Widening before the multiplication keeps a large frame count from overflowing 32 bits.
    std::vector<float> v(static_cast<size_t>(frames) * channels);
    for (uint32_t f = 0; f < frames; ++f) {
        v[f * channels] = left;
        if (channels == 2) v[f * channels + 1] = right;
    }
    return v;
}

std::vector<float> sine(uint32_t frames, uint32_t channels, double frequency, double rate, float amplitude) {
    std::vector<float> v(static_cast<size_t>(frames) * channels);
    for (uint32_t f = 0; f < frames; ++f) {
        // The phase is computed from the frame number instead of being accumulated, so rounding
        // errors do not build up over a long signal.
        const auto s = static_cast<float>(amplitude * std::sin(2.0 * M_PI * frequency * f / rate));
        for (uint32_t c = 0; c < channels; ++c) v[f * channels + c] = s;
    }
    return v;
}

// The same seed gives the same samples on every run with one standard library; the distribution's
// exact output may differ between libraries.
std::vector<float> noise(uint32_t frames, uint32_t channels, float amplitude, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> d(-amplitude, amplitude);
    std::vector<float> v(static_cast<size_t>(frames) * channels);
    for (float& s : v) s = d(random);
    return v;
}

// Comparing bytes tells 0.0 from -0.0 and accepts a NaN that matches bit for bit. Only the first
// difference is reported, printed to six decimals, so two samples that differ by less can look
// alike in the message.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b, std::string* where) {
    if (a.size() != b.size()) {
        if (where) *where = "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) {
            if (where) *where = "sample " + std::to_string(i) + ": " + std::to_string(a[i]) + " vs " + std::to_string(b[i]);
            return false;
        }
    }
    return true;
}

// The index must be below the channel count. For stereo, 1 picks samples 1, 3, 5 and so on, and an
// incomplete last frame is dropped.
std::vector<float> channel(const std::vector<float>& interleaved, uint32_t channels, uint32_t which) {
    std::vector<float> v(interleaved.size() / channels);
    for (size_t f = 0; f < v.size(); ++f) v[f] = interleaved[f * channels + which];
    return v;
}

}  // namespace veltrane::engine::testing
