// SPDX-License-Identifier: GPL-3.0-or-later
#include "headless_session.h"

#include <QCoreApplication>

#include "quit_signals.h"

namespace veltrane {

// Runs the application without windows by printing route changes as lines and by turning signals
// and other quit requests into one orderly stop. A signal reaches the event loop through the
// QuitSignals descriptor, which wakes the notifier and leads to requestQuit. The delegate then
// stops the route and says whether cleanup completed; waiting callers hear the outcome before end
// leaves the event loop.
HeadlessSession::HeadlessSession(AppDelegate& delegate, std::FILE* out, std::FILE* err, QObject* parent)
    : QObject(parent), delegate_(delegate), out_(out), err_(err) {
    AudioRoute& route = delegate_.audioRoute();
    connect(&route, &AudioRoute::statusChanged, this, [this, &route] { printLine("status: ", route.status()); });
    connect(&route, &AudioRoute::detailChanged, this, [this, &route] { printLine("detail: ", route.detail()); });
    if (QuitSignals::takeOver()) {
        notifier_ = std::make_unique<QSocketNotifier>(QuitSignals::descriptor(), QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readSignals(); });
    } else {
        std::fprintf(err_, "Veltrane cannot watch for SIGINT and SIGTERM; stop it with care.\n");
        std::fflush(err_);
    }
}

// The notifier goes first, so that nothing still watches the descriptor when the signal handling
// is put back.
HeadlessSession::~HeadlessSession() {
    notifier_.reset();
    QuitSignals::restoreDefaults();
}

void HeadlessSession::launch() { delegate_.applicationDidFinishLaunching(); }

void HeadlessSession::printLine(const char* label, const QString& text) {
    std::fputs(label, out_);
    std::fputs(text.toUtf8().constData(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
}

void HeadlessSession::readSignals() {
    if (QuitSignals::drain()) requestQuit();
}

void HeadlessSession::requestQuit() { requestQuit({}); }

// The outcome is stored before the quitting_ check, so a request made while a stop is under way
// still gets its answer from that stop.
void HeadlessSession::requestQuit(std::function<void(bool cleanupComplete)> outcome) {
    if (outcome) quitOutcomes_.push_back(std::move(outcome));
    if (quitting_) return;  // one stop at a time; its answer ends the process
    quitting_ = true;
    QPointer<HeadlessSession> self(this);
    const auto reply = delegate_.applicationShouldTerminate([self](bool cleanupComplete) {
        if (!self) return;
        // Callers are told before end, since a bus reply has to leave while the process still
        // runs.
        self->decideQuit(cleanupComplete);
        if (cleanupComplete) {
            self->end(0);
            return;
        }
        const AudioRoute& route = self->delegate_.audioRoute();
        std::fprintf(self->err_, "Veltrane could not clean up its audio route: %s %s\n",
                     route.status().toUtf8().constData(), route.detail().toUtf8().constData());
        std::fflush(self->err_);
        self->end(kExitCleanupIncomplete);
    });
    // Now means there is nothing to wait for, so the same two steps run here instead of in the
    // callback.
    if (reply == AppDelegate::TerminateReply::Now) {
        decideQuit(true);
        end(0);
    }
}

// Swapping empties the member first, so each outcome runs once and one that adds another request
// cannot disturb the loop.
void HeadlessSession::decideQuit(bool cleanupComplete) {
    std::vector<std::function<void(bool)>> outcomes;
    outcomes.swap(quitOutcomes_);
    for (const auto& outcome : outcomes) outcome(cleanupComplete);
}

void HeadlessSession::end(int exitCode) {
    emit finished(exitCode);
    if (QCoreApplication* app = QCoreApplication::instance()) app->exit(exitCode);
}

}  // namespace veltrane
