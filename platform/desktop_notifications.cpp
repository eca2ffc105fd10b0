// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop_notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include "bundle_info.h"

namespace veltrane {

// Sends one Notify call over the session bus and returns without waiting for the reply. Without a
// bus connection, `unavailable` runs at once, before this returns; if the call fails, it runs
// later from the event loop, so what it captures must live that long. It may be empty, and a
// successful reply calls nothing.
void DesktopNotifications::notify(const QString& summary, const QString& body, std::function<void()> unavailable) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (unavailable) unavailable();
        return;
    }
    const QString identifier = BundleInfo::builtIn().identifier;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // In the order Notify expects: 0 replaces no earlier notification, the empty list offers no
    // actions, and -1 leaves the display time to the server.
    call << QStringLiteral("Veltrane") << 0u << identifier << summary << body << QStringList()
         << QVariantMap{{QStringLiteral("desktop-entry"), identifier}} << -1;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    // The watcher has no parent, so it must delete itself; the lambda owns the callback until
    // then.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [unavailable = std::move(unavailable)](QDBusPendingCallWatcher* finished) {
                         if (finished->isError() && unavailable) unavailable();
                         finished->deleteLater();
                     });
}

}  // namespace veltrane
