// SPDX-License-Identifier: GPL-3.0-or-later
// The player's backend made on the first item only: nothing of the media
// framework before, and once made the player works through it unchanged.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include "audio_player.h"
#include "lazy_player_backend.h"
#include "scripted_file_dialogs.h"
#include "scripted_player_backend.h"

namespace veltrane {
namespace {

TEST(LazyPlayerBackend, AnswersAsABackendWithoutAnItemUntilTheFirstLoad) {
    int made = 0;
    LazyPlayerBackend lazy([&] {
        ++made;
        return std::make_unique<ScriptedPlayerBackend>();
    });
    lazy.play();
    lazy.pause();
    lazy.unload();
    bool answered = false;
    lazy.seek(3, [&](bool finished) { answered = finished; });
    EXPECT_EQ(lazy.currentItem(), 0u);
    EXPECT_EQ(lazy.currentTime(), 0.0);
    EXPECT_EQ(lazy.duration(), 0.0);
    EXPECT_EQ(lazy.itemStatus(), PlayerBackend::ItemStatus::Pending);
    EXPECT_EQ(lazy.timeControl(), PlayerBackend::TimeControl::Paused);
    EXPECT_FALSE(answered);  // later, as a real backend answers
    QCoreApplication::processEvents();
    EXPECT_TRUE(answered);
    EXPECT_EQ(made, 0);
    EXPECT_FALSE(lazy.made());

    EXPECT_NE(lazy.load(QUrl("https://radio.example/stream")), 0u);
    EXPECT_EQ(made, 1);
    lazy.load(QUrl("https://radio.example/other"));
    EXPECT_EQ(made, 1);
}

TEST(LazyPlayerBackend, ThePlayerPlaysThroughItAndHearsItsEvents) {
    ScriptedPlayerBackend* scripted = nullptr;
    auto lazy = std::make_unique<LazyPlayerBackend>([&] {
        auto made = std::make_unique<ScriptedPlayerBackend>();
        scripted = made.get();
        return made;
    });
    AudioPlayer player(std::move(lazy), std::make_shared<ScriptedFileDialogs>());
    EXPECT_EQ(scripted, nullptr);  // a player that never played made nothing
    player.openStream("https://radio.example/stream");
    ASSERT_NE(scripted, nullptr);
    EXPECT_EQ(scripted->calls(), (QStringList{"load https://radio.example/stream", "play"}));
    scripted->setItemStatus(PlayerBackend::ItemStatus::Ready);
    QCoreApplication::processEvents();
    EXPECT_TRUE(player.playing());
    scripted->failItem();
    QCoreApplication::processEvents();
    EXPECT_FALSE(player.playing());
}

}  // namespace
}  // namespace veltrane
