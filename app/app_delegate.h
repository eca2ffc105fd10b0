// Owns the long-lived objects of the application, starts effects at launch
// and holds back termination until the capture route has been cleaned up.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

#include "audio_route.h"

namespace veltrane {

class AppDelegate : public QObject {
    Q_OBJECT
public:
    enum class TerminateReply { Now, Later };

    explicit AppDelegate(AudioRoute::Dependencies dependencies, QObject* parent = nullptr);
    ~AppDelegate() override;

    AudioRoute& audioRoute() { return *audioRoute_; }

    // The route the termination handler must clean up (weak; empty until set).
    static QPointer<AudioRoute>& route();

    // Records the route and requests effects.
    void applicationDidFinishLaunching();
    // Now when nothing is left to tear down; otherwise stops the route and
    // answers later through `reply`: true lets the application quit, false
    // cancels the quit (cleanup stayed incomplete).
    static TerminateReply applicationShouldTerminate(std::function<void(bool)> reply);

private:
    std::unique_ptr<AudioRoute> audioRoute_;
};

}  // namespace veltrane
