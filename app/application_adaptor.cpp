// SPDX-License-Identifier: GPL-3.0-or-later
#include "application_adaptor.h"

#include <QDBusVariant>

#include "control_service.h"

namespace veltrane {

// Translates D-Bus calls on the desktop's application interface into calls of the ControlService,
// which is also the adaptor's QObject parent. The message goes along where the service answers or
// refuses a particular caller; starting, stopping and toggling effects need none.
ApplicationAdaptor::ApplicationAdaptor(ControlService& service) : QDBusAbstractAdaptor(&service), service_(service) {}

void ApplicationAdaptor::Activate(const QVariantMap&, const QDBusMessage& message) { service_.showStudio(message); }

void ApplicationAdaptor::Open(const QStringList&, const QVariantMap&, const QDBusMessage& message) {
    service_.refuse(message, "org.freedesktop.DBus.Error.NotSupported",
                    QStringLiteral("Veltrane opens no files for other programs."));
}

void ApplicationAdaptor::ActivateAction(const QString& action, const QVariantList& parameter, const QVariantMap&,
                                        const QDBusMessage& message) {
    if (action == QLatin1String("open-studio")) {
        service_.showStudio(message);
    } else if (action == QLatin1String("show-controls")) {
        service_.showControls(message);
    } else if (action == QLatin1String("start-effects")) {
        service_.startEffects();
    } else if (action == QLatin1String("stop-effects")) {
        service_.stopEffects();
    } else if (action == QLatin1String("toggle-effects")) {
        service_.toggleEffects();
    } else if (action == QLatin1String("apply-profile")) {
        // For an empty list value(0) gives an invalid QVariant, so the number of parameters can be
        // tested afterwards.
        QVariant name = parameter.value(0);
        // The elements of an array of variants may arrive wrapped in QDBusVariant; without
        // unwrapping, the type test below would turn down a proper string.
        if (name.canConvert<QDBusVariant>()) name = name.value<QDBusVariant>().variant();
        // No parameter, two parameters or a number in place of the name all end here, before the
        // service is asked for a profile.
        if (parameter.size() != 1 || name.typeId() != QMetaType::QString) {
            service_.refuse(message, "org.freedesktop.DBus.Error.InvalidArgs",
                            QStringLiteral("The action apply-profile takes one parameter: the profile's name."));
            return;
        }
        service_.applyProfile(name.toString(), message);
    } else if (action == QLatin1String("quit")) {
        service_.quit(message);
    } else {
        service_.refuse(message, ControlService::kUnknownActionError,
                        QStringLiteral("Veltrane has no action named “%1”.").arg(action));
    }
}

}  // namespace veltrane
