// SPDX-License-Identifier: GPL-3.0-or-later
#include "tray_application.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QIcon>
#include <QMenu>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QQuickView>
#include <QSystemTrayIcon>

#include "app_delegate.h"
#include "audio_route.h"
#include "desktop_notifications.h"
#include "media_controls.h"
#include "panel_window.h"
#include "quit_signals.h"

namespace veltrane {

namespace {

// Runs the event loop until the route's stop has answered; returns its answer.
bool stopAndWait(AudioRoute& route) {
    QEventLoop loop;
    bool answered = false;
    bool complete = false;
    route.stop(AudioRoute::defaultStopHeadline(), [&](bool cleanupComplete) {
        answered = true;
        complete = cleanupComplete;
        loop.quit();
    });
    if (!answered) loop.exec();
    return complete;
}

}  // namespace

TrayApplication::TrayApplication(AppDelegate& delegate, QObject* parent)
    : TrayApplication(delegate, Options{}, parent) {}

TrayApplication::TrayApplication(AppDelegate& delegate, Options options, QObject* parent)
    : QObject(parent), delegate_(delegate), options_(std::move(options)) {
    delegate_.setTerminationHandler([this] { requestQuit(); });
    if (options_.watchSignals) {
        if (QuitSignals::takeOver()) {
            signals_ = std::make_unique<QSocketNotifier>(QuitSignals::descriptor(), QSocketNotifier::Read);
            connect(signals_.get(), &QSocketNotifier::activated, this, &TrayApplication::readSignals);
        } else {
            std::fprintf(options_.err, "Veltrane cannot watch for SIGINT and SIGTERM; quit it from its menu.\n");
            std::fflush(options_.err);
        }
    }
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        app->setQuitOnLastWindowClosed(false);  // closing the studio window never quits
        connect(app, &QGuiApplication::commitDataRequest, this, &TrayApplication::commitData);
    }
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &TrayApplication::finishBeforeExit);
    connect(&delegate_.audioRoute(), &AudioRoute::statusChanged, this, &TrayApplication::updateToolTip);
}

TrayApplication::~TrayApplication() {
    QObject::disconnect(studioVisibility_);  // the window goes below, and that is no closing
    mediaControls_.reset();  // off the bus before anything it would reach goes
    delegate_.setTerminationHandler({});
    if (signals_) {
        signals_.reset();
        QuitSignals::restoreDefaults();
    }
    trayIcon_.reset();
    trayMenu_.reset();
    delegate_.destroyPanel();
    delegate_.destroyMainWindow();  // its views hold the delegate's objects
}

QIcon TrayApplication::icon() {
    static const QIcon made = QIcon::fromTheme(QStringLiteral("audio.veltrane.nuvel"),
                                               QIcon(QStringLiteral(":/icons/audio.veltrane.nuvel.svg")));
    return made;
}

void TrayApplication::launch() {
    const bool trayAvailable =
        options_.trayAvailable ? options_.trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
    // Qt chooses the kind of icon once per process: a status-notifier item
    // where a host runs now, else an XEmbed icon, which an X11 tray started
    // later still shows. Anywhere else (Wayland) that icon could never show
    // and only warns.
    if (trayAvailable || QGuiApplication::platformName() == QLatin1String("xcb")) showTray();
    if (!trayAvailable) {
        // The icon still appears if a tray starts later; until then the
        // window is the only way to the controls.
        std::fprintf(options_.err, "Veltrane finds no system tray; it opens its studio window instead.\n");
        std::fflush(options_.err);
        delegate_.setQuitOffered(true);  // the window is where Veltrane is quit
        openStudio();
        if (QQuickView* studio = delegate_.mainWindow())
            studioVisibility_ = connect(studio, &QWindow::visibleChanged, this, [this](bool visible) {
                if (!visible) studioClosed();
            });
    }
    // Desktop services of the tray application (not of --headless or the
    // probe), such as the player's media controls, are registered here.
    if (options_.mediaBus && delegate_.audioPlayer() && !mediaControls_)
        mediaControls_ = std::make_unique<MediaControls>(
            *delegate_.audioPlayer(), [this] { openPlaylist(); }, [this] { requestQuit(); }, *options_.mediaBus);
    delegate_.applicationDidFinishLaunching();
}

void TrayApplication::showTray() {
    if (trayIcon_) return;
    trayMenu_ = std::make_unique<QMenu>();
    trayMenu_->setObjectName(QStringLiteral("trayMenu"));
    trayMenu_->addAction(tr("Show Controls"), this, &TrayApplication::showControls);
    trayMenu_->addAction(tr("Open Studio"), this, &TrayApplication::openStudio);
    trayMenu_->addSeparator();
    trayMenu_->addAction(tr("Quit Veltrane"), this, [this] { requestQuit(); });
    trayIcon_ = std::make_unique<QSystemTrayIcon>(icon());
    trayIcon_->setContextMenu(trayMenu_.get());
    connect(trayIcon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) togglePanel();
    });
    updateToolTip();
    trayIcon_->show();
}

void TrayApplication::updateToolTip() {
    if (!trayIcon_) return;
    const QString status = delegate_.audioRoute().status();
    const QString shown = QCoreApplication::translate("AudioRoute", status.toUtf8().constData());
    trayIcon_->setToolTip(status.isEmpty() ? QStringLiteral("Veltrane") : QStringLiteral("Veltrane\n") + shown);
}

PanelWindow& TrayApplication::panel() { return delegate_.panel(); }

void TrayApplication::showControls() { delegate_.panel().open(panelAnchor()); }

void TrayApplication::togglePanel() { delegate_.panel().toggle(panelAnchor()); }

QRect TrayApplication::panelAnchor() const {
    if (trayIcon_) {
        const QRect icon = trayIcon_->geometry();
        if (icon.isValid()) return icon;  // an XEmbed tray tells where its icon is
    }
    // Status-notifier trays do not, but the icon was just clicked: it is
    // under the pointer. Wayland tells no client where the pointer is.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) return {QCursor::pos(), QSize(1, 1)};
    return {};
}

void TrayApplication::openStudio() {
    delegate_.showWindow();
}

void TrayApplication::openPlaylist() {
    delegate_.showWindow(WorkspacePage::Playlist);
}

void TrayApplication::readSignals() {
    if (QuitSignals::drain()) requestQuit();
}

const QString& TrayApplication::keepsRunningSummary() {
    static const QString text = tr("Veltrane keeps running");
    return text;
}

const QString& TrayApplication::keepsRunningBody() {
    static const QString text =
        tr("Effects stay on. Open Veltrane again to show its window, or quit it from the studio window's menu.");
    return text;
}

void TrayApplication::studioClosed() {
    if (keepsRunningSaid_ || quitPending_ || quitting_) return;
    keepsRunningSaid_ = true;
    std::FILE* err = options_.err;
    DesktopNotifications::notify(keepsRunningSummary(), keepsRunningBody(), [err] {
        std::fprintf(err, "%s. %s\n", keepsRunningSummary().toUtf8().constData(),
                     keepsRunningBody().toUtf8().constData());
        std::fflush(err);
    });
}

void TrayApplication::requestQuit() { requestQuit({}); }

void TrayApplication::requestQuit(std::function<void(bool quitting)> outcome) {
    if (outcome) quitOutcomes_.push_back(std::move(outcome));
    if (quitting_) {
        decideQuit(true);
        return;
    }
    if (quitPending_) return;  // one stop at a time; its answer decides
    quitPending_ = true;
    QPointer<TrayApplication> self(this);
    const auto reply = delegate_.applicationShouldTerminate([self](bool cleanupComplete) {
        if (!self) return;
        self->quitPending_ = false;
        if (cleanupComplete) {
            self->quitNow();
            return;
        }
        const AudioRoute& route = self->delegate_.audioRoute();
        std::fprintf(self->options_.err, "Veltrane did not quit: %s. %s\n", route.status().toUtf8().constData(),
                     route.detail().toUtf8().constData());
        std::fflush(self->options_.err);
        self->decideQuit(false);
        emit self->quitCancelled();
    });
    if (reply == AppDelegate::TerminateReply::Now) {
        quitPending_ = false;
        quitNow();
    }
}

void TrayApplication::decideQuit(bool quitting) {
    std::vector<std::function<void(bool)>> outcomes;
    outcomes.swap(quitOutcomes_);
    for (const auto& outcome : outcomes) outcome(quitting);
}

void TrayApplication::quitNow() {
    decideQuit(true);
    quitting_ = true;
    if (options_.exit) options_.exit(0);
    else QCoreApplication::exit(0);
}

void TrayApplication::finishBeforeExit() {
    if (quitting_) return;
    quitting_ = true;
    AudioRoute& route = delegate_.audioRoute();
    if (route.cleanupComplete()) return;
    if (!stopAndWait(route)) {
        std::fprintf(options_.err, "Veltrane could not clean up its audio route: %s %s\n",
                     route.status().toUtf8().constData(), route.detail().toUtf8().constData());
        std::fflush(options_.err);
    }
}

bool TrayApplication::sessionMayEnd() {
    AudioRoute& route = delegate_.audioRoute();
    if (route.cleanupComplete()) return true;
    return stopAndWait(route);
}

void TrayApplication::commitData(QSessionManager& manager) {
    if (!sessionMayEnd()) manager.cancel();  // the session waits until cleanup is possible
}

}  // namespace veltrane
