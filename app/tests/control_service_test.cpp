// SPDX-License-Identifier: GPL-3.0-or-later
// The running Veltrane reached on a private session bus, with a private
// PipeWire daemon playing a tone: its interface through gdbus (every method
// and property, PropertiesChanged, the errors), the commands of a second
// `veltrane` heard at the sink's monitor, a second launch showing the studio
// window on an X server of the test's own with a tray and without, the
// desktop entry's actions, and, without a tray, the one notification that
// closing the studio window sends to a notification server of the test's own.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <QTest>

#include <functional>
#include <iostream>
#include <map>
#include <memory>

#include "bus_clients.h"
#include "control_service.h"
#include "desktop_session.h"
#include "pipewire_fixture.h"
#include "private_session_bus.h"
#include "sound_profile.h"
#include "sound_profile_library.h"
#include "tray_application.h"
#include "view_harness.h"
#include "veltrane_process.h"

namespace veltrane::testing {
namespace {

using namespace std::chrono_literals;

constexpr double kAmplitude = 0.2;
constexpr double kFrequency = 440;
const double kOriginal = kAmplitude / M_SQRT2;
const QString kPassthrough = "status: Passthrough · effects active";
const QString kStopped = "status: Stopped · normal audio";
const QString kService = "audio.veltrane.nuvel";
const QString kPath = "/audio/veltrane/nuvel";
const QString kControl = "audio.veltrane.nuvel.Control";

bool near(double value, double expected, double tolerance = 0.05) {
    return std::fabs(value - expected) <= expected * tolerance;
}

// What the desktop's notification server is asked to show.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notification {
        QString application, icon, summary, body;
        QVariantMap hints;
    };
    QList<Notification> received;

public slots:
    uint Notify(const QString& application, uint, const QString& icon, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap& hints, int) {
        received.append({application, icon, summary, body, hints});
        return uint(received.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
    QString GetServerInformation(QString& vendor, QString& version, QString& protocolVersion) {
        vendor = QStringLiteral("Veltrane tests");
        version = QStringLiteral("1");
        protocolVersion = QStringLiteral("1.2");
        return QStringLiteral("test notifications");
    }
    void CloseNotification(uint) {}

signals:
    void NotificationClosed(uint id, uint reason);
    void ActionInvoked(uint id, const QString& key);
};

struct CommandRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a program to its end with the event loop turning, so that servers of
// this process (the tray host, the notification server) answer meanwhile.
CommandRun runWithEvents(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
             int ms = 30000) {
    QProcess process;
    dieWithParent(process);
    process.setProcessEnvironment(environment);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    process.start(program, arguments);
    if (process.state() != QProcess::NotRunning) loop.exec();
    CommandRun run;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(2000);
        run.err = program + " did not finish";
        return run;
    }
    if (process.exitStatus() == QProcess::NormalExit && process.error() != QProcess::FailedToStart)
        run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

class ControlServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(desktop.error(), "");
        try {
            fixture = PipeWireFixture::start();
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
        // Settings of the test's own, with one saved profile: 200 %, every other effect off.
        ASSERT_TRUE(config.isValid());
        QSettings settings(QDir(config.path()).filePath("Veltrane/Veltrane.conf"), QSettings::NativeFormat);
        const SoundProfile loud(QStringLiteral("Loud"), QList<double>(10, 0.0), 200, 0, false, false);
        settings.setValue(SoundProfileLibrary::key(), *encodeProfiles({loud}));
        settings.sync();
        ASSERT_EQ(settings.status(), QSettings::NoError);
        // gdbus monitor, started from here, finds our bus through the environment.
        savedBusAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", desktop.busAddress().toUtf8());
        processed = engineOutputRms(2.0f, kAmplitude, kFrequency);
        ASSERT_GT(processed, kOriginal * 1.5);  // the two are told apart
    }
    void TearDown() override {
        qputenv("DBUS_SESSION_BUS_ADDRESS", savedBusAddress);
        recorder.reset();
        tone.reset();
        fixture.reset();
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment environment = desktop.environment();  // the fixture's daemon, our bus and display
        environment.insert("XDG_CONFIG_HOME", config.path());
        return environment;
    }

    // The tone plays and the monitor hears it unprocessed.
    void playTone() {
        tone = fixture->playTone(kFrequency, kAmplitude);
        recorder = fixture->recordMonitor();
        ASSERT_TRUE(near(recorder->waitFor([&](const Levels& l) { return near(l.rms, kOriginal); }).rms, kOriginal));
    }
    bool hears(double rms, std::chrono::milliseconds within = 8000ms) {
        const Levels last = recorder->waitFor([&](const Levels& l) { return near(l.rms, rms); }, within);
        if (!near(last.rms, rms)) std::cerr << "heard " << last.rms << ", not " << rms << "\n";
        return near(last.rms, rms);
    }
    // Right after a quit: the monitor's recording lags the sink by a window or so.
    bool hearsSoon(double rms) { return hears(rms, 1500ms); }

    CommandRun veltrane(const QStringList& arguments) {
        return runWithEvents(QStringLiteral(VELTRANE_EXECUTABLE), arguments, environment());
    }
    // gdbus on our bus: a method of the object, `interface.Method` and GVariant text arguments.
    CommandRun gdbus(const QString& method, const QStringList& arguments = {}) {
        return runWithEvents(QStringLiteral("gdbus"),
                        QStringList{"call", "--session", "--dest", kService, "--object-path", kPath, "--method",
                                    method} +
                            arguments,
                        environment());
    }
    // A property of Veltrane's interface as GVariant text ('Loud', true, ['Loud']).
    QString property(const QString& name) {
        const CommandRun run = gdbus("org.freedesktop.DBus.Properties.Get", {kControl, name});
        static const QRegularExpression value("^\\(<(.*)>,\\)$");
        return value.match(run.out.trimmed()).captured(1);
    }
    bool propertyBecomes(const QString& name, const QString& value, int ms = 15000) {
        const bool reached = waitUntil([&] { return property(name) == value; }, ms);
        if (!reached) std::cerr << name.toStdString() << " stayed " << property(name).toStdString() << "\n";
        return reached;
    }

    DesktopSession desktop;
    QTemporaryDir config;
    std::unique_ptr<PipeWireFixture> fixture;
    std::unique_ptr<Tone> tone;
    std::unique_ptr<MonitorRecorder> recorder;
    double processed = 0;
    QByteArray savedBusAddress;
};

TEST_F(ControlServiceTest, HeadlessAnswersEveryMethodAndPropertyOnTheSessionBus) {
    ASSERT_NO_FATAL_FAILURE(playTone());
    Veltrane headless({"--headless"}, environment());
    ASSERT_TRUE(headless.waitForNextLine(kPassthrough)) << headless.out().toStdString();

    const CommandRun introspection = runWithEvents("gdbus", {"introspect", "--session", "--dest", kService, "--object-path", kPath},
                                       environment());
    for (const char* member :
         {"interface audio.veltrane.nuvel.Control", "ShowStudio();", "ShowControls();", "StartEffects();",
          "StopEffects();", "ToggleEffects();", "ApplyProfile(in  s name);", "Quit();", "readonly s Status",
          "readonly s Detail", "readonly b EffectsRequested", "readonly s Output", "readonly as Profiles",
          "interface org.freedesktop.Application", "Activate(in  a{sv}", "ActivateAction(in  s action,", "Open(in  as"})
        EXPECT_TRUE(introspection.out.contains(member)) << member << "\n" << introspection.out.toStdString();
    EXPECT_EQ(property("Status"), "'Passthrough · effects active'");
    EXPECT_EQ(property("EffectsRequested"), "true");
    EXPECT_EQ(property("Output"), "'Veltrane Test Sink'");
    EXPECT_EQ(property("Profiles"), "['Loud']");
    // Detail is the one of the lines the headless session printed last (it may still change once).
    const QString detail = property("Detail");
    ASSERT_GE(detail.size(), 2);
    EXPECT_TRUE(headless.waitForLine("detail: " + detail.mid(1, detail.size() - 2))) << detail.toStdString();

    // Each way of stopping and starting, with the bus told of every change.
    BusWatcher monitor({"gdbus", "monitor", "--session", "--dest", "audio.veltrane.nuvel", "--object-path",
                        "/audio/veltrane/nuvel"});
    ASSERT_TRUE(monitor.waitForLine("The name audio.veltrane.nuvel is owned by", true));
    const struct {
        QString method;
        QStringList arguments;
        const QString& status;
        const char* effectsRequested;
    } steps[] = {
        {kControl + ".ToggleEffects", {}, kStopped, "false"},
        {kControl + ".StartEffects", {}, kPassthrough, "true"},
        {kControl + ".StopEffects", {}, kStopped, "false"},
        {kControl + ".ToggleEffects", {}, kPassthrough, "true"},
        {"org.freedesktop.Application.ActivateAction", {"stop-effects", "[]", "{}"}, kStopped, "false"},
        {"org.freedesktop.Application.ActivateAction", {"toggle-effects", "[]", "{}"}, kPassthrough, "true"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE((step.method + " " + step.arguments.join(' ')).toStdString());
        const CommandRun call = gdbus(step.method, step.arguments);
        EXPECT_EQ(call.exitCode, 0) << call.err.toStdString();
        EXPECT_EQ(call.out.trimmed(), "()");
        EXPECT_TRUE(headless.waitForNextLine(step.status)) << headless.out().toStdString();
        EXPECT_TRUE(monitor.waitForLine(QString("'EffectsRequested': <%1>").arg(step.effectsRequested), true, 10000));
    }
    EXPECT_TRUE(monitor.waitForLine("'Status': <'Passthrough · effects active'>", true));

    // A saved profile applies; anything else is an error that names what was asked for.
    const CommandRun applied = gdbus(kControl + ".ApplyProfile", {"'Loud'"});
    EXPECT_EQ(applied.exitCode, 0) << applied.err.toStdString();
    const struct {
        QString method;
        QStringList arguments;
        QString error;
    } refusals[] = {
        {kControl + ".ApplyProfile", {"'Nope'"},
         "audio.veltrane.nuvel.Error.UnknownProfile: Veltrane has no saved profile named “Nope”."},
        {"org.freedesktop.Application.ActivateAction", {"apply-profile", "[<'Nope'>]", "{}"},
         "audio.veltrane.nuvel.Error.UnknownProfile: Veltrane has no saved profile named “Nope”."},
        {kControl + ".ShowStudio", {},
         "audio.veltrane.nuvel.Error.NoWindow: Veltrane runs without windows (--headless), so there is no window to "
         "show."},
        {kControl + ".ShowControls", {}, "audio.veltrane.nuvel.Error.NoWindow: "},
        {"org.freedesktop.Application.Activate", {"{}"}, "audio.veltrane.nuvel.Error.NoWindow: "},
        {"org.freedesktop.Application.ActivateAction", {"open-studio", "[]", "{}"},
         "audio.veltrane.nuvel.Error.NoWindow: "},
        {"org.freedesktop.Application.ActivateAction", {"frobnicate", "[]", "{}"},
         "audio.veltrane.nuvel.Error.UnknownAction: Veltrane has no action named “frobnicate”."},
        {"org.freedesktop.Application.Open", {"['file:///tmp/a.ogg']", "{}"}, "org.freedesktop.DBus.Error.NotSupported: "},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE((refusal.method + " " + refusal.arguments.join(' ')).toStdString());
        const CommandRun call = gdbus(refusal.method, refusal.arguments);
        EXPECT_NE(call.exitCode, 0);
        EXPECT_TRUE(call.err.contains("GDBus.Error:" + refusal.error)) << call.err.toStdString();
    }
    EXPECT_TRUE(hears(processed));  // the saved profile, 200 %

    // Quit answers once the route is cleaned up, and Veltrane then ends with 0.
    const CommandRun quit = gdbus(kControl + ".Quit");
    EXPECT_EQ(quit.exitCode, 0) << quit.err.toStdString();
    EXPECT_TRUE(hearsSoon(kOriginal));
    const Finished run = headless.finish();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.endsWith(kStopped + "\n"
                                 "detail: Tap released; default output, device volume and device mute were not changed.\n"))
        << run.out.toStdString();
}

TEST_F(ControlServiceTest, CommandsControlTheRunningVeltraneAndTheSinkFollows) {
    ASSERT_NO_FATAL_FAILURE(playTone());
    Veltrane headless({"--headless"}, environment());
    ASSERT_TRUE(headless.waitForNextLine(kPassthrough)) << headless.out().toStdString();

    const CommandRun applied = veltrane({"--apply-profile", "Loud"});
    EXPECT_EQ(applied.exitCode, 0);
    EXPECT_EQ(applied.out + applied.err, "");
    EXPECT_TRUE(hears(processed));

    const CommandRun status = veltrane({"--status"});
    EXPECT_EQ(status.exitCode, 0) << status.err.toStdString();
    const QStringList lines = status.out.split('\n');
    ASSERT_EQ(lines.size(), 3) << status.out.toStdString();
    EXPECT_EQ(lines[0], kPassthrough);
    EXPECT_TRUE(lines[1].startsWith("detail: ")) << lines[1].toStdString();
    EXPECT_TRUE(headless.waitForLine(lines[1])) << lines[1].toStdString();  // as the session printed it
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(status.err, "");

    // Toggled twice: from passthrough to stopped and back, heard at the monitor.
    for (const auto& [line, rms] : {std::pair{kStopped, kOriginal}, std::pair{kPassthrough, processed}}) {
        SCOPED_TRACE(line.toStdString());
        const CommandRun toggle = veltrane({"--toggle-effects"});
        EXPECT_EQ(toggle.exitCode, 0);
        EXPECT_EQ(toggle.out + toggle.err, "");
        EXPECT_TRUE(headless.waitForNextLine(line)) << headless.out().toStdString();
        EXPECT_TRUE(hears(rms));
    }

    const CommandRun unknown = veltrane({"--apply-profile", "Nope"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err, "Veltrane has no saved profile named “Nope”.\n");

    // --quit returns once the original plays again and Veltrane has ended.
    const CommandRun quit = veltrane({"--quit"});
    EXPECT_EQ(quit.exitCode, 0) << quit.err.toStdString();
    EXPECT_EQ(quit.out + quit.err, "");
    EXPECT_TRUE(hearsSoon(kOriginal));
    EXPECT_FALSE(headless.running());
    EXPECT_EQ(headless.finish().exitCode, 0);

    const CommandRun none = veltrane({"--status"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "Veltrane is not running.\n");

    // With none running, --apply-profile starts Veltrane as a plain launch does, with the profile.
    Veltrane started({"--apply-profile", "Loud"}, environment());
    EXPECT_TRUE(hears(processed));
    EXPECT_EQ(veltrane({"--quit"}).exitCode, 0);
    const Finished run = started.finish();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(hearsSoon(kOriginal));
}

// The second launch's environment holds neither a display nor an audio
// server: it can only talk to the first over the bus.
QProcessEnvironment withoutDisplayOrAudio(QProcessEnvironment environment) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
    environment.insert("PIPEWIRE_REMOTE", "veltrane-test-no-such-daemon");
    return environment;
}

class SecondLaunchTest : public ControlServiceTest {
protected:
    void SetUp() override {
        ControlServiceTest::SetUp();
        ASSERT_TRUE(desktop.bus().registerObject("/org/freedesktop/Notifications", &notifications,
                                                 QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(desktop.bus().registerService("org.freedesktop.Notifications"));
    }

    int studioWindows() const {
        int count = 0;
        for (const XWindow& window : desktop.mappedWindows())
            count += window.name == "Veltrane" || window.name == "Veltrane — Veltrane";
        return count;
    }
    // A second `veltrane` shows the first one's studio window and leaves silently.
    void secondLaunchShowsTheStudio() {
        ASSERT_FALSE(desktop.mappedWindow("Veltrane"));
        const CommandRun second = runWithEvents(VELTRANE_EXECUTABLE, {}, withoutDisplayOrAudio(environment()));
        EXPECT_EQ(second.exitCode, 0);
        EXPECT_EQ(second.out, "");
        EXPECT_EQ(second.err, "");
        ASSERT_TRUE(waitUntil([&] { return desktop.mappedWindow("Veltrane").has_value(); }))
            << describe(desktop.mappedWindows());
        EXPECT_EQ(studioWindows(), 1);
    }
    void closeStudio() {
        const std::optional<XWindow> studio = desktop.mappedWindow("Veltrane");
        ASSERT_TRUE(studio);
        ASSERT_TRUE(desktop.close(*studio));
        ASSERT_TRUE(waitUntil([&] { return !desktop.mappedWindow("Veltrane").has_value(); }));
    }

    NotificationServer notifications;
};

// The desktop entry's actions by name, as a launcher runs them: the
// arguments of their Exec lines (after "veltrane").
std::map<QString, QStringList> desktopActions() {
    QFile file(QStringLiteral(VELTRANE_DESKTOP_ENTRY));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    std::map<QString, QStringList> actions;
    bool inAction = false;
    QString name;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
        if (line.startsWith('[')) {
            inAction = line.startsWith("[Desktop Action ");
            name.clear();
        } else if (inAction && line.startsWith("Name=")) {
            name = line.mid(5);
        } else if (inAction && line.startsWith("Exec=") && !name.isEmpty()) {
            QStringList command = line.mid(5).split(' ');
            EXPECT_EQ(command.takeFirst(), "veltrane");
            actions[name] = command;
        }
    }
    return actions;
}

TEST_F(SecondLaunchTest, WithoutATraySecondLaunchShowsTheClosedStudioAndClosingItNotifiesOnce) {
    ASSERT_NO_FATAL_FAILURE(playTone());
    Veltrane tray({}, environment());  // no tray host: the studio window opens at launch
    ASSERT_TRUE(waitUntil([&] { return desktop.mappedWindow("Veltrane").has_value(); }))
        << describe(desktop.mappedWindows());
    ASSERT_TRUE(propertyBecomes("Status", "'Passthrough · effects active'"));

    ASSERT_NO_FATAL_FAILURE(closeStudio());
    ASSERT_TRUE(waitUntil([&] { return !notifications.received.isEmpty(); }));
    const NotificationServer::Notification said = notifications.received.first();
    EXPECT_EQ(said.application, "Veltrane");
    EXPECT_EQ(said.icon, "audio.veltrane.nuvel");
    EXPECT_EQ(said.summary, "Veltrane keeps running");
    EXPECT_EQ(said.body,
              "Effects stay on. Open Veltrane again to show its window, or quit it from the studio window's menu.");
    EXPECT_EQ(said.hints.value("desktop-entry").toString(), "audio.veltrane.nuvel");
    // The route stays: the effects go on.
    EXPECT_EQ(property("Status"), "'Passthrough · effects active'");
    EXPECT_EQ(property("EffectsRequested"), "true");

    ASSERT_NO_FATAL_FAILURE(secondLaunchShowsTheStudio());
    ASSERT_NO_FATAL_FAILURE(closeStudio());
    QTest::qWait(500);
    EXPECT_EQ(notifications.received.size(), 1);  // once per run

    // The desktop entry's actions, run as a launcher runs them.
    const std::map<QString, QStringList> actions = desktopActions();
    ASSERT_EQ(actions.size(), 3u);
    const struct {
        const char* name;
        std::function<bool()> done;
    } uses[] = {
        {"Stop Effects", [&] { return propertyBecomes("Status", "'Stopped · normal audio'"); }},
        {"Start Effects", [&] { return propertyBecomes("Status", "'Passthrough · effects active'"); }},
        {"Open Studio", [&] { return waitUntil([&] { return desktop.mappedWindow("Veltrane").has_value(); }); }},
    };
    for (const auto& use : uses) {
        SCOPED_TRACE(use.name);
        ASSERT_EQ(actions.count(use.name), 1u);
        const CommandRun run = veltrane(actions.at(use.name));
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.out + run.err, "");
        EXPECT_TRUE(use.done());
    }

    const CommandRun quit = veltrane({"--quit"});
    EXPECT_EQ(quit.exitCode, 0) << quit.err.toStdString();
    const Finished run = tray.finish();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(notifications.received.size(), 1);
}

TEST_F(SecondLaunchTest, WithATraySecondLaunchShowsTheStudioAndClosingItSaysNothing) {
    ASSERT_TRUE(desktop.hostTheWatcher());
    Veltrane tray({}, environment());
    ASSERT_TRUE(waitUntil([&] { return !desktop.watcher().items().isEmpty(); }));
    EXPECT_FALSE(desktop.mappedWindow("Veltrane"));  // the tray's studio window waits to be asked for

    ASSERT_NO_FATAL_FAILURE(secondLaunchShowsTheStudio());
    ASSERT_NO_FATAL_FAILURE(closeStudio());
    ASSERT_NO_FATAL_FAILURE(secondLaunchShowsTheStudio());  // and again
    QTest::qWait(300);
    EXPECT_TRUE(notifications.received.isEmpty());  // the tray icon is still there

    const CommandRun controls = gdbus(kControl + ".ShowControls");
    EXPECT_EQ(controls.exitCode, 0) << controls.err.toStdString();
    EXPECT_TRUE(waitUntil([&] { return desktop.mappedWindow("Veltrane Controls").has_value(); }));

    tray.signal(SIGTERM);
    EXPECT_EQ(tray.finish().exitCode, 0);
}

// Quit over the bus follows the termination rule: when the route's cleanup
// stays incomplete the caller gets an error and Veltrane runs on; once the
// release works, Quit answers and the application ends. Over the simulated
// audio layer, which can fail a release.
TEST(ControlServiceQuit, IncompleteCleanupAnswersWithAnErrorAndVeltraneRunsOnUntilAQuitCanEnd) {
    const std::unique_ptr<PrivateSessionBus> bus = PrivateSessionBus::start();
    ASSERT_TRUE(bus);
    QDBusConnection serving = QDBusConnection::connectToBus(bus->address(), "control-service-quit-serving");
    QDBusConnection asking = QDBusConnection::connectToBus(bus->address(), "control-service-quit-asking");
    ViewHarness h;
    std::optional<int> exitStatus;
    TrayApplication::Options options;
    std::FILE* err = std::tmpfile();
    options.err = err;
    options.trayAvailable = [] { return true; };
    options.watchSignals = false;
    options.exit = [&](int status) { exitStatus = status; };
    {
        TrayApplication tray(h.delegate(), options);
        ControlService service(h.route(), {{}, {}, [&tray](auto outcome) { tray.requestQuit(std::move(outcome)); }},
                               serving);
        ASSERT_TRUE(service.registered());
        tray.launch();
        h.settle();
        h.tick();
        ASSERT_TRUE(h.route().forwarding());

        const auto quit = [&] {
            QDBusPendingCallWatcher watcher(asking.asyncCall(
                QDBusMessage::createMethodCall(kService, kPath, kControl, QStringLiteral("Quit")), 10000));
            EXPECT_TRUE(waitUntil([&] {
                h.settle();
                return watcher.isFinished();
            }));
            return watcher.reply();
        };
        h.hardware->setStatus(SimulatedHardware::Call::DestroyCapture, -5);
        const QDBusMessage refused = quit();
        EXPECT_EQ(refused.errorName(), "audio.veltrane.nuvel.Error.QuitCancelled");
        EXPECT_TRUE(refused.errorMessage().startsWith(
            "Veltrane could not clean up its audio route: Cleanup incomplete · retry Stop. "))
            << refused.errorMessage().toStdString();
        EXPECT_EQ(exitStatus, std::nullopt);  // it runs on

        h.hardware->setStatus(SimulatedHardware::Call::DestroyCapture, 0);
        const QDBusMessage answered = quit();
        EXPECT_EQ(answered.type(), QDBusMessage::ReplyMessage) << answered.errorMessage().toStdString();
        EXPECT_EQ(exitStatus, 0);
        EXPECT_TRUE(h.route().cleanupComplete());
    }
    std::fclose(err);
    QDBusConnection::disconnectFromBus("control-service-quit-serving");
    QDBusConnection::disconnectFromBus("control-service-quit-asking");
}

}  // namespace
}  // namespace veltrane::testing

#include "control_service_test.moc"
