#include "headless_session.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace veltrane {

namespace {

// Self-pipe: the handler only writes one byte; the event loop does the rest.
int signalPipe[2] = {-1, -1};

extern "C" void onQuitSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

bool installHandlers() {
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0;
}

void restoreHandlers() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

HeadlessSession::HeadlessSession(AppDelegate& delegate, std::FILE* out, std::FILE* err, QObject* parent)
    : QObject(parent), delegate_(delegate), out_(out), err_(err) {
    AudioRoute& route = delegate_.audioRoute();
    connect(&route, &AudioRoute::statusChanged, this, [this, &route] { printLine("status: ", route.status()); });
    connect(&route, &AudioRoute::detailChanged, this, [this, &route] { printLine("detail: ", route.detail()); });
    if (installHandlers()) {
        notifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readSignals(); });
    } else {
        std::fprintf(err_, "Veltrane cannot watch for SIGINT and SIGTERM; stop it with care.\n");
        std::fflush(err_);
    }
}

HeadlessSession::~HeadlessSession() {
    notifier_.reset();
    restoreHandlers();
}

void HeadlessSession::launch() { delegate_.applicationDidFinishLaunching(); }

void HeadlessSession::printLine(const char* label, const QString& text) {
    std::fputs(label, out_);
    std::fputs(text.toUtf8().constData(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
}

void HeadlessSession::readSignals() {
    char bytes[64];
    bool any = false;
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) any = true;
    if (any) requestQuit();
}

void HeadlessSession::requestQuit() {
    if (quitting_) return;  // one stop at a time; its answer ends the process
    quitting_ = true;
    QPointer<HeadlessSession> self(this);
    const auto reply = AppDelegate::applicationShouldTerminate([self](bool cleanupComplete) {
        if (!self) return;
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
    if (reply == AppDelegate::TerminateReply::Now) end(0);
}

void HeadlessSession::end(int exitCode) {
    emit finished(exitCode);
    if (QCoreApplication* app = QCoreApplication::instance()) app->exit(exitCode);
}

}  // namespace veltrane
