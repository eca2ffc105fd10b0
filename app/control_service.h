// SPDX-License-Identifier: GPL-3.0-or-later
// The running Veltrane on the session bus, so that its command line, keyboard
// shortcuts, launchers and a second launch reach it: the name
// audio.veltrane.nuvel and the object /audio/veltrane/nuvel, with Veltrane's
// own interface (audio.veltrane.nuvel.Control) and org.freedesktop.Application.
// It keeps no state of its own: answers are read from the route and its
// profile library, and requests go through their operations or the
// application's handlers. Only the session bus, as for the media controls.
// Without a bus, or when the name is taken, it does nothing and says so once.
// Main thread only; the route must outlive it.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "sound_profile.h"

namespace veltrane {

class AudioRoute;
class SoundProfileLibrary;

class ControlService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kServiceName = "audio.veltrane.nuvel";
    static constexpr const char* kObjectPath = "/audio/veltrane/nuvel";
    static constexpr const char* kInterface = "audio.veltrane.nuvel.Control";
    static constexpr const char* kUnknownProfileError = "audio.veltrane.nuvel.Error.UnknownProfile";
    static constexpr const char* kNoWindowError = "audio.veltrane.nuvel.Error.NoWindow";
    static constexpr const char* kQuitCancelledError = "audio.veltrane.nuvel.Error.QuitCancelled";
    static constexpr const char* kUnknownActionError = "audio.veltrane.nuvel.Error.UnknownAction";

    struct Handlers {
        // Empty where there is no window (--headless): the methods answer kNoWindowError.
        std::function<void()> showStudio;
        std::function<void()> showControls;
        // A quit through the termination rule; `outcome` gets true just before
        // the application ends, false when cleanup stayed incomplete.
        std::function<void(std::function<void(bool quitting)> outcome)> quit;
    };

    ControlService(AudioRoute& route, Handlers handlers, QDBusConnection bus = QDBusConnection::sessionBus(),
                   QObject* parent = nullptr);
    ~ControlService() override;

    // True while the name and the object are on the bus.
    bool registered() const { return registered_; }

    // The first saved profile with exactly this name.
    static std::optional<SoundProfile> savedProfile(const SoundProfileLibrary& library, const QString& name);
    static QString unknownProfileMessage(const QString& name);
    static QString noWindowMessage();

    // What the bus methods do; each answers `message` (at once, or for Quit
    // once the quit is decided).
    void showStudio(const QDBusMessage& message);
    void showControls(const QDBusMessage& message);
    void startEffects();
    void stopEffects();
    void toggleEffects();
    void applyProfile(const QString& name, const QDBusMessage& message);
    void quit(const QDBusMessage& message);

    AudioRoute& route() { return route_; }
    // Answers `message` with the error `name` and its one-line text.
    void refuse(const QDBusMessage& message, const char* name, const QString& text);

private:
    // Runs `handler` after the caller has its answer, or answers kNoWindowError.
    void showWindow(const std::function<void()>& handler, const QDBusMessage& message);
    void answerQuit(const QDBusMessage& pending, bool quitting);

    AudioRoute& route_;
    Handlers handlers_;
    QDBusConnection bus_;
    bool registered_ = false;
};

}  // namespace veltrane
