// SPDX-License-Identifier: GPL-3.0-or-later
// Tells when the computer is about to sleep and when it woke, from
// systemd-logind's PrepareForSleep signal on the system bus. Without a system
// bus it does nothing and says so once on standard error. A scripted watcher
// listens to nothing and is driven by calling prepareForSleep().
#pragma once

#include <QObject>
#include <QString>

namespace veltrane {

class SleepWatcher : public QObject {
    Q_OBJECT
public:
    enum class Source { SystemBus, Scripted };

    explicit SleepWatcher(Source source = Source::SystemBus, QObject* parent = nullptr);

    // True while subscribed to logind on the system bus.
    bool watching() const { return watching_; }

public slots:
    // true = will sleep, false = did wake, as logind announces it.
    void prepareForSleep(bool sleeping);

signals:
    void willSleep();
    void didWake();

private:
    bool watching_ = false;
};

}  // namespace veltrane
