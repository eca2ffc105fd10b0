// SPDX-License-Identifier: GPL-3.0-or-later
// The sleep watcher against a private D-Bus daemon standing in for the system
// bus, with a fake logind on it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstdlib>

#include "sleep_watcher.h"

namespace veltrane {
namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");

QDBusMessage prepareForSleep(bool sleeping) {
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                                     QStringLiteral("PrepareForSleep"));
    signal << sleeping;
    return signal;
}

bool waitFor(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// One private bus for the whole program: the system bus connection of a
// process is made once.
class PrivateBus : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        const QString socket = QDir(dir.path()).filePath(QStringLiteral("bus"));
        daemon.setProgram(QStringLiteral("dbus-daemon"));
        daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                             QStringLiteral("--address=unix:path=") + socket, QStringLiteral("--print-address=1")});
        daemon.start();
        ASSERT_TRUE(daemon.waitForStarted(5000)) << "dbus-daemon is needed for this test";
        ASSERT_TRUE(waitFor([&] { return daemon.canReadLine(); }) || daemon.waitForReadyRead(5000));
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
        setenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8().constData(), 1);
    }
    void TearDown() override {
        daemon.terminate();
        daemon.waitForFinished(5000);
    }
    QTemporaryDir dir;
    QProcess daemon;
    QString address;
};

PrivateBus* bus = nullptr;

class SleepWatcherTest : public ::testing::Test {
protected:
    static QDBusConnection connect(const QString& name) {
        return QDBusConnection::connectToBus(bus->address, name);
    }
};

TEST_F(SleepWatcherTest, LogindSignalsBecomeWillSleepAndDidWake) {
    QDBusConnection logind = connect(QStringLiteral("fake-logind"));
    ASSERT_TRUE(logind.isConnected());
    ASSERT_TRUE(logind.registerService(kService));

    SleepWatcher watcher;
    ASSERT_TRUE(watcher.watching());
    QSignalSpy sleeps(&watcher, &SleepWatcher::willSleep);
    QSignalSpy wakes(&watcher, &SleepWatcher::didWake);
    ASSERT_TRUE(logind.send(prepareForSleep(true)));
    ASSERT_TRUE(waitFor([&] { return sleeps.count() == 1; }));
    ASSERT_TRUE(logind.send(prepareForSleep(false)));
    ASSERT_TRUE(waitFor([&] { return wakes.count() == 1; }));
    EXPECT_EQ(sleeps.count(), 1);
    logind.unregisterService(kService);
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
}

TEST_F(SleepWatcherTest, SignalsFromAnyoneButLogindAreIgnored) {
    QDBusConnection logind = connect(QStringLiteral("fake-logind-2"));
    ASSERT_TRUE(logind.registerService(kService));
    QDBusConnection impostor = connect(QStringLiteral("impostor"));
    ASSERT_TRUE(impostor.isConnected());

    SleepWatcher watcher;
    QSignalSpy sleeps(&watcher, &SleepWatcher::willSleep);
    QSignalSpy wakes(&watcher, &SleepWatcher::didWake);
    ASSERT_TRUE(impostor.send(prepareForSleep(true)));
    // The real one follows; its wake arrives, the impostor's sleep never does.
    ASSERT_TRUE(logind.send(prepareForSleep(false)));
    ASSERT_TRUE(waitFor([&] { return wakes.count() == 1; }));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(sleeps.count(), 0);
    logind.unregisterService(kService);
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind-2"));
    QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
}

TEST_F(SleepWatcherTest, ScriptedWatcherListensToNothingAndIsDrivenByHand) {
    SleepWatcher watcher(SleepWatcher::Source::Scripted);
    EXPECT_FALSE(watcher.watching());
    QSignalSpy sleeps(&watcher, &SleepWatcher::willSleep);
    QSignalSpy wakes(&watcher, &SleepWatcher::didWake);
    watcher.prepareForSleep(true);
    watcher.prepareForSleep(false);
    EXPECT_EQ(sleeps.count(), 1);
    EXPECT_EQ(wakes.count(), 1);
}

TEST(SleepWatcherWithoutBusDeathTest, SaysOnceThatItDoesNotWatchAndDoesNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/veltrane-test-bus", 1);
            SleepWatcher first;
            SleepWatcher second;
            std::exit(first.watching() || second.watching() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0),
        "^Veltrane does not watch for sleep and wake: there is no system bus[^V]*$");
}

}  // namespace
}  // namespace veltrane

namespace {
// Registered before main runs the tests.
const auto* const registered = [] {
    veltrane::bus = new veltrane::PrivateBus;
    return ::testing::AddGlobalTestEnvironment(veltrane::bus);
}();
}  // namespace
