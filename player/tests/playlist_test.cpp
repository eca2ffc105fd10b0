// SPDX-License-Identifier: GPL-3.0-or-later
// The playlist: its stored record, the open panel, removing, moving and the
// neighbours of the current track, with the preferences in a real settings
// file and a scripted player underneath.
#include "audio_player.h"
#include "small_tmpfs.h"
#include "player_test_support.h"
#include "playlist_record.h"
#include "preferences.h"
#include "scripted_file_dialogs.h"
#include "scripted_player_backend.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace veltrane {
namespace {

using testing::settle;

// Follows a playlist from its stored JSON record through the player to the list model and back.
// Tests either write a record and then build a player, or add paths through a scripted file panel,
// and compare the list, the message and the stored bytes. A player loads the record while it is
// being built, so a record must be in place before makePlayer(). The settings outlive a single
// player, which is how the reload tests work and why set-up removes the record first.
const QString kFirstId = QStringLiteral("3F2504E0-4F89-41D3-9A0C-0305E82C3301");
// Both ids are in upper case, the form in which the player writes them, so they can be compared as
// plain strings.
const QString kSecondId = QStringLiteral("7C9E6679-7425-40DE-944B-E07FC1F90AE7");

// Compact output makes byte-for-byte comparison with the stored record possible. QJsonObject sorts
// its keys, so the order in which fields were inserted does not matter.
QByteArray json(const QJsonArray& array) {
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Checks nothing, so that tests can also build entries with a bad id or address.
QJsonObject entryObject(const QString& id, const QString& url, const QString& title) {
    return {{QStringLiteral("id"), id}, {QStringLiteral("url"), url}, {QStringLiteral("title"), title}};
}

// Keeps the settings, the file panel and the temporary folder apart from the player, so that one
// test can destroy a player and build another on the same stored state.
class PlaylistTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(files_.isValid());
        preferences_.remove(AudioPlayer::key());
    }

    // Gives each player a new backend and points backend_ at it. The pointer refers to the latest
    // player's backend only and dangles once that player is gone; the file panel is shared by all
    // players of a test.
    std::unique_ptr<AudioPlayer> makePlayer() {
        auto backend = std::make_unique<ScriptedPlayerBackend>();
        backend_ = backend.get();
        return std::make_unique<AudioPlayer>(std::move(backend), dialogs_);
    }

    // Only forms a path inside the temporary folder. No test creates the file it names, as the
    // playlist works on paths alone.
    QString file(const QString& name) const { return files_.filePath(name); }

    // Adds files through the open panel.
    void add(AudioPlayer& player, const QStringList& paths) {
        // The answer is laid ready before the panel is opened, and settle() then delivers it.
        dialogs_->answer(paths);
        player.chooseFile();
        settle();
    }

    // Empty when there is no record at all, which is different from a record that holds an empty
    // list.
    std::optional<QByteArray> stored() const { return preferences_.data(AudioPlayer::key()); }

    QTemporaryDir files_;
    Preferences preferences_;
    // Shared with the player, so the panel lives on when the player is destroyed and can still be
    // answered.
    std::shared_ptr<ScriptedFileDialogs> dialogs_ = std::make_shared<ScriptedFileDialogs>();
    ScriptedPlayerBackend* backend_ = nullptr;
};

TEST_F(PlaylistTest, NoStoredRecordStartsEmptyAndWritesNothing) {
    auto player = makePlayer();
    EXPECT_TRUE(player->playlist().isEmpty());
    // Loading alone must not create a record where there was none.
    EXPECT_FALSE(preferences_.contains(AudioPlayer::key()));
}

TEST_F(PlaylistTest, StoredStreamEntryIsDroppedAndTheRecordRewritten) {
    // Fully encoded, so the space becomes %20 as in the stored record; otherwise the byte
    // comparison below would fail.
    const QString fileUrl =
        QUrl::fromLocalFile(file(QStringLiteral("Morning Song.flac"))).toString(QUrl::FullyEncoded);
    preferences_.setData(AudioPlayer::key(),
                         json({entryObject(kFirstId, QStringLiteral("https://radio.example/live"),
                                           QStringLiteral("radio.example")),
                               entryObject(kSecondId.toLower(), fileUrl, QStringLiteral("Morning Song"))}));

    auto player = makePlayer();

    // The stream was written first and the file second, so this also shows that dropping an entry
    // does not end the loading.
    ASSERT_EQ(player->playlist().size(), 1);
    const AudioEntry entry = player->playlist().first();
    EXPECT_EQ(entry.idText(), kSecondId);
    EXPECT_EQ(entry.url, QUrl(fileUrl));
    EXPECT_EQ(entry.title, QStringLiteral("Morning Song"));
    // Rewritten at start-up without the stream, ids in upper case.
    EXPECT_EQ(stored(), json({entryObject(kSecondId, fileUrl, QStringLiteral("Morning Song"))}));
    EXPECT_EQ(player->playlistModel()->count(), 1);
}

// Covers two kinds of damage. When single entries are bad, the rest is loaded and the record
// rewritten; when the record as a whole is no list, nothing is loaded and the stored bytes stay.
// In both kinds a copy of the old record lies beside the settings file.
TEST_F(PlaylistTest, BadEntriesAreSkippedAndNamedAndTheStoredRecordIsKeptAsideFirst) {
    const QString url = QStringLiteral("file:///music/a.wav");
    QJsonObject missingTitle = entryObject(kFirstId, url, QStringLiteral("a"));
    missingTitle.remove(QStringLiteral("title"));
    const QString unreadable = QStringLiteral("The saved playlist could not be read. A copy of it is in ");
    const QString skippedOne = QStringLiteral("Skipped 1 saved playlist entry that could not be read: ");
    struct Case {
        QByteArray record;
        int loaded;
        // Only the start of the message; its end is the path of the copy, which has a new name
        // each time and is checked separately.
        QString message;
        // True where the record as a whole is unreadable, so that it must remain stored byte for
        // byte.
        bool untouched;
    };
    // A skipped entry is named by its title, or by its place counted from 1 if it has none: the
    // untitled second one is "entry 2". The braced id is turned down although it holds valid
    // digits, and a lone object counts as unreadable because the record must be an array.
    const QList<Case> cases = {
        {json({entryObject(kSecondId, url, QStringLiteral("b")), missingTitle}), 1, skippedOne + "entry 2.", false},
        {"not json", 0, unreadable, true},
        {json({entryObject(QStringLiteral("not-a-uuid"), url, QStringLiteral("a"))}), 0, skippedOne + "a.", false},
        {json({entryObject(QStringLiteral("{") + kFirstId + QStringLiteral("}"), url, QStringLiteral("a"))}), 0,
         skippedOne + "a.", false},
        {json({entryObject(kFirstId, QStringLiteral("no scheme here"), QStringLiteral("a"))}), 0, skippedOne + "a.",
         false},
        {json({QJsonValue(42)}), 0, skippedOne + "entry 1.", false},
        {QJsonDocument(entryObject(kFirstId, url, QStringLiteral("a"))).toJson(QJsonDocument::Compact), 0,
         unreadable, true},
    };
    const QDir folder(QFileInfo(preferences_.fileName()).path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record.toStdString());
        // Removes the copies left by the previous case, so that exactly one can be expected below.
        for (const QString& name : folder.entryList({AudioPlayer::key() + "-*"}, QDir::Files))
            QFile::remove(folder.filePath(name));
        preferences_.setData(AudioPlayer::key(), c.record);
        auto player = makePlayer();
        EXPECT_EQ(player->playlist().size(), c.loaded);
        EXPECT_TRUE(player->playlistMessage().startsWith(c.message)) << player->playlistMessage().toStdString();
        const QStringList copies = folder.entryList({AudioPlayer::key() + "-*.json"}, QDir::Files);
        // Must stop the test on failure, as first() on an empty list is not allowed.
        ASSERT_EQ(copies.size(), 1);
        EXPECT_TRUE(player->playlistMessage().endsWith(folder.filePath(copies.first()) + "."));
        QFile copy(folder.filePath(copies.first()));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        // The copy holds the bytes as they were before loading, including the entries that were
        // skipped.
        EXPECT_EQ(copy.readAll(), c.record);
        if (c.untouched) {
            EXPECT_EQ(stored(), c.record);
        }
    }
}

TEST_F(PlaylistTest, APlaylistSaveThatFailsSaysWhyKeepsTheStoredListAndIsWrittenLater) {
    const QString folder = QFileInfo(preferences_.fileName()).path();
    // Puts a 256 KiB file system in place of the settings folder, small enough to fill. It must be
    // there before the player is built, so that the first save already lands on it.
    veltrane::testing::SmallTmpfs disk(folder, 256 * 1024);
    if (!disk.effective()) GTEST_SKIP() << "mounting a tmpfs needs root";
    auto player = makePlayer();
    add(*player, {file(QStringLiteral("one.wav"))});
    const std::optional<QByteArray> before = stored();
    ASSERT_TRUE(before.has_value());
    // Filled only after one save has succeeded, so there is an older stored list for the failed
    // save to leave alone.
    ASSERT_TRUE(disk.fill());
    add(*player, {file(QStringLiteral("two.wav"))});
    EXPECT_EQ(player->playlistMessage(), "Couldn’t save the playlist: the disk is full.");
    // The entry stays in the list in memory although it could not be saved.
    EXPECT_EQ(player->playlist().size(), 2);
    // Reads the file on disk directly, so that a value held only in memory cannot pass for a saved
    // one.
    QFile file(preferences_.fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("two.wav"));
    disk.makeRoom();
    // A save writes the whole list, so this one also brings in two.wav, which the failed save left
    // out, and clears the message. The method needs this-> because the local variable has the same
    // name.
    add(*player, {this->file(QStringLiteral("three.wav"))});
    EXPECT_EQ(player->playlistMessage(), QString());
    // The old player goes first, so the three entries can only come from the stored record.
    player.reset();
    EXPECT_EQ(makePlayer()->playlist().size(), 3);
}

TEST_F(PlaylistTest, OpenPanelAsksForSeveralAudioFilesWithAddToPlaylist) {
    auto player = makePlayer();
    player->chooseFile();
    ASSERT_EQ(dialogs_->openRequests().size(), 1);
    const OpenFilesRequest request = dialogs_->openRequests().first();
    EXPECT_TRUE(request.multiple);
    EXPECT_EQ(request.acceptLabel, QStringLiteral("Add to Playlist"));
    ASSERT_EQ(request.nameFilters.size(), 1);
    const QString filter = request.nameFilters.first();
    // A filter has the form "Name (*.a *.b)". For "Audio (*.wav *.mp3)", 19 characters long, the
    // bracket is at 6, so mid() takes 19 - 6 - 2 = 11 characters from 7 on: "*.wav *.mp3".
    const qsizetype open = filter.indexOf(QLatin1Char('('));
    // Requires a name before the bracket, and also rules out the -1 of a filter without one.
    ASSERT_GT(open, 0);
    ASSERT_TRUE(filter.endsWith(QLatin1Char(')')));
    const QStringList patterns =
        filter.mid(open + 1, filter.size() - open - 2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const char* pattern : {"*.wav", "*.mp3", "*.flac", "*.ogg", "*.opus", "*.m4a", "*.aiff"})
        EXPECT_TRUE(patterns.contains(QLatin1String(pattern))) << pattern;
    for (const char* pattern : {"*.m3u", "*.m3u8", "*.pls", "*.asx", "*.json", "*.mp4", "*.txt"})
        EXPECT_FALSE(patterns.contains(QLatin1String(pattern))) << pattern;
}

TEST_F(PlaylistTest, ChosenFilesAreAppendedInPanelOrderWithCleanPathsAndTitles) {
    auto player = makePlayer();
    // The second path goes through a folder that does not exist, so it has to be tidied as text
    // and not by asking the file system.
    add(*player, {file(QStringLiteral("b.wav")), file(QStringLiteral("sub/../Live.at.Home.flac")),
                  file(QStringLiteral("My Song.mp3"))});

    const QList<AudioEntry> playlist = player->playlist();
    ASSERT_EQ(playlist.size(), 3);
    EXPECT_EQ(playlist[0].title, QStringLiteral("b"));
    EXPECT_EQ(playlist[1].url, QUrl::fromLocalFile(file(QStringLiteral("Live.at.Home.flac"))));
    // Only the last suffix is cut from the title; the earlier dots belong to the name.
    EXPECT_EQ(playlist[1].title, QStringLiteral("Live.at.Home"));
    EXPECT_EQ(playlist[2].title, QStringLiteral("My Song"));
    EXPECT_NE(playlist[0].id, playlist[1].id);

    // Stored as the record, the file URL percent-encoded.
    const std::optional<QByteArray> record = stored();
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->contains("My%20Song.mp3")) << record->toStdString();
    EXPECT_TRUE(record->contains(playlist[2].idText().toUtf8()));
    // Reading the record back gives the same list, so nothing is lost between memory and storage.
    EXPECT_EQ(decodePlaylist(*record), playlist);
}

TEST_F(PlaylistTest, FileAlreadyInThePlaylistIsSkippedOnALaterAdd) {
    auto player = makePlayer();
    add(*player, {file(QStringLiteral("a.wav"))});
    const AudioEntry first = player->playlist().first();

    // "./a.wav" names the file already listed. It is recognised only because paths are tidied
    // before they are compared, and c.ogg after it is still added.
    add(*player, {file(QStringLiteral("./a.wav")), file(QStringLiteral("c.ogg"))});

    const QList<AudioEntry> playlist = player->playlist();
    ASSERT_EQ(playlist.size(), 2);
    // The entry already there is kept as it was and not replaced by a new one for the same file.
    EXPECT_EQ(playlist[0], first);
    EXPECT_EQ(playlist[1].title, QStringLiteral("c"));

    // Nothing new: the list is still assigned, and so written again.
    preferences_.setData(AudioPlayer::key(), "sentinel");
    add(*player, {file(QStringLiteral("c.ogg"))});
    EXPECT_EQ(player->playlist(), playlist);
    // The list is the same as before, yet the sentinel is gone, which proves the write.
    EXPECT_EQ(stored(), encodePlaylist(playlist));
}

TEST_F(PlaylistTest, FileNamesWithUrlDelimitersSurviveAReloadAndStayKnown) {
    // In a URL "#" starts a fragment, "?" a query and "%" an escape. The last name contains a
    // literal "%20", which would turn into a space if it were decoded once too often.
    const QStringList names = {QStringLiteral("Side A #1.flac"), QStringLiteral("100% Live?.ogg"),
                               QStringLiteral("caf\u00e9 \u65e5\u672c [mix].mp3"),
                               QStringLiteral("a%20b.wav")};
    QStringList paths;
    for (const QString& name : names) paths.append(file(QStringLiteral("dir x/") + name));
    auto player = makePlayer();
    add(*player, paths);
    const QList<AudioEntry> added = player->playlist();
    ASSERT_EQ(added.size(), names.size());
    player.reset();

    auto reloaded = makePlayer();
    ASSERT_EQ(reloaded->playlist(), added);
    for (qsizetype i = 0; i < names.size(); ++i)
        EXPECT_EQ(reloaded->playlist()[i].url.toLocalFile(), paths[i]);
    // The reloaded entries must still be recognised as these files, or each would be added a
    // second time.
    add(*reloaded, paths);
    EXPECT_EQ(reloaded->playlist(), added);
}

TEST_F(PlaylistTest, CancelledPanelChangesNothing) {
    auto player = makePlayer();
    add(*player, {file(QStringLiteral("a.wav"))});
    // Any save would overwrite this marker, so finding it unchanged at the end proves that nothing
    // was written, even where a rewrite would have stored the same list.
    preferences_.setData(AudioPlayer::key(), "sentinel");
    QSignalSpy changes(player.get(), &AudioPlayer::playlistChanged);

    dialogs_->cancel();
    player->chooseFile();
    settle();

    EXPECT_EQ(player->playlist().size(), 1);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(stored(), QByteArray("sentinel"));
}

TEST_F(PlaylistTest, PanelAnsweredAfterThePlayerIsGoneDoesNothing) {
    auto player = makePlayer();
    player->chooseFile();
    // The player goes while its panel is still open, so the answer that follows reaches a callback
    // whose player no longer exists.
    player.reset();
    dialogs_->answer(file(QStringLiteral("a.wav")));
    settle();
    // Shows that the answer really was delivered; without this the test would also pass if the
    // callback had not run at all.
    EXPECT_EQ(dialogs_->deliveredAnswers(), 1);
    EXPECT_FALSE(preferences_.contains(AudioPlayer::key()));
}

TEST_F(PlaylistTest, MovingPastEitherEndWritesNothing) {
    auto player = makePlayer();
    add(*player, {file(QStringLiteral("a.wav")), file(QStringLiteral("b.wav"))});
    const QList<AudioEntry> before = player->playlist();
    preferences_.setData(AudioPlayer::key(), "sentinel");
    QSignalSpy changes(player.get(), &AudioPlayer::playlistChanged);

    // Three moves that must be ignored: the first entry upwards, the last one downwards, and an
    // entry that is not in the list.
    player->move(before.first(), -1);
    player->move(before.last(), 1);
    player->move(AudioEntry(QUrl(QStringLiteral("file:///elsewhere.wav")), QStringLiteral("x")), 1);

    EXPECT_EQ(player->playlist(), before);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(stored(), QByteArray("sentinel"));
}

TEST_F(PlaylistTest, OrderSurvivesAReloadAfterMoves) {
    auto player = makePlayer();
    add(*player, {file(QStringLiteral("a.wav")), file(QStringLiteral("b.wav")), file(QStringLiteral("c.wav"))});
    const QList<AudioEntry> added = player->playlist();
    // Counts moves as the model reports them, so replacing the whole list instead of moving a row
    // would leave the count at 0.
    QSignalSpy moved(player->playlistModel(), &QAbstractItemModel::rowsMoved);

    player->move(added[2], -1);  // a c b
    player->move(added[0], 1);   // c a b
    EXPECT_EQ(moved.count(), 2);
    player.reset();

    auto reloaded = makePlayer();
    // Starting from a, b, c the two moves give c, a, b, which is added[2], added[0], added[1].
    EXPECT_EQ(reloaded->playlist(), (QList<AudioEntry>{added[2], added[0], added[1]}));
    const PlaylistModel* model = reloaded->playlistModel();
    EXPECT_EQ(model->data(model->index(0), PlaylistModel::TitleRole), QStringLiteral("c"));
}

TEST_F(PlaylistTest, RemovingThePlayingEntryStopsPlaybackFirst) {
    auto player = makePlayer();
    add(*player, {file(QStringLiteral("a.wav")), file(QStringLiteral("b.wav"))});
    const AudioEntry playing = player->playlist().first();
    player->play(playing);
    backend_->setItemStatus(PlayerBackend::ItemStatus::Ready);
    settle();
    ASSERT_EQ(player->status(), QStringLiteral("Playing"));
    backend_->clearCalls();

    // The playlist still holds the entry when playback stops.
    qsizetype sizeAtStop = -1;
    // Notes the length of the list at the moment the player reports the change. Had the removal
    // come first it would be 1, and -1 would mean that the signal did not come.
    QObject::connect(player.get(), &AudioPlayer::loadedChanged, player.get(),
                     [&] { sizeAtStop = player->playlist().size(); });
    player->remove(playing);

    EXPECT_EQ(sizeAtStop, 2);
    // The log was cleared after playback began, so these two calls come from the removal alone.
    EXPECT_EQ(backend_->calls(), (QStringList{"pause", "unload"}));
    EXPECT_EQ(player->title(), QStringLiteral("Choose a file or enter a stream URL"));
    EXPECT_EQ(player->status(), QStringLiteral("Ready"));
    EXPECT_FALSE(player->loaded());
    EXPECT_EQ(player->currentTrack(), std::nullopt);
    ASSERT_EQ(player->playlist().size(), 1);
    EXPECT_EQ(player->playlist().first().title, QStringLiteral("b"));
    EXPECT_EQ(decodePlaylist(*stored()), player->playlist());
}

TEST_F(PlaylistTest, RemovingAnotherEntryKeepsPlaying) {
    auto player = makePlayer();
    add(*player, {file(QStringLiteral("a.wav")), file(QStringLiteral("b.wav"))});
    player->play(player->playlist().first());
    backend_->clearCalls();

    player->remove(player->playlist().last());

    // Removing an entry that is not playing must not touch the backend at all.
    EXPECT_TRUE(backend_->calls().isEmpty());
    EXPECT_TRUE(player->loaded());
    EXPECT_EQ(player->playlist().size(), 1);
}

TEST_F(PlaylistTest, NeighboursFollowTheCurrentTrackWithoutWrapping) {
    auto player = makePlayer();
    add(*player, {file(QStringLiteral("a.wav")), file(QStringLiteral("b.wav")), file(QStringLiteral("c.wav"))});
    const QList<AudioEntry> list = player->playlist();
    EXPECT_FALSE(player->adjacentTrack(1));  // nothing loaded

    player->play(list[1]);
    EXPECT_EQ(player->adjacentTrack(-1), list[0]);
    EXPECT_EQ(player->adjacentTrack(1), list[2]);
    // The QVariant form carries the same entry, and is invalid where the other form is empty.
    EXPECT_EQ(player->adjacentTrackValue(1).value<AudioEntry>(), list[2]);

    player->play(list[2]);
    EXPECT_FALSE(player->adjacentTrack(1));
    EXPECT_FALSE(player->adjacentTrackValue(1).isValid());
    // The argument is an offset and not just a direction: from index 2, -2 leads to index 0.
    EXPECT_EQ(player->adjacentTrack(-2), list[0]);

    player->openStream(QStringLiteral("https://radio.example/live"));
    // A stream has no place in the list, so it has no neighbour on either side.
    EXPECT_FALSE(player->adjacentTrack(1));
    EXPECT_FALSE(player->adjacentTrack(-1));
}

TEST_F(PlaylistTest, ModelMarksTheCurrentTrackRow) {
    auto player = makePlayer();
    add(*player, {file(QStringLiteral("a.wav")), file(QStringLiteral("b.wav"))});
    const PlaylistModel* model = player->playlistModel();
    // Asks the model anew on each call, so the same helper serves before and after a stop.
    const auto current = [&](int row) { return model->data(model->index(row), PlaylistModel::CurrentRole).toBool(); };

    player->play(player->playlist().last());
    EXPECT_FALSE(current(0));
    EXPECT_TRUE(current(1));
    EXPECT_EQ(model->data(model->index(1), PlaylistModel::EntryRole).value<AudioEntry>(),
              player->playlist().last());

    player->stop();
    EXPECT_FALSE(current(1));
}

// "No current track" is a state of its own: an entry whose id is the nil
// UUID is a track like any other, wherever it stands in the list.
TEST_F(PlaylistTest, AnEntryWithTheNilUuidPlaysAdvancesStopsWhenRemovedAndIsMarked) {
    const QString nil = QStringLiteral("00000000-0000-0000-0000-000000000000");
    // Puts the nil id first, in the middle and last, as the neighbours and what happens at the end
    // of the track differ with the place.
    for (int at = 0; at < 3; ++at) {
        SCOPED_TRACE(at);
        QJsonArray record;
        QStringList ids = {kFirstId, kSecondId, QStringLiteral("9B2D1A47-51C4-4C1E-8E3A-7F0D2B6C9E15")};
        ids[at] = nil;
        for (int i = 0; i < 3; ++i)
            record.append(entryObject(ids[i], QUrl::fromLocalFile(file(QString::number(i) + ".wav")).toString(),
                                      QString::number(i)));
        preferences_.setData(AudioPlayer::key(), json(record));
        auto player = makePlayer();
        const QList<AudioEntry> list = player->playlist();
        ASSERT_EQ(list.size(), 3);
        ASSERT_TRUE(list[at].id.isNull());
        // Collects every marked row, so a second mark would show up too. It takes player by
        // reference and fetches the model on each call, so it still works after player is replaced
        // further down.
        const auto marked = [&] {
            const PlaylistModel* model = player->playlistModel();
            QList<int> rows;
            for (int row = 0; row < model->count(); ++row)
                if (model->data(model->index(row), PlaylistModel::CurrentRole).toBool()) rows.append(row);
            return rows;
        };
        // Nothing is playing, yet the list holds an entry whose id equals a default QUuid. If that
        // value stood for "none", its row would be marked here.
        EXPECT_EQ(marked(), QList<int>{});
        EXPECT_FALSE(player->currentTrackValue().isValid());

        player->play(list[at]);
        // The optional holds a nil id here, which is different from the empty optional seen when
        // nothing is loaded.
        EXPECT_EQ(player->currentTrack(), QUuid());
        EXPECT_EQ(player->currentTrackValue(), QVariant(nil));
        EXPECT_EQ(marked(), QList<int>{at});
        // The condition keeps the index inside the list and expects no neighbour beyond either
        // end.
        EXPECT_EQ(player->adjacentTrack(-1), at > 0 ? std::optional(list[at - 1]) : std::nullopt);
        EXPECT_EQ(player->adjacentTrack(1), at < 2 ? std::optional(list[at + 1]) : std::nullopt);

        // Its end moves on to the next entry; the last one finishes.
        backend_->setItemStatus(PlayerBackend::ItemStatus::Ready);
        backend_->finishItem();
        settle();
        if (at < 2) {
            EXPECT_EQ(player->currentTrack(), list[at + 1].id);
            EXPECT_EQ(marked(), QList<int>{at + 1});
        } else {
            EXPECT_EQ(player->status(), QStringLiteral("Finished"));
            EXPECT_EQ(player->currentTrack(), QUuid());
            EXPECT_EQ(marked(), QList<int>{at});
        }

        // A neighbour's end moves on to it.
        if (at > 0) {
            // Plays the entry before it to its end: with the nil id at 1, list[0] finishes and the
            // player must move on to list[1].
            player->play(list[at - 1]);
            backend_->setItemStatus(PlayerBackend::ItemStatus::Ready);
            backend_->finishItem();
            settle();
            EXPECT_EQ(player->currentTrack(), QUuid());
            EXPECT_EQ(marked(), QList<int>{at});
        } else {
            // At the front there is no earlier entry, and playback has already moved on to
            // list[1]. The nil entry is started again because the removal below needs it to be
            // playing.
            player->play(list[at]);
        }

        // Removed while it plays: playback stops first.
        player->remove(list[at]);
        EXPECT_FALSE(player->loaded());
        EXPECT_EQ(player->currentTrack(), std::nullopt);
        EXPECT_EQ(player->status(), QStringLiteral("Ready"));
        EXPECT_EQ(player->playlist().size(), 2);
        EXPECT_EQ(marked(), QList<int>{});

        // A stream is no track, so no row is marked.
        preferences_.setData(AudioPlayer::key(), json(record));
        // The removal above rewrote the record, so the full one was stored again for this new
        // player.
        player = makePlayer();
        player->openStream(QStringLiteral("https://radio.example/live"));
        EXPECT_EQ(player->currentTrack(), std::nullopt);
        EXPECT_FALSE(player->currentTrackValue().isValid());
        EXPECT_EQ(marked(), QList<int>{});
        EXPECT_FALSE(player->adjacentTrack(1));
        // The stream has no current track while the removed entry has a nil id. Treating the two
        // as equal would stop the stream.
        player->remove(player->playlist()[at]);
        EXPECT_TRUE(player->loaded());
    }
}

// An entry whose address is relative names no file: that entry leaves the
// record, the others stay in their order.
TEST_F(PlaylistTest, AnEntryWithARelativeAddressIsDroppedAloneAndTheRecordRewritten) {
    const QString a = QUrl::fromLocalFile(file(QStringLiteral("a.wav"))).toString(QUrl::FullyEncoded);
    const QString b = QUrl::fromLocalFile(file(QStringLiteral("b.wav"))).toString(QUrl::FullyEncoded);
    const QString third = QStringLiteral("9B2D1A47-51C4-4C1E-8E3A-7F0D2B6C9E15");
    // None of these has a scheme. They range from a bare name and a parent path to a rooted path,
    // a host without a scheme and a lone query.
    for (const QString& relative : {QStringLiteral("song.wav"), QStringLiteral("Music/song%20one.ogg"),
                                    QStringLiteral("../song.wav"), QStringLiteral("/music/song.wav"),
                                    QStringLiteral("//host/song.wav"), QStringLiteral("?q")}) {
        for (int at = 0; at < 3; ++at) {
            SCOPED_TRACE((relative + " at " + QString::number(at)).toStdString());
            QList<QJsonObject> objects = {entryObject(kFirstId, a, QStringLiteral("a")),
                                          entryObject(kSecondId, b, QStringLiteral("b"))};
            // Inserting at 0, 1 or 2 puts the bad entry before, between or after the good ones; 2
            // equals the size of the list and so appends.
            objects.insert(at, entryObject(third, relative, QStringLiteral("relative")));
            QJsonArray record;
            for (const QJsonObject& o : objects) record.append(o);
            preferences_.setData(AudioPlayer::key(), json(record));

            auto player = makePlayer();

            ASSERT_EQ(player->playlist().size(), 2);
            EXPECT_EQ(player->playlist()[0].idText(), kFirstId);
            EXPECT_EQ(player->playlist()[1].idText(), kSecondId);
            // The record was rewritten on loading without the relative entry, with the other two
            // unchanged and in their old order.
            EXPECT_EQ(stored(), json({entryObject(kFirstId, a, QStringLiteral("a")),
                                      entryObject(kSecondId, b, QStringLiteral("b"))}));
        }
    }
}

}  // namespace
}  // namespace veltrane
