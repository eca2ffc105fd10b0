// SPDX-License-Identifier: GPL-3.0-or-later
// The equaliser's curve on the sound page: what it draws is the engine's own
// response, it is described as a whole, and it paints at most once a frame.
#include <gtest/gtest.h>

#include <QQuickItem>

#include <algorithm>
#include <cmath>

#include "equaliser_graph.h"
#include "veltrane_response.h"
#include "view_harness.h"

namespace veltrane::testing {
namespace {

QVariantMap curveRoute(ViewHarness& h) {
    return {{QStringLiteral("route"), QVariant::fromValue<QObject*>(&h.route())}};
}

EqualiserGraph* curveOf(ViewHarness& h) {
    return qobject_cast<EqualiserGraph*>(h.find(QStringLiteral("equaliserCurve")));
}

TEST(EqualiserCurve, DrawsTheEnginesResponseForTheRoutesGainsAndRate) {
    ViewHarness h;
    ASSERT_TRUE(h.show("EffectsPanel", curveRoute(h), QSize(560, 480)));
    EqualiserGraph* curve = curveOf(h);
    ASSERT_NE(curve, nullptr);
    const QList<double> gains = {3, 3, 2, 0, -1, 0, 2, 3, 2, 1};
    h.route().setEq(gains);
    EqualiserGains expected{};
    std::copy(gains.begin(), gains.end(), expected.begin());
    // Stopped, the route has no rate: the curve is the one at 48 kHz.
    const EqualiserResponse response(48000.0);
    ASSERT_EQ(curve->curve().size(), size_t(EqualiserGraph::kCurvePoints));
    EXPECT_EQ(curve->curveFrequencies().front(), 20.0);
    EXPECT_EQ(curve->curveFrequencies().back(), 20000.0);
    double lowest = 1e9, highest = -1e9;
    for (size_t i = 0; i < curve->curve().size(); ++i) {
        const double db = response.decibels(expected, curve->curveFrequencies()[i]);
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
    EqualiserGraph* curve = curveOf(h);
    ASSERT_NE(curve, nullptr);
    h.route().setEq({0, 0, 0, 0, 0, 0, 0, 0, 0, 6});
    EXPECT_NEAR(curve->highest(), 20 * std::log10(1.9952623), 0.05);
    // At 32 kHz the 16 kHz band is at half the rate and adds nothing.
    curve->setSampleRate(32000.0);
    EXPECT_EQ(curve->highest(), 0.0);
    EXPECT_EQ(curve->lowest(), 0.0);
}

TEST(EqualiserCurve, IsDescribedByItsRangeNotPointByPoint) {
    ViewHarness h;
    ASSERT_TRUE(h.show("EffectsPanel", curveRoute(h), QSize(560, 480)));
    EqualiserGraph* curve = curveOf(h);
    ASSERT_NE(curve, nullptr);
    h.route().setEq({0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(ViewHarness::accessibleName(curve), QStringLiteral("Equaliser curve, from +0.0 to +0.0 dB"));
    h.route().setEq({-6, -6, -6, -6, -6, -6, -6, -6, -6, -6});
    const QString lowest = QString::number(std::fabs(curve->lowest()), 'f', 1);
    const QString highest = QString::number(std::fabs(curve->highest()), 'f', 1);
    EXPECT_LT(curve->lowest(), -6.0);
    EXPECT_EQ(ViewHarness::accessibleName(curve),
              QStringLiteral("Equaliser curve, from \u2212%1 to %2%3 dB")
                  .arg(lowest, curve->highest() < -0.05 ? QStringLiteral("\u2212") : QStringLiteral("+"), highest));
    h.route().setEq({-2, 0, 0, 0, 0, 4, 0, 0, 0, 0});
    EXPECT_TRUE(ViewHarness::accessibleName(curve).startsWith(QStringLiteral("Equaliser curve, from \u2212")));
    EXPECT_TRUE(ViewHarness::accessibleName(curve).endsWith(QStringLiteral(" to +4.0 dB")));
}

TEST(EqualiserCurve, PaintsOnceAFrameHoweverManyGainsChange) {
    ViewHarness h;
    ASSERT_TRUE(h.show("EffectsPanel", curveRoute(h), QSize(560, 480)));
    EqualiserGraph* curve = curveOf(h);
    ASSERT_NE(curve, nullptr);
    (void)h.grab();
    const int before = curve->paints();
    EXPECT_GE(before, 1);
    // A frame without a change paints nothing.
    (void)h.grab();
    EXPECT_EQ(curve->paints(), before);
    // Ten changes within one frame, as a dragged fader or a preset gives.
    for (int step = 1; step <= 10; ++step) h.route().setEqBand(step % 10, step % 7 - 3);
    (void)h.grab();
    EXPECT_EQ(curve->paints(), before + 1);
    h.route().setEqBand(4, 5);
    (void)h.grab();
    EXPECT_EQ(curve->paints(), before + 2);
}

TEST(EqualiserCurve, PutsEachBandsCentreUnderItsFader) {
    ViewHarness h;
    ASSERT_TRUE(h.show("EffectsPanel", curveRoute(h), QSize(560, 480)));
    (void)h.grab();
    EqualiserGraph* curve = curveOf(h);
    ASSERT_NE(curve, nullptr);
    for (int k : {0, 5, 9}) {
        QQuickItem* fader = h.find(QStringLiteral("fader%1").arg(k));
        ASSERT_NE(fader, nullptr);
        const double faderX = fader->mapToItem(curve, QPointF(fader->width() / 2, 0)).x();
        EXPECT_NEAR(EqualiserGraph::xFor(31.25 * std::exp2(k), curve->width()), faderX, 3.0) << "band " << k;
    }
}

}  // namespace
}  // namespace veltrane::testing
