// SPDX-License-Identifier: GPL-3.0-or-later
// What the spectrum costs: the FFT libraries side by side on the analyser's
// transform (4096 real points, single precision), one analysed window, the
// copy the realtime thread makes per frame, and the CPU of the whole analyser
// at real time, as while the sound page is visible.
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <sys/resource.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#if VELTRANE_HAVE_KISSFFT
#include <kiss_fftr.h>
#endif

#include "output_ring.h"
#include "spectrum_analyser.h"
#include "spectrum_bands.h"

namespace {

constexpr int kSize = veltrane::SpectrumBands::kSize;

std::vector<float> noise(size_t count) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> v(count);
    for (float& s : v) s = d(random);
    return v;
}

void FftwRealForward4096(benchmark::State& state) {
    float* in = fftwf_alloc_real(kSize);
    fftwf_complex* out = fftwf_alloc_complex(kSize / 2 + 1);
    // As the analyser plans: ESTIMATE (and, for comparison, MEASURE).
    const unsigned flags = state.range(0) ? FFTW_MEASURE : FFTW_ESTIMATE;
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(kSize, in, out, flags);
    const std::vector<float> signal = noise(kSize);
    for (auto _ : state) {
        std::copy(signal.begin(), signal.end(), in);
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out[1][0]);
    }
    state.SetItemsProcessed(state.iterations());
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}
BENCHMARK(FftwRealForward4096)->Arg(0)->Arg(1);

#if VELTRANE_HAVE_KISSFFT
void KissFftRealForward4096(benchmark::State& state) {
    kiss_fftr_cfg config = kiss_fftr_alloc(kSize, 0, nullptr, nullptr);
    std::vector<kiss_fft_scalar> in(kSize);
    std::vector<kiss_fft_cpx> out(kSize / 2 + 1);
    const std::vector<float> signal = noise(kSize);
    for (auto _ : state) {
        std::copy(signal.begin(), signal.end(), in.begin());
        kiss_fftr(config, in.data(), out.data());
        benchmark::DoNotOptimize(out[1].r);
    }
    state.SetItemsProcessed(state.iterations());
    kiss_fftr_free(config);
}
BENCHMARK(KissFftRealForward4096);
#endif

// One window of the analyser: Hann, FFT, 61 bands, attack and release.
void SpectrumWindow(benchmark::State& state) {
    veltrane::SpectrumBands bands(48000.0);
    const std::vector<float> signal = noise(veltrane::SpectrumBands::kHop);
    for (auto _ : state) benchmark::DoNotOptimize(bands.push(signal.data(), signal.size()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SpectrumWindow);

// The realtime thread's added work: one cycle's copy into the ring, per frame.
void RingCopyPerFrame(benchmark::State& state) {
    veltrane::OutputRing ring;
    ring.setReading(state.range(1) != 0);
    const auto frames = static_cast<uint32_t>(state.range(0));
    const std::vector<float> left = noise(frames), right = noise(frames);
    const uint32_t fits = veltrane::OutputRing::kCapacity / frames;
    uint32_t written = 0;
    for (auto _ : state) {
        ring.write(left.data(), right.data(), frames);
        // A reader that keeps up: attaching again skips what was written.
        if (++written == fits && ring.reading()) {
            ring.setReading(true);
            written = 0;
        }
    }
    state.counters["ns_per_frame"] = benchmark::Counter(
        double(state.iterations()) * frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// The quantum at 48 kHz with other clients (256) and with pw-cat (2048); read or nobody reading.
BENCHMARK(RingCopyPerFrame)->Args({256, 1})->Args({2048, 1})->Args({2048, 0});

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The analyser at work as while the page is visible: a producer writes
// 1024 frames every 21.3 ms (48 kHz), the worker wakes thirty times a second.
void AnalyserAtRealTime(benchmark::State& state) {
    for (auto _ : state) {
        veltrane::SpectrumAnalyser analyser;
        int viewer = 0;
        analyser.setViewed(&viewer, true);
        analyser.setEffectsRunning(true);
        std::atomic<bool> producing{true};
        const std::vector<float> signal = noise(1024);
        std::thread producer([&] {
            auto next = std::chrono::steady_clock::now();
            while (producing) {
                analyser.ring().write(signal.data(), signal.data(), 1024);
                next += std::chrono::microseconds(21333);
                std::this_thread::sleep_until(next);
            }
        });
        const double cpuBefore = processCpuSeconds();
        const auto from = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - from < std::chrono::seconds(3)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
        const double cpu = processCpuSeconds() - cpuBefore;
        producing = false;
        producer.join();
        state.SetIterationTime(seconds);
        state.counters["cpu_percent"] = 100.0 * cpu / seconds;
        state.counters["published_per_s"] = double(analyser.published()) / seconds;
        state.counters["wakeups_per_s"] = double(analyser.wakeUps()) / seconds;
    }
}
BENCHMARK(AnalyserAtRealTime)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
