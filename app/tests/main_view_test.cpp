// SPDX-License-Identifier: GPL-3.0-or-later
// The studio window over the real models.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QGuiApplication>
#include <QQuickView>
#include <QScreen>
#include <QTest>
#include <qpa/qwindowsysteminterface.h>

#include "view_harness.h"
#include "window_fit.h"

namespace veltrane::testing {
namespace {

// The offscreen screen with another size for one test (its own is 800 × 800).
class ScreenSize {
public:
    explicit ScreenSize(const QSize& size)
        : screen_(QGuiApplication::primaryScreen()), was_(screen_->geometry()), wasFree_(screen_->availableGeometry()) {
        set({QPoint(0, 0), size}, {QPoint(0, 0), size});
    }
    ~ScreenSize() { set(was_, wasFree_); }

private:
    void set(const QRect& whole, const QRect& free) {
        QWindowSystemInterface::handleScreenGeometryChange(screen_, whole, free);
        QWindowSystemInterface::flushWindowSystemEvents();
    }
    QScreen* screen_;
    QRect was_;
    QRect wasFree_;
};

TEST(StudioWindow, IsCreatedOnceAndKeepsItsPage) {
    const ScreenSize screen({1280, 800});
    ViewHarness harness;
    harness.delegate().showWindow();
    QQuickView* window = harness.delegate().mainWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->rootObject(), nullptr);
    EXPECT_EQ(window->title(), "Veltrane");
    EXPECT_EQ(window->minimumSize(), QSize(760, 540));
    EXPECT_EQ(window->size(), QSize(960, 700));
    EXPECT_EQ(window->rootObject()->property("navigationTitle").toString(), "Sound Studio");

    harness.delegate().showWindow(WorkspacePage::Help);
    EXPECT_EQ(harness.delegate().mainWindow(), window);
    EXPECT_EQ(window->rootObject()->property("navigationTitle").toString(), "Help");
    window->close();
    harness.delegate().showWindow();
    EXPECT_EQ(harness.delegate().mainWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(harness.delegate().selection().page(), WorkspacePage::Help);

    // A minimised window comes back.
    window->showMinimized();
    ASSERT_TRUE(window->windowState() & Qt::WindowMinimized);
    harness.delegate().showWindow();
    EXPECT_FALSE(window->windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(window->isVisible());
}

// Its 960 × 700 where the screen's free area holds them with the window
// manager's frame (here the offscreen platform's, 2 on each side), else as
// much as it holds, never below 760 × 540; the frame centred and inside.
TEST(StudioWindow, OpensInsideTheScreensFreeAreaWithItsFrame) {
    const struct {
        QSize screen;
        QSize expected;
    } cases[] = {
        {{1280, 800}, {960, 700}},
        {{1280, 702}, {960, 698}},  // 1920 × 1080 at 150 % less a panel, say
        {{800, 800}, {796, 700}},
        {{700, 500}, {760, 540}},  // smaller than its least size: from the corner
    };
    for (const auto& c : cases) {
        const ScreenSize screen(c.screen);
        ViewHarness harness;
        harness.delegate().showWindow();
        QQuickView* window = harness.delegate().mainWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        harness.settle();
        const QRect free({0, 0}, c.screen);
        const QRect frame = window->frameGeometry();
        EXPECT_EQ(window->size(), c.expected) << c.screen.width() << "x" << c.screen.height();
        if (c.expected.width() + 4 <= c.screen.width() && c.expected.height() + 4 <= c.screen.height()) {
            EXPECT_TRUE(free.contains(frame)) << c.screen.width() << "x" << c.screen.height();
            // Centred as the frame was known when it was placed: to within it.
            EXPECT_LE(std::abs(frame.center().x() - free.center().x()), 2);
            EXPECT_LE(std::abs(frame.center().y() - free.center().y()), 2);
        } else {
            EXPECT_EQ(frame.topLeft(), free.topLeft());
        }
    }
}

// Fitted again once the window manager has framed it (no frame is known
// before), unless its size was changed meanwhile; later moves are the user's.
TEST(WindowFit, SizeAndPlaceFollowTheFrameAndTheFreeArea) {
    const QSize preferred(960, 700), least(760, 540);
    const QMargins openbox(1, 22, 1, 5);
    const struct {
        QRect free;
        QMargins frame;
        QSize size;
        QPoint corner;
    } cases[] = {
        {{0, 0, 1280, 800}, {}, {960, 700}, {160, 50}},
        {{0, 0, 1280, 720}, openbox, {960, 693}, {159, 0}},
        {{0, 28, 1280, 692}, openbox, {960, 665}, {159, 28}},  // under a panel
        {{100, 0, 1180, 800}, openbox, {960, 700}, {209, 36}},  // beside a dock
        {{0, 0, 640, 400}, openbox, {760, 540}, {0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WindowFit::size(preferred, least, c.free, c.frame), c.size);
        EXPECT_EQ(WindowFit::framePosition(c.size, c.free, c.frame), c.corner);
    }
}

// Where no tray icon offers "Quit Veltrane", the sidebar's foot does.
TEST(StudioWindow, OffersQuitOnlyWhereNoTrayDoesAndQuitsThroughTheTerminationRule) {
    ViewHarness harness;
    harness.delegate().showWindow();
    QQuickItem* root = harness.delegate().mainWindow()->rootObject();
    QQuickItem* quit = ViewHarness::find(root, "quitButton");
    ASSERT_NE(quit, nullptr);
    EXPECT_FALSE(quit->isVisible());

    int quitRequests = 0;
    harness.delegate().setTerminationHandler([&] { ++quitRequests; });
    harness.delegate().setQuitOffered(true);
    harness.settle();
    EXPECT_TRUE(quit->isVisible());
    EXPECT_EQ(ViewHarness::text(quit), "Quit Veltrane");
    EXPECT_EQ(ViewHarness::accessibleName(quit), "Quit Veltrane");
    // Inside the sidebar, below its last row.
    QQuickItem* sidebar = ViewHarness::find(root, "sidebar");
    const QRectF area = quit->mapRectToItem(sidebar, QRectF(0, 0, quit->width(), quit->height()));
    EXPECT_TRUE(QRectF(0, 0, sidebar->width(), sidebar->height()).contains(area));
    QQuickItem* lastRow = ViewHarness::find(root, "sidebarRow" + QString::number(WorkspacePage::Help));
    EXPECT_GT(area.top(), lastRow->mapRectToItem(sidebar, QRectF(0, 0, lastRow->width(), lastRow->height())).bottom());
    harness.click(quit);
    EXPECT_EQ(quitRequests, 1);

    harness.delegate().setQuitOffered(false);
    harness.delegate().setTerminationHandler({});
    harness.settle();
    EXPECT_FALSE(quit->isVisible());
}

}  // namespace
}  // namespace veltrane::testing
