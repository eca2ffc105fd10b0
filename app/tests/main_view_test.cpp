// The studio window over the real models.
#include <gtest/gtest.h>

#include <QQuickView>

#include "app_delegate_bridge.h"
#include "view_harness.h"

namespace veltrane::testing {
namespace {

TEST(StudioWindow, IsCreatedOnceAndKeepsItsPage) {
    ViewHarness harness;
    AppDelegate::showWindow(&harness.route(), &harness.player());
    QQuickView* window = AppDelegate::mainWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->rootObject(), nullptr);
    EXPECT_EQ(window->title(), "Veltrane");
    EXPECT_EQ(window->minimumSize(), QSize(760, 540));
    EXPECT_EQ(window->size(), QSize(960, 700));
    EXPECT_EQ(window->rootObject()->property("navigationTitle").toString(), "Sound Studio");

    AppDelegate::showWindow(&harness.route(), &harness.player(), WorkspacePage::Help);
    EXPECT_EQ(AppDelegate::mainWindow(), window);
    EXPECT_EQ(window->rootObject()->property("navigationTitle").toString(), "Help");
    window->close();
    AppDelegate::showWindow(&harness.route(), &harness.player());
    EXPECT_EQ(AppDelegate::mainWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(AppDelegate::selection().page(), WorkspacePage::Help);

    // A minimised window comes back.
    window->showMinimized();
    ASSERT_TRUE(window->windowState() & Qt::WindowMinimized);
    AppDelegate::showWindow(&harness.route(), &harness.player());
    EXPECT_FALSE(window->windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(window->isVisible());
}

// Where no tray icon offers "Quit Veltrane", the sidebar's foot does.
TEST(StudioWindow, OffersQuitOnlyWhereNoTrayDoesAndQuitsThroughTheTerminationRule) {
    ViewHarness harness;
    AppDelegate::showWindow(&harness.route(), &harness.player());
    QQuickItem* root = AppDelegate::mainWindow()->rootObject();
    QQuickItem* quit = ViewHarness::find(root, "quitButton");
    ASSERT_NE(quit, nullptr);
    EXPECT_FALSE(quit->isVisible());

    int quitRequests = 0;
    AppDelegate::terminationHandler() = [&] { ++quitRequests; };
    AppDelegateBridge::setQuitOffered(true);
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

    AppDelegateBridge::setQuitOffered(false);
    AppDelegate::terminationHandler() = {};
    harness.settle();
    EXPECT_FALSE(quit->isVisible());
}

}  // namespace
}  // namespace veltrane::testing
