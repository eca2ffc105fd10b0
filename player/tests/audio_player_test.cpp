// SPDX-License-Identifier: GPL-3.0-or-later
// The player's states and transitions, driven through a scripted backend:
// opening, buffering, playing, paused, finished, both failures, the address
// hint, advancing through the playlist, restarting, seeking and stale events.
#include "audio_player.h"
#include "media_player_backend.h"
#include "player_test_support.h"
#include "playlist_record.h"
#include "preferences.h"
#include "scripted_file_dialogs.h"
#include "scripted_player_backend.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace veltrane {
namespace {

using testing::settle;
using Status = PlayerBackend::ItemStatus;

const QString kIdleTitle = QStringLiteral("Choose a file or enter a stream URL");
const QString kOpening = QStringLiteral("Opening audio\u2026");
const QString kBuffering = QStringLiteral("Buffering\u2026");
const QString kUnplayable = QStringLiteral("Unable to play this source. Check the format or stream URL.");
const QString kDropped = QStringLiteral("Playback ended because the source became unavailable.");
const QString kHint = QStringLiteral("Enter a direct HTTPS audio or HLS stream URL.");

DirectoryStation station(const QString& name, const QString& address) {
    return DirectoryStation{QStringLiteral("9617a958-0601-11e8-ae97-52543be04c81"), name,
                            QStringLiteral("Norway"), QStringLiteral("jazz"), address};
}

class AudioPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Preferences preferences;
        preferences.setData(AudioPlayer::key(),
                            encodePlaylist({tracks_[0], tracks_[1], tracks_[2]}));
        auto backend = std::make_unique<ScriptedPlayerBackend>();
        backend_ = backend.get();
        player_ = std::make_unique<AudioPlayer>(std::move(backend),
                                                std::make_shared<ScriptedFileDialogs>());
        ASSERT_EQ(player_->playlist().size(), 3);
    }

    // Plays a track and lets it become ready and start.
    void startTrack(int index, double duration = 180) {
        player_->play(tracks_[index]);
        backend_->setDuration(duration);
        backend_->setItemStatus(Status::Ready);
        settle();
        ASSERT_EQ(player_->status(), QStringLiteral("Playing"));
    }

    void expectIdle(const QString& status = QStringLiteral("Ready")) {
        EXPECT_EQ(player_->title(), kIdleTitle);
        EXPECT_EQ(player_->status(), status);
        EXPECT_FALSE(player_->playing());
        EXPECT_FALSE(player_->loaded());
        EXPECT_EQ(player_->currentTrack(), std::nullopt);
        EXPECT_EQ(player_->elapsed(), 0);
        EXPECT_EQ(player_->duration(), 0);
        EXPECT_EQ(backend_->currentItem(), 0u);
    }

    const AudioEntry tracks_[3] = {
        AudioEntry(QUrl(QStringLiteral("file:///music/One.flac")), QStringLiteral("One")),
        AudioEntry(QUrl(QStringLiteral("file:///music/Two.flac")), QStringLiteral("Two")),
        AudioEntry(QUrl(QStringLiteral("file:///music/Three.flac")), QStringLiteral("Three")),
    };
    ScriptedPlayerBackend* backend_ = nullptr;
    std::unique_ptr<AudioPlayer> player_;
};

TEST_F(AudioPlayerTest, StartsIdle) {
    expectIdle();
    EXPECT_EQ(player_->address(), QString());
}

TEST_F(AudioPlayerTest, PlayOpensTheEntryThenPlaysWhenReady) {
    player_->play(tracks_[1]);

    EXPECT_EQ(backend_->calls(), (QStringList{"pause", "unload", "load file:///music/Two.flac", "play"}));
    EXPECT_EQ(player_->title(), QStringLiteral("Two"));
    EXPECT_EQ(player_->status(), kOpening);
    EXPECT_TRUE(player_->loaded());
    EXPECT_EQ(player_->currentTrack(), tracks_[1].id);
    settle();
    // Asked to play but not ready yet: still opening, counted as playing.
    EXPECT_EQ(player_->status(), kOpening);
    EXPECT_TRUE(player_->playing());

    backend_->setDuration(200.5);
    backend_->setCurrentTime(0.25);
    backend_->setItemStatus(Status::Ready);
    EXPECT_EQ(player_->status(), kOpening);  // picked up from the event loop
    settle();
    EXPECT_EQ(player_->status(), QStringLiteral("Playing"));
    EXPECT_TRUE(player_->playing());
    EXPECT_EQ(player_->duration(), 200.5);
    EXPECT_EQ(player_->elapsed(), 0.25);
}

TEST_F(AudioPlayerTest, WaitingForDataShowsBufferingAndCountsAsPlaying) {
    startTrack(0);
    backend_->setStalled(true);
    settle();
    EXPECT_EQ(player_->status(), kBuffering);
    EXPECT_TRUE(player_->playing());

    backend_->setStalled(false);
    settle();
    EXPECT_EQ(player_->status(), QStringLiteral("Playing"));
}

// Qt's media states as the player reads them while asked to play: buffering
// with enough data plays on, stalled waits ("Buffering…").
TEST(MediaPlayerBackendTest, BufferingMediaPlaysAndStalledMediaWaits) {
    using TimeControl = PlayerBackend::TimeControl;
    const struct {
        QMediaPlayer::MediaStatus status;
        TimeControl playing;  // in PlayingState
        TimeControl failed;   // the same once the item failed
    } cases[] = {
        {QMediaPlayer::BufferingMedia, TimeControl::Playing, TimeControl::Paused},
        {QMediaPlayer::BufferedMedia, TimeControl::Playing, TimeControl::Playing},
        {QMediaPlayer::LoadedMedia, TimeControl::Playing, TimeControl::Playing},
        {QMediaPlayer::StalledMedia, TimeControl::Waiting, TimeControl::Paused},
        {QMediaPlayer::LoadingMedia, TimeControl::Waiting, TimeControl::Paused},
        {QMediaPlayer::NoMedia, TimeControl::Paused, TimeControl::Paused},
        {QMediaPlayer::EndOfMedia, TimeControl::Paused, TimeControl::Paused},
        {QMediaPlayer::InvalidMedia, TimeControl::Paused, TimeControl::Paused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.status));
        EXPECT_EQ(MediaPlayerBackend::timeControlFor(QMediaPlayer::PlayingState, c.status, false),
                  c.playing);
        EXPECT_EQ(MediaPlayerBackend::timeControlFor(QMediaPlayer::PlayingState, c.status, true),
                  c.failed);
        for (const auto state : {QMediaPlayer::PausedState, QMediaPlayer::StoppedState})
            EXPECT_EQ(MediaPlayerBackend::timeControlFor(state, c.status, false), TimeControl::Paused);
    }
}

TEST_F(AudioPlayerTest, ToggleSwitchesBetweenPausedAndPlaying) {
    startTrack(0);
    backend_->clearCalls();

    player_->togglePlayback();
    EXPECT_EQ(backend_->calls(), QStringList{"pause"});
    EXPECT_EQ(player_->status(), QStringLiteral("Paused"));
    EXPECT_FALSE(player_->playing());
    EXPECT_TRUE(player_->loaded());

    player_->togglePlayback();
    EXPECT_EQ(backend_->calls(), (QStringList{"pause", "play"}));
    EXPECT_EQ(player_->status(), QStringLiteral("Playing"));
    EXPECT_TRUE(player_->playing());
}

TEST_F(AudioPlayerTest, ToggleWithNothingLoadedChangesNothing) {
    QSignalSpy status(player_.get(), &AudioPlayer::statusChanged);
    QSignalSpy playing(player_.get(), &AudioPlayer::playingChanged);
    player_->togglePlayback();
    settle();
    EXPECT_TRUE(backend_->calls().isEmpty());
    EXPECT_EQ(status.count(), 0);
    EXPECT_EQ(playing.count(), 0);
    expectIdle();
}

TEST_F(AudioPlayerTest, SourceThatCannotOpenStopsWithTheFormatText) {
    player_->play(tracks_[0]);
    backend_->setItemStatus(Status::Failed);
    settle();
    expectIdle(kUnplayable);
    EXPECT_EQ(backend_->calls().mid(backend_->calls().size() - 2), (QStringList{"pause", "unload"}));
}

TEST_F(AudioPlayerTest, SourceThatDropsWhilePlayingStopsWithTheUnavailableText) {
    startTrack(0);
    backend_->failItem();
    settle();
    expectIdle(kDropped);
}

TEST_F(AudioPlayerTest, EndOfAMiddleEntryStartsTheNextOne) {
    startTrack(0);
    backend_->clearCalls();
    backend_->finishItem();
    settle();

    EXPECT_EQ(backend_->calls(), (QStringList{"pause", "unload", "load file:///music/Two.flac", "play"}));
    EXPECT_EQ(player_->currentTrack(), tracks_[1].id);
    EXPECT_EQ(player_->title(), QStringLiteral("Two"));
    EXPECT_EQ(player_->status(), kOpening);
    EXPECT_TRUE(player_->loaded());
}

TEST_F(AudioPlayerTest, PlaybackRunsThroughThePlaylistAndStopsAfterTheLast) {
    startTrack(0);
    for (int next = 1; next < 3; ++next) {
        backend_->finishItem();
        settle();
        ASSERT_EQ(player_->currentTrack(), tracks_[next].id);
        backend_->setItemStatus(Status::Ready);
        settle();
        ASSERT_EQ(player_->status(), QStringLiteral("Playing"));
    }
    backend_->setCurrentTime(180);
    backend_->clearCalls();
    backend_->finishItem();
    settle();

    EXPECT_EQ(player_->status(), QStringLiteral("Finished"));
    EXPECT_FALSE(player_->playing());
    EXPECT_TRUE(player_->loaded());
    EXPECT_EQ(player_->currentTrack(), tracks_[2].id);
    EXPECT_EQ(player_->title(), QStringLiteral("Three"));
    EXPECT_EQ(player_->elapsed(), 180);
    EXPECT_TRUE(backend_->calls().isEmpty());  // nothing else loaded

    // The periodic refresh keeps it finished.
    backend_->tick();
    EXPECT_EQ(player_->status(), QStringLiteral("Finished"));
}

TEST_F(AudioPlayerTest, EndReportedBeforeTheTransportStopsReadsFinished) {
    startTrack(2);
    backend_->emitEnded(backend_->currentItem());  // the backend still says it plays
    settle();
    backend_->tick();
    EXPECT_EQ(player_->status(), QStringLiteral("Finished"));
    EXPECT_FALSE(player_->playing());
    EXPECT_TRUE(player_->loaded());
}

TEST_F(AudioPlayerTest, StreamThatEndsDoesNotContinueToThePlaylist) {
    player_->openStream(QStringLiteral("https://radio.example/live"));
    backend_->setItemStatus(Status::Ready);
    settle();
    backend_->finishItem();
    settle();
    EXPECT_EQ(player_->status(), QStringLiteral("Finished"));
    EXPECT_EQ(player_->title(), QStringLiteral("radio.example"));
    EXPECT_EQ(backend_->url(), QUrl(QStringLiteral("https://radio.example/live")));
}

TEST_F(AudioPlayerTest, ToggleAfterFinishedRestartsFromZero) {
    startTrack(2);
    backend_->setCurrentTime(180);
    backend_->finishItem();
    settle();
    ASSERT_EQ(player_->status(), QStringLiteral("Finished"));
    backend_->clearCalls();

    player_->togglePlayback();
    EXPECT_EQ(backend_->calls(), QStringList{"seek 0"});
    EXPECT_EQ(player_->status(), QStringLiteral("Paused"));  // until the seek lands
    backend_->completeSeek();
    EXPECT_EQ(backend_->calls(), (QStringList{"seek 0", "play"}));
    settle();
    EXPECT_EQ(player_->status(), QStringLiteral("Playing"));
    EXPECT_EQ(player_->elapsed(), 0);
    EXPECT_EQ(player_->currentTrack(), tracks_[2].id);
}

TEST_F(AudioPlayerTest, RestartSeekThatLandsTooLateDoesNotPlay) {
    startTrack(2);
    backend_->finishItem();
    settle();

    player_->togglePlayback();
    player_->play(tracks_[0]);  // another item before the seek lands
    backend_->clearCalls();
    backend_->completeSeek();
    EXPECT_TRUE(backend_->calls().isEmpty());

    player_->stop();
    startTrack(2);
    backend_->finishItem();
    settle();
    player_->togglePlayback();
    backend_->clearCalls();
    backend_->completeSeek(false);  // superseded
    EXPECT_TRUE(backend_->calls().isEmpty());
}

TEST_F(AudioPlayerTest, SeekIsClampedToTheItem) {
    startTrack(0, 200);
    backend_->clearCalls();
    player_->seek(-5);
    player_->seek(500);
    player_->seek(42.5);
    player_->seek(std::numeric_limits<double>::quiet_NaN());
    player_->seek(std::numeric_limits<double>::infinity());
    EXPECT_EQ(backend_->calls(), (QStringList{"seek 0", "seek 200", "seek 42.5"}));
}

TEST_F(AudioPlayerTest, SeeksAreAnnouncedWithWhereTheyWent) {
    startTrack(2, 200);
    QSignalSpy seeked(player_.get(), &AudioPlayer::seeked);
    player_->seek(500);
    player_->seek(std::numeric_limits<double>::quiet_NaN());
    player_->seek(42.5);
    ASSERT_EQ(seeked.count(), 2);
    EXPECT_EQ(seeked[0][0].toDouble(), 200);
    EXPECT_EQ(seeked[1][0].toDouble(), 42.5);

    // A restart of a finished item is a jump back to the beginning, once it lands.
    backend_->finishItem();
    settle();
    seeked.clear();
    player_->togglePlayback();
    EXPECT_EQ(seeked.count(), 0);
    backend_->completeSeek();
    ASSERT_EQ(seeked.count(), 1);
    EXPECT_EQ(seeked[0][0].toDouble(), 0);

    // Nothing to seek in a live stream.
    player_->openStream(QStringLiteral("https://radio.example/live"));
    backend_->setDuration(0);
    backend_->setItemStatus(Status::Ready);
    settle();
    seeked.clear();
    player_->seek(5);
    EXPECT_EQ(seeked.count(), 0);
}

TEST_F(AudioPlayerTest, SourceIsTheAddressOfWhatIsLoaded) {
    EXPECT_EQ(player_->source(), QUrl());
    QSignalSpy changed(player_.get(), &AudioPlayer::sourceChanged);
    player_->play(tracks_[1]);
    EXPECT_EQ(player_->source(), tracks_[1].url);
    EXPECT_GT(changed.count(), 0);

    backend_->setItemStatus(Status::Ready);
    backend_->finishItem();
    settle();
    EXPECT_EQ(player_->source(), tracks_[2].url);  // the next entry
    backend_->setItemStatus(Status::Ready);
    backend_->finishItem();
    settle();
    ASSERT_EQ(player_->status(), QStringLiteral("Finished"));
    EXPECT_EQ(player_->source(), tracks_[2].url);  // still loaded

    player_->openStream(QStringLiteral(" https://radio.example/live?id=7\n"));
    EXPECT_EQ(player_->source(), QUrl(QStringLiteral("https://radio.example/live?id=7")));
    player_->openStream(QStringLiteral("http://radio.example/other"));  // refused: nothing changes
    EXPECT_EQ(player_->source(), QUrl(QStringLiteral("https://radio.example/live?id=7")));
    player_->stop();
    EXPECT_EQ(player_->source(), QUrl());

    player_->play(tracks_[0]);
    backend_->setItemStatus(Status::Failed);
    settle();
    EXPECT_EQ(player_->source(), QUrl());
}

TEST_F(AudioPlayerTest, SeekAfterFinishedLeavesFinished) {
    startTrack(2, 200);
    backend_->finishItem();
    settle();
    player_->seek(10);
    backend_->tick();
    EXPECT_EQ(player_->status(), QStringLiteral("Paused"));
    EXPECT_FALSE(player_->playing());
}

TEST_F(AudioPlayerTest, LiveStreamHasZeroDurationAndDoesNotSeek) {
    player_->openStream(QStringLiteral("https://radio.example/live.aac"));
    for (const double length : {std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN(), 0.0, -1.0}) {
        backend_->setDuration(length);
        backend_->setCurrentTime(12);
        backend_->setItemStatus(Status::Ready);
        backend_->tick();
        EXPECT_EQ(player_->duration(), 0) << length;
        EXPECT_EQ(player_->elapsed(), 12);
    }
    backend_->clearCalls();
    player_->seek(5);
    EXPECT_TRUE(backend_->calls().isEmpty());
}

TEST_F(AudioPlayerTest, UnknownOrNegativePositionReadsZero) {
    startTrack(0);
    for (const double time : {std::numeric_limits<double>::quiet_NaN(), -3.0,
                              std::numeric_limits<double>::infinity()}) {
        backend_->setCurrentTime(time);
        backend_->tick();
        EXPECT_EQ(player_->elapsed(), 0) << time;
    }
}

TEST_F(AudioPlayerTest, StreamAddressesFollowTheRule) {
    struct Case {
        const char* text;
        const char* url;  // null: refused
        const char* title;
    };
    const Case cases[] = {
        {"  https://radio.example/live.mp3\n", "https://radio.example/live.mp3", "radio.example"},
        {"HTTPS://radio.example:8443/hls/index.m3u8", "https://radio.example:8443/hls/index.m3u8",
         "radio.example"},
        {"HTTPS://Radio.Example.COM/live", "https://radio.example.com/live", "radio.example.com"},
        {"https://bücher.example/", "https://xn--bcher-kva.example/", "bücher.example"},
        {"http://radio.example/live.mp3", nullptr, nullptr},
        {"https://user@radio.example/live", nullptr, nullptr},
        {"https://user:secret@radio.example/live", nullptr, nullptr},
        {"", nullptr, nullptr},
        {" \t\n", nullptr, nullptr},
        {"https:///live", nullptr, nullptr},
        {"ftp://radio.example/live", nullptr, nullptr},
        {"radio.example/live", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        player_->stop();
        backend_->clearCalls();
        player_->openStream(QString::fromUtf8(c.text));
        if (c.url) {
            EXPECT_EQ(backend_->url(), QUrl(QString::fromUtf8(c.url)));
            EXPECT_EQ(player_->title(), QString::fromUtf8(c.title));
            EXPECT_EQ(player_->currentTrack(), std::nullopt);
            EXPECT_EQ(player_->status(), kOpening);
        } else {
            EXPECT_TRUE(backend_->calls().isEmpty());
            EXPECT_EQ(player_->status(), kHint);
            EXPECT_FALSE(player_->loaded());
            EXPECT_EQ(player_->title(), kIdleTitle);
        }
    }
}

TEST_F(AudioPlayerTest, RefusedAddressLeavesAPlayingSourceAlone) {
    startTrack(1);
    backend_->clearCalls();

    player_->openStream(QStringLiteral("http://radio.example/live"));
    EXPECT_EQ(player_->status(), kHint);
    EXPECT_TRUE(backend_->calls().isEmpty());
    EXPECT_EQ(player_->title(), QStringLiteral("Two"));
    EXPECT_TRUE(player_->playing());
    EXPECT_EQ(player_->currentTrack(), tracks_[1].id);

    backend_->tick();  // the next periodic refresh
    EXPECT_EQ(player_->status(), QStringLiteral("Playing"));
}

TEST_F(AudioPlayerTest, HintStaysWhenNothingIsLoaded) {
    player_->openStream(QStringLiteral("https://user@radio.example/"));
    backend_->tick();
    settle();
    EXPECT_EQ(player_->status(), kHint);
}

TEST_F(AudioPlayerTest, AddressFieldIsOnlyWrittenByItsView) {
    QSignalSpy changes(player_.get(), &AudioPlayer::addressChanged);
    player_->setAddress(QStringLiteral(" https://radio.example/live "));
    player_->openStream(player_->address());
    EXPECT_EQ(player_->address(), QStringLiteral(" https://radio.example/live "));
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(AudioPlayerTest, DirectoryStationPlaysItsAcceptedAddressUnderItsName) {
    player_->playDirectoryStation(station(QStringLiteral("Jazz Radio"),
                                          QStringLiteral("https://stream.example/jazz")));
    EXPECT_EQ(backend_->url(), QUrl(QStringLiteral("https://stream.example/jazz")));
    EXPECT_EQ(player_->title(), QStringLiteral("Jazz Radio"));
    EXPECT_EQ(player_->currentTrack(), std::nullopt);
    EXPECT_FALSE(player_->adjacentTrack(1));
}

TEST_F(AudioPlayerTest, DirectoryStationWithoutAnHttpsAddressDoesNothingVisible) {
    startTrack(0);
    backend_->clearCalls();
    QSignalSpy status(player_.get(), &AudioPlayer::statusChanged);
    QSignalSpy title(player_.get(), &AudioPlayer::titleChanged);

    player_->playDirectoryStation(station(QStringLiteral("Plain"), QStringLiteral("http://stream.example/jazz")));
    player_->playDirectoryStation(station(QStringLiteral("Secret"), QStringLiteral("https://a:b@stream.example/")));

    EXPECT_TRUE(backend_->calls().isEmpty());
    EXPECT_EQ(status.count(), 0);
    EXPECT_EQ(title.count(), 0);
    EXPECT_EQ(player_->title(), QStringLiteral("One"));
}

TEST_F(AudioPlayerTest, EventsForAnItemNoLongerCurrentAreIgnored) {
    startTrack(0);
    const PlayerBackend::Item old = backend_->currentItem();
    startTrack(1);
    backend_->clearCalls();

    backend_->emitEnded(old);
    backend_->emitFailed(old);
    backend_->emitEnded(0);
    settle();

    EXPECT_TRUE(backend_->calls().isEmpty());
    EXPECT_EQ(player_->status(), QStringLiteral("Playing"));
    EXPECT_EQ(player_->currentTrack(), tracks_[1].id);

    // After a stop even the last item is stale.
    const PlayerBackend::Item last = backend_->currentItem();
    player_->stop();
    backend_->emitEnded(last);
    backend_->emitFailed(last);
    settle();
    expectIdle();
}

TEST_F(AudioPlayerTest, StopUnloadsAndResets) {
    startTrack(0);
    backend_->setCurrentTime(30);
    backend_->tick();
    backend_->clearCalls();
    player_->stop();
    EXPECT_EQ(backend_->calls(), (QStringList{"pause", "unload"}));
    expectIdle();
    settle();
    expectIdle();
}

TEST_F(AudioPlayerTest, EveryAssignmentIsAnnounced) {
    startTrack(0);
    QSignalSpy status(player_.get(), &AudioPlayer::statusChanged);
    QSignalSpy elapsed(player_.get(), &AudioPlayer::elapsedChanged);
    backend_->tick();
    backend_->tick();
    EXPECT_EQ(status.count(), 2);
    EXPECT_EQ(elapsed.count(), 2);
    EXPECT_EQ(player_->status(), QStringLiteral("Playing"));
}

}  // namespace
}  // namespace veltrane
