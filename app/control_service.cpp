// SPDX-License-Identifier: GPL-3.0-or-later
#include "control_service.h"

#include <QMetaObject>
#include <QPointer>

#include <atomic>
#include <cstdio>
#include <memory>
#include <utility>

#include "application_adaptor.h"
#include "audio_route.h"
#include "bus_publication.h"
#include "control_adaptor.h"
#include "sound_profile_library.h"

namespace veltrane {

namespace {

// Puts the running application on the session bus and turns each request into an operation on the
// route or a call to one of the handlers. The constructor publishes the object and the name, or
// leaves registered_ false and prints the reason once per process. Requests that succeed at once
// rely on the empty reply Qt sends when the slot returns, while errors and quits switch that off
// and send their own. A quit is answered later, through answerQuit, when the handler reports its
// outcome.
void sayOnce(const QString& reason) {
    static std::atomic<bool> said{false};
    if (said.exchange(true)) return;
    std::fprintf(stderr, "Veltrane cannot be reached by its commands: %s\n", qPrintable(reason));
    std::fflush(stderr);
}

}  // namespace

// Both adaptors exist before the object is published, so a caller that finds the name also finds
// the interfaces. When publishing fails they are deleted again. The branch for an unconnected bus
// dereferences the result unchecked, so it depends on publishOnBus giving a reason in that case.
ControlService::ControlService(AudioRoute& route, Handlers handlers, QDBusConnection bus, QObject* parent)
    : QObject(parent), route_(route), handlers_(std::move(handlers)), bus_(std::move(bus)) {
    const QString path = QString::fromLatin1(kObjectPath);
    const QString name = QString::fromLatin1(kServiceName);
    if (!bus_.isConnected()) {
        sayOnce(*publishOnBus(bus_, path, name, this));
        return;
    }
    auto* control = new ControlAdaptor(*this, bus_);
    auto* application = new ApplicationAdaptor(*this);
    if (const std::optional<QString> why = publishOnBus(bus_, path, name, this)) {
        delete application;
        delete control;
        sayOnce(*why);
        return;
    }
    registered_ = true;
}

// A service that failed to publish withdraws nothing. Otherwise the name goes before the object,
// so new callers stop finding the service before its path disappears.
ControlService::~ControlService() {
    if (!registered_) return;
    bus_.unregisterService(QString::fromLatin1(kServiceName));
    bus_.unregisterObject(QString::fromLatin1(kObjectPath));
}

// The comparison is exact and case-sensitive: “rock” does not find “Rock”. The result is a copy,
// so it stays valid if the library changes afterwards.
std::optional<SoundProfile> ControlService::savedProfile(const SoundProfileLibrary& library, const QString& name) {
    for (const SoundProfile& profile : library.profiles())
        if (profile.name() == name) return profile;
    return std::nullopt;
}

QString ControlService::unknownProfileMessage(const QString& name) {
    return QStringLiteral("Veltrane has no saved profile named “%1”.").arg(name);
}

QString ControlService::noWindowMessage() {
    return QStringLiteral("Veltrane runs without windows (--headless), so there is no window to show.");
}

// Without the delayed-reply mark Qt would send its own empty reply when the slot returns, and the
// caller could take the request for done.
void ControlService::refuse(const QDBusMessage& message, const char* name, const QString& text) {
    message.setDelayedReply(true);
    bus_.send(message.createErrorReply(QString::fromLatin1(name), text));
}

void ControlService::showWindow(const std::function<void()>& handler, const QDBusMessage& message) {
    if (!handler) {
        refuse(message, kNoWindowError, noWindowMessage());
        return;
    }
    // Queued, so the answer goes out before the window opens.
    QMetaObject::invokeMethod(this, handler, Qt::QueuedConnection);
}

void ControlService::showStudio(const QDBusMessage& message) { showWindow(handlers_.showStudio, message); }

void ControlService::showControls(const QDBusMessage& message) { showWindow(handlers_.showControls, message); }

void ControlService::startEffects() { route_.startEffects(); }

void ControlService::stopEffects() {
    // A route left half torn down is stopped again: that is how cleanup is retried.
    if (route_.effectsRequested() || !route_.cleanupComplete()) route_.stop();
}

// Unlike stopEffects, this ignores cleanupComplete: with effects not requested it starts them,
// even when an earlier cleanup stayed incomplete.
void ControlService::toggleEffects() {
    // As the panel's power button does.
    if (route_.effectsRequested())
        route_.stop();
    else
        route_.startEffects();
}

// A route without a library is treated like a name that is not found, so the caller gets the same
// error.
void ControlService::applyProfile(const QString& name, const QDBusMessage& message) {
    const SoundProfileLibrary* library = route_.profiles();
    const std::optional<SoundProfile> profile = library ? savedProfile(*library, name) : std::nullopt;
    if (!profile) {
        refuse(message, kUnknownProfileError, unknownProfileMessage(name));
        return;
    }
    route_.apply(*profile);
}

// The answer outlives this call, so the message is copied into the callback; the reference ends
// with the slot. The QPointer covers a service destroyed before the outcome is known, in which
// case nothing is sent.
void ControlService::quit(const QDBusMessage& message) {
    message.setDelayedReply(true);
    if (!handlers_.quit) {
        refuse(message, kQuitCancelledError, QStringLiteral("Veltrane cannot be quit from here."));
        return;
    }
    const QDBusMessage pending = message;
    handlers_.quit([self = QPointer<ControlService>(this), pending](bool quitting) {
        if (!self) return;
        self->answerQuit(pending, quitting);
    });
}

void ControlService::answerQuit(const QDBusMessage& pending, bool quitting) {
    if (!quitting) {
        // The tray application runs on to let the user retry; --headless ends with status 3.
        refuse(pending, kQuitCancelledError,
               QStringLiteral("Veltrane could not clean up its audio route: %1. %2").arg(route_.status(), route_.detail()));
        return;
    }
    // The reply is queued first and GetId second, which is what makes the round trip a flush. Its
    // result is ignored, and a silent bus delays the quit by 2 seconds at most.
    bus_.send(pending.createReply());
    // The process ends next: a round trip to the bus makes sure the answer
    // left before the connection goes (messages on it keep their order).
    bus_.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                             QStringLiteral("/org/freedesktop/DBus"),
                                             QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")),
              QDBus::Block, 2000);
}

}  // namespace veltrane
