// SPDX-License-Identifier: GPL-3.0-or-later
// A second `veltrane` talking to the one that holds the instance lock, over
// the session bus (ControlService answers there): a plain launch asks it to
// show its studio window, a command is carried out by it. The lock stays the
// authority: this process never opens an audio route or a window.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariantList>

#include <cstdio>

#include "command_line.h"

namespace veltrane {

class ControlClient {
public:
    static constexpr int kExitUnreachable = 1;  // also: none runs
    static constexpr int kExitRefused = 2;      // the instance answered with an error

    explicit ControlClient(QDBusConnection bus = QDBusConnection::sessionBus(), std::FILE* out = stdout,
                           std::FILE* err = stderr);

    // A second launch: the running Veltrane shows its studio window. Prints
    // nothing when it does, one line otherwise; a second launch always ends with 0.
    int showRunning();
    // Carries out `command` in the running Veltrane: 0 done (--status prints
    // its lines), or one line on standard error and kExitUnreachable or
    // kExitRefused. --quit returns once Veltrane has cleaned up and ended.
    int send(RemoteCommand command, const QString& argument = {});

    static QString notRunningMessage();  // "Veltrane is not running."

private:
    // The instance takes its name right after its lock; a command given
    // while it starts waits a little for it.
    bool waitForInstance(QString* why);
    QDBusMessage call(const QString& interface, const QString& method, const QVariantList& arguments,
                      int timeoutMs);
    // Prints the line for a failed call; the exit status that goes with it.
    int failed(const QDBusMessage& reply);
    // After a quit: until the lock is free, so that a launch right after starts anew.
    void waitForLockRelease();
    void printLine(std::FILE* stream, const QString& text);

    QDBusConnection bus_;
    std::FILE* out_;
    std::FILE* err_;
};

}  // namespace veltrane
