// SPDX-License-Identifier: GPL-3.0-or-later
#include "bus_publication.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QEvent>
#include <QStringList>

#include <utility>

namespace veltrane {

namespace {

// Puts an object and its service name on the bus, and sends PropertiesChanged for an interface's
// properties. Registration runs in steps, undoing the object if the name can't be had. For
// changes, schedule() posts one event of the type registered here, event() picks it out and calls
// announce(), and announce() compares a new reading with the last one. The state shared between
// turns is that last reading and the flag saying an event is pending.
const QEvent::Type kAnnouncement = QEvent::Type(QEvent::registerEventType());

}  // namespace

std::optional<QString> publishOnBus(QDBusConnection& bus, const QString& path, const QString& name, QObject* object) {
    if (!bus.isConnected()) {
        const QString why = bus.lastError().message();
        return why.isEmpty() ? QStringLiteral("there is no session bus.")
                             : QStringLiteral("there is no session bus (%1).").arg(why);
    }
    if (!bus.registerObject(path, object, QDBusConnection::ExportAdaptors))
        return QStringLiteral("%1 is already in use on the session bus.").arg(path);
    if (!bus.registerService(name)) {
        // The object went up first, so it must come down here, or it would stay reachable at the
        // path without its name.
        bus.unregisterObject(path);
        const QString why = bus.lastError().message();
        return why.isEmpty() ? QStringLiteral("the name %1 is taken.").arg(name)
                             : QStringLiteral("the name %1 is taken (%2).").arg(name, why);
    }
    return std::nullopt;
}

// The first reading counts as already announced, so only later differences are sent. This relies
// on read_ being declared before announced_, since members are initialised in declaration order.
PropertyAnnouncer::PropertyAnnouncer(QDBusConnection bus, QString path, QString interface,
                                     std::function<QVariantMap()> read, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), path_(std::move(path)), interface_(std::move(interface)),
      read_(std::move(read)), announced_(read_()) {}

void PropertyAnnouncer::schedule() {
    if (scheduled_) return;
    scheduled_ = true;
    // Low priority also lets normal-priority events posted in the meantime go first, so their
    // assignments join the same signal.
    QCoreApplication::postEvent(this, new QEvent(kAnnouncement), Qt::LowEventPriority);
}

bool PropertyAnnouncer::event(QEvent* event) {
    if (event->type() != kAnnouncement) return QObject::event(event);
    announce();
    return true;
}

void PropertyAnnouncer::announce() {
    // Cleared before reading, so a schedule() made while read_ runs posts a fresh event instead of
    // being lost.
    scheduled_ = false;
    const QVariantMap current = read_();
    QVariantMap changed;
    // With {a: 1, b: 2} announced and {a: 1, b: 3} read now, only b: 3 is sent. A new key is sent
    // too, unless its value equals the invalid QVariant that value() gives for it.
    for (auto it = current.cbegin(); it != current.cend(); ++it)
        if (announced_.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
    announced_ = current;
    if (changed.isEmpty()) return;
    QDBusMessage signal = QDBusMessage::createSignal(path_, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << interface_ << changed << QStringList();
    bus_.send(signal);
}

}  // namespace veltrane
