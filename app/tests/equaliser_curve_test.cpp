// SPDX-License-Identifier: GPL-3.0-or-later
// The equaliser's curve on the sound page: what it draws is the engine's own
// response, it is described as a whole, and it paints at most once a frame.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <algorithm>
#include <cmath>

#include "equaliser_curve_model.h"
#include "veltrane_response.h"
#include "view_harness.h"

namespace veltrane::testing {
namespace {

// Checks the equaliser curve by showing the effects panel in a ViewHarness, changing the route's
// gains and reading back the EqualiserCurveModel behind the graph item. The expected values come
// from EqualiserResponse, so model and engine are held to the same numbers. Painting is judged by
// a counter on the graph, which moves when a frame is grabbed, so the order of changes, grabs and
// counter readings matters. The spectrum tests use the same graph, one through the application's
// real window and one with samples fed in directly.
QVariantMap curveRoute(ViewHarness& h) {
    return {{QStringLiteral("route"), QVariant::fromValue<QObject*>(&h.route())}};
}

QQuickItem* graphOf(ViewHarness& h) { return h.find(QStringLiteral("equaliserCurve")); }

// Null when the graph is missing or holds no such model, so tests assert on the result before
// going on.
EqualiserCurveModel* curveOf(ViewHarness& h) {
    QQuickItem* graph = graphOf(h);
    return graph ? qobject_cast<EqualiserCurveModel*>(graph->property("model").value<QObject*>()) : nullptr;
}

// Expects the graph to exist; tests call it after curveOf has succeeded.
int paints(ViewHarness& h) { return graphOf(h)->property("paints").toInt(); }

TEST(EqualiserCurve, DrawsTheEnginesResponseForTheRoutesGainsAndRate) {
    ViewHarness h;
    ASSERT_TRUE(h.show("EffectsPanel", curveRoute(h), QSize(560, 480)));
    EqualiserCurveModel* curve = curveOf(h);
    ASSERT_NE(curve, nullptr);
    const QList<double> gains = {3, 3, 2, 0, -1, 0, 2, 3, 2, 1};
    h.route().setEq(gains);
    EqualiserGains expected{};
    std::copy(gains.begin(), gains.end(), expected.begin());
    // Stopped, the route has no rate: the curve is the one at 48 kHz.
    const EqualiserResponse response(48000.0);
    // Fatal on a mismatch, because the lines below read the first and last points.
    ASSERT_EQ(curve->curve().size(), qsizetype(EqualiserCurveModel::kCurvePoints));
    EXPECT_EQ(curve->frequencies().front(), 20.0);
    EXPECT_EQ(curve->frequencies().back(), 20000.0);
    // Starting values far outside any response, so the first point replaces both.
    double lowest = 1e9, highest = -1e9;
    for (qsizetype i = 0; i < curve->curve().size(); ++i) {
        const double db = response.decibels(expected, curve->frequencies()[i]);
        EXPECT_NEAR(curve->curve()[i], db, 1e-9);
        lowest = std::min(lowest, db);
        highest = std::max(highest, db);
    }
    EXPECT_NEAR(curve->lowest(), lowest, 1e-9);
    EXPECT_NEAR(curve->highest(), highest, 1e-9);
    // Neighbouring bands add: +3 and +3 give more than the faders say.
    EXPECT_GT(curve->highest(), 3.5);
}

TEST(EqualiserCurve, FollowsTheSampleRate) {
    ViewHarness h;
    ASSERT_TRUE(h.show("EffectsPanel", curveRoute(h), QSize(560, 480)));
    EqualiserCurveModel* curve = curveOf(h);
    ASSERT_NE(curve, nullptr);
    h.route().setEq({0, 0, 0, 0, 0, 0, 0, 0, 0, 6});
    // 1.9952623 is the amplitude ratio of 6 dB, so the peak should match the one raised fader to
    // within 0.05 dB.
    EXPECT_NEAR(curve->highest(), 20 * std::log10(1.9952623), 0.05);
    // At 32 kHz the 16 kHz band is at half the rate and adds nothing.
    curve->setSampleRate(32000.0);
    EXPECT_EQ(curve->highest(), 0.0);
    EXPECT_EQ(curve->lowest(), 0.0);
}

TEST(EqualiserCurve, IsDescribedByItsRangeNotPointByPoint) {
    ViewHarness h;
    ASSERT_TRUE(h.show("EffectsPanel", curveRoute(h), QSize(560, 480)));
    EqualiserCurveModel* curve = curveOf(h);
    ASSERT_NE(curve, nullptr);
    h.route().setEq({0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(ViewHarness::accessibleName(graphOf(h)), QStringLiteral("Equaliser curve, from +0.0 to +0.0 dB"));
    h.route().setEq({-6, -6, -6, -6, -6, -6, -6, -6, -6, -6});
    // The sign is added separately in the expected text, as the label uses the typographic minus,
    // which QString::number does not write.
    const QString lowest = QString::number(std::fabs(curve->lowest()), 'f', 1);
    const QString highest = QString::number(std::fabs(curve->highest()), 'f', 1);
    EXPECT_LT(curve->lowest(), -6.0);
    // Follows the rounding to one decimal: -0.04 reads as +0.0, while -0.06 reads as 0.1 with a
    // minus.
    EXPECT_EQ(ViewHarness::accessibleName(graphOf(h)),
              QStringLiteral("Equaliser curve, from \u2212%1 to %2%3 dB")
                  .arg(lowest, curve->highest() < -0.05 ? QStringLiteral("\u2212") : QStringLiteral("+"), highest));
    h.route().setEq({-2, 0, 0, 0, 0, 4, 0, 0, 0, 0});
    // Only the sign is checked at the low end, since the exact trough depends on how the bands
    // overlap.
    EXPECT_TRUE(ViewHarness::accessibleName(graphOf(h)).startsWith(QStringLiteral("Equaliser curve, from \u2212")));
    EXPECT_TRUE(ViewHarness::accessibleName(graphOf(h)).endsWith(QStringLiteral(" to +4.0 dB")));
}

TEST(EqualiserCurve, PaintsOnceAFrameHoweverManyGainsChange) {
    ViewHarness h;
    ASSERT_TRUE(h.show("EffectsPanel", curveRoute(h), QSize(560, 480)));
    EqualiserCurveModel* curve = curveOf(h);
    ASSERT_NE(curve, nullptr);
    (void)h.grab();
    // One change and one frame first, so that the count below starts from a graph that has already
    // painted.
    h.route().setEqBand(0, 1);
    (void)h.grab();
    const int before = paints(h);
    EXPECT_GE(before, 1);
    // A frame without a change paints nothing.
    (void)h.grab();
    EXPECT_EQ(paints(h), before);
    // Ten changes within one frame, as a dragged fader or a preset gives.
    for (int step = 1; step <= 10; ++step) h.route().setEqBand(step % 10, step % 7 - 3);
    (void)h.grab();
    // Step 1 sets band 1 to -2 and step 10 sets band 0 to 0, but all ten fall before a single grab
    // and so cost one paint.
    EXPECT_EQ(paints(h), before + 1);
    h.route().setEqBand(4, 5);
    (void)h.grab();
    EXPECT_EQ(paints(h), before + 2);
}

TEST(EqualiserCurve, PutsEachBandsCentreUnderItsFader) {
    ViewHarness h;
    ASSERT_TRUE(h.show("EffectsPanel", curveRoute(h), QSize(560, 480)));
    (void)h.grab();
    EqualiserCurveModel* curve = curveOf(h);
    ASSERT_NE(curve, nullptr);
    // The first, a middle and the last band: 31.25 * 2^k gives 31.25, 1000 and 16000 Hz.
    for (int k : {0, 5, 9}) {
        QQuickItem* fader = h.find(QStringLiteral("fader%1").arg(k));
        ASSERT_NE(fader, nullptr);
        // The middle of the fader, mapped into the graph's coordinates because xFor counts from
        // the graph's left edge.
        const double faderX = fader->mapToItem(graphOf(h), QPointF(fader->width() / 2, 0)).x();
        EXPECT_NEAR(EqualiserCurveModel::xFor(31.25 * std::exp2(k), graphOf(h)->width()), faderX, 3.0) << "band " << k;
    }
}

}  // namespace
}  // namespace veltrane::testing

namespace veltrane::testing {
namespace {

TEST(EqualiserCurve, TheSpectrumRunsOnlyWhileTheSoundPageIsSeenAndEffectsRun) {
    ViewHarness h;
    SpectrumAnalyser* spectrum = h.route().spectrum();
    ASSERT_NE(spectrum, nullptr);
    // Goes through the delegate's window instead of h.show, as this test needs real pages to
    // switch and a window to minimise and close.
    h.delegate().showWindow(WorkspacePage::Sound);
    QQuickView* window = h.delegate().mainWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    h.settle();
    // Shown, but effects are not running yet.
    EXPECT_FALSE(spectrum->active());
    ASSERT_TRUE(h.reachPassthrough());
    h.settle();
    EXPECT_TRUE(spectrum->active()) << "forwarding " << h.route().forwarding() << ", seen "
                                    << (curveOf(h) ? curveOf(h)->seen() : false);
    EXPECT_TRUE(spectrum->ring().reading());

    // Another page: the worker stops, and no copy is made on the realtime side.
    h.delegate().showWindow(WorkspacePage::Playlist);
    h.settle();
    EXPECT_FALSE(spectrum->active());
    EXPECT_FALSE(spectrum->ring().reading());
    // Kept to show further down that the count carries on across a stop and restart and does not
    // begin again.
    const uint64_t wakeUps = spectrum->wakeUps();
    h.delegate().showWindow(WorkspacePage::Sound);
    h.settle();
    EXPECT_TRUE(spectrum->active());

    // The window closed or minimised: stopped as well.
    window->showMinimized();
    h.settle();
    EXPECT_FALSE(spectrum->active());
    window->showNormal();
    h.settle();
    EXPECT_TRUE(spectrum->active());
    window->close();
    h.settle();
    EXPECT_FALSE(spectrum->active());
    const uint64_t closed = spectrum->wakeUps();
    // Long enough for a worker that was still running to wake; the count must stand still over the
    // wait.
    QTest::qWait(150);
    EXPECT_EQ(spectrum->wakeUps(), closed);
    EXPECT_GE(closed, wakeUps);

    // Effects stopped with the page shown.
    h.delegate().showWindow(WorkspacePage::Sound);
    h.settle();
    EXPECT_TRUE(spectrum->active());
    // The page stays in view here, so stopping the route is the only reason left for the spectrum
    // to stop.
    h.route().stop();
    h.settle();
    EXPECT_FALSE(spectrum->active());
}

TEST(EqualiserCurve, DrawsTheSpectrumItIsGiven) {
    ViewHarness h;
    ASSERT_TRUE(h.show("EffectsPanel", curveRoute(h), QSize(560, 480)));
    EqualiserCurveModel* curve = curveOf(h);
    ASSERT_NE(curve, nullptr);
    EXPECT_TRUE(graphOf(h)->property("levels").toList().isEmpty());
    // Half a second of a 1 kHz sine at 48 kHz: 24000 samples, 48 to a cycle, with a peak of 0.3.
    std::vector<float> tone(24000);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.3f * float(std::sin(2 * M_PI * 1000.0 * double(i) / 48000.0));
    // Handed straight to the analyser, so no audio has to be running.
    h.route().spectrum()->analyse(tone);
    const int before = paints(h);
    // Levels and band frequencies reach the graph as two separate lists, and each must match the
    // analyser's in length.
    EXPECT_EQ(graphOf(h)->property("levels").toList().size(), h.route().spectrum()->levels().size());
    EXPECT_EQ(graphOf(h)->property("bands").toList().size(), h.route().spectrum()->frequencies().size());
    (void)h.grab();
    EXPECT_EQ(paints(h), before + 1);
}

}  // namespace
}  // namespace veltrane::testing
