// SPDX-License-Identifier: GPL-3.0-or-later
#include "accessibility.h"

#include <QAccessible>
#include <QQuickItem>
#include <private/qaccessiblequickitem_p.h>
#include <private/qquickitem_p.h>

namespace veltrane {

namespace {

class AccessibleItem : public QAccessibleQuickItem {
public:
    using QAccessibleQuickItem::QAccessibleQuickItem;

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleQuickItem::state();
        if (!item()->isEnabled()) {
            state.disabled = true;
            state.focusable = false;
        }
        return state;
    }

    // A control names itself by its title where the view gives no other
    // name (Qt names a button only when its title changes after a screen
    // reader came).
    QString text(QAccessible::Text which) const override {
        QString text = QAccessibleQuickItem::text(which);
        if (which == QAccessible::Name && text.isEmpty() && role() != QAccessible::EditableText) {
            const QVariant title = item()->property("text");
            if (title.typeId() == QMetaType::QString) text = title.toString();
        }
        return text;
    }

    // Qt reads minimumValue/maximumValue, which only Qt Quick Controls 1 had.
    QVariant minimumValue() const override { return rangeEnd("minimumValue", "from"); }
    QVariant maximumValue() const override { return rangeEnd("maximumValue", "to"); }

private:
    QVariant rangeEnd(const char* old, const char* controls) const {
        const QVariant value = item()->property(old);
        return value.isValid() ? value : item()->property(controls);
    }
};

QAccessibleInterface* accessibleItem(const QString&, QObject* object) {
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item || !QQuickItemPrivate::get(item)->isAccessible) return nullptr;
    return new AccessibleItem(item);
}

}  // namespace

void installAccessibility() {
    // The factory installed last is asked first.
    QAccessible::removeFactory(accessibleItem);
    QAccessible::installFactory(accessibleItem);
}

}  // namespace veltrane
