// SPDX-License-Identifier: GPL-3.0-or-later
// What the equaliser section's graph draws: the equaliser's curve computed
// from the engine's own coefficients at about 200 log-spaced frequencies, its
// extremes for the description, and the live spectrum, which it tells
// whether the graph can be seen. The view draws it on a Canvas.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <complex>
#include <vector>

#include "spectrum_analyser.h"
#include "veltrane_response.h"

namespace veltrane {

class EqualiserCurveModel : public QObject {
    Q_OBJECT
    // Band gains in dB, band order.
    Q_PROPERTY(QList<double> gains READ gains WRITE setGains NOTIFY gainsChanged)
    // The route's rate; 0 (stopped) gives the curve at 48 kHz.
    Q_PROPERTY(double sampleRate READ sampleRate WRITE setSampleRate NOTIFY sampleRateChanged)
    // The curve: frequencies in Hz (20 Hz to 20 kHz) and the gain in dB at each.
    Q_PROPERTY(QList<double> frequencies READ frequencies CONSTANT)
    Q_PROPERTY(QList<double> curve READ curve NOTIFY curveChanged)
    Q_PROPERTY(double lowest READ lowest NOTIFY curveChanged)
    Q_PROPERTY(double highest READ highest NOTIFY curveChanged)
    // The live spectrum, analysed only while `seen` (the graph is shown in a
    // visible, unminimised window) and effects run.
    Q_PROPERTY(veltrane::SpectrumAnalyser* spectrum READ spectrum WRITE setSpectrum NOTIFY spectrumChanged)
    Q_PROPERTY(bool seen READ seen WRITE setSeen NOTIFY seenChanged)

public:
    static constexpr int kCurvePoints = 200;
    static constexpr double kRangeDb = 12.0;         // the grid spans -12 to +12 dB
    static constexpr double kSpectrumFloor = -72.0;  // dBFS at the bottom edge; 0 dBFS at the top

    explicit EqualiserCurveModel(QObject* parent = nullptr);
    ~EqualiserCurveModel() override;

    QList<double> gains() const { return gains_; }
    void setGains(const QList<double>& gains);
    double sampleRate() const { return sampleRate_; }
    void setSampleRate(double rate);
    QList<double> frequencies() const { return frequencies_; }
    QList<double> curve() const { return curve_; }
    double lowest() const { return lowest_; }
    double highest() const { return highest_; }
    SpectrumAnalyser* spectrum() const { return spectrum_; }
    void setSpectrum(SpectrumAnalyser* spectrum);
    bool seen() const { return seen_; }
    void setSeen(bool seen);

    // Where a frequency falls across a graph `width` wide: band k's centre
    // under the middle of fader k, as the faders share the row equally.
    Q_INVOKABLE static double xFor(double frequency, double width);
    // Where a gain in dB, or a spectrum level in dBFS, falls in a graph `height` tall.
    Q_INVOKABLE static double yFor(double decibels, double height);
    Q_INVOKABLE static double levelY(double dBFS, double height);

signals:
    void gainsChanged();
    void sampleRateChanged();
    void curveChanged();
    void spectrumChanged();
    void seenChanged();

private:
    void recomputeBands();
    void recomputeCurve();

    QList<double> gains_;
    double sampleRate_ = 0;
    QList<double> frequencies_;
    QList<double> curve_;
    double lowest_ = 0;
    double highest_ = 0;
    QPointer<SpectrumAnalyser> spectrum_;
    bool seen_ = false;
    // Each band's band-pass at each curve point, worked out once per rate.
    std::vector<std::complex<double>> bands_;
};

}  // namespace veltrane
