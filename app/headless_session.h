// SPDX-License-Identifier: GPL-3.0-or-later
// `veltrane --headless`: the application without any window or tray. Effects
// start at launch, every change of status and detail is one line on standard
// output, and SIGINT or SIGTERM quit through the termination rule: the route
// is stopped first, and the process ends only once cleanup completed.
#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "app_delegate.h"

namespace veltrane {

class HeadlessSession : public QObject {
    Q_OBJECT
public:
    static constexpr int kExitCleanupIncomplete = 3;

    // Prints to `out`; installs the SIGINT and SIGTERM handlers.
    HeadlessSession(AppDelegate& delegate, std::FILE* out = stdout, std::FILE* err = stderr,
                    QObject* parent = nullptr);
    ~HeadlessSession() override;

    // Starts effects; the application's event loop runs from here.
    void launch();
    // What a SIGINT or SIGTERM does; public for tests and for other quit requests.
    void requestQuit();
    // The same; `outcome` learns how it ends: true when cleanup completed and
    // the process ends with 0, false when it ends with kExitCleanupIncomplete.
    void requestQuit(std::function<void(bool cleanupComplete)> outcome);

signals:
    // The process should end with this status (the event loop quits with it too).
    void finished(int exitCode);

private:
    void readSignals();
    void printLine(const char* label, const QString& text);
    void end(int exitCode);
    void decideQuit(bool cleanupComplete);

    AppDelegate& delegate_;
    std::FILE* out_;
    std::FILE* err_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<std::function<void(bool)>> quitOutcomes_;
    bool quitting_ = false;
};

}  // namespace veltrane
