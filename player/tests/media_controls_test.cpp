// SPDX-License-Identifier: GPL-3.0-or-later
// The player on a private session bus, driven by clients nobody here wrote:
// playerctl for the player's state, position, transport and the changes it
// announces, dbus-send for the application's own interface.
#include "audio_player.h"
#include "bus_clients.h"
#include "media_controls.h"
#include "player_test_support.h"
#include "playlist_record.h"
#include "preferences.h"
#include "private_session_bus.h"
#include "scripted_file_dialogs.h"
#include "scripted_player_backend.h"

#include <QDBusConnection>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string_view>
#include <unistd.h>

namespace veltrane {
namespace {

using testing::BusClient;
using testing::settle;
using testing::waitUntil;
using Status = PlayerBackend::ItemStatus;

// Exercises the player's media-control interface from outside the process: the fixture joins a
// private bus, builds the player on a scripted backend, and command-line clients then read and
// command it. A test either changes the player directly and compares what a client reads, or sends
// a client request and looks at the calls the backend recorded. The backend reports nothing by
// itself, so each test sets its duration, readiness and time by hand and lets settle() deliver the
// posted events. The connection name here is shared by set-up and tear-down, because Qt finds a
// connection by its name when closing it.
const QString kConnection = QStringLiteral("media-controls-test");
// Compared as string_view, so the text counts and not the address; a difference stops the build
// instead of leaving clients asking a name nobody owns.
static_assert(std::string_view(BusClient::kServiceName) == MediaControls::kServiceName);
static_assert(std::string_view(BusClient::kObjectPath) == MediaControls::kObjectPath);

// Standard error of this process, while it lives.
class CapturedStandardError {
public:
    // Redirects descriptor 2 itself rather than a stream object, so output is caught whichever
    // library writes it. The flush comes first, so text buffered earlier still goes to the old
    // target and not into the file.
    CapturedStandardError() {
        file_.open();
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        dup2(file_.handle(), STDERR_FILENO);
    }
    // Also covers a scope left without calling text(), which would otherwise leave the process
    // writing to the temporary file. The body runs before file_ is destroyed, so descriptor 2 is
    // back in place by then.
    ~CapturedStandardError() { restore(); }
    // Ends the capture: later output goes to the real standard error. The duplicated descriptor
    // shares its offset with the file, which the writes have left at the end, hence the seek to 0
    // before reading.
    QString text() {
        restore();
        file_.seek(0);
        return QString::fromUtf8(file_.readAll());
    }

private:
    // May run twice, from text() and from the destructor; saved_ going back to -1 makes the second
    // run do nothing. The flush must precede dup2, or text still buffered would miss the capture.
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }
    QTemporaryFile file_;
    int saved_ = -1;
};

// First in the program: the line is said once per process, whatever the reason.
TEST(MediaControlsWithoutBusTest, DoesNothingAndSaysSoOnce) {
    // The player reads the stored playlist when it is built, so a record left by another test
    // would be loaded here.
    Preferences().remove(AudioPlayer::key());
    AudioPlayer player(std::make_unique<ScriptedPlayerBackend>(), std::make_shared<ScriptedFileDialogs>());
    const QString name = QStringLiteral("no-bus");
    QString said;
    {
        CapturedStandardError captured;
        // Nothing listens at this path, so the result is a connection object that is not
        // connected, which is the state both controls are given.
        const QDBusConnection nowhere =
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/veltrane-test-bus"), name);
        MediaControls first(player, {}, {}, nowhere);
        MediaControls second(player, {}, {}, nowhere);
        EXPECT_FALSE(first.registered());
        EXPECT_FALSE(second.registered());
        said = captured.text();
    }
    // Comes after the block because Qt closes a named connection only once no QDBusConnection
    // object refers to it any more.
    QDBusConnection::disconnectFromBus(name);
    EXPECT_TRUE(said.startsWith(QStringLiteral("Veltrane does not answer the desktop's media keys: there is no session bus")))
        << said.toStdString();
    // Two controls were built, so a single line break shows that the second one added no line of
    // its own.
    EXPECT_EQ(said.count(QLatin1Char('\n')), 1) << said.toStdString();
}

// Holds one complete player on its own bus for each test. GoogleTest makes a new fixture object
// per test, so the counters start at 0 and the entries are built afresh.
class MediaControlsTest : public ::testing::Test {
protected:
    // Each step needs the one before: the bus, a connection to it, the stored playlist, the player
    // that loads that playlist, and last the controls that publish the player. A failed ASSERT
    // here skips the test body, but TearDown still runs.
    void SetUp() override {
        bus_ = testing::PrivateSessionBus::start();
        ASSERT_TRUE(bus_);
        connection_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus_->address(), kConnection));
        ASSERT_TRUE(connection_->isConnected());
        Preferences().setData(AudioPlayer::key(), encodePlaylist({tracks_[0], tracks_[1], tracks_[2]}));
        auto backend = std::make_unique<ScriptedPlayerBackend>();
        // The raw pointer is taken before the move below, which leaves the unique_ptr empty.
        backend_ = backend.get();
        player_ = std::make_unique<AudioPlayer>(std::move(backend), std::make_shared<ScriptedFileDialogs>());
        // The two callbacks only count, so a test can tell a raise from a quit. They capture the
        // fixture, which outlives controls_.
        controls_ = std::make_unique<MediaControls>(*player_, [this] { ++raised_; }, [this] { ++quits_; },
                                                    *connection_);
        ASSERT_TRUE(controls_->registered());
    }

    // Takes things down in reverse, since the controls refer to the player. The connection object
    // goes before the disconnect by name, and the bus goes last. Resetting an empty pointer is
    // harmless, so this also works after a set-up that stopped halfway.
    void TearDown() override {
        controls_.reset();
        player_.reset();
        connection_.reset();
        QDBusConnection::disconnectFromBus(kConnection);
        bus_.reset();
    }

    // Plays a playlist entry and lets it become ready.
    void startTrack(int index, double duration = 180) {
        player_->play(tracks_[index]);
        // The duration is in place before readiness is reported, so it is already there when the
        // player handles that report.
        backend_->setDuration(duration);
        backend_->setItemStatus(Status::Ready);
        settle();
        // A failed ASSERT in a helper returns from the helper alone; the calling test goes on.
        ASSERT_EQ(player_->status(), QStringLiteral("Playing"));
    }

    // Does what startTrack() does for an address outside the playlist. A duration of 0 stands for
    // a stream without a length, and no playlist entry is current afterwards.
    void startStream() {
        player_->openStream(QStringLiteral("https://radio.example/live"));
        backend_->setDuration(0);
        backend_->setItemStatus(Status::Ready);
        settle();
        ASSERT_EQ(player_->status(), QStringLiteral("Playing"));
    }

    const AudioEntry tracks_[3] = {
        AudioEntry(QUrl(QStringLiteral("file:///music/One.flac")), QStringLiteral("One")),
        AudioEntry(QUrl(QStringLiteral("file:///music/Two%20Songs.flac")), QStringLiteral("Two Songs")),
        AudioEntry(QUrl(QStringLiteral("file:///music/Three.flac")), QStringLiteral("Three")),
    };
    std::unique_ptr<testing::PrivateSessionBus> bus_;
    std::unique_ptr<QDBusConnection> connection_;
    // Not owned: it points into the backend that player_ holds and dangles once player_ is reset.
    ScriptedPlayerBackend* backend_ = nullptr;
    std::unique_ptr<AudioPlayer> player_;
    std::unique_ptr<MediaControls> controls_;
    int raised_ = 0;
    int quits_ = 0;
    BusClient client_;
};

// The bus knows three states while the player has more words of its own, so this checks how they
// are folded together: stalled reads as Playing, finished as Paused, and nothing loaded as
// Stopped.
TEST_F(MediaControlsTest, StatusFollowsPlayPauseAndStop) {
    EXPECT_EQ(client_.playerctl({"status"}), QStringLiteral("Stopped"));
    startTrack(0);
    EXPECT_EQ(client_.playerctl({"status"}), QStringLiteral("Playing"));
    player_->togglePlayback();
    EXPECT_EQ(client_.playerctl({"status"}), QStringLiteral("Paused"));
    player_->togglePlayback();
    backend_->setStalled(true);  // buffering still counts as playing
    settle();
    EXPECT_EQ(client_.playerctl({"status"}), QStringLiteral("Playing"));
    player_->stop();
    EXPECT_EQ(client_.playerctl({"status"}), QStringLiteral("Stopped"));

    // A finished item stays loaded, ready to play again.
    startTrack(2);
    // Index 2 is the last entry. After an earlier one the player would move on to the next entry
    // and not reach Finished.
    backend_->finishItem();
    settle();
    ASSERT_EQ(player_->status(), QStringLiteral("Finished"));
    EXPECT_EQ(client_.playerctl({"status"}), QStringLiteral("Paused"));
}

TEST_F(MediaControlsTest, TransportRequestsGoThroughThePlayer) {
    // Play with nothing loaded starts the playlist.
    EXPECT_EQ(client_.playerctl({"play"}), QString());
    // Current at once, before the backend has reported anything; the lines below then supply the
    // length and the readiness.
    EXPECT_EQ(player_->currentTrack(), tracks_[0].id);
    backend_->setDuration(180);
    backend_->setItemStatus(Status::Ready);
    settle();
    backend_->clearCalls();

    client_.playerctl({"play-pause"});
    // The call log is cumulative from the last clearCalls(), so each expectation below repeats the
    // earlier calls and adds the new ones.
    EXPECT_EQ(backend_->calls(), QStringList{"pause"});
    EXPECT_EQ(player_->status(), QStringLiteral("Paused"));
    client_.playerctl({"play-pause"});
    EXPECT_EQ(backend_->calls(), (QStringList{"pause", "play"}));
    EXPECT_EQ(player_->status(), QStringLiteral("Playing"));

    // Asking for what already holds changes nothing.
    client_.playerctl({"play"});
    client_.playerctl({"pause"});
    client_.playerctl({"pause"});
    // Three requests but one new call: play while playing and the second pause are dropped, so the
    // list grows by a single pause.
    EXPECT_EQ(backend_->calls(), (QStringList{"pause", "play", "pause"}));

    client_.playerctl({"stop"});
    EXPECT_FALSE(player_->loaded());
    EXPECT_EQ(player_->status(), QStringLiteral("Ready"));

    // Stop with nothing loaded leaves the status line as it is.
    player_->openStream(QStringLiteral("http://radio.example/live"));
    // An http address is refused, so nothing is loaded and the status line holds the reason. A
    // stop that reset the status to Ready would wipe that message.
    client_.playerctl({"stop"});
    EXPECT_EQ(player_->status(), QStringLiteral("Enter a direct HTTPS audio or HLS stream URL."));
}

TEST_F(MediaControlsTest, MetadataShowsTheEntryWithItsLengthAndAStreamWithout) {
    // The bars keep the fields apart, so a missing length shows as nothing after the last bar.
    const QStringList format = {"metadata", "--format",
                                "{{mpris:trackid}}|{{xesam:title}}|{{xesam:url}}|{{mpris:length}}"};
    // Lengths go out in microseconds: 200.25 s becomes 200250000, and the quarter second would
    // expose rounding to whole seconds. The track path ends in the id as 32 hex digits, because
    // D-Bus object paths allow neither braces nor hyphens.
    startTrack(1, 200.25);
    // playerctl quotes object paths.
    EXPECT_EQ(client_.playerctl(format),
              QStringLiteral("'/audio/veltrane/nuvel/Track/") +
                  QString::fromLatin1(tracks_[1].id.toByteArray(QUuid::Id128)) +
                  QStringLiteral("'|Two Songs|file:///music/Two%20Songs.flac|200250000"));

    // Opening: no length yet.
    player_->play(tracks_[0]);
    // No readiness is reported for this entry, so the length of the entry before it must not
    // linger in the metadata.
    settle();
    EXPECT_TRUE(client_.playerctl(format).endsWith(QStringLiteral("|One|file:///music/One.flac|")));

    startStream();
    const QString stream = client_.playerctl(format);
    EXPECT_TRUE(stream.startsWith(QStringLiteral("'/audio/veltrane/nuvel/Stream/"))) << stream.toStdString();
    EXPECT_TRUE(stream.endsWith(QStringLiteral("|radio.example|https://radio.example/live|"))) << stream.toStdString();
    // The same address gives the same id, another one another.
    player_->openStream(QStringLiteral("https://radio.example/live"));
    settle();
    EXPECT_EQ(client_.playerctl(format), stream);
    player_->openStream(QStringLiteral("https://radio.example/other"));
    settle();
    // Field 0 is the track id; only that is compared, as the addresses differ in any case.
    EXPECT_NE(client_.playerctl(format).section(QLatin1Char('|'), 0, 0), stream.section(QLatin1Char('|'), 0, 0));

    player_->stop();
    // With nothing loaded the map is empty, which dbus-send prints in this form.
    EXPECT_EQ(client_.property("org.mpris.MediaPlayer2.Player", "Metadata"), QStringLiteral("array [ ]"));
}

TEST_F(MediaControlsTest, NextAndPreviousMoveThroughThePlaylistAndDoNothingOnAStream) {
    startTrack(0);
    EXPECT_EQ(client_.property("org.mpris.MediaPlayer2.Player", "CanGoPrevious"), QStringLiteral("false"));
    EXPECT_EQ(client_.property("org.mpris.MediaPlayer2.Player", "CanGoNext"), QStringLiteral("true"));
    // At the first entry the request is ignored and does not wrap round to the last.
    client_.playerctl({"previous"});
    EXPECT_EQ(player_->currentTrack(), tracks_[0].id);

    // The current track changes as soon as play begins, so these steps need no readiness report
    // between them.
    client_.playerctl({"next"});
    EXPECT_EQ(player_->currentTrack(), tracks_[1].id);
    EXPECT_EQ(client_.playerctl({"metadata", "title"}), QStringLiteral("Two Songs"));
    client_.playerctl({"next"});
    EXPECT_EQ(player_->currentTrack(), tracks_[2].id);
    EXPECT_EQ(client_.property("org.mpris.MediaPlayer2.Player", "CanGoNext"), QStringLiteral("false"));
    client_.playerctl({"next"});
    EXPECT_EQ(player_->currentTrack(), tracks_[2].id);
    client_.playerctl({"previous"});
    EXPECT_EQ(player_->currentTrack(), tracks_[1].id);
    EXPECT_EQ(player_->title(), QStringLiteral("Two Songs"));

    startStream();
    // Forgets the calls made while opening the stream, so that the empty list below speaks for
    // next and previous alone.
    backend_->clearCalls();
    client_.playerctl({"next"});
    client_.playerctl({"previous"});
    EXPECT_TRUE(backend_->calls().isEmpty());
    EXPECT_EQ(player_->title(), QStringLiteral("radio.example"));
    EXPECT_EQ(client_.property("org.mpris.MediaPlayer2.Player", "CanGoNext"), QStringLiteral("false"));
    EXPECT_EQ(client_.property("org.mpris.MediaPlayer2.Player", "CanGoPrevious"), QStringLiteral("false"));
}

TEST_F(MediaControlsTest, PositionSeeksWithinTheItemAndNotInAStream) {
    startTrack(0, 180);
    backend_->setCurrentTime(3.5);
    // Follows the new time so that the player takes it up before the client asks for the position.
    backend_->tick();
    // playerctl adds the time since it asked, while playing.
    EXPECT_NEAR(client_.playerctl({"position"}).toDouble(), 3.5, 0.05);
    backend_->clearCalls();

    client_.playerctl({"position", "10"});
    EXPECT_EQ(backend_->calls(), QStringList{"seek 10"});
    backend_->tick();
    EXPECT_NEAR(client_.playerctl({"position"}).toDouble(), 10, 0.05);
    client_.playerctl({"position", "5+"});  // relative, through Seek
    client_.playerctl({"position", "30-"});
    // Relative seeks start from the current position: 10 + 5 gives 15, and 15 - 30 would be -15,
    // which is held at 0.
    EXPECT_EQ(backend_->calls(), (QStringList{"seek 10", "seek 15", "seek 0"}));

    // Outside the item: ignored, as the protocol asks.
    backend_->clearCalls();
    // One second beyond the 180-second length, so no seek reaches the backend.
    client_.playerctl({"position", "181"});
    EXPECT_TRUE(backend_->calls().isEmpty());
    // 20000000 microseconds is 20 s, well inside the item, so only the foreign track id can be the
    // reason for ignoring it.
    client_.call("org.mpris.MediaPlayer2.Player.SetPosition",
                 {"objpath:/audio/veltrane/nuvel/Track/00000000000000000000000000000000", "int64:20000000"});
    EXPECT_TRUE(backend_->calls().isEmpty());  // about another track

    startStream();
    backend_->clearCalls();
    EXPECT_EQ(client_.property("org.mpris.MediaPlayer2.Player", "CanSeek"), QStringLiteral("false"));
    // playerctl itself asks no more of a player that cannot seek; other clients may.
    client_.playerctl({"position", "10"});
    client_.playerctl({"position", "10+"});
    // playerctl prints the path in quotes, which must go before it can serve as a D-Bus argument.
    // With the stream's own id in the request, only its inability to seek can turn the request
    // down.
    const QString stream = client_.playerctl({"metadata", "mpris:trackid"}).remove(QLatin1Char('\''));
    client_.call("org.mpris.MediaPlayer2.Player.SetPosition",
                 {QStringLiteral("objpath:") + stream, "int64:10000000"});
    client_.call("org.mpris.MediaPlayer2.Player.Seek", {"int64:10000000"});
    EXPECT_TRUE(backend_->calls().isEmpty());
    EXPECT_EQ(player_->status(), QStringLiteral("Playing"));
}

TEST_F(MediaControlsTest, EveryChangeArrivesAsPropertiesChangedAndSeeksAsSeeked) {
    startTrack(0, 180);
    testing::BusWatcher monitor({"dbus-monitor", "--session", "type='signal',path='/org/mpris/MediaPlayer2'"});
    // The bus greets a new client with this signal, so waiting for it makes sure the monitor is
    // connected before anything it should see happens.
    ASSERT_TRUE(monitor.waitForLine(QStringLiteral("NameAcquired"), true));
    // playerctl prints what it knows at once, then every change it is told of.
    testing::BusWatcher follow({"playerctl", "-p", "veltrane", "--follow", "metadata", "--format",
                                "{{status}} {{xesam:title}} {{mpris:length}}"});
    ASSERT_TRUE(follow.waitForLine(QStringLiteral("Playing One 180000000")));

    player_->togglePlayback();
    EXPECT_TRUE(follow.waitForLine(QStringLiteral("Paused One 180000000")));
    // A load passes through a stop and a pause before it plays: one change on the bus.
    ASSERT_TRUE(monitor.waitForLine(QStringLiteral("string \"Paused\""), true));
    // Taken only after the Paused signal has been seen, or that late arrival would count as part
    // of the load.
    const int beforeLoad = monitor.count(QStringLiteral("member=PropertiesChanged"));
    player_->play(tracks_[1]);
    settle();
    // The trailing space is the empty length field: the new entry has no duration until the lines
    // below report 90 s.
    EXPECT_TRUE(follow.waitForLine(QStringLiteral("Playing Two Songs ")));
    // Waits for the signal before counting, since a count taken too early would miss it.
    EXPECT_TRUE(monitor.waitForLine(QStringLiteral("string \"Playing\""), true));
    EXPECT_EQ(monitor.count(QStringLiteral("member=PropertiesChanged")), beforeLoad + 1);
    backend_->setDuration(90);
    backend_->setItemStatus(Status::Ready);
    settle();
    EXPECT_TRUE(follow.waitForLine(QStringLiteral("Playing Two Songs 90000000")));

    // A paused seek moves nothing but the position: Seeked tells it.
    player_->togglePlayback();
    EXPECT_TRUE(follow.waitForLine(QStringLiteral("Paused Two Songs 90000000")));
    player_->seek(42.5);
    EXPECT_TRUE(monitor.waitForLine(QStringLiteral("member=Seeked"), true));
    EXPECT_TRUE(monitor.waitForLine(QStringLiteral("int64 42500000"), true));

    // Playing on changes only the position, which is never announced.
    player_->togglePlayback();
    EXPECT_TRUE(follow.waitForLine(QStringLiteral("Playing Two Songs 90000000")));
    EXPECT_TRUE(monitor.waitForLine(QStringLiteral("string \"Playing\""), true));
    const int changes = monitor.count(QStringLiteral("member=PropertiesChanged"));
    // Ten ticks from 43 s to 47.5 s. A single announcement among them would break the count after
    // the stop, which allows for exactly one more change.
    for (int i = 0; i < 10; ++i) {
        backend_->setCurrentTime(43 + i * 0.5);
        backend_->tick();
        settle();
    }
    player_->stop();
    EXPECT_TRUE(follow.waitForLine(QString()));  // nothing loaded: no metadata to show
    EXPECT_TRUE(monitor.waitForLine(QStringLiteral("string \"Stopped\""), true));
    EXPECT_EQ(monitor.count(QStringLiteral("member=PropertiesChanged")), changes + 1)
        << monitor.output().toStdString();
}

TEST_F(MediaControlsTest, ApplicationInterfaceNamesVeltraneAndRaisesAndQuits) {
    const char* root = "org.mpris.MediaPlayer2";
    EXPECT_EQ(client_.property(root, "Identity"), QStringLiteral("Veltrane"));
    EXPECT_EQ(client_.property(root, "DesktopEntry"), QStringLiteral("audio.veltrane.nuvel"));
    EXPECT_EQ(client_.property(root, "CanRaise"), QStringLiteral("true"));
    EXPECT_EQ(client_.property(root, "CanQuit"), QStringLiteral("true"));
    EXPECT_EQ(client_.property(root, "HasTrackList"), QStringLiteral("false"));
    EXPECT_EQ(client_.property("org.mpris.MediaPlayer2.Player", "Volume"), QStringLiteral("0.5"));
    EXPECT_EQ(client_.property("org.mpris.MediaPlayer2.Player", "CanControl"), QStringLiteral("true"));

    client_.call("org.mpris.MediaPlayer2.Raise");
    // The request reaches the callback through this process's event loop, which waitUntil() keeps
    // running for up to two seconds.
    EXPECT_TRUE(waitUntil([&] { return raised_ == 1; }, 2000));
    EXPECT_EQ(quits_, 0);
    client_.call("org.mpris.MediaPlayer2.Quit");
    EXPECT_TRUE(waitUntil([&] { return quits_ == 1; }, 2000));
    EXPECT_EQ(raised_, 1);

    // Volume is the player's own level; other programs may not open addresses.
    EXPECT_NE(client_.call("org.freedesktop.DBus.Properties.Set",
                           {"string:org.mpris.MediaPlayer2.Player", "string:Volume", "variant:double:1"}),
              0);
    // Receives the client's exit code. It starts at 0, the code for success, so a client that did
    // not report would fail the check below.
    int opened = 0;
    client_.playerctl({"open", "https://radio.example/live"}, &opened);
    EXPECT_NE(opened, 0);
    EXPECT_FALSE(player_->loaded());
    EXPECT_EQ(client_.property("org.mpris.MediaPlayer2.Player", "Volume"), QStringLiteral("0.5"));
}

TEST_F(MediaControlsTest, SecondPlayerFindsTheNameTakenAndLeavesTheFirstInPlace) {
    const QString name = QStringLiteral("second-player");
    {
        // A connection under a name of its own is a separate client to the bus, so it competes for
        // the service name that controls_ already holds.
        const QDBusConnection other = QDBusConnection::connectToBus(bus_->address(), name);
        MediaControls second(*player_, {}, {}, other);
        EXPECT_FALSE(second.registered());
        startTrack(0);
    }
    // The second controls object is gone by now; its destruction must not give up the first one's
    // name, which the two checks below would notice.
    QDBusConnection::disconnectFromBus(name);
    EXPECT_EQ(client_.playerctl({"status"}), QStringLiteral("Playing"));
    EXPECT_EQ(client_.playerctl({"-l"}), QStringLiteral("veltrane"));
}

}  // namespace
}  // namespace veltrane
