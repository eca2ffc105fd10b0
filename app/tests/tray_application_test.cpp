// SPDX-License-Identifier: GPL-3.0-or-later
// The tray application's quit paths over the simulated audio layer: a quit
// with nothing to clean up ends at once, a running route ends after its
// stop, a failed release cancels the quit and Veltrane keeps answering; the
// event loop ending by itself still waits for the cleanup. Without a tray
// the studio window opens at launch.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QMenu>
#include <QQuickView>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>

#include "panel_window.h"
#include "translations.h"
#include "tray_application.h"
#include "view_harness.h"

namespace veltrane::testing {
namespace {

// Standard error of the application under test, read back as text.
class CapturedStream {
public:
    CapturedStream() : file_(std::tmpfile()) {}
    ~CapturedStream() { std::fclose(file_); }
    std::FILE* file() { return file_; }
    QString text() {
        std::fflush(file_);
        std::rewind(file_);
        QByteArray bytes;
        char buffer[512];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) bytes.append(buffer, qsizetype(n));
        return QString::fromUtf8(bytes);
    }

private:
    std::FILE* file_;
};

class TrayApplicationTest : public ::testing::Test {
protected:
    TrayApplication::Options options(bool trayAvailable = true) {
        TrayApplication::Options o;
        o.err = err.file();
        o.trayAvailable = [trayAvailable] { return trayAvailable; };
        o.watchSignals = false;
        o.exit = [this](int status) { exitStatus = status; };
        return o;
    }

    ViewHarness h;
    CapturedStream err;
    std::optional<int> exitStatus;
};

TEST_F(TrayApplicationTest, QuitWithNothingToCleanUpEndsAtOnce) {
    TrayApplication tray(h.delegate(), options());
    ASSERT_TRUE(h.route().cleanupComplete());
    h.delegate().requestTermination();  // what the panel's and the tray menu's quit call
    EXPECT_EQ(exitStatus, 0);
}

TEST_F(TrayApplicationTest, QuitWhileTheRouteRunsEndsAfterTheStop) {
    TrayApplication tray(h.delegate(), options());
    tray.launch();
    h.settle();
    h.tick();
    ASSERT_TRUE(h.route().forwarding());
    tray.requestQuit();
    EXPECT_EQ(exitStatus, std::nullopt);  // not before the cleanup
    EXPECT_TRUE(tray.quitPending());
    tray.requestQuit();  // a second request waits for the same stop
    h.settle();
    EXPECT_EQ(exitStatus, 0);
    EXPECT_TRUE(h.route().cleanupComplete());
    EXPECT_FALSE(h.route().running());
    EXPECT_EQ(h.route().status(), "Stopped · normal audio");
}

TEST_F(TrayApplicationTest, FailedReleaseCancelsTheQuitAndVeltraneKeepsAnswering) {
    TrayApplication tray(h.delegate(), options());
    int cancelled = 0;
    QObject::connect(&tray, &TrayApplication::quitCancelled, [&] { ++cancelled; });
    tray.launch();
    h.settle();
    h.tick();
    ASSERT_TRUE(h.route().forwarding());
    h.hardware->setStatus(SimulatedHardware::Call::DestroyCapture, -5);
    tray.requestQuit();
    h.settle();
    EXPECT_EQ(exitStatus, std::nullopt);
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(tray.quitPending());
    EXPECT_FALSE(h.route().cleanupComplete());
    EXPECT_EQ(h.route().status(), "Cleanup incomplete · retry Stop");
    EXPECT_TRUE(err.text().startsWith("Veltrane did not quit: Cleanup incomplete · retry Stop.")) << err.text().toStdString();

    // Still running: the panel opens and changes settings, and a later quit
    // succeeds once the release does.
    tray.showControls();
    ASSERT_NE(tray.panel().window(), nullptr);
    EXPECT_TRUE(tray.panel().isOpen());
    h.route().setAmplification(200);
    EXPECT_EQ(h.route().amplification(), 200);
    h.hardware->setStatus(SimulatedHardware::Call::DestroyCapture, 0);
    tray.requestQuit();
    h.settle();
    EXPECT_EQ(exitStatus, 0);
    EXPECT_TRUE(h.route().cleanupComplete());
}

// Launch: closing the last window does not quit, effects are requested, and
// the release checks start (their six-hour timer running). The termination
// handler's route is the delegate's own: it owns no other.
TEST_F(TrayApplicationTest, LaunchRequestsEffectsAndStartsTheReleaseChecks) {
    QGuiApplication::setQuitOnLastWindowClosed(true);  // Qt's default
    TrayApplication tray(h.delegate(), options());
    EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());  // closing the studio window never quits
    ASSERT_EQ(h.services().checkTimer(), nullptr);
    tray.launch();
    EXPECT_TRUE(h.route().effectsRequested());
    const QTimer* timer = h.services().checkTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(std::chrono::milliseconds(timer->interval()), std::chrono::hours(6));
    h.settle();
    h.tick();
    EXPECT_TRUE(h.route().forwarding());
}

// The panel's "Quit Veltrane", clicked while effects run: the quit waits
// for the stop, then ends the event loop.
TEST_F(TrayApplicationTest, PanelsQuitButtonQuitsAfterTheStop) {
    TrayApplication::Options o = options();
    std::optional<bool> cleanAtExit;
    o.exit = [&](int status) {
        exitStatus = status;
        cleanAtExit = h.route().cleanupComplete() && !h.route().running();
    };
    TrayApplication tray(h.delegate(), std::move(o));
    tray.launch();
    h.settle();
    h.tick();
    ASSERT_TRUE(h.route().forwarding());
    tray.showControls();
    QQuickView* panel = tray.panel().window();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    QQuickItem* quit = ViewHarness::find(panel->rootObject(), "quitButton");
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(ViewHarness::text(quit), "Quit Veltrane");
    const QPointF centre = quit->mapToScene(QPointF(quit->width() / 2, quit->height() / 2));
    QTest::mouseClick(panel, Qt::LeftButton, {}, centre.toPoint());
    h.settle();
    EXPECT_EQ(exitStatus, 0);
    EXPECT_EQ(cleanAtExit, true);  // the loop ended only once the route was cleaned up
    EXPECT_EQ(h.route().status(), "Stopped · normal audio");
}

// The session ends (commitDataRequest): the route is stopped before the
// session manager hears back; a failed release asks to cancel the logout
// and Veltrane keeps running.
TEST_F(TrayApplicationTest, SessionEndingStopsTheRouteAndACleanupFailureHoldsItBack) {
    TrayApplication tray(h.delegate(), options());
    tray.launch();
    h.settle();
    h.tick();
    ASSERT_TRUE(h.route().forwarding());
    h.hardware->setStatus(SimulatedHardware::Call::DestroyCapture, -5);
    EXPECT_FALSE(tray.sessionMayEnd());
    EXPECT_EQ(h.route().status(), "Cleanup incomplete · retry Stop");
    EXPECT_EQ(exitStatus, std::nullopt);

    h.hardware->setStatus(SimulatedHardware::Call::DestroyCapture, 0);
    EXPECT_TRUE(tray.sessionMayEnd());
    EXPECT_TRUE(h.route().cleanupComplete());
    EXPECT_FALSE(h.route().running());
    EXPECT_TRUE(tray.sessionMayEnd());  // nothing left to stop
}

TEST_F(TrayApplicationTest, EventLoopEndingByItselfWaitsForTheCleanup) {
    TrayApplication tray(h.delegate(), options());
    tray.launch();
    h.settle();
    h.tick();
    ASSERT_TRUE(h.route().forwarding());
    // The platform ends the loop (the session's end): the stop runs before the process may end.
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    EXPECT_TRUE(h.route().cleanupComplete());
    EXPECT_FALSE(h.route().running());
}

TEST_F(TrayApplicationTest, WithoutATrayTheStudioWindowOpensAtLaunchWithOneLine) {
    TrayApplication tray(h.delegate(), options(false));
    tray.launch();
    h.settle();
    QQuickView* studio = h.delegate().mainWindow();
    ASSERT_NE(studio, nullptr);
    EXPECT_TRUE(studio->isVisible());
    EXPECT_EQ(err.text(), "Veltrane finds no system tray; it opens its studio window instead.\n");
    EXPECT_TRUE(h.route().effectsRequested());  // the launch work ran all the same
}

// Qt picks the icon's kind once, at launch: without a status-notifier host
// only X11 could still show one (XEmbed). Here (the offscreen platform, as
// on Wayland) none is made, and Qt has nothing to warn about.
TEST_F(TrayApplicationTest, WithoutATrayOutsideX11NoIconIsMadeAndQtWarnsOfNothing) {
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type != QtDebugMsg && type != QtInfoMsg) warnings.append(message);
        });
    {
        TrayApplication tray(h.delegate(), options(false));
        tray.launch();
        h.settle();
        EXPECT_EQ(tray.trayIcon(), nullptr);
        ASSERT_NE(h.delegate().mainWindow(), nullptr);
        EXPECT_TRUE(h.delegate().mainWindow()->isVisible());
    }
    qInstallMessageHandler(previous);
    for (const QString& warning : warnings)
        EXPECT_FALSE(warning.contains(QLatin1String("systemTray"))) << warning.toStdString();
}

TEST_F(TrayApplicationTest, MediaWidgetsAskingForThePlayerGetTheStudioOnThePlaylist) {
    TrayApplication tray(h.delegate(), options());
    tray.launch();
    h.settle();
    tray.openPlaylist();
    QQuickView* studio = h.delegate().mainWindow();
    ASSERT_NE(studio, nullptr);
    EXPECT_TRUE(studio->isVisible());
    EXPECT_EQ(h.delegate().selection().page(), WorkspacePage::Playlist);

    // From another page of the open window too.
    h.delegate().selection().setPage(WorkspacePage::Radio);
    studio->hide();
    tray.openPlaylist();
    EXPECT_EQ(h.delegate().mainWindow(), studio);
    EXPECT_TRUE(studio->isVisible());
    EXPECT_EQ(h.delegate().selection().page(), WorkspacePage::Playlist);
}

TEST_F(TrayApplicationTest, TrayMenuOffersTheControlsTheStudioAndQuit) {
    TrayApplication tray(h.delegate(), options());
    tray.launch();
    ASSERT_NE(tray.trayMenu(), nullptr);
    QStringList titles;
    for (QAction* action : tray.trayMenu()->actions())
        if (!action->isSeparator()) titles << action->text();
    EXPECT_EQ(titles, (QStringList{"Show Controls", "Open Studio", "Quit Veltrane"}));
    EXPECT_TRUE(tray.trayIcon()->toolTip().startsWith("Veltrane\n")) << tray.trayIcon()->toolTip().toStdString();
    h.settle();
    EXPECT_EQ(tray.trayIcon()->toolTip(), "Veltrane\n" + h.route().status());

    tray.trayMenu()->actions().at(0)->trigger();
    EXPECT_TRUE(tray.panel().isOpen());
    EXPECT_EQ(tray.panel().window()->width(), PanelWindow::kWidth);
    tray.togglePanel();
    EXPECT_FALSE(tray.panel().isOpen());
    tray.togglePanel();
    EXPECT_TRUE(tray.panel().isOpen());
    tray.trayMenu()->actions().at(1)->trigger();
    ASSERT_NE(h.delegate().mainWindow(), nullptr);
    EXPECT_TRUE(h.delegate().mainWindow()->isVisible());
    tray.trayMenu()->actions().last()->trigger();
    h.settle();
    EXPECT_EQ(exitStatus, 0);
}

TEST_F(TrayApplicationTest, PanelWidensToHoldItsFooterInALongLanguageAtALargeFont) {
    const QFont saved = QApplication::font();
    QFont font(QStringLiteral("Noto Sans"));
    font.setPointSizeF(14);
    QApplication::setFont(font);
    ASSERT_EQ(Translations::install({QStringLiteral("de_DE")}), QStringLiteral("de_DE"));
    TrayApplication tray(h.delegate(), options());
    tray.launch();
    tray.togglePanel();
    ASSERT_TRUE(tray.panel().isOpen());
    h.settle();
    QQuickView* window = tray.panel().window();
    EXPECT_GT(window->width(), PanelWindow::kWidth);
    // Its least and greatest sizes still agree, at the width it took.
    EXPECT_EQ(window->minimumSize(), window->size());
    EXPECT_EQ(window->maximumSize(), window->size());
    EXPECT_EQ(ViewHarness::cutTexts(window->rootObject(), true), QStringList());
    tray.togglePanel();
    Translations::install({});
    QApplication::setFont(saved);
}

TEST_F(TrayApplicationTest, PanelClosesWhenItLosesTheFocusAndItsSceneIsKept) {
    TrayApplication tray(h.delegate(), options());
    tray.launch();
    tray.showControls();
    QQuickView* panel = tray.panel().window();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    QQuickItem* scene = panel->rootObject();
    tray.openStudio();  // the studio window takes the focus
    ASSERT_TRUE(QTest::qWaitForWindowActive(h.delegate().mainWindow()));
    EXPECT_FALSE(tray.panel().isOpen());
    // A click on the icon arrives just after it took the focus: it meant "close".
    tray.togglePanel();
    EXPECT_FALSE(tray.panel().isOpen());
    tray.showControls();
    EXPECT_TRUE(tray.panel().isOpen());
    EXPECT_EQ(tray.panel().window(), panel);
    EXPECT_EQ(panel->rootObject(), scene);

    // Escape closes an open menu first, then the panel.
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    QObject* menu = ViewHarness::find(scene, "presetMenu")->property("menu").value<QObject*>();
    QMetaObject::invokeMethod(menu, "open");
    ASSERT_TRUE(menu->property("visible").toBool());
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_FALSE(menu->property("visible").toBool());
    EXPECT_TRUE(tray.panel().isOpen());
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_FALSE(tray.panel().isOpen());
}

// A long output name takes a second line: the window grows with the panel,
// and the footer keeps its padding below the commands.
TEST_F(TrayApplicationTest, PanelWindowGrowsWithATwoLineOutputName) {
    h.hardware->setDeviceName(SimulatedHardware::kDefaultDevice,
                              "Family 17h/19h HD Audio Controller Headphones + Line Out (Analog Stereo)");
    TrayApplication tray(h.delegate(), options());
    tray.launch();
    h.settle();
    tray.showControls();
    QQuickView* panel = tray.panel().window();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    (void)panel->grabWindow();  // the name wraps once the panel is laid out
    h.settle();
    QQuickItem* output = ViewHarness::find(panel->rootObject(), "outputName");
    ASSERT_NE(output, nullptr);
    ASSERT_EQ(output->property("lineCount").toInt(), 2) << ViewHarness::text(output).toStdString();
    EXPECT_EQ(panel->height(), int(std::ceil(panel->rootObject()->implicitHeight())));
    QQuickItem* quit = ViewHarness::find(panel->rootObject(), "quitButton");
    const QRectF drawn = quit->mapRectToScene(QRectF(0, 0, quit->width(), quit->height()));
    EXPECT_LE(drawn.bottom(), panel->height() - 12 + 0.5) << drawn.bottom() << " of " << panel->height();
}

TEST(PanelPlacement, UnderTheIconInsideTheScreenOrTopRightWhenUnknown) {
    const QRect screen(0, 0, 1920, 1080);
    const QSize size(340, 400);
    EXPECT_EQ(PanelWindow::placement({}, size, screen), QPoint(1920 - 340 - 6, 6));
    EXPECT_EQ(PanelWindow::placement({1000, 0, 24, 24}, size, screen), QPoint(1011 - 170, 30));
    EXPECT_EQ(PanelWindow::placement({1890, 0, 24, 24}, size, screen), QPoint(1920 - 340 - 6, 30));
    EXPECT_EQ(PanelWindow::placement({1890, 1056, 24, 24}, size, screen), QPoint(1920 - 340 - 6, 1056 - 400 - 6));
    EXPECT_EQ(PanelWindow::placement({10, 1056, 24, 24}, size, QRect(0, 0, 1920, 1050)), QPoint(6, 1050 - 400 - 6));
}

}  // namespace
}  // namespace veltrane::testing
