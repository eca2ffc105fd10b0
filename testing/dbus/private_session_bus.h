// SPDX-License-Identifier: GPL-3.0-or-later
// A private session bus for tests, started with dbus-run-session, so clients
// the test starts (playerctl, dbus-send, the application itself) and the test's
// own connections meet on a bus nobody else uses. The bus goes away with the
// fixture, and also when the test process dies: dbus-run-session ends its bus
// once the helper it runs reads the end of its input, which is the test's pipe.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class QProcess;

namespace veltrane::testing {

class PrivateSessionBus {
public:
    // Null when the bus did not come up (the reason goes to standard error).
    // While it lives, DBUS_SESSION_BUS_ADDRESS names it for every child.
    static std::unique_ptr<PrivateSessionBus> start();
    ~PrivateSessionBus();  // stops the bus; restores DBUS_SESSION_BUS_ADDRESS

    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    QString address() const { return address_; }

private:
    PrivateSessionBus() = default;

    std::unique_ptr<QProcess> process_;
    QString address_;
    std::optional<QByteArray> savedAddress_;
};

}  // namespace veltrane::testing
