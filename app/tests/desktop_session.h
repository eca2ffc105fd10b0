// SPDX-License-Identifier: GPL-3.0-or-later
// A desktop of the caller's own for driving the real `veltrane`: an X server
// (Xvfb) and a private session bus whose StatusNotifierWatcher is ours, with
// what a tray host does (read the item's properties, Activate it, choose from
// its menu) and what a user's eye and hand do (find mapped windows, read
// their pixels, click). Used by the tray test and the desktop benchmark.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veltrane::testing {

// Children die with the process that started them, whatever happens to it.
void dieWithParent(QProcess& process);

// Polls `done` while the event loop runs; false after `ms`.
bool waitUntil(const std::function<bool()>& done, int ms = 30000);

struct XWindow {
    uint32_t id = 0;
    std::string name;  // _NET_WM_NAME
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The tray host's side of the StatusNotifierItem protocol, as small as Qt
// needs it: items register here, and a host is said to be present.
class StatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return items_; }
    // When the last item registered, on a monotonic clock started by the caller.
    QElapsedTimer* clock = nullptr;
    qint64 registeredAt = -1;

public slots:
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message);
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    QStringList items_;
};

class DesktopSession {
public:
    DesktopSession();
    ~DesktopSession();
    // Empty when the session is usable; otherwise what failed.
    const QString& error() const { return error_; }

    const QString& display() const { return display_; }
    static constexpr int kScreenWidth = 1280;
    static constexpr int kScreenHeight = 800;
    const QString& busAddress() const { return address_; }
    QDBusConnection& bus() { return *connection_; }

    // Registers our StatusNotifierWatcher (a tray host) on the bus.
    bool hostTheWatcher();
    StatusNotifierWatcher& watcher() { return watcher_; }

    // This process's environment pointed at the session (the display, the
    // bus), without what would point a child elsewhere.
    QProcessEnvironment environment() const;

    // A property of a registered item, read as a tray host reads it.
    QVariant itemProperty(const QString& service, const QString& name);
    // Activate(0, 0) on the item; waits for the answer when `wait`.
    bool activate(const QString& service, bool wait = true);
    // Clicks the entry titled `label` of the item's menu (com.canonical.dbusmenu).
    bool chooseFromMenu(const QString& service, const QString& label);

    std::vector<XWindow> mappedWindows() const;
    // Qt adds " — " and the application's name to a title that lacks it.
    std::optional<XWindow> mappedWindow(const std::string& title) const;
    // Whether any pixel of the window is within `tolerance` of `rgb`.
    bool showsColour(const XWindow& window, uint32_t rgb, int tolerance = 6) const;
    // The pointer moved to a point of the screen, through the XTEST extension.
    bool movePointer(int x, int y) const;
    // A left click at a point of the screen, through the XTEST extension.
    bool click(int x, int y) const;
    // Asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW).
    bool close(const XWindow& window) const;

private:
    QProcess bus_;
    std::unique_ptr<QProcess> x_;
    QString address_;
    QString display_;
    QString connectionName_;
    std::unique_ptr<QDBusConnection> connection_;
    StatusNotifierWatcher watcher_;
    QString error_;
};

std::string describe(const std::vector<XWindow>& windows);

}  // namespace veltrane::testing
