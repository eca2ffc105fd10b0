// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers for the engine tests: an owned engine, the three buffer layouts the
// render callback meets, settings, and test signals.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine_state.h"
#include "stages.h"
#include "veltrane_buffers.h"
#include "veltrane_engine.h"

namespace veltrane::engine::testing {

struct EngineFree {
    void operator()(VLEngine* e) const { VLFree(e); }
};
using Engine = std::unique_ptr<VLEngine, EngineFree>;

// A fresh engine configured for `rate` with processing on and neutral settings.
Engine enabledEngine(double rate = 48000.0);

enum class Layout { Mono, Interleaved, Split };
const char* layoutName(Layout layout);
uint32_t channelsOf(Layout layout);

struct Settings {
    float amplification = 1.0f;
    float eq[10] = {};
    uint32_t room = 0;
    bool motion = false;
    bool surround = false;
};
void push(VLEngine* engine, const Settings& settings);
// Ten non-zero bands, Hall, surround, motion and 300 %.
Settings everyEffect();

// Runs interleaved `input` (one sample per frame for mono) through the engine
// in callbacks of `block` frames and returns the output in the same layout.
std::vector<float> render(VLEngine* engine, Layout layout, const std::vector<float>& input, uint32_t block = 512);

// The channels a split callback reads and writes, one buffer each.
struct SplitPlanes {
    std::vector<float> left, right, leftOut, rightOut;
};
// One callback over `frames` interleaved frames from `input` into `output`;
// a split one goes through `planes`, which then hold its output channels too.
void renderBlock(VLEngine* engine, Layout layout, const float* input, float* output, uint32_t frames,
                 SplitPlanes& planes);

// Frames of silence, of a constant, of a sine on every channel, or of noise.
std::vector<float> constant(uint32_t frames, uint32_t channels, float left, float right = 0.0f);
std::vector<float> sine(uint32_t frames, uint32_t channels, double frequency, double rate, float amplitude);
std::vector<float> noise(uint32_t frames, uint32_t channels, float amplitude, uint32_t seed);

// Whether two sample vectors agree bit for bit; otherwise where they first
// differ, in `where`.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b, std::string* where = nullptr);

// The samples of one channel of interleaved data.
std::vector<float> channel(const std::vector<float>& interleaved, uint32_t channels, uint32_t which);

}  // namespace veltrane::engine::testing
