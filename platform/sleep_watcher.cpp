// SPDX-License-Identifier: GPL-3.0-or-later
#include "sleep_watcher.h"

#include <QDBusConnection>
#include <QDBusError>

#include <atomic>
#include <cstdio>

namespace veltrane {

namespace {

// Subscribes to logind's PrepareForSleep signal and turns its Boolean into willSleep or didWake.
// The constructor does the subscribing; on failure watching_ stays false and one line is printed.
// A scripted watcher never touches the bus.
const char* const kLogindService = "org.freedesktop.login1";
const char* const kLogindPath = "/org/freedesktop/login1";
const char* const kLogindInterface = "org.freedesktop.login1.Manager";

void sayOnce(const QString& reason) {
    static std::atomic<bool> said{false};
    // exchange returns the old value, so just one caller prints even when two threads arrive
    // together. A later, different reason is dropped.
    if (said.exchange(true)) return;
    std::fprintf(stderr, "Veltrane does not watch for sleep and wake: %s\n", qPrintable(reason));
    std::fflush(stderr);
}

}  // namespace

SleepWatcher::SleepWatcher(Source source, QObject* parent) : QObject(parent) {
    if (source == Source::Scripted) return;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        const QString why = bus.lastError().message();
        sayOnce(why.isEmpty() ? QStringLiteral("there is no system bus.")
                              : QStringLiteral("there is no system bus (%1).").arg(why));
        return;
    }
    // Naming the service makes the bus deliver only what its owner sends.
    watching_ = bus.connect(QString::fromLatin1(kLogindService), QString::fromLatin1(kLogindPath),
                            QString::fromLatin1(kLogindInterface), QStringLiteral("PrepareForSleep"),
                            this, SLOT(prepareForSleep(bool)));
    if (!watching_) sayOnce(QStringLiteral("cannot subscribe to logind on the system bus."));
}

void SleepWatcher::prepareForSleep(bool sleeping) {
    // One logind signal serves both ends of a sleep: true arrives before it and false after it.
    if (sleeping)
        emit willSleep();
    else
        emit didWake();
}

}  // namespace veltrane
