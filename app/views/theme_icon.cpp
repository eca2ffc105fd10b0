// SPDX-License-Identifier: GPL-3.0-or-later
#include "theme_icon.h"

#include <QPainter>

namespace veltrane {

ThemeIcon::ThemeIcon(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void ThemeIcon::setName(const QString& name) {
    if (name == name_) return;
    name_ = name;
    // Only a name the theme knows: QIcon::fromTheme would answer a fallback otherwise.
    icon_ = !name.isEmpty() && QIcon::hasThemeIcon(name) ? QIcon::fromTheme(name) : QIcon();
    emit nameChanged();
    update();
}

void ThemeIcon::paint(QPainter* painter) {
    if (icon_.isNull()) return;
    icon_.paint(painter, boundingRect().toAlignedRect());
}

}  // namespace veltrane
