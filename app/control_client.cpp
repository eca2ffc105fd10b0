// SPDX-License-Identifier: GPL-3.0-or-later
#include "control_client.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QVariantMap>

#include <unistd.h>

#include <utility>

#include "control_service.h"
#include "single_instance.h"

namespace veltrane {

namespace {

// Connects a second process to the Veltrane that already runs, turning one request into one
// blocking bus call and an exit status. showRunning and send both go through waitForInstance
// first, so a call is made only once the service name has been seen on the bus. Error replies end
// in failed, which picks the message and the status. A quit goes one step further and polls the
// instance lock, because the answer arrives while the other process is still ending.
constexpr int kStartupWaitMs = 5000;
constexpr int kCallTimeoutMs = 10000;
// The termination rule sets no limit on cleanup; a command does, generously.
constexpr int kQuitTimeoutMs = 120000;
// Counted after the other two waits, so a --quit can block for about 5 + 120 + 10 = 135 seconds
// before it returns.
constexpr int kLockReleaseWaitMs = 10000;

const QString kService = QString::fromLatin1(ControlService::kServiceName);
const QString kPath = QString::fromLatin1(ControlService::kObjectPath);
const QString kControl = QString::fromLatin1(ControlService::kInterface);

// Line breaks and runs of spaces become single spaces, so "a\n  b" prints as "a b" and a message
// from the other process stays one line.
QString oneLine(const QString& text) { return text.simplified(); }

}  // namespace

ControlClient::ControlClient(QDBusConnection bus, std::FILE* out, std::FILE* err)
    : bus_(std::move(bus)), out_(out), err_(err) {}

QString ControlClient::notRunningMessage() { return QStringLiteral("Veltrane is not running."); }

void ControlClient::printLine(std::FILE* stream, const QString& text) {
    std::fputs(oneLine(text).toUtf8().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// On false, `why` holds a clause without a closing full stop, since the callers set it into a
// sentence that ends with one.
bool ControlClient::waitForInstance(QString* why) {
    if (!bus_.isConnected()) {
        const QString error = bus_.lastError().message();
        *why = error.isEmpty() ? QStringLiteral("there is no session bus") : QStringLiteral("there is no session bus (%1)").arg(error);
        return false;
    }
    QDBusServiceWatcher watcher(kService, bus_, QDBusServiceWatcher::WatchForRegistration);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
    QTimer::singleShot(kStartupWaitMs, &loop, &QEventLoop::quit);
    // Asked after the watcher is in place, so a name taken in between is seen.
    if (!bus_.interface()->isServiceRegistered(kService).value()) loop.exec();
    // The loop ends on registration and on the timeout alike, so the bus is asked again rather
    // than the outcome inferred from the loop.
    if (bus_.interface()->isServiceRegistered(kService).value()) return true;
    *why = QStringLiteral("it has not taken the name %1 on the session bus").arg(kService);
    return false;
}

// A timeout or a lost connection also comes back as an ErrorMessage reply, so callers need to test
// only the reply's type.
QDBusMessage ControlClient::call(const QString& interface, const QString& method, const QVariantList& arguments,
                                 int timeoutMs) {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, interface, method);
    message.setArguments(arguments);
    return bus_.call(message, QDBus::Block, timeoutMs);
}

// The prefix of the error name tells a refusal by Veltrane from a failure of the bus. With
// audio.veltrane.nuvel.Error.NoWindow the text is printed as it came and the status is 2; with
// org.freedesktop.DBus.Error.NoReply it is put in a sentence and the status is 1.
int ControlClient::failed(const QDBusMessage& reply) {
    const QString name = reply.errorName();
    if (name.startsWith(QLatin1String("audio.veltrane.nuvel.Error."))) {
        printLine(err_, reply.errorMessage());
        return kExitRefused;
    }
    printLine(err_, QStringLiteral("Veltrane is running, but it could not be reached: %1").arg(reply.errorMessage()));
    return kExitUnreachable;
}

int ControlClient::showRunning() {
    QString why;
    if (!waitForInstance(&why)) {
        printLine(err_, QStringLiteral("Veltrane is running, but it could not be reached: %1.").arg(why));
        return 0;
    }
    const QDBusMessage reply = call(QStringLiteral("org.freedesktop.Application"), QStringLiteral("Activate"),
                                    {QVariantMap()}, kCallTimeoutMs);
    // The status that failed returns is dropped on purpose: a second launch ends with 0 even when
    // the window could not be shown.
    if (reply.type() == QDBusMessage::ErrorMessage) failed(reply);
    return 0;
}

int ControlClient::send(RemoteCommand command, const QString& argument) {
    QString why;
    if (!waitForInstance(&why)) {
        printLine(err_, QStringLiteral("Veltrane is running, but it could not be reached: %1.").arg(why));
        return kExitUnreachable;
    }
    // Status is read from the properties in a single GetAll, so both lines come from the same
    // reply; the other commands are method calls on kControl.
    if (command == RemoteCommand::Status) {
        const QDBusMessage reply = call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"),
                                        {kControl}, kCallTimeoutMs);
        if (reply.type() == QDBusMessage::ErrorMessage) return failed(reply);
        const QVariantMap properties = qdbus_cast<QVariantMap>(reply.arguments().value(0));
        // As --headless prints them.
        for (const auto& [label, name] : {std::pair{"status: ", "Status"}, std::pair{"detail: ", "Detail"}}) {
            std::fputs(label, out_);
            std::fputs(properties.value(QLatin1String(name)).toString().toUtf8().constData(), out_);
            std::fputc('\n', out_);
        }
        std::fflush(out_);
        return 0;
    }
    QString method;
    QVariantList arguments;
    int timeout = kCallTimeoutMs;
    switch (command) {
    case RemoteCommand::StartEffects: method = QStringLiteral("StartEffects"); break;
    case RemoteCommand::StopEffects: method = QStringLiteral("StopEffects"); break;
    case RemoteCommand::ToggleEffects: method = QStringLiteral("ToggleEffects"); break;
    case RemoteCommand::ApplyProfile:
        method = QStringLiteral("ApplyProfile");
        arguments = {argument};
        break;
    case RemoteCommand::ShowStudio: method = QStringLiteral("ShowStudio"); break;
    case RemoteCommand::Quit:
        method = QStringLiteral("Quit");
        timeout = kQuitTimeoutMs;
        break;
    // Status has returned above; both cases are listed so that the switch covers the whole enum.
    case RemoteCommand::Status:
    case RemoteCommand::None: return 0;
    }
    const QDBusMessage reply = call(kControl, method, arguments, timeout);
    if (reply.type() == QDBusMessage::ErrorMessage) return failed(reply);
    // Only after a successful answer: a refused quit leaves the instance running, and its lock
    // would not come free.
    if (command == RemoteCommand::Quit) waitForLockRelease();
    return 0;
}

// Tries the lock about every 20 ms. Getting it proves that the other process let go, and the
// descriptor is closed at once so that this process does not keep the lock itself. Running out of
// time is not reported; send still returns 0.
void ControlClient::waitForLockRelease() {
    const QString path = SingleInstance::lockPath();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kLockReleaseWaitMs) {
        const SingleInstance::Lock lock = SingleInstance::acquire(path);
        if (lock.held()) {
            ::close(lock.descriptor);
            return;
        }
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

}  // namespace veltrane
