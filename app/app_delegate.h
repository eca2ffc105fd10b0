// SPDX-License-Identifier: GPL-3.0-or-later
// Owns the long-lived objects of the application, starts effects at launch,
// opens the studio window and holds back termination until the capture route
// has been cleaned up.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

#include "audio_route.h"
#include "workspace_selection.h"

class QQmlEngine;
class QQuickView;

namespace veltrane {

class AudioPlayer;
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
    ~AppDelegate() override;

    AudioRoute& audioRoute() { return *audioRoute_; }
    AudioPlayer* audioPlayer() { return audioPlayer_.get(); }
    ReleaseServices* releaseServices() { return releaseServices_.get(); }

    // The route the termination handler must clean up (weak; empty until set).
    static QPointer<AudioRoute>& route();
    // The one page selection of the process.
    static WorkspaceSelection& selection();
    // The studio window; null until the first showWindow.
    static QQuickView* mainWindow();
    // The one QML engine of the process, with the views and the shell's types.
    static QQmlEngine& viewEngine();

    // Opens (creating on first use) and raises the studio window, switching
    // to `page` when one is given. Later calls reuse the window and the route
    // and player it was built with.
    static void showWindow(AudioRoute* route, AudioPlayer* player,
                           std::optional<WorkspacePage::Page> page = std::nullopt);

    // Records the route and requests effects; starts the release services.
    void applicationDidFinishLaunching();
    // Now when nothing is left to tear down; otherwise stops the route and
    // answers later through `reply`: true lets the application quit, false
    // cancels the quit (cleanup stayed incomplete).
    static TerminateReply applicationShouldTerminate(std::function<void(bool)> reply);
    // A quit request from a view or the desktop. The application's handler,
    // when set, decides; otherwise the termination rule runs and the event
    // loop quits once it allows.
    static void requestTermination();
    static std::function<void()>& terminationHandler();

    // Drops the studio window (tests; the process keeps it otherwise).
    static void destroyMainWindow();

private:
    std::unique_ptr<AudioRoute> audioRoute_;
    std::unique_ptr<AudioPlayer> audioPlayer_;
    std::unique_ptr<ReleaseServices> releaseServices_;
};

}  // namespace veltrane
