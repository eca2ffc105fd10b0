// SPDX-License-Identifier: GPL-3.0-or-later
// Frames per second of VLCallback at 48 kHz stereo in blocks of 512 frames,
// interleaved and split, neutral and with every effect on. x_realtime is the
// frame rate divided by 48 000.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engine_state.h"
#include "stages.h"
#include "veltrane_buffers.h"
#include "veltrane_engine.h"

namespace {

// Measures rendering throughput by driving an engine with a prepared signal, block after block.
// The captures at the end pass layout, settings and choice of kernels to renderBlocks, which
// prepares the engine through applySettings and its input through testSignal. The same closure
// serves the unmeasured warm-up and the timed loop. Signal and output buffers are allocated before
// timing starts, so their cost stays out of the result.
constexpr uint32_t kBlock = 512;
// 93 blocks of 512 frames are 47,616 frames, or 0.992 s at 48 kHz.
constexpr uint32_t kBlocks = 93;  // about one second of signal, cycled
constexpr double kRate = 48000.0;

enum class Settings { Neutral, EveryEffect };

void applySettings(VLEngine* engine, Settings settings) {
    // The reset switches the engine off and returns gain, bands and effects to neutral, so it must
    // come before VLEnable and the setters. Run last, it would undo them.
    VLReset(engine);
    VLConfigureRate(engine, kRate);
    VLEnable(engine, true);
    if (settings == Settings::EveryEffect) {
        static constexpr float kGains[10] = {4.5f, 3.0f, -2.0f, 1.5f, -3.5f, 2.5f, -1.0f, 3.5f, 5.0f, -4.0f};
        VLSetAmplification(engine, 3.0f);
        for (uint32_t band = 0; band < 10; ++band) VLSetEQBand(engine, band, kGains[band]);
        VLSetEffects(engine, 3, true);
        VLSetSurround(engine, true);
    }
}

// A stereo test signal: noise under two tones, near -10 dBFS.
std::vector<float> testSignal() {
    std::vector<float> signal(2 * kBlock * kBlocks);
    // The fixed seed repeats the same noise in each run, so timings compare on equal input.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
    for (uint32_t f = 0; f < kBlock * kBlocks; ++f) {
        const double t = f / kRate;
        signal[2 * f] = static_cast<float>(0.2 * std::sin(2 * M_PI * 220.0 * t)) + noise(random);
        signal[2 * f + 1] = static_cast<float>(0.2 * std::sin(2 * M_PI * 3300.0 * t)) + noise(random);
    }
    return signal;
}

// `baseline` runs the baseline x86-64 build of the stages even where the
// processor has AVX2.
void renderBlocks(benchmark::State& state, bool split, Settings settings, bool baseline = false) {
    VLEngine* engine = VLCreate();
    // Replaces the table VLCreate chose. The label is read afterwards and so names the kernels in
    // use; VLReset leaves this pointer alone.
    if (baseline) engine->kernels = &veltrane::engine::kBaselineKernels;
    state.SetLabel(engine->kernels->name);
    applySettings(engine, settings);
    const std::vector<float> interleaved = testSignal();
    std::vector<float> left(kBlock * kBlocks);
    std::vector<float> right(kBlock * kBlocks);
    for (uint32_t f = 0; f < kBlock * kBlocks; ++f) {
        left[f] = interleaved[2 * f];
        right[f] = interleaved[2 * f + 1];
    }
    std::vector<float> out(2 * kBlock);
    VLBufferList<2> in;
    VLBufferList<2> output;
    if (split) {
        in.mNumberBuffers = output.mNumberBuffers = 2;
        for (int b = 0; b < 2; ++b) {
            // One channel per buffer: 512 frames of 4 bytes are 2,048 bytes. On output the right
            // channel begins at sample 512 of out.
            in.mBuffers[b] = {1, kBlock * 4, nullptr};
            output.mBuffers[b] = {1, kBlock * 4, out.data() + b * kBlock};
        }
    } else {
        in.mNumberBuffers = output.mNumberBuffers = 1;
        // Both channels share one buffer here, so its size doubles to 4,096 bytes.
        in.mBuffers[0] = {2, 2 * kBlock * 4, nullptr};
        output.mBuffers[0] = {2, 2 * kBlock * 4, out.data()};
    }
    uint32_t block = 0;
    auto run = [&] {
        if (split) {
            in.mBuffers[0].mData = const_cast<float*>(left.data() + block * kBlock);
            in.mBuffers[1].mData = const_cast<float*>(right.data() + block * kBlock);
        } else {
            in.mBuffers[0].mData = const_cast<float*>(interleaved.data() + 2 * block * kBlock);
        }
        VLCallback(0, nullptr, in.list(), nullptr, output.list(), nullptr, engine);
        block = (block + 1) % kBlocks;
    };
    // Let every glide settle before measuring.
    for (uint32_t i = 0; i < 2 * kBlocks; ++i) run();
    for (auto _ : state) {
        run();
        // Together with ClobberMemory this makes the written samples count as used, so the
        // optimiser cannot drop the work that produces them.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    const double frames = static_cast<double>(state.iterations()) * kBlock;
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    // kIsRate divides by elapsed time. Seconds of signal over seconds of running time gives the
    // real-time factor: 48,000 frames rendered in 0.01 s give 100.
    state.counters["x_realtime"] = benchmark::Counter(frames / kRate, benchmark::Counter::kIsRate);
    VLFree(engine);
}

BENCHMARK_CAPTURE(renderBlocks, interleaved_neutral, false, Settings::Neutral);
BENCHMARK_CAPTURE(renderBlocks, split_neutral, true, Settings::Neutral);
BENCHMARK_CAPTURE(renderBlocks, interleaved_every_effect, false, Settings::EveryEffect);
BENCHMARK_CAPTURE(renderBlocks, split_every_effect, true, Settings::EveryEffect);
BENCHMARK_CAPTURE(renderBlocks, interleaved_every_effect_baseline, false, Settings::EveryEffect, true);
BENCHMARK_CAPTURE(renderBlocks, split_every_effect_baseline, true, Settings::EveryEffect, true);

}  // namespace

BENCHMARK_MAIN();
