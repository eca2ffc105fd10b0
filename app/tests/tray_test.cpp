// SPDX-License-Identifier: GPL-3.0-or-later
// The real `veltrane` on an X server of its own (Xvfb) with a private session
// bus whose StatusNotifierWatcher is this test's: the tray item registers
// with its icon and title, Activate opens the panel and a second Activate
// closes it, a second veltrane leaves silently, SIGTERM quits with status 0;
// with no tray host the studio window opens at launch instead. The player
// answers the desktop's media controls there (playerctl, dbus-send), and only
// in the tray application.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QFile>
#include <QTemporaryDir>

#include <signal.h>

#include <cstdio>

#include "bus_clients.h"
#include "desktop_session.h"

namespace veltrane::testing {
namespace {

// Reads an a(iiay) icon; the number of its pixmaps that have pixels.
int readPixmaps(const QDBusArgument& argument) {
    int withPixels = 0;
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0, height = 0;
        QByteArray pixels;
        argument.beginStructure();
        argument >> width >> height >> pixels;
        argument.endStructure();
        if (width > 0 && height > 0 && pixels.size() == width * height * 4) ++withPixels;
    }
    argument.endArray();
    return withPixels;
}

int pixmapsWithPixels(const QVariant& value) {
    if (!value.canConvert<QDBusArgument>()) return 0;
    return readPixmaps(value.value<QDBusArgument>());
}

// The title and the text of a (sa(iiay)ss) tool tip.
QStringList toolTip(const QVariant& value) {
    if (!value.canConvert<QDBusArgument>()) return {};
    const QDBusArgument argument = value.value<QDBusArgument>();
    QString iconName, title, text;
    argument.beginStructure();
    argument >> iconName;
    readPixmaps(argument);
    argument >> title >> text;
    argument.endStructure();
    return {title, text};
}

class TrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(desktop.error(), "");
        ASSERT_TRUE(runtime.isValid());
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    void TearDown() override {
        if (veltrane.state() != QProcess::NotRunning) {
            veltrane.kill();
            veltrane.waitForFinished(5000);
        }
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment environment = desktop.environment();
        environment.insert("XDG_RUNTIME_DIR", runtime.path());  // no audio server there
        environment.remove("PIPEWIRE_RUNTIME_DIR");
        environment.remove("PIPEWIRE_REMOTE");
        return environment;
    }

    void startVeltrane() {
        dieWithParent(veltrane);
        veltrane.setProcessEnvironment(environment());
        veltrane.start(QStringLiteral(VELTRANE_EXECUTABLE), {});
        ASSERT_TRUE(veltrane.waitForStarted(5000));
    }

    DesktopSession desktop;
    QTemporaryDir runtime;
    QProcess veltrane;
};

TEST_F(TrayTest, ItemRegistersAndActivateOpensAndClosesThePanel) {
    ASSERT_TRUE(desktop.hostTheWatcher());
    QElapsedTimer sinceStart;
    sinceStart.start();
    desktop.watcher().clock = &sinceStart;
    startVeltrane();
    ASSERT_TRUE(waitUntil([&] { return !desktop.watcher().items().isEmpty(); }))
        << veltrane.readAllStandardError().toStdString();
    std::printf("[ measured ] tray item registered %lld ms after start\n",
                static_cast<long long>(desktop.watcher().registeredAt));
    const QString item = desktop.watcher().items().first();

    EXPECT_EQ(desktop.itemProperty(item, "Title").toString(), "Veltrane");
    EXPECT_EQ(desktop.itemProperty(item, "Status").toString(), "Active");
    const QString iconName = desktop.itemProperty(item, "IconName").toString();
    const int pixmaps = pixmapsWithPixels(desktop.itemProperty(item, "IconPixmap"));
    EXPECT_TRUE(!iconName.isEmpty() || pixmaps > 0) << iconName.toStdString();
    const QStringList tip = toolTip(desktop.itemProperty(item, "ToolTip"));
    ASSERT_EQ(tip.size(), 2);
    EXPECT_TRUE((tip[0] + "\n" + tip[1]).startsWith("Veltrane\n")) << tip.join(" | ").toStdString();
    EXPECT_FALSE(desktop.mappedWindow("Veltrane Controls"));
    EXPECT_FALSE(desktop.mappedWindow("Veltrane"));  // the studio window waits to be asked for

    ASSERT_TRUE(desktop.activate(item));
    ASSERT_TRUE(waitUntil([&] { return desktop.mappedWindow("Veltrane Controls").has_value(); }))
        << veltrane.readAllStandardError().toStdString();
    const XWindow panel = *desktop.mappedWindow("Veltrane Controls");
    EXPECT_EQ(panel.width, 340);
    EXPECT_GT(panel.height, 300);
    // Drawn: the tint shows (the icon tile, the amplification).
    EXPECT_TRUE(waitUntil([&] { return desktop.showsColour(panel, 0x6bebc7); }));
    ASSERT_TRUE(desktop.activate(item));
    EXPECT_TRUE(waitUntil([&] { return !desktop.mappedWindow("Veltrane Controls").has_value(); }));

    // The tray menu's "Open Studio" opens the studio window.
    ASSERT_TRUE(desktop.chooseFromMenu(item, "Open Studio"));
    ASSERT_TRUE(waitUntil([&] { return desktop.mappedWindow("Veltrane").has_value(); }))
        << describe(desktop.mappedWindows());

    // A second veltrane leaves at once and silently; the first keeps running.
    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(QStringLiteral(VELTRANE_EXECUTABLE), {});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.readAllStandardOutput(), "");
    EXPECT_EQ(second.readAllStandardError(), "");
    EXPECT_EQ(veltrane.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(veltrane.processId()), SIGTERM);
    ASSERT_TRUE(veltrane.waitForFinished(10000));
    EXPECT_EQ(veltrane.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(veltrane.exitCode(), 0) << veltrane.readAllStandardError().toStdString();
}

// A status-notifier tray does not tell where its icon is, but the icon was
// just clicked: the panel opens at the pointer, inside the screen.
TEST_F(TrayTest, WithAStatusNotifierTrayThePanelOpensWhereThePointerIs) {
    ASSERT_TRUE(desktop.hostTheWatcher());
    startVeltrane();
    ASSERT_TRUE(waitUntil([&] { return !desktop.watcher().items().isEmpty(); }))
        << veltrane.readAllStandardError().toStdString();
    const QString item = desktop.watcher().items().first();
    struct Corner {
        int x, y;
        bool left, top;
    };
    const int w = DesktopSession::kScreenWidth, h = DesktopSession::kScreenHeight;
    for (const Corner corner : {Corner{12, h - 10, true, false}, Corner{w - 30, 8, false, true}}) {
        ASSERT_TRUE(desktop.movePointer(corner.x, corner.y));
        ASSERT_TRUE(desktop.activate(item));
        ASSERT_TRUE(waitUntil([&] { return desktop.mappedWindow("Veltrane Controls").has_value(); }))
            << veltrane.readAllStandardError().toStdString();
        const XWindow panel = *desktop.mappedWindow("Veltrane Controls");
        // Inside the screen, on the pointer's side of it, and above the
        // pointer at the bottom or under it at the top.
        EXPECT_GE(panel.x, 0);
        EXPECT_GE(panel.y, 0);
        EXPECT_LE(panel.x + panel.width, w);
        EXPECT_LE(panel.y + panel.height, h);
        if (corner.left) EXPECT_LE(panel.x, 10) << panel.x;
        else EXPECT_GE(panel.x + panel.width, w - 10) << panel.x;
        if (corner.top) EXPECT_GT(panel.y, corner.y) << panel.y;
        else EXPECT_LT(panel.y + panel.height, corner.y) << panel.y << " + " << panel.height;
        ASSERT_TRUE(desktop.activate(item));
        ASSERT_TRUE(waitUntil([&] { return !desktop.mappedWindow("Veltrane Controls").has_value(); }));
    }
}

// The views are drawn by the software renderer; a renderer the user names
// in the environment is used instead.
TEST_F(TrayTest, PanelDrawsWithTheSoftwareRendererUnlessTheUserNamesAnother) {
    struct Case {
        const char* variable;
        const char* value;
        const char* reported;  // Qt's own account with QSG_INFO
    };
    const Case cases[] = {
        {nullptr, nullptr, "Loading backend software"},
        {"QSG_RHI_BACKEND", "opengl", "Using QRhi with backend OpenGL"},
    };
    ASSERT_TRUE(desktop.hostTheWatcher());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable ? c.variable : "no choice");
        const qsizetype registered = desktop.watcher().items().size();
        QProcess process;
        dieWithParent(process);
        QProcessEnvironment environment = this->environment();
        for (const char* name : {"QT_QUICK_BACKEND", "QMLSCENE_DEVICE", "QSG_RHI_BACKEND"}) environment.remove(name);
        if (c.variable) {
            environment.insert(c.variable, c.value);
            // OpenGL needs the X server's GLX; Mesa's driver is unloaded before
            // the leak checker could read its stacks, so it is off for this run.
            environment.remove("QT_XCB_GL_INTEGRATION");
            environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
        }
        environment.insert("QSG_INFO", "1");
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(VELTRANE_EXECUTABLE), {});
        ASSERT_TRUE(process.waitForStarted(5000));
        ASSERT_TRUE(waitUntil([&] { return desktop.watcher().items().size() > registered; }))
            << process.readAllStandardError().toStdString();
        ASSERT_TRUE(desktop.activate(desktop.watcher().items().last()));
        QByteArray errors;
        ASSERT_TRUE(waitUntil([&] {
            errors += process.readAllStandardError();
            return errors.contains(c.reported) && desktop.mappedWindow("Veltrane Controls").has_value();
        })) << errors.toStdString();
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitCode(), 0);
        // The next case's panel is its own veltrane's.
        ASSERT_TRUE(waitUntil([&] { return !desktop.mappedWindow("Veltrane Controls").has_value(); }));
    }
}

TEST_F(TrayTest, WithoutATrayHostTheStudioWindowOpensAtLaunch) {
    startVeltrane();
    ASSERT_TRUE(waitUntil([&] { return desktop.mappedWindow("Veltrane").has_value(); }))
        << veltrane.readAllStandardError().toStdString() << describe(desktop.mappedWindows());
    const XWindow studio = *desktop.mappedWindow("Veltrane");
    EXPECT_EQ(studio.width, 960);
    EXPECT_EQ(studio.height, 700);
    // Centred on the 1280 × 800 screen (no window manager places it).
    EXPECT_EQ(studio.x, (1280 - 960) / 2);
    EXPECT_EQ(studio.y, (800 - 700) / 2);
    ::kill(static_cast<pid_t>(veltrane.processId()), SIGTERM);
    ASSERT_TRUE(veltrane.waitForFinished(10000));
    EXPECT_EQ(veltrane.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(veltrane.readAllStandardError()).split('\n').filter("system tray");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], "Veltrane finds no system tray; it opens its studio window instead.");
}

// The bus clients of the test find the test's bus through the environment.
class MediaControlsTrayTest : public TrayTest {
protected:
    void SetUp() override {
        TrayTest::SetUp();
        saved_ = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", desktop.busAddress().toUtf8());
    }
    void TearDown() override {
        qputenv("DBUS_SESSION_BUS_ADDRESS", saved_);
        TrayTest::TearDown();
    }
    QStringList standardErrorLines(const QString& containing) {
        return QString::fromUtf8(veltrane.readAllStandardError()).split('\n').filter(containing);
    }

    QByteArray saved_;
    testing::BusClient client_;
};

TEST_F(MediaControlsTrayTest, DesktopMediaControlsRaiseTheStudioAndQuitVeltrane) {
    ASSERT_TRUE(desktop.hostTheWatcher());  // with a tray, the studio window waits to be asked for
    startVeltrane();
    ASSERT_TRUE(waitUntil([&] { return client_.present(); })) << veltrane.readAllStandardError().toStdString();
    EXPECT_EQ(client_.playerctl({"-l"}), "veltrane");
    EXPECT_EQ(client_.playerctl({"status"}), "Stopped");
    EXPECT_EQ(client_.property("org.mpris.MediaPlayer2", "Identity"), "Veltrane");
    EXPECT_EQ(client_.property("org.mpris.MediaPlayer2", "DesktopEntry"), "audio.veltrane.nuvel");
    EXPECT_FALSE(desktop.mappedWindow("Veltrane"));

    EXPECT_EQ(client_.call("org.mpris.MediaPlayer2.Raise"), 0);
    EXPECT_TRUE(waitUntil([&] { return desktop.mappedWindow("Veltrane").has_value(); }))
        << describe(desktop.mappedWindows());

    // Through the termination rule: the route is cleaned up, then Veltrane ends.
    EXPECT_EQ(client_.call("org.mpris.MediaPlayer2.Quit"), 0);
    ASSERT_TRUE(waitUntil([&] { return veltrane.state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(veltrane.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(veltrane.exitCode(), 0);
    EXPECT_TRUE(standardErrorLines("media keys").isEmpty());
    EXPECT_FALSE(client_.present());
}

TEST_F(MediaControlsTrayTest, OnlyTheTrayApplicationAnswersAndWithoutABusSaysSoOnce) {
    QProcess headless;
    dieWithParent(headless);
    headless.setProcessEnvironment(environment());
    headless.start(QStringLiteral(VELTRANE_EXECUTABLE), {"--headless"});
    ASSERT_TRUE(headless.waitForStarted(5000));
    ASSERT_TRUE(waitUntil([&] { return headless.canReadLine() || headless.state() != QProcess::Running; }, 15000));
    EXPECT_TRUE(QString::fromUtf8(headless.readLine()).startsWith("status: "))
        << headless.readAllStandardError().toStdString();
    EXPECT_FALSE(client_.present());
    ::kill(static_cast<pid_t>(headless.processId()), SIGTERM);
    ASSERT_TRUE(headless.waitForFinished(10000));
    EXPECT_EQ(headless.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(headless.readAllStandardError()).split('\n').filter("media keys").isEmpty());

    // No session bus at all: the studio window opens as ever (no tray either), with one line.
    QProcessEnvironment nowhere = environment();
    nowhere.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime.filePath("no-bus"));
    dieWithParent(veltrane);
    veltrane.setProcessEnvironment(nowhere);
    veltrane.start(QStringLiteral(VELTRANE_EXECUTABLE), {});
    ASSERT_TRUE(veltrane.waitForStarted(5000));
    ASSERT_TRUE(waitUntil([&] { return desktop.mappedWindow("Veltrane").has_value(); }))
        << veltrane.readAllStandardError().toStdString() << describe(desktop.mappedWindows());
    ::kill(static_cast<pid_t>(veltrane.processId()), SIGTERM);
    ASSERT_TRUE(veltrane.waitForFinished(10000));
    EXPECT_EQ(veltrane.exitCode(), 0);
    const QStringList lines = standardErrorLines("media keys");
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith("Veltrane does not answer the desktop's media keys: there is no session bus"))
        << lines[0].toStdString();
}

}  // namespace
}  // namespace veltrane::testing
