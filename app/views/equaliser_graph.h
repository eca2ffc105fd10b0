// SPDX-License-Identifier: GPL-3.0-or-later
// The equaliser section's graph: a light dB grid, the output's spectrum as a
// filled area, and the equaliser's curve computed from the engine's own
// coefficients. Its frequency axis puts each band's centre under its fader.
#pragma once

#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <complex>
#include <vector>

#include "veltrane_response.h"

namespace veltrane {

class EqualiserGraph : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // Band gains in dB, band order.
    Q_PROPERTY(QList<double> gains READ gains WRITE setGains NOTIFY gainsChanged)
    // The route's rate; 0 (stopped) draws the curve at 48 kHz.
    Q_PROPERTY(double sampleRate READ sampleRate WRITE setSampleRate NOTIFY sampleRateChanged)
    // Spectrum bands: centre frequencies in Hz and levels in dBFS; none drawn when empty.
    Q_PROPERTY(QList<double> spectrumFrequencies READ spectrumFrequencies WRITE setSpectrumFrequencies NOTIFY
                   spectrumChanged)
    Q_PROPERTY(QList<double> spectrumLevels READ spectrumLevels WRITE setSpectrumLevels NOTIFY spectrumChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QColor gridColor READ gridColor WRITE setGridColor NOTIFY colorChanged)
    // The curve's extremes over 20 Hz to 20 kHz, for its description.
    Q_PROPERTY(double lowest READ lowest NOTIFY curveChanged)
    Q_PROPERTY(double highest READ highest NOTIFY curveChanged)
    // How often the graph has been painted, for tests of the redraw.
    Q_PROPERTY(int paints READ paints NOTIFY painted)

public:
    static constexpr int kCurvePoints = 200;
    static constexpr double kRangeDb = 12.0;      // the grid spans -12 to +12 dB
    static constexpr double kSpectrumFloor = -72.0;  // dBFS at the bottom edge; 0 dBFS at the top

    explicit EqualiserGraph(QQuickItem* parent = nullptr);

    QList<double> gains() const { return gains_; }
    void setGains(const QList<double>& gains);
    double sampleRate() const { return sampleRate_; }
    void setSampleRate(double rate);
    QList<double> spectrumFrequencies() const { return spectrumFrequencies_; }
    void setSpectrumFrequencies(const QList<double>& frequencies);
    QList<double> spectrumLevels() const { return spectrumLevels_; }
    void setSpectrumLevels(const QList<double>& levels);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    QColor gridColor() const { return gridColor_; }
    void setGridColor(const QColor& color);
    double lowest() const { return lowest_; }
    double highest() const { return highest_; }
    int paints() const { return paints_; }

    // The curve's points: frequencies and their gains in dB.
    const std::vector<double>& curveFrequencies() const { return frequencies_; }
    const std::vector<double>& curve() const { return curve_; }
    // Where a frequency and a level in dB fall in a graph of this size.
    static double xFor(double frequency, double width);
    static double yFor(double decibels, double height);

    void paint(QPainter* painter) override;

signals:
    void gainsChanged();
    void sampleRateChanged();
    void spectrumChanged();
    void colorChanged();
    void curveChanged();
    void painted();

private:
    void recomputeBands();
    void recomputeCurve();

    QList<double> gains_;
    double sampleRate_ = 0;
    QList<double> spectrumFrequencies_;
    QList<double> spectrumLevels_;
    QColor color_{107, 235, 199};
    QColor gridColor_{255, 255, 255, 40};
    double lowest_ = 0;
    double highest_ = 0;
    int paints_ = 0;
    std::vector<double> frequencies_;
    // Each band's band-pass at each curve point, worked out once per rate.
    std::vector<std::complex<double>> bands_;
    std::vector<double> curve_;
};

}  // namespace veltrane
