// SPDX-License-Identifier: GPL-3.0-or-later
// `veltrane` on the desktop: the tray icon with its menu, the panel, the
// studio window when no tray can show the icon, and every way of quitting
// (the panel, the tray menu, SIGINT and SIGTERM, the session ending), each
// through the termination rule: the route is cleaned up first, and a quit
// whose cleanup stays incomplete is cancelled.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class QSessionManager;
class QSocketNotifier;
class QSystemTrayIcon;

namespace veltrane {

class AppDelegate;
class MediaControls;
class PanelWindow;

class TrayApplication : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::FILE* err = stderr;
        // Whether a tray can show the icon (asked once, at launch).
        std::function<bool()> trayAvailable;  // QSystemTrayIcon's answer when empty
        // Take SIGINT and SIGTERM over from the process-wide handlers.
        bool watchSignals = true;
        // Ends the event loop with a status (QCoreApplication::exit when empty).
        std::function<void(int)> exit;
        // The bus on which the player answers the desktop's media keys and
        // media widgets (the session bus for the shipped program); none when empty.
        std::optional<QDBusConnection> mediaBus;
    };

    explicit TrayApplication(AppDelegate& delegate, QObject* parent = nullptr);
    TrayApplication(AppDelegate& delegate, Options options, QObject* parent = nullptr);
    ~TrayApplication() override;

    // The tray icon, or the studio window where no tray exists; then the
    // delegate's launch work (effects and update checks).
    void launch();

    // A quit from any path. Ends the event loop at once when nothing is left
    // to clean up, otherwise after the route's stop; a stop whose cleanup
    // stays incomplete cancels the quit (quitCancelled) and Veltrane runs on.
    void requestQuit();
    // The same; `outcome` learns how it ends: true just before the event loop
    // is told to end, false when the quit was cancelled.
    void requestQuit(std::function<void(bool quitting)> outcome);
    bool quitPending() const { return quitPending_; }

    // The desktop session is ending: the route is stopped and its cleanup
    // awaited; false when it stayed incomplete (the session manager is then
    // asked to cancel the logout, and Veltrane runs on).
    bool sessionMayEnd();

    // The panel's "Show Controls" and the tray icon's activation.
    void showControls();
    void togglePanel();
    void openStudio();
    // What the desktop's media widgets ask for: the studio window on the playlist.
    void openPlaylist();

    PanelWindow& panel();
    QSystemTrayIcon* trayIcon() const { return trayIcon_.get(); }
    QMenu* trayMenu() const { return trayMenu_.get(); }

    // The application's own icon (the tray's too).
    static QIcon icon();

    // Where no tray shows the icon, what closing the studio window says the
    // first time (a desktop notification, or standard error without a server).
    static const QString& keepsRunningSummary();  // "Veltrane keeps running"
    static const QString& keepsRunningBody();

signals:
    void quitCancelled();

private:
    void showTray();
    // Where the panel opens from: the icon where the tray tells it, else the
    // pointer (X11), else nowhere known.
    QRect panelAnchor() const;
    void readSignals();
    void quitNow();
    void updateToolTip();
    // The event loop is ending without a quit of ours (the platform asked):
    // the route is stopped and its cleanup awaited before the process ends.
    void finishBeforeExit();
    void commitData(QSessionManager& manager);
    void decideQuit(bool quitting);
    // Once per run, where no tray shows the icon.
    void studioClosed();

    AppDelegate& delegate_;
    Options options_;
    std::unique_ptr<QMenu> trayMenu_;
    std::unique_ptr<QSystemTrayIcon> trayIcon_;
    std::unique_ptr<QSocketNotifier> signals_;
    std::unique_ptr<MediaControls> mediaControls_;
    std::vector<std::function<void(bool)>> quitOutcomes_;
    bool quitPending_ = false;
    bool quitting_ = false;  // the event loop was told to end
    bool keepsRunningSaid_ = false;
    QMetaObject::Connection studioVisibility_;
};

}  // namespace veltrane
