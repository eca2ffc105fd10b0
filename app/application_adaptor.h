// SPDX-License-Identifier: GPL-3.0-or-later
// What the desktop expects of an application on the bus
// (org.freedesktop.Application): Activate shows the studio window,
// ActivateAction runs one of Veltrane's actions (the desktop entry's
// "start-effects", "stop-effects", "open-studio", and "toggle-effects",
// "show-controls", "apply-profile" with a profile's name, "quit"); Open is
// refused, as Veltrane opens nothing for other programs.
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace veltrane {

class ControlService;

class ApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    explicit ApplicationAdaptor(ControlService& service);

public slots:
    void Activate(const QVariantMap& platformData, const QDBusMessage& message);
    void Open(const QStringList& uris, const QVariantMap& platformData, const QDBusMessage& message);
    void ActivateAction(const QString& action, const QVariantList& parameter, const QVariantMap& platformData,
                        const QDBusMessage& message);

private:
    ControlService& service_;
};

}  // namespace veltrane
