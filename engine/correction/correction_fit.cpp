// SPDX-License-Identifier: GPL-3.0-or-later
#include "correction_fit.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace veltrane::correction {

namespace {

// Fits the equaliser's band gains to a correction's curve, first as continuous values and then in
// whole decibels. fitCorrection samples the target and the bands' complex responses into a
// Problem, and squaredError rates a set of gains from those tables without evaluating a filter
// again. continuousFit uses the residuals and complex sums from it to choose its steps;
// wholeDecibels compares errors alone. The chosen gains are then measured over the fit points and
// drawn over a separate grid.
constexpr int kFitPoints = 256;
constexpr int kDrawPoints = 200;
constexpr double kLimit = 6.0;
constexpr double kDbPerNeper = 8.685889638065035;  // 20 / ln 10

// Band k at point i is bands[i * kEqualiserBands + k], so target and bands must be filled in the
// same order of points.
struct Problem {
    std::vector<double> target;
    // Each band's band-pass at each point, point-major.
    std::vector<std::complex<double>> bands;
};

// Squared error of `gains` over the points, and the residuals.
double squaredError(const Problem& p, const EqualiserGains& gains, std::vector<double>* residuals = nullptr,
                    std::vector<std::complex<double>>* sums = nullptr) {
    double weights[kEqualiserBands];
    for (int k = 0; k < kEqualiserBands; ++k) weights[k] = EqualiserResponse::weight(gains[k]);
    double total = 0.0;
    for (size_t i = 0; i < p.target.size(); ++i) {
        std::complex<double> h = 1.0;
        for (int k = 0; k < kEqualiserBands; ++k) h += weights[k] * p.bands[i * kEqualiserBands + k];
        // The floor limits a cancelled response to -240 dB, so the error stays finite.
        const double r = 20.0 * std::log10(std::max(std::abs(h), 1e-12)) - p.target[i];
        if (residuals) (*residuals)[i] = r;
        if (sums) (*sums)[i] = h;
        total += r * r;
    }
    return total;
}

// Levenberg-Marquardt on the gains in dB, each step kept within the range.
EqualiserGains continuousFit(const Problem& p, EqualiserGains gains) {
    const size_t n = p.target.size();
    std::vector<double> residuals(n);
    std::vector<std::complex<double>> sums(n);
    double error = squaredError(p, gains, &residuals, &sums);
    double lambda = 1e-2;
    // lambda blends two methods: small values give nearly a Gauss-Newton step, large ones a short
    // step down the scaled gradient. Reaching 1e8 means that even tiny steps no longer help.
    for (int iteration = 0; iteration < 200 && lambda < 1e8; ++iteration) {
        // Jacobian of each point's dB in each band's dB.
        double jtj[kEqualiserBands][kEqualiserBands] = {};
        double jtr[kEqualiserBands] = {};
        for (size_t i = 0; i < n; ++i) {
            double row[kEqualiserBands];
            const std::complex<double> h = sums[i];
            // The square of the 1e-12 magnitude floor in squaredError.
            const double magnitude2 = std::max(std::norm(h), 1e-24);
            for (int k = 0; k < kEqualiserBands; ++k) {
                // d(1 + g)/d(dB) = (1 + g) ln 10 / 20
                const double dWeight = std::pow(10.0, gains[k] / 20.0) / kDbPerNeper;
                // The change of a magnitude in dB is 20 / ln 10 times Re(conj(h) dh) / |h|^2, with
                // dh the band's response times the change of its weight.
                row[k] = kDbPerNeper * std::real(std::conj(h) * dWeight * p.bands[i * kEqualiserBands + k]) / magnitude2;
            }
            for (int a = 0; a < kEqualiserBands; ++a) {
                jtr[a] += row[a] * residuals[i];
                for (int b = 0; b < kEqualiserBands; ++b) jtj[a][b] += row[a] * row[b];
            }
        }
        bool improved = false;
        while (!improved && lambda < 1e8) {
            // Solve (JtJ + lambda diag) step = -Jtr by Gaussian elimination.
            double m[kEqualiserBands][kEqualiserBands + 1];
            for (int a = 0; a < kEqualiserBands; ++a) {
                for (int b = 0; b < kEqualiserBands; ++b) m[a][b] = jtj[a][b];
                // Damping follows the diagonal, so bands of strong and weak influence are held
                // back in proportion. The small constant keeps the entry above zero for a band
                // that affects no point.
                m[a][a] += lambda * (jtj[a][a] + 1e-9);
                m[a][kEqualiserBands] = -jtr[a];
            }
            for (int c = 0; c < kEqualiserBands; ++c) {
                int pivot = c;
                // Taking the largest entry as the pivot avoids dividing by a tiny one and
                // magnifying rounding errors.
                for (int r = c + 1; r < kEqualiserBands; ++r)
                    if (std::fabs(m[r][c]) > std::fabs(m[pivot][c])) pivot = r;
                std::swap(m[c], m[pivot]);
                const double d = m[c][c];
                if (std::fabs(d) < 1e-300) continue;
                // Clears the column above and below the pivot, so the matrix ends up diagonal and
                // a step is the right-hand side over the diagonal, without back substitution.
                for (int r = 0; r < kEqualiserBands; ++r) {
                    if (r == c) continue;
                    const double f = m[r][c] / d;
                    for (int k = c; k <= kEqualiserBands; ++k) m[r][k] -= f * m[c][k];
                }
            }
            EqualiserGains next = gains;
            for (int k = 0; k < kEqualiserBands; ++k) {
                const double step = std::fabs(m[k][k]) > 1e-300 ? m[k][kEqualiserBands] / m[k][k] : 0.0;
                next[k] = std::clamp(gains[k] + step, -kLimit, kLimit);
            }
            std::vector<double> nextResiduals(n);
            std::vector<std::complex<double>> nextSums(n);
            const double nextError = squaredError(p, next, &nextResiduals, &nextSums);
            // Accepting strictly lower errors means the result is no worse than the starting
            // gains. Success divides lambda by 3, from 0.01 to about 0.0033; failure multiplies it
            // by 4, to 0.04, and solves again with the same Jacobian, since the gains have not
            // moved.
            if (nextError < error) {
                // Compared before error is overwritten below.
                const bool converged = error - nextError < 1e-12 * (1.0 + error);
                gains = next;
                error = nextError;
                residuals.swap(nextResiduals);
                sums.swap(nextSums);
                lambda = std::max(lambda / 3.0, 1e-7);
                improved = true;
                if (converged) return gains;
            } else {
                lambda *= 4.0;
            }
        }
    }
    return gains;
}

// Whole decibels: rounded, then single steps of 1 dB while any lowers the error.
EqualiserGains wholeDecibels(const Problem& p, const EqualiserGains& continuous) {
    EqualiserGains gains;
    // The limit is itself a whole number, so clamping keeps the gains whole.
    for (int k = 0; k < kEqualiserBands; ++k) gains[k] = std::clamp(std::round(continuous[k]), -kLimit, kLimit);
    double error = squaredError(p, gains);
    for (int pass = 0; pass < 60; ++pass) {
        bool moved = false;
        for (int k = 0; k < kEqualiserBands; ++k) {
            for (double step : {-1.0, 1.0}) {
                // Starts from the current gains, which an accepted step of -1 has already changed;
                // the +1 that follows then tries the former value again.
                EqualiserGains next = gains;
                next[k] = gains[k] + step;
                if (std::fabs(next[k]) > kLimit) continue;
                const double nextError = squaredError(p, next);
                // The margin keeps rounding noise from counting as progress and moving a band back
                // and forth. The search ends where no single band's step helps; moving two bands
                // at once is not tried.
                if (nextError < error - 1e-12) {
                    gains = next;
                    error = nextError;
                    moved = true;
                }
            }
        }
        if (!moved) break;
    }
    return gains;
}

}  // namespace

Fit fitCorrection(const Correction& correction, double rate) {
    const EqualiserResponse response(rate);
    Problem p;
    const std::vector<double> points = logFrequencies(kFitLowest, kFitHighest, kFitPoints);
    for (double f : points) {
        // The rate is read back from response, so target and bands are sampled at the same one.
        p.target.push_back(correction.decibels(f, response.sampleRate()));
        for (int k = 0; k < kEqualiserBands; ++k) p.bands.push_back(response.band(k, f));
    }
    // From the target at the band centres, a fair start for the bank.
    EqualiserGains start{};
    for (int k = 0; k < kEqualiserBands; ++k)
        start[k] = std::clamp(correction.decibels(31.25 * std::exp2(k), response.sampleRate()), -kLimit, kLimit);
    Fit fit;
    fit.gains = wholeDecibels(p, continuousFit(p, start));
    std::vector<double> residuals(points.size());
    // Runs once more for the residuals of the final gains, which wholeDecibels does not return.
    squaredError(p, fit.gains, &residuals);
    double sum = 0.0;
    for (double r : residuals) {
        fit.largestError = std::max(fit.largestError, std::fabs(r));
        sum += std::fabs(r);
    }
    // The mean of absolute errors in dB, so overshoot and undershoot do not cancel.
    fit.meanError = sum / static_cast<double>(residuals.size());
    fit.frequencies = logFrequencies(20.0, 20000.0, kDrawPoints);
    for (double f : fit.frequencies) {
        fit.target.push_back(correction.decibels(f, response.sampleRate()));
        fit.fitted.push_back(response.decibels(fit.gains, f));
    }
    return fit;
}

}  // namespace veltrane::correction
