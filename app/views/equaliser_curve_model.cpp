// SPDX-License-Identifier: GPL-3.0-or-later
#include "equaliser_curve_model.h"

#include <algorithm>
#include <cmath>

namespace veltrane {

// Turns band gains in dB and a sample rate into a response curve over fixed log-spaced
// frequencies, and maps values to graph positions. recomputeBands depends on the rate alone, while
// recomputeCurve needs its result and the gains, so a rate change runs both in that order and a
// gain change only the second. The spectrum analyser learns through setViewed whether this model
// is watching, at a change of analyser or visibility and at destruction.
EqualiserCurveModel::EqualiserCurveModel(QObject* parent) : QObject(parent) {
    for (double f : logFrequencies(20.0, 20000.0, kCurvePoints)) frequencies_.append(f);
    recomputeBands();
    recomputeCurve();
}

EqualiserCurveModel::~EqualiserCurveModel() {
    if (spectrum_) spectrum_->setViewed(this, false);
}

void EqualiserCurveModel::setGains(const QList<double>& gains) {
    if (gains == gains_) return;
    gains_ = gains;
    emit gainsChanged();
    recomputeCurve();
}

void EqualiserCurveModel::setSampleRate(double rate) {
    if (rate == sampleRate_) return;
    sampleRate_ = rate;
    emit sampleRateChanged();
    recomputeBands();
    recomputeCurve();
}

// The old analyser is released before the pointer moves, and the new one starts from the current
// seen_, which may have been set earlier.
void EqualiserCurveModel::setSpectrum(SpectrumAnalyser* spectrum) {
    if (spectrum == spectrum_) return;
    if (spectrum_) spectrum_->setViewed(this, false);
    spectrum_ = spectrum;
    if (spectrum_) spectrum_->setViewed(this, seen_);
    emit spectrumChanged();
}

void EqualiserCurveModel::setSeen(bool seen) {
    if (seen == seen_) return;
    seen_ = seen;
    if (spectrum_) spectrum_->setViewed(this, seen_);
    emit seenChanged();
}

void EqualiserCurveModel::recomputeBands() {
    // Stopped, the route has no rate: the engine then runs at 48 kHz.
    const EqualiserResponse response(sampleRate_ > 0 ? sampleRate_ : 48000.0);
    bands_.resize(size_t(frequencies_.size()) * kEqualiserBands);
    for (qsizetype i = 0; i < frequencies_.size(); ++i)
        for (int k = 0; k < kEqualiserBands; ++k)
            bands_[size_t(i) * kEqualiserBands + k] = response.band(k, frequencies_[i]);
}

void EqualiserCurveModel::recomputeCurve() {
    double weights[kEqualiserBands];
    for (int k = 0; k < kEqualiserBands; ++k)
        weights[k] = EqualiserResponse::weight(k < gains_.size() ? gains_[k] : 0.0);
    QList<double> curve;
    curve.reserve(frequencies_.size());
    for (qsizetype i = 0; i < frequencies_.size(); ++i) {
        std::complex<double> h = 1.0;
        for (int k = 0; k < kEqualiserBands; ++k) h += weights[k] * bands_[size_t(i) * kEqualiserBands + k];
        // The floor of 1e-12 keeps log10 finite should the sum cancel to zero; the curve then
        // reads -240 dB.
        curve.append(20.0 * std::log10(std::max(std::abs(h), 1e-12)));
    }
    // curveChanged also announces lowest and highest, so both are stored before it is emitted.
    if (curve == curve_) return;
    curve_ = std::move(curve);
    const auto [low, high] = std::minmax_element(curve_.begin(), curve_.end());
    lowest_ = *low;
    highest_ = *high;
    emit curveChanged();
}

// In fader widths, 31.25 Hz lands at 0.5 and 1000 Hz, five octaves up, at 5.5; 20 Hz gives about
// -0.14, just left of the graph.
double EqualiserCurveModel::xFor(double frequency, double width) {
    const double octaves = std::log2(frequency / 31.25);
    return (octaves + 0.5) / kEqualiserBands * width;
}

double EqualiserCurveModel::yFor(double decibels, double height) {
    const double clamped = std::clamp(decibels, -kRangeDb, kRangeDb);
    return (kRangeDb - clamped) / (2 * kRangeDb) * height;
}

double EqualiserCurveModel::levelY(double dBFS, double height) {
    return std::clamp(dBFS, kSpectrumFloor, 0.0) / kSpectrumFloor * height;
}

}  // namespace veltrane
