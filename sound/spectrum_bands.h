// SPDX-License-Identifier: GPL-3.0-or-later
// The output's spectrum in 1/6-octave bands: a 4096-point FFT with a Hann
// window every 2048 samples (50 % overlap), each band's level in dBFS (a
// full-scale sine at a band's centre reads 0 dB there), smoothed with a short
// attack and a slower release. Pure C++ over FFTW (single precision).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace veltrane {

class SpectrumBands {
public:
    static constexpr int kSize = 4096;
    static constexpr int kHop = kSize / 2;
    static constexpr double kFloor = -120.0;  // dBFS of silence
    static constexpr double kAttackSeconds = 0.02;
    static constexpr double kReleaseSeconds = 0.3;

    explicit SpectrumBands(double sampleRate = 48000.0);
    ~SpectrumBands();
    SpectrumBands(const SpectrumBands&) = delete;
    SpectrumBands& operator=(const SpectrumBands&) = delete;

    double sampleRate() const { return rate_; }
    // Band centres, 1000 Hz · 2^(n/6) from about 20 Hz up to 20 kHz (or the
    // highest below half the rate).
    const std::vector<double>& frequencies() const { return centres_; }
    // The smoothed levels, one per band, in dBFS.
    const std::vector<double>& levels() const { return levels_; }
    // Takes samples in; returns how many new windows were analysed.
    int push(const float* samples, size_t count);
    // Back to silence, with nothing buffered.
    void reset();

private:
    void analyse();

    double rate_;
    std::vector<double> centres_;
    // Each band's first and one-past-last FFT bin; an empty range takes the
    // bin nearest to its centre.
    std::vector<std::pair<int, int>> bins_;
    std::vector<double> levels_;
    std::vector<float> window_;
    std::vector<float> pending_;  // samples not yet analysed, at most kSize
    struct Plan;
    std::unique_ptr<Plan> plan_;
    double attack_;
    double release_;
};

}  // namespace veltrane
