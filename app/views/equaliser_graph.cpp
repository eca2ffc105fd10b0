// SPDX-License-Identifier: GPL-3.0-or-later
#include "equaliser_graph.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace veltrane {

namespace {

// Paints a grid, a filled spectrum and the equaliser's response curve as one Qt Quick item. The
// setters ignore equal values, store new ones and schedule a repaint, so paint works only from
// prepared members. The curve is prepared in two steps: recomputeBands evaluates the bands at each
// frequency for the current rate, then recomputeCurve weights and sums them by gain. A new rate
// needs both steps in that order, new gains only the second, and spectrum or colour changes
// neither.
constexpr double kLowest = 20.0;
constexpr double kHighest = 20000.0;

}  // namespace

// Both steps run here, so that the curve already has its points when paint first reads it, even if
// no property is ever set.
EqualiserGraph::EqualiserGraph(QQuickItem* parent)
    : QQuickPaintedItem(parent), frequencies_(logFrequencies(kLowest, kHighest, kCurvePoints)) {
    setAntialiasing(true);
    recomputeBands();
    recomputeCurve();
}

void EqualiserGraph::setGains(const QList<double>& gains) {
    if (gains == gains_) return;
    gains_ = gains;
    emit gainsChanged();
    recomputeCurve();
}

void EqualiserGraph::setSampleRate(double rate) {
    if (rate == sampleRate_) return;
    sampleRate_ = rate;
    emit sampleRateChanged();
    recomputeBands();
    recomputeCurve();
}

void EqualiserGraph::setSpectrumFrequencies(const QList<double>& frequencies) {
    if (frequencies == spectrumFrequencies_) return;
    spectrumFrequencies_ = frequencies;
    emit spectrumChanged();
    update();
}

// Levels and frequencies share one change signal but arrive separately, so between the two calls
// their lengths may differ; paint allows for that.
void EqualiserGraph::setSpectrumLevels(const QList<double>& levels) {
    if (levels == spectrumLevels_) return;
    spectrumLevels_ = levels;
    emit spectrumChanged();
    update();
}

void EqualiserGraph::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    emit colorChanged();
    update();
}

void EqualiserGraph::setGridColor(const QColor& color) {
    if (color == gridColor_) return;
    gridColor_ = color;
    emit colorChanged();
    update();
}

void EqualiserGraph::recomputeBands() {
    // Stopped, the route has no rate: the engine then runs at 48 kHz.
    const EqualiserResponse response(sampleRate_ > 0 ? sampleRate_ : 48000.0);
    // One row per curve point: band k at point i sits at i * kEqualiserBands + k, and
    // recomputeCurve must index it the same way.
    bands_.resize(frequencies_.size() * kEqualiserBands);
    for (size_t i = 0; i < frequencies_.size(); ++i)
        for (int k = 0; k < kEqualiserBands; ++k) bands_[i * kEqualiserBands + k] = response.band(k, frequencies_[i]);
}

// Starts from 1, the unchanged signal, and adds each band's complex response times its weight, so
// phase counts in the sum before the magnitude is taken. Bands without an entry in gains_ count as
// 0 dB, and entries beyond the last band are ignored.
void EqualiserGraph::recomputeCurve() {
    double weights[kEqualiserBands];
    for (int k = 0; k < kEqualiserBands; ++k)
        weights[k] = EqualiserResponse::weight(k < gains_.size() ? gains_[k] : 0.0);
    curve_.resize(frequencies_.size());
    for (size_t i = 0; i < frequencies_.size(); ++i) {
        std::complex<double> h = 1.0;
        for (int k = 0; k < kEqualiserBands; ++k) h += weights[k] * bands_[i * kEqualiserBands + k];
        curve_[i] = 20.0 * std::log10(std::max(std::abs(h), 1e-12));
    }
    const auto [low, high] = std::minmax_element(curve_.begin(), curve_.end());
    const double lowest = *low, highest = *high;
    // The signal covers the extremes alone; a curve that changes shape between the same extremes
    // is still repainted by the update below.
    if (lowest != lowest_ || highest != highest_) {
        lowest_ = lowest;
        highest_ = highest;
        emit curveChanged();
    }
    // Marks the item dirty: however many changes come, it paints once a frame.
    update();
}

double EqualiserGraph::xFor(double frequency, double width) {
    // Octaves from the lowest band's centre; band k's centre lies under the
    // middle of fader k, as the faders share the row equally.
    const double octaves = std::log2(frequency / 31.25);
    return (octaves + 0.5) / kEqualiserBands * width;
}

// Gains beyond ±12 dB stay on the edge. In a graph 120 tall, +12 dB gives 0, +6 dB gives (12 - 6)
// / 24 * 120 = 30, and 0 dB gives 60.
double EqualiserGraph::yFor(double decibels, double height) {
    const double clamped = std::clamp(decibels, -kRangeDb, kRangeDb);
    return (kRangeDb - clamped) / (2 * kRangeDb) * height;
}

void EqualiserGraph::paint(QPainter* painter) {
    ++paints_;
    const double w = width();
    const double h = height();
    painter->setRenderHint(QPainter::Antialiasing, true);

    // Grid: 0 dB and ±6 dB across, one faint line per band centre.
    QPen grid(gridColor_, 1);
    painter->setPen(grid);
    for (double db : {-6.0, 6.0}) painter->drawLine(QPointF(0, yFor(db, h)), QPointF(w, yFor(db, h)));
    for (int k = 0; k < kEqualiserBands; ++k) {
        // Band centres are an octave apart: k = 0 gives 31.25 Hz, k = 5 gives 1000 Hz.
        const double x = xFor(31.25 * std::exp2(k), w);
        painter->drawLine(QPointF(x, 0), QPointF(x, h));
    }
    QColor zero = gridColor_;
    // Doubled alpha makes the 0 dB line stand out from the others, capped because setAlphaF takes
    // at most 1; the default 40 of 255 becomes about 80.
    zero.setAlphaF(std::min(1.0f, gridColor_.alphaF() * 2));
    painter->setPen(QPen(zero, 1));
    painter->drawLine(QPointF(0, yFor(0, h)), QPointF(w, yFor(0, h)));

    // Spectrum: 0 dBFS at the top edge, kSpectrumFloor at the bottom.
    const qsizetype bands = std::min(spectrumFrequencies_.size(), spectrumLevels_.size());
    // Only entries present in both lists are drawn, and a single point would enclose no area.
    if (bands > 1) {
        QPainterPath area;
        area.moveTo(xFor(spectrumFrequencies_.first(), w), h);
        for (qsizetype i = 0; i < bands; ++i) {
            const double level = std::clamp(spectrumLevels_[i], kSpectrumFloor, 0.0);
            area.lineTo(xFor(spectrumFrequencies_[i], w), level / kSpectrumFloor * h);
        }
        area.lineTo(xFor(spectrumFrequencies_[bands - 1], w), h);
        area.closeSubpath();
        QColor fill = color_;
        fill.setAlphaF(0.22);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawPath(area);
    }

    // The curve, with a faint fill towards 0 dB.
    QPainterPath line;
    for (size_t i = 0; i < frequencies_.size(); ++i) {
        const QPointF p(xFor(frequencies_[i], w), yFor(curve_[i], h));
        if (i == 0) line.moveTo(p); else line.lineTo(p);
    }
    // Closing the path along 0 dB puts the fill below the curve where it boosts and above it where
    // it cuts.
    QPainterPath under = line;
    under.lineTo(xFor(frequencies_.back(), w), yFor(0, h));
    under.lineTo(xFor(frequencies_.front(), w), yFor(0, h));
    under.closeSubpath();
    QColor tint = color_;
    tint.setAlphaF(0.12);
    painter->setPen(Qt::NoPen);
    painter->setBrush(tint);
    painter->drawPath(under);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(color_, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The curve starts at 20 Hz, about 0.14 of a fader left of the item, and its stroke is 2 wide,
    // so both can reach past the edges.
    painter->setClipRect(QRectF(0, 0, w, h));
    painter->drawPath(line);
    // paints_ was raised on entry, so a handler of this signal reads the new count.
    emit painted();
}

}  // namespace veltrane
