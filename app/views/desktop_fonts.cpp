// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop_fonts.h"

#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace veltrane {

namespace {

const QString kSymbolFamily = QStringLiteral("Material Icons");

// A font given in pixels (as a desktop's settings may be) in points at the
// screen's logical resolution.
qreal points(const QFont& font) {
    if (font.pointSizeF() > 0) return font.pointSizeF();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96;
    return font.pixelSize() > 0 ? font.pixelSize() * 72 / dpi : 9.75;
}

}  // namespace

DesktopFonts::DesktopFonts(QObject* parent) : QObject(parent), symbolFamily_(ensureSymbolFamily()) {
    read();
    if (qGuiApp) qGuiApp->installEventFilter(this);
}

bool DesktopFonts::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qGuiApp && event->type() == QEvent::ApplicationFontChange) {
        read();
        emit fontsChanged();
    }
    return QObject::eventFilter(watched, event);
}

void DesktopFonts::read() {
    pointSize_ = points(QGuiApplication::font());
    // A desktop theme that names a small font (KDE does) gives it; otherwise
    // the system font stands for it, and captions keep four fifths of the
    // body's size, never below 8 points unless the body itself is smaller.
    const QFont small = QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont);
    const qreal named = points(small);
    smallPointSize_ = named < pointSize_ ? named : std::max(pointSize_ * 0.8, std::min(pointSize_, qreal(8)));
}

QString DesktopFonts::ensureSymbolFamily() {
    static const QString family = [] {
        if (QFontDatabase::hasFamily(kSymbolFamily)) return kSymbolFamily;
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/qt/qml/Veltrane/Desktop/fonts/MaterialIcons-Regular.ttf"));
        const QStringList loaded = QFontDatabase::applicationFontFamilies(id);
        return loaded.isEmpty() ? kSymbolFamily : loaded.first();
    }();
    return family;
}

}  // namespace veltrane
