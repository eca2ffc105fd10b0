// SPDX-License-Identifier: GPL-3.0-or-later
#include "private_session_bus.h"

#include <QProcess>

#include <cstdio>
#include <cstdlib>

namespace veltrane::testing {

// Starts dbus-run-session as a child, takes the bus address from its first line of output and
// exports it, so processes started afterwards join that bus. The destructor ends the child and
// puts the variable back. The environment belongs to the whole process, so overlapping instances
// have to end in reverse order of their start.
std::unique_ptr<PrivateSessionBus> PrivateSessionBus::start() {
    std::unique_ptr<PrivateSessionBus> bus(new PrivateSessionBus);
    bus->process_ = std::make_unique<QProcess>();
    QProcess& process = *bus->process_;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The helper prints the address and then holds the bus open until its
    // input ends.
    process.start(QStringLiteral("dbus-run-session"),
                  {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                   QStringLiteral("printf '%s\\n' \"$DBUS_SESSION_BUS_ADDRESS\"; exec cat >/dev/null")});
    if (!process.waitForStarted(5000)) {
        std::fprintf(stderr, "private session bus: dbus-run-session did not start: %s\n",
                     qPrintable(process.errorString()));
        return nullptr;
    }
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(5000)) {
            std::fprintf(stderr, "private session bus: no address from dbus-run-session\n");
            return nullptr;
        }
    }
    bus->address_ = QString::fromUtf8(process.readLine()).trimmed();
    if (bus->address_.isEmpty()) {
        std::fprintf(stderr, "private session bus: dbus-run-session gave an empty address\n");
        return nullptr;
    }
    if (const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS")) bus->savedAddress_ = QByteArray(saved);
    setenv("DBUS_SESSION_BUS_ADDRESS", bus->address_.toUtf8().constData(), 1);
    return bus;
}

PrivateSessionBus::~PrivateSessionBus() {
    // Closing the pipe gives the helper's `cat` its end of input, which lets the bus shut down in
    // order; the kill is for a child that has not ended after five seconds.
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->closeWriteChannel();
        if (!process_->waitForFinished(5000)) {
            process_->kill();
            process_->waitForFinished(2000);
        }
    }
    // An empty address means start() gave up before it changed the variable, so there is nothing
    // to restore.
    if (address_.isEmpty()) return;
    // No saved value means the variable was unset, which differs from being set to an empty
    // string.
    if (savedAddress_)
        setenv("DBUS_SESSION_BUS_ADDRESS", savedAddress_->constData(), 1);
    else
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace veltrane::testing
