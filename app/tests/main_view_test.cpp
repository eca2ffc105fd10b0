// The studio window over the real models.
#include <gtest/gtest.h>

#include <QQuickView>

#include "view_harness.h"

namespace veltrane::testing {
namespace {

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

}  // namespace
}  // namespace veltrane::testing
