// SPDX-License-Identifier: GPL-3.0-or-later
// The studio window over the real models.
#include <gtest/gtest.h>

#include <QQuickView>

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

}  // namespace
}  // namespace veltrane::testing
