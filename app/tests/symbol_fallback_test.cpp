// SPDX-License-Identifier: GPL-3.0-or-later
// On a system without the Material Icons font (this program's own fontconfig
// configuration rejects it) every symbol still draws, from the copy built
// into the views.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>

#include "desktop_fonts.h"
#include "view_harness.h"

namespace veltrane::testing {
namespace {

TEST(SymbolFallback, WithoutTheSystemsFontThePowerButtonAndEverySymbolDraw) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("FONTCONFIG_FILE"));
    ASSERT_FALSE(QFontDatabase::hasFamily(QStringLiteral("Material Icons"))) << "the font was not hidden";

    ViewHarness h;
    QQuickItem* panel = h.show(QStringLiteral("RouteMenu"), h.panelModels());
    ASSERT_NE(panel, nullptr);
    h.settle();
    const QImage image = h.grab();
    QQuickItem* power = h.find(QStringLiteral("powerSymbol"));
    ASSERT_NE(power, nullptr);
    // The glyph stands out from the button's face as a drawn symbol does (a
    // missing one is blank or a faint box).
    EXPECT_GT(ViewHarness::drawnContrast(image, power, QPointF(1, 1)), 3.0);
    const QRect rect = power->mapRectToScene(QRectF(0, 0, power->width(), power->height())).toRect();
    const QColor face = image.pixelColor(power->mapToScene(QPointF(1, 1)).toPoint());
    int inked = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (ViewHarness::contrast(image.pixelColor(x, y), face) > 2) ++inked;
    EXPECT_GT(inked, 25) << "pixels of the power symbol";

    // Every name the views use has its glyph in the family the symbols draw with.
    const QString family = DesktopFonts::ensureSymbolFamily();
    QFont font(family);
    EXPECT_EQ(QFontInfo(font).family(), family);
    const QVariantMap glyphs = power->property("glyphs").toMap();
    EXPECT_GT(glyphs.size(), 25);
    const QFontMetricsF metrics(font);
    for (auto it = glyphs.cbegin(); it != glyphs.cend(); ++it) {
        const QString glyph = it.value().toString();
        ASSERT_FALSE(glyph.isEmpty()) << it.key().toStdString();
        EXPECT_TRUE(metrics.inFontUcs4(glyph.at(0).unicode())) << it.key().toStdString();
    }
}

}  // namespace
}  // namespace veltrane::testing
