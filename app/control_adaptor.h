// SPDX-License-Identifier: GPL-3.0-or-later
// Veltrane's own interface on the bus (audio.veltrane.nuvel.Control): the
// effects, the saved profiles, the windows and quitting, and the route's
// status as read-only properties. Changes are announced with
// PropertiesChanged, gathered once per turn of the event loop.
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace veltrane {

class ControlService;
class PropertyAnnouncer;

class ControlAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "audio.veltrane.nuvel.Control")
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QString Detail READ detail)
    Q_PROPERTY(bool EffectsRequested READ effectsRequested)
    Q_PROPERTY(QString Output READ output)
    Q_PROPERTY(QStringList Profiles READ profiles)

public:
    // Announces on `bus`.
    ControlAdaptor(ControlService& service, QDBusConnection bus);

    QString status() const;
    QString detail() const;
    bool effectsRequested() const;
    QString output() const;
    // The saved profiles' names, in the library's order.
    QStringList profiles() const;

public slots:
    void ShowStudio(const QDBusMessage& message);
    void ShowControls(const QDBusMessage& message);
    void StartEffects();
    void StopEffects();
    void ToggleEffects();
    void ApplyProfile(const QString& name, const QDBusMessage& message);
    // Answers once the quit is decided: after the route's cleanup, or with an
    // error when it stayed incomplete and Veltrane runs on.
    void Quit(const QDBusMessage& message);

private:
    QVariantMap announcedProperties() const;

    ControlService& service_;
    PropertyAnnouncer* announcer_;  // a child
};

}  // namespace veltrane
