// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum: tones land in their 1/6-octave bands and are told apart,
// levels rise quickly and fall slowly, and the analyser's worker runs only
// while it is looked at and effects run.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "spectrum_analyser.h"
#include "spectrum_bands.h"

namespace veltrane {
namespace {

// Feeds synthesised sines to SpectrumBands directly and to SpectrumAnalyser through its ring, then
// compares the levels in dB with the amplitudes that went in. The band tests push samples and read
// the result on one thread, so they do not depend on timing. The worker tests do: they count the
// threads of the process, spin the Qt event loop for a set time and measure publications against
// the clock. Samples are mono, the sum of the given sines, each starting at phase zero.
std::vector<float> tones(std::initializer_list<std::pair<double, double>> parts, size_t count, double rate = 48000.0) {
    std::vector<float> samples(count);
    for (size_t i = 0; i < count; ++i) {
        double v = 0;
        for (auto [frequency, amplitude] : parts) v += amplitude * std::sin(2 * M_PI * frequency * double(i) / rate);
        samples[i] = static_cast<float>(v);
    }
    return samples;
}

// Distance is measured in octaves, so a ratio counts the same up or down. With centres at 1000 *
// 2^(k/6), 400 Hz gives k = -8 (396.9 Hz) and 2500 Hz gives k = 8 (2519.8 Hz). A tie keeps the
// lower band.
size_t bandOf(const std::vector<double>& centres, double frequency) {
    size_t best = 0;
    for (size_t b = 0; b < centres.size(); ++b)
        if (std::fabs(std::log2(centres[b] / frequency)) < std::fabs(std::log2(centres[best] / frequency))) best = b;
    return best;
}

// Index of the first maximum; an empty vector gives 0.
size_t loudest(const std::vector<double>& levels) {
    return size_t(std::max_element(levels.begin(), levels.end()) - levels.begin());
}

TEST(SpectrumBands, SixthOctaveBandsSpanTheAudibleRange) {
    SpectrumBands bands(48000.0);
    const std::vector<double>& f = bands.frequencies();
    // Centres run from 1000 * 2^(-34/6), about 19.7 Hz, to 1000 * 2^(26/6), about 20159 Hz: 34
    // below 1 kHz, 1 kHz itself and 26 above make 61.
    ASSERT_EQ(f.size(), 61u);
    EXPECT_NEAR(f.front(), 19.7, 0.1);
    EXPECT_NEAR(f.back(), 20159.0, 1.0);
    // std::find compares exactly, so 1 kHz must be a centre without rounding error.
    EXPECT_NE(std::find(f.begin(), f.end(), 1000.0), f.end());
    for (size_t b = 1; b < f.size(); ++b) EXPECT_NEAR(f[b] / f[b - 1], std::exp2(1.0 / 6.0), 1e-9);
    // At 32 kHz the bands stop below half the rate.
    EXPECT_LT(SpectrumBands(32000.0).frequencies().back() * std::exp2(1.0 / 12.0), 16000.0);
}

TEST(SpectrumBands, AOneKilohertzToneReadsItsLevelInTheOneKilohertzBand) {
    SpectrumBands bands(48000.0);
    // Half a second: the attack has settled.
    EXPECT_EQ(bands.push(tones({{1000, 0.5}}, 24000).data(), 24000), 10);
    const std::vector<double>& levels = bands.levels();
    const size_t band = bandOf(bands.frequencies(), 1000.0);
    EXPECT_EQ(loudest(levels), band);
    // 20 * log10(0.5) is about -6.0 dB: levels refer to the peak amplitude, with a sine of
    // amplitude 1 at 0 dB. An RMS reading would give about -9.0 and fail.
    EXPECT_NEAR(levels[band], 20 * std::log10(0.5), 0.5);
    // Two bands away, the Hann window's skirt is far down.
    EXPECT_LT(levels[band + 2], levels[band] - 40);
    // Two bands are a third of an octave, so the pair checked is about 1260 Hz and 794 Hz.
    EXPECT_LT(levels[band - 2], levels[band] - 40);
}

TEST(SpectrumBands, TwoTonesAreToldApart) {
    SpectrumBands bands(48000.0);
    bands.push(tones({{400, 0.3}, {2500, 0.3}}, 24000).data(), 24000);
    const std::vector<double>& levels = bands.levels();
    const size_t low = bandOf(bands.frequencies(), 400.0), high = bandOf(bands.frequencies(), 2500.0);
    const size_t between = bandOf(bands.frequencies(), 1000.0);
    // Amplitude 0.3 is about -10.5 dB. Each tone has to read its own level, not that of the sum.
    EXPECT_NEAR(levels[low], 20 * std::log10(0.3), 1.0);
    EXPECT_NEAR(levels[high], 20 * std::log10(0.3), 1.0);
    EXPECT_LT(levels[between], levels[low] - 40);
    // Each is the loudest of its neighbourhood.
    for (size_t b : {low, high}) {
        // Both neighbours exist: the tones fall in bands 26 and 42 of 0 to 60.
        EXPECT_GT(levels[b], levels[b - 1]);
        EXPECT_GT(levels[b], levels[b + 1]);
    }
}

TEST(SpectrumBands, LevelsRiseQuicklyAndFallSlowly) {
    SpectrumBands bands(48000.0);
    const size_t band = bandOf(bands.frequencies(), 1000.0);
    // One window of tone after silence: most of the way up at once.
    std::vector<float> tone = tones({{1000, 0.5}}, SpectrumBands::kSize);
    bands.push(tone.data(), tone.size());
    const double target = 20 * std::log10(0.5);
    // Kept as a number, since later pushes change the levels.
    const double risen = bands.levels()[band];
    // The climb is measured from the floor, not from 0 dB, because the levels start there.
    EXPECT_GT(risen - SpectrumBands::kFloor, 0.8 * (target - SpectrumBands::kFloor));
    // More tone brings the level to rest, so the fall below starts from a settled value.
    bands.push(tones({{1000, 0.5}}, 24000).data(), 24000);
    // Silence: after one window it has fallen only a little, after two seconds to the floor.
    const std::vector<float> silence(SpectrumBands::kHop, 0.0f);
    const double before = bands.levels()[band];
    bands.push(silence.data(), silence.size());
    const double fell = before - bands.levels()[band];
    EXPECT_GT(fell, 0.0);
    // At most a fifth of the way to the floor, against the four fifths the rise had to cover in
    // one window.
    EXPECT_LT(fell, 0.2 * (before - SpectrumBands::kFloor));
    const std::vector<float> long_silence(96000, 0.0f);
    bands.push(long_silence.data(), long_silence.size());
    EXPECT_LT(bands.levels()[band], SpectrumBands::kFloor + 1);
}

// --- The analyser's worker.

int threadCount() {
    // Linux lists each thread of the process as an entry in /proc/self/task; the names skipped are
    // "." and "..". The result is 0 if the directory cannot be opened.
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.') ++count;
        closedir(tasks);
    }
    return count;
}

// Polls the event loop instead of sleeping, so timers and queued calls of this thread still run.
// It can overrun `time` by the length of the last pass.
void spinFor(std::chrono::milliseconds time) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < time.count()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(SpectrumAnalyser, WorksOnlyWhileLookedAtAndEffectsRun) {
    // Taken before the analyser exists, so one thread more than this is its worker.
    const int base = threadCount();
    SpectrumAnalyser analyser;
    // The address of this variable serves as the viewer's identity; its value is not used.
    int viewer = 0;
    EXPECT_FALSE(analyser.active());
    EXPECT_FALSE(analyser.ring().reading());
    analyser.setViewed(&viewer, true);
    EXPECT_FALSE(analyser.active());  // effects off
    EXPECT_EQ(threadCount(), base);
    analyser.setEffectsRunning(true);
    EXPECT_TRUE(analyser.active());
    EXPECT_TRUE(analyser.ring().reading());
    EXPECT_EQ(threadCount(), base + 1);

    // Hidden: the worker is gone, the realtime side copies nothing, no wake-ups.
    analyser.setViewed(&viewer, false);
    EXPECT_FALSE(analyser.active());
    EXPECT_FALSE(analyser.ring().reading());
    // Checked without any wait: the worker must have ended by the time setViewed() returns.
    EXPECT_EQ(threadCount(), base);
    const uint64_t wakeUps = analyser.wakeUps();
    spinFor(std::chrono::milliseconds(150));
    EXPECT_EQ(analyser.wakeUps(), wakeUps);
    const std::vector<float> cycle(256, 0.5f);
    analyser.ring().write(cycle.data(), cycle.data(), 256);
    // Nothing was written while the worker ran either, so the total is still 0 if this write was
    // dropped.
    EXPECT_EQ(analyser.ring().written(), 0u);

    // Effects stopped while looked at: the same.
    analyser.setViewed(&viewer, true);
    EXPECT_TRUE(analyser.active());
    analyser.setEffectsRunning(false);
    EXPECT_FALSE(analyser.active());
    EXPECT_EQ(threadCount(), base);
}

TEST(SpectrumAnalyser, PublishesWhatTheRingCarriesAtMostThirtyTimesASecond) {
    SpectrumAnalyser analyser;
    int viewer = 0;
    analyser.setViewed(&viewer, true);
    analyser.setEffectsRunning(true);
    // A producer at twenty times real time: the publications keep to thirty a second.
    std::atomic<bool> producing{true};
    std::thread producer([&] {
        const std::vector<float> tone = tones({{1000, 0.5}}, 48000);
        size_t at = 0;
        while (producing) {
            const uint32_t n = 1024;
            // 46 whole blocks fit into the 48000 samples; the tone then restarts at 0 with a small
            // phase jump.
            if (at + n > tone.size()) at = 0;
            analyser.ring().write(tone.data() + at, tone.data() + at, n);
            at += n;
            // 1024 samples at 48 kHz last 21.3 ms, and 21.3 / 1.067 is about 20 times real time.
            // The sleep is a minimum, so the true pace is somewhat lower.
            std::this_thread::sleep_for(std::chrono::microseconds(1067));
        }
    });
    QElapsedTimer timer;
    timer.start();
    spinFor(std::chrono::milliseconds(1000));
    // The time really spent, since spinFor() may overrun and the limit below scales with it.
    const double seconds = timer.elapsed() / 1000.0;
    producing = false;
    // Joined before the first ASSERT: returning early with a joinable std::thread would terminate
    // the process, and the thread uses locals of this test.
    producer.join();
    ASSERT_FALSE(analyser.levels().isEmpty());
    // At thirty a second, 1.0 s allows 32 publications; the 2 covers the edges of the interval.
    EXPECT_LE(double(analyser.published()), SpectrumAnalyser::kFramesPerSecond * seconds + 2);
    // A lower bound too, or an analyser that publishes next to nothing would pass.
    EXPECT_GE(analyser.published(), 10u);
    const QList<double> shown = analyser.levels(), bands = analyser.frequencies();
    const std::vector<double> levels(shown.begin(), shown.end());
    const std::vector<double> centres(bands.begin(), bands.end());
    EXPECT_EQ(loudest(levels), bandOf(centres, 1000.0));
    // Stopped: the picture empties.
    analyser.setEffectsRunning(false);
    // Read without spinning the event loop, so the levels must be cleared inside the call.
    EXPECT_TRUE(analyser.levels().isEmpty());
}

TEST(SpectrumAnalyser, AFixedSignalIsAnalysedAtOnce) {
    SpectrumAnalyser analyser;
    // No viewer, effects, ring or event loop takes part. 250 Hz is exactly two octaves below 1 kHz
    // and so a band centre.
    analyser.analyse(tones({{250, 0.25}}, 24000));
    const QList<double> shown = analyser.levels(), bands = analyser.frequencies();
    const std::vector<double> levels(shown.begin(), shown.end());
    const std::vector<double> centres(bands.begin(), bands.end());
    EXPECT_EQ(loudest(levels), bandOf(centres, 250.0));
    EXPECT_FALSE(analyser.active());
}

}  // namespace
}  // namespace veltrane
