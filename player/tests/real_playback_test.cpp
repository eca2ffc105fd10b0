// SPDX-License-Identifier: GPL-3.0-or-later
// The player on the real Qt Multimedia backend, playing through a private
// PipeWire daemon with pipewire-pulse: generated files, a missing file, an
// HTTPS live stream from a local server, refused addresses, and the desktop's
// media controls driving it from playerctl over a private session bus.
#include "audio_player.h"
#include "bus_clients.h"
#include "gstreamer_trust.h"
#include "local_https_server.h"
#include "media_controls.h"
#include "media_player_backend.h"
#include "pipewire_fixture.h"
#include "player_test_support.h"
#include "preferences.h"
#include "private_session_bus.h"
#include "scripted_file_dialogs.h"

#include <QDBusConnection>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sndfile.h>

#include <gtest/gtest.h>

#include <atomic>

#include <cmath>
#include <memory>
#include <vector>

namespace veltrane {
namespace {

using testing::LocalHttpsServer;
using testing::PipeWireFixture;
using testing::waitUntil;

// These texts are compared for exact equality with what the player reports, so a change of wording
// in the player makes the waits below time out instead of failing to compile.
const QString kPlaying = QStringLiteral("Playing");
const QString kFinished = QStringLiteral("Finished");
const QString kUnplayable = QStringLiteral("Unable to play this source. Check the format or stream URL.");
const QString kHint = QStringLiteral("Enter a direct HTTPS audio or HLS stream URL.");
const QString kIdleTitle = QStringLiteral("Choose a file or enter a stream URL");

// A stereo sine written with libsndfile; `format` picks the container.
bool writeTone(const QString& path, int format, double seconds, double frequency, int rate = 48000) {
    // The struct starts zeroed. For writing, libsndfile needs the rate, channel count and format
    // set before sf_open, and it returns null when it cannot write that combination or open the
    // path.
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = format;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file) return false;
    // The cast drops any fraction of a frame. At 48000 Hz, 0.8 s gives 38400 frames, so the
    // interleaved buffer holds 76800 floats.
    const sf_count_t frames = static_cast<sf_count_t>(seconds * rate);
    std::vector<float> samples(static_cast<size_t>(frames) * 2);
    for (sf_count_t i = 0; i < frames; ++i) {
        // A peak of 0.25 gives an RMS of about 0.177 before the player's volume applies, far above
        // the 0.01 that the level check asks for. Both channels get the same value.
        const float value = static_cast<float>(0.25 * std::sin(2 * M_PI * frequency * double(i) / rate));
        samples[size_t(i) * 2] = value;
        samples[size_t(i) * 2 + 1] = value;
    }
    // sf_writef_float counts frames, not single samples, so the result is compared with frames.
    // The close stands first in the && so that it runs even after a short write, and its own
    // failure also makes the tone unusable.
    const bool written = sf_writef_float(file, samples.data(), frames) == frames;
    return sf_close(file) == 0 && written;
}

// The fixture starts one sound daemon per test suite but builds a new player, backend and
// temporary directory for each test. StreamTest inherits the suite hooks, and googletest runs them
// once for each suite, so it gets a daemon of its own.
class RealPlaybackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The static member is a raw pointer, so release() passes ownership to the suite and
        // TearDownTestSuite has to delete it. That ends the daemon when the suite ends rather than
        // at process exit.
        daemon_ = PipeWireFixture::start({.wireplumber = true, .pulse = true}).release();
    }
    static void TearDownTestSuite() {
        delete daemon_;
        daemon_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(files_.isValid());
        // This has to come before the AudioPlayer is built, so that nothing an earlier test or run
        // stored under its key reaches the new player. The tests count on such a fresh start, for
        // instance when they expect a volume of 0.5.
        Preferences().remove(AudioPlayer::key());
        auto backend = std::make_unique<MediaPlayerBackend>();
        // The pointer is taken before the move because the player owns the backend from then on.
        // backend_ stays valid only as long as player_ exists.
        backend_ = backend.get();
        player_ = std::make_unique<AudioPlayer>(std::move(backend), dialogs_);
    }

    void TearDown() override {
        // googletest calls TearDown before it destroys the fixture's members, so the player is
        // gone before the temporary files and, in StreamTest, before the server it may still be
        // reading from. The daemon's logs are printed afterwards and only for a failed test.
        player_.reset();
        if (HasFailure() && daemon_) std::cerr << daemon_->logs();
    }

    QString file(const QString& name) const { return files_.filePath(name); }

    // The answer is scripted before chooseFile asks for it, and settle lets the result arrive. The
    // size check compares the whole playlist with the given paths, so this helper suits one call
    // per test, on an empty playlist.
    void addToPlaylist(const QStringList& paths) {
        dialogs_->answer(paths);
        player_->chooseFile();
        testing::settle();
        ASSERT_EQ(player_->playlist().size(), paths.size());
    }

    // This polls, so it can miss a status that comes and goes between two looks. Tests with very
    // short tones record statusChanged instead and wait on what was recorded.
    bool waitForStatus(const QString& status, int milliseconds = 10000) {
        return waitUntil([&] { return player_->status() == status; }, milliseconds);
    }

    static PipeWireFixture* daemon_;
    QTemporaryDir files_;
    std::shared_ptr<ScriptedFileDialogs> dialogs_ = std::make_shared<ScriptedFileDialogs>();
    MediaPlayerBackend* backend_ = nullptr;
    std::unique_ptr<AudioPlayer> player_;
};

PipeWireFixture* RealPlaybackTest::daemon_ = nullptr;

TEST_F(RealPlaybackTest, FilePlaysToItsEndAndTheNextEntryStarts) {
    ASSERT_TRUE(writeTone(file(QStringLiteral("first.wav")), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.8, 440));
    ASSERT_TRUE(writeTone(file(QStringLiteral("second.wav")), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.8, 660));
    addToPlaylist({file(QStringLiteral("first.wav")), file(QStringLiteral("second.wav"))});
    // The entries are kept as copies so that their ids can be compared with currentTrack() later,
    // while the player moves on by itself.
    const AudioEntry first = player_->playlist()[0];
    const AudioEntry second = player_->playlist()[1];
    EXPECT_FLOAT_EQ(backend_->volume(), 0.5f);
    // The recorder is running before play() so that the start of the 0.8 s tone is not lost.
    auto recorder = daemon_->recordMonitor();
    // The second entry may play its 0.8 s between two looks: its statuses are
    // taken as they change.
    QStringList secondStatuses;
    QObject::connect(player_.get(), &AudioPlayer::statusChanged, player_.get(), [&] {
        if (player_->currentTrack() == second.id) secondStatuses << player_->status();
    });

    player_->play(first);
    // The title is expected at once, with no wait: it is the file name without its extension, and
    // it is there before the backend reports that it is playing.
    EXPECT_EQ(player_->title(), QStringLiteral("first"));
    ASSERT_TRUE(waitForStatus(kPlaying)) << player_->status().toStdString();
    EXPECT_EQ(player_->currentTrack(), first.id);
    EXPECT_TRUE(player_->playing());
    EXPECT_NEAR(player_->duration(), 0.8, 0.05);

    // Our own stream reaches the test sink, and it is not silent.
    const testing::Levels heard = recorder->waitFor([](const testing::Levels& l) { return l.rms > 0.01; });
    EXPECT_GT(heard.rms, 0.01);
    const std::vector<std::string> streams = daemon_->nodeNames("Stream/Output/Audio");
    // The daemon is private to the tests, so one output stream means that the player opened
    // exactly one. Its links must then lead to the fixture's sink and nowhere else.
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(daemon_->playbackTargets(streams.front()),
              std::vector<std::string>{PipeWireFixture::kSinkName});

    // No call asks for the second entry; the player has to move on when the first one ends.
    // Waiting for the track to change first ensures that the Finished awaited next belongs to the
    // second entry.
    ASSERT_TRUE(waitUntil([&] { return player_->currentTrack() == second.id; }));
    EXPECT_EQ(player_->title(), QStringLiteral("second"));

    ASSERT_TRUE(waitForStatus(kFinished)) << player_->status().toStdString();
    EXPECT_TRUE(secondStatuses.contains(kPlaying)) << secondStatuses.join(u", ").toStdString();
    EXPECT_FALSE(player_->playing());
    // Reaching the end keeps the source loaded, which lets togglePlayback start it again. A stop,
    // by contrast, unloads it, as the media controls test checks.
    EXPECT_TRUE(player_->loaded());
    EXPECT_EQ(player_->currentTrack(), second.id);
}

TEST_F(RealPlaybackTest, FinishedFileRestartsFromTheBeginning) {
    ASSERT_TRUE(writeTone(file(QStringLiteral("short.wav")), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.6, 520));
    addToPlaylist({file(QStringLiteral("short.wav"))});
    player_->play(player_->playlist().first());
    ASSERT_TRUE(waitForStatus(kFinished)) << player_->status().toStdString();
    const double end = player_->elapsed();
    // The finishing position has to be well above zero, or the later comparison with playingFrom
    // could not tell a restart from a continuation.
    EXPECT_GT(end, 0.4);

    // The 0.6 s may play again between two looks on a loaded machine: the
    // statuses are taken as they change, with where playback stood.
    QStringList statuses;
    // A value of -1 means that no Playing status has been seen yet. Only the first one after the
    // toggle sets it, so later updates cannot overwrite the starting position.
    double playingFrom = -1;
    QObject::connect(player_.get(), &AudioPlayer::statusChanged, player_.get(), [&] {
        statuses << player_->status();
        if (player_->status() == kPlaying && playingFrom < 0) playingFrom = player_->elapsed();
    });
    player_->togglePlayback();
    // The status can still be Finished from the first run when the wait begins, so that test alone
    // could succeed before anything played. Requiring a recorded Playing as well makes the wait
    // cover the whole second run.
    ASSERT_TRUE(waitUntil([&] { return statuses.contains(kPlaying) && player_->status() == kFinished; }))
        << statuses.join(u", ").toStdString() << "; now " << player_->status().toStdString() << " at "
        << player_->elapsed() << ", media status " << backend_->mediaPlayer().mediaStatus() << ", state "
        << backend_->mediaPlayer().playbackState();
    EXPECT_GE(playingFrom, 0);
    EXPECT_LT(playingFrom, end);  // from the beginning, not from where it had ended
}

TEST_F(RealPlaybackTest, SeekAfterTheEndPlaysFromThere) {
    ASSERT_TRUE(writeTone(file(QStringLiteral("ending.wav")), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.2, 600));
    addToPlaylist({file(QStringLiteral("ending.wav"))});
    player_->play(player_->playlist().first());
    ASSERT_TRUE(waitForStatus(kFinished)) << player_->status().toStdString();

    // The seek comes while the file is finished and before playback resumes, so the toggle must
    // respect the new place instead of restarting at zero as in the test above. With a 1.2 s tone,
    // 0.4 s remains to be heard.
    player_->seek(0.8);
    player_->togglePlayback();
    QList<double> positions;
    // The predicate also collects positions at each look while the tone plays. Readings up to 0.1
    // are tolerated at the start, but playback from the beginning would spend 0.6 s between 0.1
    // and 0.7, where the loop below rejects it.
    ASSERT_TRUE(waitUntil([&] {
        if (player_->status() == kPlaying) positions.append(player_->elapsed());
        return player_->status() == kFinished;
    })) << player_->status().toStdString();
    ASSERT_FALSE(positions.isEmpty());
    // Not from the beginning: nothing between the start and the place sought.
    for (const double position : positions) EXPECT_FALSE(position > 0.1 && position < 0.7) << position;
    EXPECT_GE(positions.last(), 0.8);
}

TEST_F(RealPlaybackTest, SeekWhilePausedShowsTheNewPosition) {
    ASSERT_TRUE(writeTone(file(QStringLiteral("long.wav")), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3, 440));
    addToPlaylist({file(QStringLiteral("long.wav"))});
    player_->play(player_->playlist().first());
    ASSERT_TRUE(waitForStatus(kPlaying)) << player_->status().toStdString();
    player_->togglePlayback();
    ASSERT_TRUE(waitForStatus(QStringLiteral("Paused"))) << player_->status().toStdString();
    // Position updates still on their way from before the pause are let through first, so that
    // they are not mixed up with the effect of the seek.
    testing::settle();

    // Nothing plays, so only the seek itself can bring the position up to date.
    player_->seek(2.0);
    EXPECT_TRUE(waitUntil([&] { return std::abs(player_->elapsed() - 2.0) < 0.05; }, 3000))
        << player_->elapsed();
    EXPECT_EQ(player_->status(), QStringLiteral("Paused"));
}

TEST_F(RealPlaybackTest, MissingFileEndsUnableToPlayAndTheNextSourcePlays) {
    ASSERT_TRUE(writeTone(file(QStringLiteral("present.wav")), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 440));
    // The entry is made directly from a path that was never written, without the playlist, so the
    // failure comes from opening the source and not from choosing it.
    const AudioEntry missing = AudioEntry::forFile(file(QStringLiteral("gone.wav")));
    player_->play(missing);
    // This is checked without waiting: play() reports the opening first, and the failure follows
    // later.
    EXPECT_EQ(player_->status(), QStringLiteral("Opening audio\u2026"));
    ASSERT_TRUE(waitForStatus(kUnplayable)) << player_->status().toStdString();
    EXPECT_FALSE(player_->loaded());
    EXPECT_FALSE(player_->playing());
    EXPECT_EQ(player_->title(), kIdleTitle);
    // An item number of 0 means that the backend holds no source. The refused addresses at the end
    // of the file are checked in the same way.
    EXPECT_EQ(backend_->currentItem(), 0u);

    // The same player and backend are used again, which shows that a failure leaves them able to
    // open the next source with the volume unchanged.
    player_->play(AudioEntry::forFile(file(QStringLiteral("present.wav"))));
    ASSERT_TRUE(waitForStatus(kPlaying)) << player_->status().toStdString();
    EXPECT_FLOAT_EQ(backend_->volume(), 0.5f);
}

TEST_F(RealPlaybackTest, DesktopMediaControlsDriveThePlayer) {
    // Each playerctl call starts a process, slow on a loaded machine: the
    // entries last long enough not to end between the steps that look at them.
    ASSERT_TRUE(writeTone(file(QStringLiteral("first.wav")), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 20, 440));
    ASSERT_TRUE(writeTone(file(QStringLiteral("second.wav")), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 20, 660));
    addToPlaylist({file(QStringLiteral("first.wav")), file(QStringLiteral("second.wav"))});
    const std::unique_ptr<testing::PrivateSessionBus> bus = testing::PrivateSessionBus::start();
    ASSERT_TRUE(bus);
    const QString name = QStringLiteral("real-playback-media-controls");
    {
        // The inner block makes the controls, the client and this connection handle go away before
        // disconnectFromBus. Qt closes a named connection only once no QDBusConnection object
        // refers to it any more.
        const QDBusConnection connection = QDBusConnection::connectToBus(bus->address(), name);
        MediaControls controls(*player_, {}, {}, connection);
        ASSERT_TRUE(controls.registered());
        testing::BusClient client;
        const auto statusBecomes = [&](const QString& status) {
            return waitUntil([&] { return client.playerctl({"status"}) == status; }, 10000);
        };

        // Nothing has been loaded yet, so the play command has to start the playlist at its first
        // entry.
        client.playerctl({"play"});
        ASSERT_TRUE(statusBecomes(QStringLiteral("Playing"))) << player_->status().toStdString();
        EXPECT_EQ(client.playerctl({"metadata", "title"}), QStringLiteral("first"));
        // The length may become known later than the title, so it is awaited before its value is
        // read. MPRIS gives it in microseconds: 20 s is 20e6, and 5e4 allows an error of 50 ms.
        ASSERT_TRUE(waitUntil([&] { return !client.playerctl({"metadata", "mpris:length"}).isEmpty(); }));
        EXPECT_NEAR(client.playerctl({"metadata", "mpris:length"}).toDouble(), 20e6, 5e4);

        client.playerctl({"position", "2.5"});
        // Playback goes on during the check, so the position is held to a range that starts at the
        // requested 2.5 s. The reading taken over the bus comes later and gets a slightly higher
        // limit.
        EXPECT_TRUE(waitUntil([&] { return player_->elapsed() >= 2.5 && player_->elapsed() < 3.5; }))
            << player_->elapsed();
        const double position = client.playerctl({"position"}).toDouble();
        EXPECT_GE(position, 2.5);
        EXPECT_LT(position, 3.6);

        client.playerctl({"play-pause"});
        ASSERT_TRUE(statusBecomes(QStringLiteral("Paused")));
        EXPECT_EQ(player_->status(), QStringLiteral("Paused"));
        client.playerctl({"play-pause"});
        ASSERT_TRUE(statusBecomes(QStringLiteral("Playing")));

        // Each entry's statuses are taken as they change, with where it
        // stood: on a loaded machine a playerctl step can outlast a look.
        QStringList seen;
        QObject::connect(player_.get(), &AudioPlayer::statusChanged, player_.get(), [&] {
            seen << QStringLiteral("%1 %2 at %3 s").arg(player_->title(), player_->status()).arg(player_->elapsed());
        });
        const auto playedAs = [&](const QString& title) {
            // Each record begins with title, space and status, such as "second Playing at 0.1 s",
            // so searching for "second Playing" finds a start of that entry even if it has since
            // changed state.
            return waitUntil([&] { return !seen.filter(title + QLatin1Char(' ') + kPlaying).isEmpty(); });
        };
        client.playerctl({"next"});
        EXPECT_TRUE(waitUntil([&] { return client.playerctl({"metadata", "title"}) == QStringLiteral("second"); }));
        ASSERT_TRUE(playedAs(QStringLiteral("second"))) << seen.join(u"; ").toStdString();
        // The records are cleared before going back, so only a status reported after this point
        // can satisfy the wait for the first entry.
        seen.clear();
        client.playerctl({"previous"});
        EXPECT_TRUE(waitUntil([&] { return client.playerctl({"metadata", "title"}) == QStringLiteral("first"); }));
        ASSERT_TRUE(playedAs(QStringLiteral("first"))) << seen.join(u"; ").toStdString();

        client.playerctl({"stop"});
        EXPECT_TRUE(statusBecomes(QStringLiteral("Stopped")));
        EXPECT_FALSE(player_->loaded());
    }
    QDBusConnection::disconnectFromBus(name);
}

// A stream address is requested twice, first by the player's own check in this process and then by
// the media backend. A server meant to be reached therefore has to be registered with both,
// through trustInThisProcess and trustInGStreamer.
class StreamTest : public RealPlaybackTest {
protected:
    // Serves a short Ogg Vorbis tone at /live.ogg over and over without a
    // length, as a radio station sends its stream.
    void serveLiveStream() {
        const QString path = file(QStringLiteral("live.ogg"));
        ASSERT_TRUE(writeTone(path, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 8, 330, 22050));
        QFile source(path);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        const QByteArray stream = source.readAll();
        // The handler captures the file's bytes by value because it goes on answering requests
        // after this helper has returned.
        server_.setHandler([stream](const testing::HttpRequest& request) {
            if (request.target != "/live.ogg") return testing::HttpResponse(404, "not found");
            testing::HttpResponse response(200, {}, {{"Content-Type", "audio/ogg"}});
            // Each response gets its own offset, so every client begins at the head of the file,
            // where the Ogg headers are. The shared pointer keeps the position between calls of
            // the stream callback.
            auto offset = std::make_shared<qsizetype>(0);
            response.stream = [stream, offset] {
                // mid() shortens the last chunk and the modulo then wraps to the start. A file of
                // 40000 bytes would go out as 16384, 16384 and 7232 bytes, and then begin again at
                // offset 0. The offset stays below the size, so no chunk is empty.
                const QByteArray chunk = stream.mid(*offset, 16 * 1024);
                *offset = (*offset + chunk.size()) % stream.size();
                return chunk;
            };
            return response;
        });
        server_.trustInThisProcess();
        trustInGStreamer({&server_});
    }

    // GStreamer's sources trust exactly these servers' certificates.
    void trustInGStreamer(const QList<const LocalHttpsServer*>& servers) {
        // The bundle is truncated on each call and so replaces the earlier list. A test that adds
        // servers must name server_ again, or the backend would no longer accept it.
        QFile bundle(file(QStringLiteral("trusted.pem")));
        ASSERT_TRUE(bundle.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (const LocalHttpsServer* server : servers) {
            QFile pem(server->certificateFile());
            ASSERT_TRUE(pem.open(QIODevice::ReadOnly));
            bundle.write(pem.readAll());
        }
        // Closing writes out buffered data, so the certificates are complete on disk before the
        // file's name is handed over.
        bundle.close();
        if (MediaPlayerBackend::mediaBackend() == QLatin1String("gstreamer")) {
            ASSERT_TRUE(testing::trustCertificateInGStreamerSources(bundle.fileName()));
        }
    }

    // A station at `via` whose every request is redirected to `target`.
    static void redirect(LocalHttpsServer& via, const QString& target) {
        // The target is captured by value since the handler outlives this call. Calling redirect
        // again on the same server puts a new target in place of the old one, which the loop over
        // refused targets uses.
        via.setHandler([target](const testing::HttpRequest&) {
            return testing::HttpResponse(302, {}, {{"Location", target.toUtf8()}});
        });
    }

    QString address(const QString& scheme = QStringLiteral("https"), const QString& user = {}) const {
        return scheme + QStringLiteral("://") + (user.isEmpty() ? QString() : user + QLatin1Char('@')) +
               server_.authority() + QStringLiteral("/live.ogg");
    }

    LocalHttpsServer server_;
};

TEST_F(StreamTest, HttpsStreamPlaysWithZeroDuration) {
    ASSERT_NO_FATAL_FAILURE(serveLiveStream());
    QList<double> durations;
    QObject::connect(player_.get(), &AudioPlayer::durationChanged, player_.get(),
                     [&] { durations.append(player_->duration()); });

    // The space and the line break around the address stand for careless pasting; the player has
    // to accept the address in spite of them.
    player_->openStream(QStringLiteral(" ") + address() + QStringLiteral("\n"));
    EXPECT_EQ(player_->title(), QStringLiteral("127.0.0.1"));
    // A stream is not a playlist entry, so there is no current track while it plays.
    EXPECT_EQ(player_->currentTrack(), std::nullopt);
    ASSERT_TRUE(waitForStatus(kPlaying)) << player_->status().toStdString();
    ASSERT_TRUE(waitUntil([&] { return player_->elapsed() > 1.5; }))
        << player_->status().toStdString() << " at " << player_->elapsed();

    EXPECT_EQ(player_->status(), kPlaying);
    EXPECT_EQ(player_->title(), QStringLiteral("127.0.0.1"));
    // The loop after this line would pass on an empty list, so at least one duration must have
    // been reported for the zeros to mean anything.
    EXPECT_FALSE(durations.isEmpty());
    for (const double duration : durations) EXPECT_EQ(duration, 0);
    ASSERT_FALSE(server_.requests().isEmpty());
    EXPECT_EQ(server_.requests().first().target, QByteArray("/live.ogg"));

    // Nothing to seek in a live stream.
    const double before = player_->elapsed();
    player_->seek(0);
    ASSERT_TRUE(waitUntil([&] { return player_->elapsed() > before + 0.5; }));
}

TEST_F(StreamTest, RedirectsThatLeaveVerifiedHttpsAreRefusedWithTheFailureStatus) {
    ASSERT_NO_FATAL_FAILURE(serveLiveStream());
    LocalHttpsServer station;  // trusted: the redirect itself is what is judged
    station.trustInThisProcess();
    LocalHttpsServer selfSigned;  // trusted by nobody
    LocalHttpsServer wrongHost(QStringLiteral("wrong.example"));  // trusted, but for another name
    wrongHost.trustInThisProcess();
    // selfSigned is left out of this list and is not registered in this process either. wrongHost
    // is in both, so only its name can be the reason for refusing it.
    ASSERT_NO_FATAL_FAILURE(trustInGStreamer({&server_, &station, &wrongHost}));
    for (LocalHttpsServer* target : {&selfSigned, &wrongHost})
        target->setHandler([](const testing::HttpRequest&) { return testing::HttpResponse(200, "not a stream"); });
    const QString path = QStringLiteral("/live.ogg");
    const QString targets[] = {
        QStringLiteral("http://") + server_.authority() + path,
        QStringLiteral("https://") + selfSigned.authority() + path,
        QStringLiteral("https://") + wrongHost.authority() + path,
        QStringLiteral("https://listener:secret@") + server_.authority() + path,
    };
    for (const QString& target : targets) {
        SCOPED_TRACE(target.toStdString());
        // The log of server_ is emptied for each target, so a request found after the wait belongs
        // to this round. The logs of selfSigned and wrongHost are left to collect over all rounds
        // and are checked once after the loop.
        server_.clearRequests();
        redirect(station, target);
        player_->openStream(QStringLiteral("https://") + station.authority() + QStringLiteral("/station"));
        ASSERT_TRUE(waitForStatus(kUnplayable)) << player_->status().toStdString();
        EXPECT_FALSE(player_->loaded());
        // Under another backend no network address is even asked.
        if (MediaPlayerBackend::mediaBackend() == QLatin1String("gstreamer")) {
            // A request at the station shows that the first address was really tried, so the
            // refusal concerns the redirect and not the address that was entered.
            EXPECT_FALSE(station.requests().isEmpty());
        }
        EXPECT_TRUE(server_.requests().isEmpty());  // the plain or credentialled hop is never taken
    }
    EXPECT_TRUE(selfSigned.requests().isEmpty());
    EXPECT_TRUE(wrongHost.requests().isEmpty());
}

TEST_F(StreamTest, AStationThatRedirectsOnlyThePlayersOwnRequestIsRefusedToo) {
    // The check's request is answered with a stream, the media backend's with a
    // redirect to plain HTTP: the backend follows no redirect of its own.
    ASSERT_NO_FATAL_FAILURE(serveLiveStream());
    LocalHttpsServer station;
    station.trustInThisProcess();
    ASSERT_NO_FATAL_FAILURE(trustInGStreamer({&server_, &station}));
    // The counter is held by a shared pointer, so copies of the handler count together.
    auto answered = std::make_shared<std::atomic<int>>(0);
    const QString plain = QStringLiteral("http://") + server_.authority() + QStringLiteral("/live.ogg");
    station.setHandler([answered, plain](const testing::HttpRequest&) {
        // fetch_add returns the value from before the addition: the first request sees 0 and gets
        // an endless stream, and every later one sees 1 or more and gets the redirect.
        if (answered->fetch_add(1) == 0) {
            testing::HttpResponse first(200, {}, {{"Content-Type", "audio/ogg"}});
            first.stream = [] { return QByteArray(4096, '\0'); };
            return first;
        }
        return testing::HttpResponse(302, {}, {{"Location", plain.toUtf8()}});
    });
    player_->openStream(QStringLiteral("https://") + station.authority() + QStringLiteral("/station"));
    ASSERT_TRUE(waitForStatus(kUnplayable)) << player_->status().toStdString();
    EXPECT_TRUE(server_.requests().isEmpty());
}

TEST_F(StreamTest, ARedirectToAnotherValidHttpsAddressPlays) {
    ASSERT_NO_FATAL_FAILURE(serveLiveStream());
    LocalHttpsServer station;
    station.trustInThisProcess();
    ASSERT_NO_FATAL_FAILURE(trustInGStreamer({&server_, &station}));
    redirect(station, address());
    player_->openStream(QStringLiteral("https://") + station.authority() + QStringLiteral("/station"));
    // The expected outcome depends on the backend in use, so the other case is checked in full
    // here and the test ends early.
    if (MediaPlayerBackend::mediaBackend() != QLatin1String("gstreamer")) {
        // A backend whose sources cannot be held to checked HTTPS plays no network address.
        ASSERT_TRUE(waitForStatus(kUnplayable)) << player_->status().toStdString();
        EXPECT_TRUE(server_.requests().isEmpty());
        return;
    }
    ASSERT_TRUE(waitForStatus(kPlaying)) << player_->status().toStdString();
    ASSERT_TRUE(waitUntil([&] { return player_->elapsed() > 1.0; }));
    EXPECT_FALSE(server_.requests().isEmpty());
}

TEST_F(StreamTest, RefusedAddressesShowTheHintAndReachNoServer) {
    // The cases are plain HTTP, a user name in an otherwise valid HTTPS address, an empty text and
    // one of blanks only. The first two point at a server that exists, so its empty request log
    // has a meaning.
    for (const QString& text : {address(QStringLiteral("http")),
                                address(QStringLiteral("https"), QStringLiteral("listener")),
                                QString(), QStringLiteral("   ")}) {
        SCOPED_TRACE(text.toStdString());
        player_->openStream(text);
        EXPECT_EQ(player_->status(), kHint);
        EXPECT_FALSE(player_->loaded());
        EXPECT_EQ(backend_->currentItem(), 0u);
    }
    // The hint appears at once, but a request or a late status could still follow. Letting pending
    // events run before looking again shows that nothing was started in the background.
    testing::settle();
    EXPECT_EQ(player_->status(), kHint);
    EXPECT_TRUE(server_.requests().isEmpty());
}

}  // namespace
}  // namespace veltrane
