#include "control_adaptor.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QEvent>

#include "audio_route.h"
#include "control_service.h"
#include "sound_profile_library.h"

namespace veltrane {

namespace {

const QEvent::Type kAnnouncement = QEvent::Type(QEvent::registerEventType());

}  // namespace

ControlAdaptor::ControlAdaptor(ControlService& service) : QDBusAbstractAdaptor(&service), service_(service) {
    announced_ = announcedProperties();
    AudioRoute& route = service_.route();
    for (const auto change : {&AudioRoute::statusChanged, &AudioRoute::detailChanged,
                              &AudioRoute::effectsRequestedChanged, &AudioRoute::outputChanged})
        connect(&route, change, this, &ControlAdaptor::scheduleAnnouncement);
    if (SoundProfileLibrary* library = route.profiles())
        connect(library, &SoundProfileLibrary::profilesChanged, this, &ControlAdaptor::scheduleAnnouncement);
}

QString ControlAdaptor::status() const { return service_.route().status(); }

QString ControlAdaptor::detail() const { return service_.route().detail(); }

bool ControlAdaptor::effectsRequested() const { return service_.route().effectsRequested(); }

QString ControlAdaptor::output() const { return service_.route().output(); }

QStringList ControlAdaptor::profiles() const {
    QStringList names;
    if (const SoundProfileLibrary* library = service_.route().profiles())
        for (const SoundProfile& profile : library->profiles()) names << profile.name();
    return names;
}

void ControlAdaptor::ShowStudio(const QDBusMessage& message) { service_.showStudio(message); }

void ControlAdaptor::ShowControls(const QDBusMessage& message) { service_.showControls(message); }

void ControlAdaptor::StartEffects() { service_.startEffects(); }

void ControlAdaptor::StopEffects() { service_.stopEffects(); }

void ControlAdaptor::ToggleEffects() { service_.toggleEffects(); }

void ControlAdaptor::ApplyProfile(const QString& name, const QDBusMessage& message) {
    service_.applyProfile(name, message);
}

void ControlAdaptor::Quit(const QDBusMessage& message) { service_.quit(message); }

QVariantMap ControlAdaptor::announcedProperties() const {
    return {
        {QStringLiteral("Status"), status()},
        {QStringLiteral("Detail"), detail()},
        {QStringLiteral("EffectsRequested"), effectsRequested()},
        {QStringLiteral("Output"), output()},
        {QStringLiteral("Profiles"), profiles()},
    };
}

// A stop or start passes through several statuses in one turn; the bus hears
// where they end.
void ControlAdaptor::scheduleAnnouncement() {
    if (scheduled_) return;
    scheduled_ = true;
    QCoreApplication::postEvent(this, new QEvent(kAnnouncement), Qt::LowEventPriority);
}

bool ControlAdaptor::event(QEvent* event) {
    if (event->type() != kAnnouncement) return QDBusAbstractAdaptor::event(event);
    scheduled_ = false;
    const QVariantMap current = announcedProperties();
    QVariantMap changed;
    for (auto it = current.cbegin(); it != current.cend(); ++it)
        if (announced_.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
    announced_ = current;
    if (!changed.isEmpty()) service_.announce(QString::fromLatin1(ControlService::kInterface), changed);
    return true;
}

}  // namespace veltrane
