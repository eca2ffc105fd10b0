// SPDX-License-Identifier: GPL-3.0-or-later
// The studio window over the real models.
#include <gtest/gtest.h>

#include <QQuickView>

#include "view_harness.h"

namespace veltrane::testing {
namespace {

// Drives the studio window through the application's delegate, as the tray and other parts would.
// The window is made at the first request and the same one is shown again later, so its page
// survives closing and minimising. Offering to quit is a switch on the delegate that the sidebar's
// button follows, and a click on it ends in the termination handler the test has put in place.
TEST(StudioWindow, IsCreatedOnceAndKeepsItsPage) {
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
    // Closing must only hide the window: the next request names no page, so it has to bring back
    // the same object, still on Help.
    window->close();
    harness.delegate().showWindow();
    EXPECT_EQ(harness.delegate().mainWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(harness.delegate().selection().page(), WorkspacePage::Help);

    // A minimised window comes back.
    window->showMinimized();
    // Asserted first, because on a platform that ignored the request the restore below would prove
    // nothing.
    ASSERT_TRUE(window->windowState() & Qt::WindowMinimized);
    harness.delegate().showWindow();
    EXPECT_FALSE(window->windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(window->isVisible());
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
    // The handler counts in place of ending the program, so the click can be followed to its end
    // within the test.
    harness.delegate().setTerminationHandler([&] { ++quitRequests; });
    harness.delegate().setQuitOffered(true);
    harness.settle();
    EXPECT_TRUE(quit->isVisible());
    EXPECT_EQ(ViewHarness::text(quit), "Quit Veltrane");
    EXPECT_EQ(ViewHarness::accessibleName(quit), "Quit Veltrane");
    // Inside the sidebar, below its last row.
    QQuickItem* sidebar = ViewHarness::find(root, "sidebar");
    // Mapped into the sidebar's coordinates, so that containment and the order below the last row
    // can be compared directly.
    const QRectF area = quit->mapRectToItem(sidebar, QRectF(0, 0, quit->width(), quit->height()));
    EXPECT_TRUE(QRectF(0, 0, sidebar->width(), sidebar->height()).contains(area));
    QQuickItem* lastRow = ViewHarness::find(root, "sidebarRow" + QString::number(WorkspacePage::Help));
    EXPECT_GT(area.top(), lastRow->mapRectToItem(sidebar, QRectF(0, 0, lastRow->width(), lastRow->height())).bottom());
    harness.click(quit);
    EXPECT_EQ(quitRequests, 1);

    harness.delegate().setQuitOffered(false);
    // Dropped before the test ends: the handler refers to the local counter, which is destroyed
    // before the harness declared above it.
    harness.delegate().setTerminationHandler({});
    harness.settle();
    EXPECT_FALSE(quit->isVisible());
}

}  // namespace
}  // namespace veltrane::testing
