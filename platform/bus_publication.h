// SPDX-License-Identifier: GPL-3.0-or-later
// What every object Veltrane puts on the session bus needs: taking its place
// and name there, and announcing its properties' changes.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace veltrane {

// Puts `object` (with its adaptors) at `path` on `bus`, then takes `name`:
// the object first, so whoever sees the name can ask at once. On failure
// nothing is left on the bus, and the answer is why, as a sentence's end
// ("there is no session bus.", "the name … is taken (…).").
std::optional<QString> publishOnBus(QDBusConnection& bus, const QString& path, const QString& name, QObject* object);

// PropertiesChanged for one interface of an object, gathered once per turn of
// the event loop and only with what differs from what the bus was last told:
// models notify on every assignment, and a change passes through several.
class PropertyAnnouncer : public QObject {
    Q_OBJECT
public:
    // `read` gives the announced properties as they are now.
    PropertyAnnouncer(QDBusConnection bus, QString path, QString interface, std::function<QVariantMap()> read,
                      QObject* parent = nullptr);

    // Announces once everything already posted has run.
    void schedule();

protected:
    bool event(QEvent* event) override;

private:
    void announce();

    QDBusConnection bus_;
    const QString path_;
    const QString interface_;
    std::function<QVariantMap()> read_;
    QVariantMap announced_;
    bool scheduled_ = false;
};

}  // namespace veltrane
