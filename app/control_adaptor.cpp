// SPDX-License-Identifier: GPL-3.0-or-later
#include "control_adaptor.h"

#include <utility>

#include "audio_route.h"
#include "bus_publication.h"
#include "control_service.h"
#include "sound_profile_library.h"

namespace veltrane {

// The service is the QObject parent, which is how Qt D-Bus attaches an adaptor to the object it
// exports, and it also deletes the adaptor, so service_ needs no ownership here. Change signals
// only schedule the announcer; the values are read later through announcedProperties().
ControlAdaptor::ControlAdaptor(ControlService& service, QDBusConnection bus)
    : QDBusAbstractAdaptor(&service), service_(service) {
    // A stop or a start passes through several statuses in one turn of the
    // event loop; the bus hears where they end.
    announcer_ = new PropertyAnnouncer(std::move(bus), QString::fromLatin1(ControlService::kObjectPath),
                                       QString::fromLatin1(ControlService::kInterface),
                                       [this] { return announcedProperties(); }, this);
    AudioRoute& route = service_.route();
    // The braced list compiles only while these signals share one signature; a signal with other
    // parameters needs its own connect.
    for (const auto change : {&AudioRoute::statusChanged, &AudioRoute::detailChanged,
                              &AudioRoute::effectsRequestedChanged, &AudioRoute::outputChanged})
        connect(&route, change, announcer_, &PropertyAnnouncer::schedule);
    // The route may have no library; then nothing is connected and profiles() is empty.
    if (SoundProfileLibrary* library = route.profiles())
        connect(library, &SoundProfileLibrary::profilesChanged, announcer_, &PropertyAnnouncer::schedule);
}

// Like the getters below, this reads the route on every call and caches nothing, so a property
// read and an announcement draw on the same source.
QString ControlAdaptor::status() const { return service_.route().status(); }

QString ControlAdaptor::detail() const { return service_.route().detail(); }

bool ControlAdaptor::effectsRequested() const { return service_.route().effectsRequested(); }

QString ControlAdaptor::output() const { return service_.route().output(); }

// Names keep the library's order.
QStringList ControlAdaptor::profiles() const {
    QStringList names;
    if (const SoundProfileLibrary* library = service_.route().profiles())
        for (const SoundProfile& profile : library->profiles()) names << profile.name();
    return names;
}

// Methods that take a QDBusMessage hand the caller's message on to the service; the others pass
// nothing about the call.
void ControlAdaptor::ShowStudio(const QDBusMessage& message) { service_.showStudio(message); }

void ControlAdaptor::ShowControls(const QDBusMessage& message) { service_.showControls(message); }

void ControlAdaptor::StartEffects() { service_.startEffects(); }

void ControlAdaptor::StopEffects() { service_.stopEffects(); }

void ControlAdaptor::ToggleEffects() { service_.toggleEffects(); }

void ControlAdaptor::ApplyProfile(const QString& name, const QDBusMessage& message) {
    service_.applyProfile(name, message);
}

void ControlAdaptor::Quit(const QDBusMessage& message) { service_.quit(message); }

// A new property needs an entry here and its change signal connected in the constructor, or its
// changes are not announced.
QVariantMap ControlAdaptor::announcedProperties() const {
    return {
        {QStringLiteral("Status"), status()},
        {QStringLiteral("Detail"), detail()},
        {QStringLiteral("EffectsRequested"), effectsRequested()},
        {QStringLiteral("Output"), output()},
        {QStringLiteral("Profiles"), profiles()},
    };
}

}  // namespace veltrane
