// SPDX-License-Identifier: GPL-3.0-or-later
// The views in a real Qt Quick scene on the offscreen platform, over the real
// models: AudioRoute over the simulated audio layer with a manual clock and
// manual timers, AudioPlayer over the scripted backend and file dialogs, and
// ReleaseServices over scripted alerts and workspace.
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>

#include "alerts.h"
#include "app_delegate.h"
#include "audio_player.h"
#include "audio_route.h"
#include "main_timers.h"
#include "pasteboard.h"
#include "release_services.h"
#include "route_controller.h"
#include "scripted_alerts.h"
#include "scripted_file_dialogs.h"
#include "scripted_player_backend.h"
#include "scripted_workspace.h"
#include "simulated_hardware.h"
#include "sleep_watcher.h"
#include "workspace.h"

namespace veltrane::testing {

// Stands in for the browser: QDesktopServices::setUrlHandler(scheme, &receiver, "open").
class UrlReceiver : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

// Eight stations saved by an earlier search (the station cache's record), so
// the radio page has rows without a directory server; more can be loaded.
QByteArray savedStations();

class ViewHarness {
public:
    // Settings of the route, the library and the player start empty.
    ViewHarness();
    ~ViewHarness();

    AudioRoute& route() { return delegate_->audioRoute(); }
    AudioPlayer& player() { return *delegate_->audioPlayer(); }
    ReleaseServices& services() { return *delegate_->releaseServices(); }
    AppDelegate& delegate() { return *delegate_; }
    // What the panel (RouteMenu) is shown with: the route, the player and the release services.
    QVariantMap panelModels();

    // Loads a view of the Veltrane module ("RouteMenu", "MainView", ...) with
    // its properties into an offscreen window of `size` (the view's implicit
    // size when empty, its height then following the view's) and waits for
    // its first frame. Fails the test on QML errors.
    QQuickItem* show(const QString& view, const QVariantMap& properties, QSize size = {});
    QQuickWindow* window() const { return window_.get(); }
    // The studio window on `page` at `size`, shown, active and laid out.
    QQuickView* openStudio(WorkspacePage::Page page, QSize size = {760, 540});

    // The item whose objectName is `name` (below the shown view or in the
    // studio window), or null.
    QQuickItem* find(const QString& name) const;
    static QQuickItem* find(QQuickItem* root, const QString& name);

    // A rendered frame of the shown view's window.
    QImage grab();
    // Saves a frame as PNG; false with a message on stderr when it cannot.
    bool save(const QString& path);

    // Runs the controller's queued work and the continuations it posts back.
    void settle();
    // `cycles` device cycles, then one second on the route's clock with its poll tick.
    void tick(uint64_t cycles = 8);
    // Effects requested and passthrough reached over a clean simulated signal.
    bool reachPassthrough();

    static QString toolTip(QQuickItem* item);
    static QString accessibleName(QQuickItem* item);
    static QString text(QQuickItem* item);
    // The texts an item draws (its own and its descendants'), with mnemonics
    // underlined or not: what a reader sees, whatever the item's `text` holds.
    static QStringList drawnTexts(QQuickItem* item, bool mnemonicsShown);
    // (Lighter + 0.05) / (darker + 0.05) of two colours' relative luminance.
    static double contrast(QColor a, QColor b);
    // The strongest contrast any pixel of the item's rectangle in `image`
    // makes with the pixel at `background` (item coordinates): how plainly
    // its content is drawn.
    static double drawnContrast(const QImage& image, QQuickItem* item, QPointF background);
    // The shown texts below `root` that are cut: elided, wider than their
    // item, or reaching outside `root` sideways (or below it when `bottom`
    // is set), each as "name 'text': what".
    static QStringList cutTexts(QQuickItem* root, bool bottom);
    // A left click at the item's centre.
    void click(QQuickItem* item);
    // Opens the menu of `button` (its child named `menu`) from the keyboard
    // and leaves it with Escape, then opens it again and uses its second
    // entry with Return: each time the menu closes and the button has the
    // focus back, shown.
    void expectMenuGivesTheFocusBack(QQuickItem* button, const QString& menu);

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ManualMainTimers> timers = std::make_shared<ManualMainTimers>(clock);
    std::shared_ptr<SimulatedHardware> hardware = std::make_shared<SimulatedHardware>();
    std::shared_ptr<ScriptedFileDialogs> dialogs = std::make_shared<ScriptedFileDialogs>();
    // CPU seconds the route reads for the whole process at each poll tick.
    double processCPUSeconds = 0;
    ScriptedPlayerBackend* backend = nullptr;  // owned by the player
    SleepWatcher sleep{SleepWatcher::Source::Scripted};
    ScriptedAlerts alerts;
    ScriptedWorkspace workspace;
    SystemPasteboard pasteboard;

private:
    std::unique_ptr<AppDelegate> delegate_;
    std::unique_ptr<QQuickWindow> window_;
    QPointer<QQuickItem> view_;
};

}  // namespace veltrane::testing
