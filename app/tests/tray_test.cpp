// The real `veltrane` on an X server of its own (Xvfb) with a private session
// bus whose StatusNotifierWatcher is this test's: the tray item registers
// with its icon and title, Activate opens the panel and a second Activate
// closes it, a second veltrane leaves silently, SIGTERM quits with status 0;
// with no tray host the studio window opens at launch instead. The player
// answers the desktop's media controls there (playerctl, dbus-send), and only
// in the tray application.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <unistd.h>
#include <sys/prctl.h>
#include <xcb/xcb.h>

#include <functional>
#include <memory>

#include "bus_clients.h"
#include <optional>
#include <string>
#include <vector>

namespace veltrane {
namespace {

// Children die with the test, whatever happens to it.
void dieWithParent(QProcess& process) {
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// Start-up on a loaded machine can take seconds: the bound is generous.
bool waitUntil(const std::function<bool()>& done, int ms = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QTest::qWait(20);
    }
    return true;
}

// A line the server prints on standard output once it is ready.
QString readLine(QProcess& process, int ms = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!process.canReadLine() && timer.elapsed() < ms && process.state() == QProcess::Running)
        process.waitForReadyRead(100);
    return QString::fromUtf8(process.readLine()).trimmed();
}

struct XWindow {
    std::string name;
    int width = 0;
    int height = 0;
};

// The mapped top-level windows of the display, by their _NET_WM_NAME.
std::vector<XWindow> mappedWindows(const QString& display) {
    std::vector<XWindow> windows;
    xcb_connection_t* connection = xcb_connect(display.toUtf8().constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return windows;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const char atomName[] = "_NET_WM_NAME";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof atomName - 1, atomName), nullptr);
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr);
    if (tree && atom) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t* attributes =
                xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, children[i]), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            free(attributes);
            if (!viewable) continue;
            XWindow window;
            if (xcb_get_geometry_reply_t* geometry =
                    xcb_get_geometry_reply(connection, xcb_get_geometry(connection, children[i]), nullptr)) {
                window.width = geometry->width;
                window.height = geometry->height;
                free(geometry);
            }
            if (xcb_get_property_reply_t* property = xcb_get_property_reply(
                    connection, xcb_get_property(connection, 0, children[i], atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                    nullptr)) {
                window.name.assign(static_cast<const char*>(xcb_get_property_value(property)),
                                   size_t(xcb_get_property_value_length(property)));
                free(property);
            }
            windows.push_back(window);
        }
    }
    free(tree);
    free(atom);
    xcb_disconnect(connection);
    return windows;
}

// Qt adds " — " and the application's name to a title that lacks it.
std::string describe(const std::vector<XWindow>& windows) {
    std::string text = "mapped windows:";
    for (const XWindow& window : windows)
        text += " \"" + window.name + "\" " + std::to_string(window.width) + "x" + std::to_string(window.height);
    return text;
}

std::optional<XWindow> mappedWindow(const QString& display, const std::string& title) {
    for (const XWindow& window : mappedWindows(display))
        if (window.name == title || window.name == title + " — Veltrane") return window;
    return std::nullopt;
}

// The tray host's side of the StatusNotifierItem protocol, as small as Qt
// needs it: items register here, and a host is said to be present.
class Watcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return items_; }

    QStringList items_;
    QString lastSender;

public slots:
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
        // Qt names its item's own bus name; others give only a path.
        items_ << (service.startsWith('/') ? message.service() : service);
        lastSender = message.service();
        emit StatusNotifierItemRegistered(items_.last());
    }
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierHostRegistered();
};

class TrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        dieWithParent(bus_);
        bus_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        ASSERT_TRUE(bus_.waitForStarted(5000)) << "dbus-daemon (dbus-daemon package)";
        address_ = readLine(bus_);
        ASSERT_FALSE(address_.isEmpty());
        // -noreset: the checks below connect and leave again, and a server
        // that resets when its last client leaves refuses veltrane meanwhile.
        // Displays of our own, chosen by process: servers that pick a free
        // one themselves race each other when tests run side by side. An
        // Xvfb whose display is taken exits without printing its number.
        static int next = 0;
        for (int attempt = 0; attempt < 8 && display_.isEmpty(); ++attempt) {
            const QString number = QString::number(200 + (::getpid() % 700) * 11 + next++);
            x_ = std::make_unique<QProcess>();
            dieWithParent(*x_);
            x_->start("Xvfb", {":" + number, "-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", "1280x800x24"});
            ASSERT_TRUE(x_->waitForStarted(5000)) << "Xvfb (xvfb package)";
            if (readLine(*x_) == number && x_->state() == QProcess::Running) {
                display_ = ":" + number;
            } else {
                x_->kill();
                x_->waitForFinished(3000);
            }
        }
        ASSERT_FALSE(display_.isEmpty()) << "no X server of our own";
        connection_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, "tray-test"));
        ASSERT_TRUE(connection_->isConnected());
        ASSERT_TRUE(runtime_.isValid());
        QFile::setPermissions(runtime_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void TearDown() override {
        if (veltrane_.state() != QProcess::NotRunning) {
            veltrane_.kill();
            veltrane_.waitForFinished(5000);
        }
        connection_.reset();
        QDBusConnection::disconnectFromBus("tray-test");
        for (QProcess* server : {x_.get(), &bus_}) {
            if (!server) continue;
            server->terminate();
            if (!server->waitForFinished(3000)) server->kill();
            server->waitForFinished(3000);
        }
    }

    bool hostTheWatcher() {
        return connection_->registerObject("/StatusNotifierWatcher", &watcher_,
                                           QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                                               QDBusConnection::ExportAllSignals) &&
               connection_->registerService("org.kde.StatusNotifierWatcher");
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display_);
        environment.insert("DBUS_SESSION_BUS_ADDRESS", address_);
        environment.insert("XDG_RUNTIME_DIR", runtime_.path());  // no audio server there
        for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE",
                                 "PIPEWIRE_RUNTIME_DIR", "PIPEWIRE_REMOTE", "QT_QPA_PLATFORMTHEME"})
            environment.remove(name);
        return environment;
    }

    void startVeltrane() {
        dieWithParent(veltrane_);
        veltrane_.setProcessEnvironment(environment());
        veltrane_.start(QStringLiteral(VELTRANE_EXECUTABLE), {});
        ASSERT_TRUE(veltrane_.waitForStarted(5000));
    }

    QVariant itemProperty(const QString& service, const QString& name) {
        QDBusMessage get = QDBusMessage::createMethodCall(service, "/StatusNotifierItem",
                                                          "org.freedesktop.DBus.Properties", "Get");
        get << QStringLiteral("org.kde.StatusNotifierItem") << name;
        const QDBusMessage reply = connection_->call(get, QDBus::BlockWithGui, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
        return reply.arguments().first().value<QDBusVariant>().variant();
    }

    void activate(const QString& service) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, "/StatusNotifierItem",
                                                           "org.kde.StatusNotifierItem", "Activate");
        call << 0 << 0;
        const QDBusMessage reply = connection_->call(call, QDBus::BlockWithGui, 5000);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    QProcess bus_;
    std::unique_ptr<QProcess> x_;
    QProcess veltrane_;
    QString address_;
    QString display_;
    QTemporaryDir runtime_;
    std::unique_ptr<QDBusConnection> connection_;
    Watcher watcher_;
};

// The number of pixmaps in an a(iiay) icon, and whether any has pixels.
int pixmapsWithPixels(const QVariant& value) {
    if (!value.canConvert<QDBusArgument>()) return 0;
    const QDBusArgument argument = value.value<QDBusArgument>();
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

// The title and the text of a (sa(iiay)ss) tool tip.
QStringList toolTip(const QVariant& value) {
    if (!value.canConvert<QDBusArgument>()) return {};
    const QDBusArgument argument = value.value<QDBusArgument>();
    QString iconName, title, text;
    argument.beginStructure();
    argument >> iconName;
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0, height = 0;
        QByteArray pixels;
        argument.beginStructure();
        argument >> width >> height >> pixels;
        argument.endStructure();
    }
    argument.endArray();
    argument >> title >> text;
    argument.endStructure();
    return {title, text};
}

TEST_F(TrayTest, ItemRegistersAndActivateOpensAndClosesThePanel) {
    ASSERT_TRUE(hostTheWatcher());
    QElapsedTimer sinceStart;
    sinceStart.start();
    startVeltrane();
    ASSERT_TRUE(waitUntil([&] { return !watcher_.items_.isEmpty(); })) << veltrane_.readAllStandardError().toStdString();
    std::printf("[ measured ] tray item registered %lld ms after start\n", static_cast<long long>(sinceStart.elapsed()));
    const QString item = watcher_.items_.first();

    EXPECT_EQ(itemProperty(item, "Title").toString(), "Veltrane");
    EXPECT_EQ(itemProperty(item, "Status").toString(), "Active");
    const QString iconName = itemProperty(item, "IconName").toString();
    const int pixmaps = pixmapsWithPixels(itemProperty(item, "IconPixmap"));
    EXPECT_TRUE(!iconName.isEmpty() || pixmaps > 0) << iconName.toStdString();
    const QStringList tip = toolTip(itemProperty(item, "ToolTip"));
    ASSERT_EQ(tip.size(), 2);
    EXPECT_TRUE((tip[0] + "\n" + tip[1]).startsWith("Veltrane\n")) << tip.join(" | ").toStdString();
    EXPECT_FALSE(mappedWindow(display_, "Veltrane Controls"));
    EXPECT_FALSE(mappedWindow(display_, "Veltrane"));  // the studio window waits to be asked for

    activate(item);
    ASSERT_TRUE(waitUntil([&] { return mappedWindow(display_, "Veltrane Controls").has_value(); }))
        << veltrane_.readAllStandardError().toStdString();
    const XWindow panel = *mappedWindow(display_, "Veltrane Controls");
    EXPECT_EQ(panel.width, 340);
    EXPECT_GT(panel.height, 300);
    activate(item);
    EXPECT_TRUE(waitUntil([&] { return !mappedWindow(display_, "Veltrane Controls").has_value(); }));

    // A second veltrane leaves at once and silently; the first keeps its item.
    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(QStringLiteral(VELTRANE_EXECUTABLE), {});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.readAllStandardOutput(), "");
    EXPECT_EQ(second.readAllStandardError(), "");
    EXPECT_EQ(veltrane_.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(veltrane_.processId()), SIGTERM);
    ASSERT_TRUE(veltrane_.waitForFinished(10000));
    EXPECT_EQ(veltrane_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(veltrane_.exitCode(), 0) << veltrane_.readAllStandardError().toStdString();
}

TEST_F(TrayTest, WithoutATrayHostTheStudioWindowOpensAtLaunch) {
    startVeltrane();
    ASSERT_TRUE(waitUntil([&] { return mappedWindow(display_, "Veltrane").has_value(); }))
        << veltrane_.readAllStandardError().toStdString() << describe(mappedWindows(display_));
    const XWindow studio = *mappedWindow(display_, "Veltrane");
    EXPECT_EQ(studio.width, 960);
    EXPECT_EQ(studio.height, 700);
    ::kill(static_cast<pid_t>(veltrane_.processId()), SIGTERM);
    ASSERT_TRUE(veltrane_.waitForFinished(10000));
    EXPECT_EQ(veltrane_.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(veltrane_.readAllStandardError()).split('\n').filter("system tray");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], "Veltrane finds no system tray; it opens its studio window instead.");
}

// The bus clients of the test find the test's bus through the environment.
class MediaControlsTrayTest : public TrayTest {
protected:
    void SetUp() override {
        TrayTest::SetUp();
        saved_ = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
    }
    void TearDown() override {
        qputenv("DBUS_SESSION_BUS_ADDRESS", saved_);
        TrayTest::TearDown();
    }
    QStringList standardErrorLines(const QString& containing) {
        return QString::fromUtf8(veltrane_.readAllStandardError()).split('\n').filter(containing);
    }

    QByteArray saved_;
    testing::BusClient client_;
};

TEST_F(MediaControlsTrayTest, DesktopMediaControlsRaiseTheStudioAndQuitVeltrane) {
    ASSERT_TRUE(hostTheWatcher());  // with a tray, the studio window waits to be asked for
    startVeltrane();
    ASSERT_TRUE(waitUntil([&] { return client_.present(); })) << veltrane_.readAllStandardError().toStdString();
    EXPECT_EQ(client_.playerctl({"-l"}), "veltrane");
    EXPECT_EQ(client_.playerctl({"status"}), "Stopped");
    EXPECT_EQ(client_.property("org.mpris.MediaPlayer2", "Identity"), "Veltrane");
    EXPECT_EQ(client_.property("org.mpris.MediaPlayer2", "DesktopEntry"), "audio.veltrane.nuvel");
    EXPECT_FALSE(mappedWindow(display_, "Veltrane"));

    EXPECT_EQ(client_.call("org.mpris.MediaPlayer2.Raise"), 0);
    EXPECT_TRUE(waitUntil([&] { return mappedWindow(display_, "Veltrane").has_value(); }))
        << describe(mappedWindows(display_));

    // Through the termination rule: the route is cleaned up, then Veltrane ends.
    EXPECT_EQ(client_.call("org.mpris.MediaPlayer2.Quit"), 0);
    ASSERT_TRUE(waitUntil([&] { return veltrane_.state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(veltrane_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(veltrane_.exitCode(), 0);
    EXPECT_TRUE(standardErrorLines("media keys").isEmpty());
    EXPECT_FALSE(client_.present());
}

TEST_F(MediaControlsTrayTest, OnlyTheTrayApplicationAnswersAndWithoutABusSaysSoOnce) {
    QProcess headless;
    dieWithParent(headless);
    headless.setProcessEnvironment(environment());
    headless.start(QStringLiteral(VELTRANE_EXECUTABLE), {"--headless"});
    ASSERT_TRUE(headless.waitForStarted(5000));
    EXPECT_TRUE(readLine(headless, 15000).startsWith("status: ")) << headless.readAllStandardError().toStdString();
    EXPECT_FALSE(client_.present());
    ::kill(static_cast<pid_t>(headless.processId()), SIGTERM);
    ASSERT_TRUE(headless.waitForFinished(10000));
    EXPECT_EQ(headless.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(headless.readAllStandardError()).split('\n').filter("media keys").isEmpty());

    // No session bus at all: the studio window opens as ever (no tray either), with one line.
    QProcessEnvironment nowhere = environment();
    nowhere.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime_.filePath("no-bus"));
    dieWithParent(veltrane_);
    veltrane_.setProcessEnvironment(nowhere);
    veltrane_.start(QStringLiteral(VELTRANE_EXECUTABLE), {});
    ASSERT_TRUE(veltrane_.waitForStarted(5000));
    ASSERT_TRUE(waitUntil([&] { return mappedWindow(display_, "Veltrane").has_value(); }))
        << veltrane_.readAllStandardError().toStdString() << describe(mappedWindows(display_));
    ::kill(static_cast<pid_t>(veltrane_.processId()), SIGTERM);
    ASSERT_TRUE(veltrane_.waitForFinished(10000));
    EXPECT_EQ(veltrane_.exitCode(), 0);
    const QStringList lines = standardErrorLines("media keys");
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith("Veltrane does not answer the desktop's media keys: there is no session bus"))
        << lines[0].toStdString();
}

}  // namespace
}  // namespace veltrane

#include "tray_test.moc"
