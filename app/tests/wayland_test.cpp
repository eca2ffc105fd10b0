// SPDX-License-Identifier: GPL-3.0-or-later
// The real `veltrane` on headless Wayland compositors of the test's own:
// weston offers no seat, where Qt's text input used to crash on the first
// text field; sway tiles ordinary windows, where the panel must float at its
// own size. Each starts the tray application, shows its windows and quits.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <unistd.h>

#include <optional>

#include "desktop_session.h"

namespace veltrane::testing {
namespace {

constexpr uid_t kNobody = 65534;

// A compositor on the headless backend with the pixman renderer, its socket
// in a runtime folder of its own.
class Compositor {
public:
    enum class Kind { Weston, Sway };

    explicit Compositor(Kind kind) : kind_(kind) {
        if (!runtime_.isValid()) return;
        const QString dir = runtime_.path();
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        dieWithParent(process_);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY", "DBUS_SESSION_BUS_ADDRESS"}) environment.remove(name);
        environment.insert("XDG_RUNTIME_DIR", dir);
        if (kind == Kind::Weston) {
            socket_ = dir + "/wayland-veltrane";
            process_.setProcessEnvironment(environment);
            process_.start("weston", {"--backend=headless-backend.so", "--use-pixman", "--socket=wayland-veltrane",
                                      "--width=1280", "--height=800", "--idle-time=0"});
        } else {
            // sway refuses to run as root.
            if (::chown(QFile::encodeName(dir).constData(), kNobody, kNobody) != 0) return;
            QFile config(dir + "/config");
            if (!config.open(QIODevice::WriteOnly)) return;
            config.write("output HEADLESS-1 resolution 1280x800\n");
            config.close();
            QFile::setPermissions(config.fileName(), QFileDevice::ReadOwner | QFileDevice::ReadOther);
            environment.insert("WLR_BACKENDS", "headless");
            environment.insert("WLR_RENDERER", "pixman");
            environment.insert("WLR_LIBINPUT_NO_DEVICES", "1");
            process_.setProcessEnvironment(environment);
            process_.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "sway", "-c",
                                       config.fileName()});
        }
        if (!process_.waitForStarted(5000)) return;
        waitUntil([&] { return !socket().isEmpty() || process_.state() != QProcess::Running; }, 15000);
    }

    ~Compositor() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(2000);
    }

    // The compositor's socket once it listens (an absolute WAYLAND_DISPLAY).
    QString socket() const {
        if (kind_ == Kind::Weston) return QFile::exists(socket_) ? socket_ : QString();
        const QStringList found = QDir(runtime_.path()).entryList({"wayland-*"}, QDir::System);
        for (const QString& name : found)
            if (!name.endsWith(".lock")) return runtime_.path() + '/' + name;
        return {};
    }

    // sway's window tree (swaymsg -t get_tree).
    QJsonObject tree() const {
        const QStringList sockets = QDir(runtime_.path()).entryList({"sway-ipc.*.sock"}, QDir::System);
        if (sockets.isEmpty()) return {};
        QProcess message;
        message.start("swaymsg", {"-s", runtime_.path() + '/' + sockets.first(), "-t", "get_tree", "-r"});
        if (!message.waitForFinished(5000)) return {};
        return QJsonDocument::fromJson(message.readAllStandardOutput()).object();
    }

    QString output() { return QString::fromUtf8(process_.readAll()); }

private:
    Kind kind_;
    QTemporaryDir runtime_;
    QProcess process_;
    QString socket_;
};

struct SwayWindow {
    bool floating = false;
    int width = 0;
    int height = 0;
};

// The window whose title begins with `name` in sway's tree, and whether it floats.
std::optional<SwayWindow> findWindow(const QJsonObject& node, const QString& name, bool floating = false) {
    if (node.value("name").toString().startsWith(name) && node.value("type").toString().endsWith("con")) {
        const QJsonObject rect = node.value("rect").toObject();
        return SwayWindow{floating || node.value("type").toString() == "floating_con", rect.value("width").toInt(),
                          rect.value("height").toInt()};
    }
    for (const char* list : {"nodes", "floating_nodes"})
        for (const QJsonValue& child : node.value(list).toArray())
            if (auto found = findWindow(child.toObject(), name, floating || QByteArray(list) == "floating_nodes"))
                return found;
    return std::nullopt;
}

class WaylandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(desktop.error(), "");
        ASSERT_TRUE(home.isValid());
        QFile::setPermissions(home.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    void TearDown() override {
        if (veltrane.state() != QProcess::NotRunning) {
            veltrane.kill();
            veltrane.waitForFinished(5000);
        }
    }

    void startVeltrane(const Compositor& compositor, bool debugProtocol = false) {
        QProcessEnvironment environment = desktop.environment();
        environment.remove("DISPLAY");
        environment.insert("QT_QPA_PLATFORM", "wayland");
        environment.insert("WAYLAND_DISPLAY", compositor.socket());
        environment.insert("XDG_RUNTIME_DIR", home.path());  // no audio server there
        environment.insert("XDG_CONFIG_HOME", home.path() + "/config");
        environment.insert("XDG_CACHE_HOME", home.path() + "/cache");
        environment.remove("PIPEWIRE_RUNTIME_DIR");
        environment.remove("PIPEWIRE_REMOTE");
        environment.remove("QT_IM_MODULE");
        if (debugProtocol) environment.insert("WAYLAND_DEBUG", "client");
        // Qt's Wayland plugins leave a few allocations to the end and are
        // unloaded by then, so the leak checker can neither name nor pass
        // over them: it is off for this process (the X11 and offscreen tests
        // check our own code for leaks); addresses are still checked.
        const QString sanitizer = environment.value("ASAN_OPTIONS");
        if (!sanitizer.isEmpty()) environment.insert("ASAN_OPTIONS", sanitizer + ":detect_leaks=0");
        dieWithParent(veltrane);
        veltrane.setProcessEnvironment(environment);
        veltrane.start(QStringLiteral(VELTRANE_EXECUTABLE), {});
        ASSERT_TRUE(veltrane.waitForStarted(5000));
    }

    void quitWithSigterm() {
        ::kill(static_cast<pid_t>(veltrane.processId()), SIGTERM);
        ASSERT_TRUE(veltrane.waitForFinished(15000));
        const std::string said = veltrane.readAllStandardError().right(6000).toStdString();
        EXPECT_EQ(veltrane.exitStatus(), QProcess::NormalExit) << said;
        EXPECT_EQ(veltrane.exitCode(), 0) << said;
    }

    DesktopSession desktop;
    QTemporaryDir home;
    QProcess veltrane;
};

TEST_F(WaylandTest, OnACompositorWithoutASeatTheStudioWindowOpensAndVeltraneQuitsCleanly) {
    Compositor weston(Compositor::Kind::Weston);
    ASSERT_FALSE(weston.socket().isEmpty()) << weston.output().toStdString();
    startVeltrane(weston, true);
    // The studio window (no tray host on this bus) made, titled and drawn:
    // its first buffer attached to its surface. Its text fields are made
    // with it, where Qt's input context crashed without a seat.
    QString protocol;
    const QRegularExpression titled(R"(xdg_toplevel@\d+\.set_title\("Veltrane"\))");
    const QRegularExpression drawn(R"(wl_surface@\d+\.attach\(wl_buffer@)");
    const bool shown = waitUntil(
        [&] {
            protocol += QString::fromUtf8(veltrane.readAllStandardError());
            return protocol.contains(titled) && protocol.contains(drawn);
        },
        20000);
    ASSERT_TRUE(shown) << protocol.right(2000).toStdString();
    ASSERT_TRUE(protocol.contains("opens its studio window instead"));
    QTest::qWait(500);  // the window's scene is complete, its fields made
    EXPECT_EQ(veltrane.state(), QProcess::Running);
    quitWithSigterm();
}

TEST_F(WaylandTest, OnATilingCompositorThePanelFloatsAtItsOwnSize) {
    Compositor sway(Compositor::Kind::Sway);
    ASSERT_FALSE(sway.socket().isEmpty()) << sway.output().toStdString();
    ASSERT_TRUE(desktop.hostTheWatcher());
    startVeltrane(sway);
    ASSERT_TRUE(waitUntil([&] { return !desktop.watcher().items().isEmpty(); }))
        << veltrane.readAllStandardError().toStdString();
    ASSERT_TRUE(desktop.activate(desktop.watcher().items().first()));
    std::optional<SwayWindow> panel;
    ASSERT_TRUE(waitUntil([&] { return (panel = findWindow(sway.tree(), "Veltrane Controls")).has_value(); }, 15000))
        << QJsonDocument(sway.tree()).toJson().toStdString() << veltrane.readAllStandardError().toStdString();
    EXPECT_TRUE(panel->floating);
    EXPECT_EQ(panel->width, 340);
    EXPECT_GT(panel->height, 300);
    EXPECT_LT(panel->height, 800);
    quitWithSigterm();
}

}  // namespace
}  // namespace veltrane::testing
