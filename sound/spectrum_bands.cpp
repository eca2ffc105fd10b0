// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrum_bands.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace veltrane {

namespace {

// FFTW's planner is not thread-safe; only its execution is.
std::mutex& plannerLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

struct SpectrumBands::Plan {
    float* in = nullptr;
    fftwf_complex* out = nullptr;
    fftwf_plan plan = nullptr;
    Plan() {
        std::lock_guard guard(plannerLock());
        in = fftwf_alloc_real(kSize);
        out = fftwf_alloc_complex(kSize / 2 + 1);
        // ESTIMATE: no measuring at start-up, the same plan on every run.
        plan = fftwf_plan_dft_r2c_1d(kSize, in, out, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    }
    ~Plan() {
        std::lock_guard guard(plannerLock());
        fftwf_destroy_plan(plan);
        fftwf_free(in);
        fftwf_free(out);
    }
};

SpectrumBands::SpectrumBands(double sampleRate)
    : rate_(std::isfinite(sampleRate) && sampleRate >= 8000.0 ? sampleRate : 48000.0), plan_(std::make_unique<Plan>()) {
    const double binWidth = rate_ / kSize;
    for (int n = -34; n <= 26; ++n) {
        const double centre = 1000.0 * std::exp2(n / 6.0);
        if (centre * std::exp2(1.0 / 12.0) >= rate_ / 2) break;
        centres_.push_back(centre);
        const int first = static_cast<int>(std::ceil(centre * std::exp2(-1.0 / 12.0) / binWidth));
        const int last = static_cast<int>(std::ceil(centre * std::exp2(1.0 / 12.0) / binWidth));
        bins_.emplace_back(first, std::max(first, last));
    }
    levels_.assign(centres_.size(), kFloor);
    window_.resize(kSize);
    for (int i = 0; i < kSize; ++i) window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / kSize));
    pending_.reserve(kSize);
    const double frame = kHop / rate_;
    attack_ = 1.0 - std::exp(-frame / kAttackSeconds);
    release_ = 1.0 - std::exp(-frame / kReleaseSeconds);
}

SpectrumBands::~SpectrumBands() = default;

void SpectrumBands::reset() {
    pending_.clear();
    std::fill(levels_.begin(), levels_.end(), kFloor);
}

int SpectrumBands::push(const float* samples, size_t count) {
    int windows = 0;
    while (count > 0) {
        const size_t take = std::min(count, static_cast<size_t>(kSize) - pending_.size());
        pending_.insert(pending_.end(), samples, samples + take);
        samples += take;
        count -= take;
        if (pending_.size() == static_cast<size_t>(kSize)) {
            analyse();
            ++windows;
            // Half the window stays for the next: 50 % overlap.
            pending_.erase(pending_.begin(), pending_.begin() + kHop);
        }
    }
    return windows;
}

void SpectrumBands::analyse() {
    for (int i = 0; i < kSize; ++i) plan_->in[i] = pending_[i] * window_[i];
    fftwf_execute(plan_->plan);
    // A sine of amplitude 1 puts N²·3/32 of power into the positive bins
    // with a Hann window (Parseval): that is 0 dBFS.
    constexpr double kFullScale = double(kSize) * kSize * 3.0 / 32.0;
    const double binWidth = rate_ / kSize;
    for (size_t b = 0; b < centres_.size(); ++b) {
        const auto [first, last] = bins_[b];
        double power = 0.0;
        if (first < last) {
            for (int k = first; k < last && k <= kSize / 2; ++k)
                power += double(plan_->out[k][0]) * plan_->out[k][0] + double(plan_->out[k][1]) * plan_->out[k][1];
        } else {
            // Narrower than a bin: the nearest bin, scaled so that a sine on
            // it reads as it would in a wider band (its peak bin holds 2/3 of
            // the Hann window's power).
            const int k = std::clamp(static_cast<int>(std::lround(centres_[b] / binWidth)), 0, kSize / 2);
            power = 1.5 * (double(plan_->out[k][0]) * plan_->out[k][0] + double(plan_->out[k][1]) * plan_->out[k][1]);
        }
        const double level = std::max(kFloor, 10.0 * std::log10(std::max(power / kFullScale, 1e-30)));
        double& smoothed = levels_[b];
        smoothed += (level - smoothed) * (level > smoothed ? attack_ : release_);
    }
}

}  // namespace veltrane
