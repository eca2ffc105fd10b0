// SPDX-License-Identifier: GPL-3.0-or-later
// The application object, made once in main: owns the route, the player, the
// release services, the page selection, the QML engine and the studio window,
// and hands them to the views. Starts effects at launch, opens the studio
// window and holds back termination until the capture route has been cleaned
// up.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

#include "audio_route.h"
#include "workspace_selection.h"

class QQmlEngine;
class QQuickView;

namespace veltrane {

class AudioPlayer;
class PanelWindow;
class ReleaseServices;

class AppDelegate : public QObject {
    Q_OBJECT
public:
    enum class TerminateReply { Now, Later };

    struct Dependencies {
        AudioRoute::Dependencies route;
        // Made after the route, in this order; empty makes none (the headless session).
        std::function<std::unique_ptr<AudioPlayer>()> player;
        std::function<std::unique_ptr<ReleaseServices>()> releaseServices;
    };

    explicit AppDelegate(AudioRoute::Dependencies dependencies, QObject* parent = nullptr);
    explicit AppDelegate(Dependencies dependencies, QObject* parent = nullptr);
    // The studio window and the QML engine go first, then the models they show.
    ~AppDelegate() override;

    AudioRoute& audioRoute() { return *audioRoute_; }
    AudioPlayer* audioPlayer() { return audioPlayer_.get(); }
    ReleaseServices* releaseServices() { return releaseServices_.get(); }
    // The studio window's page selection.
    WorkspaceSelection& selection() { return selection_; }
    // The studio window; null until the first showWindow.
    QQuickView* mainWindow() const { return studioWindow_.get(); }
    // The QML engine of every window, with the views and the shell's types;
    // made on first use (never in the headless session).
    QQmlEngine& viewEngine();
    // The delegate that made `engine`, for the views' "AppDelegate".
    static AppDelegate* owning(const QQmlEngine* engine);

    // Opens (creating on first use) and raises the studio window over this
    // delegate's route and player, switching to `page` when one is given.
    void showWindow(std::optional<WorkspacePage::Page> page = std::nullopt);
    // Drops the studio window (the tray's teardown and tests; kept otherwise).
    void destroyMainWindow();
    // The tray panel over this delegate's models; made on first use.
    PanelWindow& panel();
    void destroyPanel();

    // Requests effects; starts the release services.
    void applicationDidFinishLaunching();
    // Now when nothing is left to tear down; otherwise stops the route and
    // answers later through `reply`: true lets the application quit, false
    // cancels the quit (cleanup stayed incomplete).
    TerminateReply applicationShouldTerminate(std::function<void(bool)> reply);
    // A quit request from a view or the desktop. The application's handler,
    // when set, decides; otherwise the termination rule runs and the event
    // loop quits once it allows.
    void requestTermination();
    void setTerminationHandler(std::function<void()> handler) { terminationHandler_ = std::move(handler); }
    // Whether the studio window offers "Quit Veltrane" (where no tray icon does).
    bool quitOffered() const { return quitOffered_; }
    void setQuitOffered(bool offered);

signals:
    void quitOfferedChanged();

private:
    std::unique_ptr<AudioRoute> audioRoute_;
    std::unique_ptr<AudioPlayer> audioPlayer_;
    std::unique_ptr<ReleaseServices> releaseServices_;
    WorkspaceSelection selection_;
    std::function<void()> terminationHandler_;
    bool quitOffered_ = false;
    // Declared last, destroyed first: the views hold the objects above.
    std::unique_ptr<QQmlEngine> viewEngine_;
    std::unique_ptr<QQuickView> studioWindow_;
    std::unique_ptr<PanelWindow> panel_;
};

}  // namespace veltrane
