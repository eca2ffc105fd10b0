// SPDX-License-Identifier: GPL-3.0-or-later
// The playlist page and the playback bar over the real AudioPlayer with the
// scripted backend: what they show in each state, and that their buttons,
// menus and slider reach the player.
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QTest>

#include <functional>

#include "preferences.h"
#include "read_only_folder.h"
#include "view_harness.h"

namespace veltrane::testing {
namespace {

using Status = PlayerBackend::ItemStatus;

const QString kWaveform = QStringLiteral("\ue1b8");
const QString kMusicNote = QStringLiteral("\ue405");
// The glyphs are private-use code points that a symbol font draws as icons, so an icon is checked
// by comparing its text.
const QString kPlayGlyph = QStringLiteral("\ue037");
const QString kPauseGlyph = QStringLiteral("\ue034");
// The player's own title with nothing loaded. The bar shows "Now Playing" in that state, so the
// two texts are checked separately.
const QString kIdleTitle = QStringLiteral("Choose a file or enter a stream URL");
// The bar as wide as in a roomy studio window.
const QSize kBarSize(900, 80);

// The views take the player as a plain QObject property of this name.
QVariantMap withPlayer(ViewHarness& h) {
    return {{QStringLiteral("player"), QVariant::fromValue<QObject*>(&h.player())}};
}

// A missing item counts as not shown. EXPECT_FALSE on this therefore also passes when no item of
// that name exists, which suits parts that may be created on demand.
bool shown(QQuickItem* item) { return item && item->isVisible(); }

QString glyph(QQuickItem* symbol) { return ViewHarness::text(symbol); }

// As drawn: eight bits a channel.
QRgb colour(QQuickItem* item) { return item ? item->property("color").value<QColor>().rgba() : 0; }

// Adds "One", "Two" and "Three" through the page's own "Add Files" button.
void addThreeTracks(ViewHarness& h) {
    // The answer has to be in place before the click, because the click is what opens the dialog.
    h.dialogs->answer(QStringList{QStringLiteral("/music/One.flac"), QStringLiteral("/music/Two.ogg"),
                                  QStringLiteral("/music/Three.mp3")});
    h.click(h.find(QStringLiteral("addFilesButton")));
    // The entries may arrive after the click returns, so the list is polled for up to three
    // seconds. A failed ASSERT leaves just this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.player().playlist().size() == 3; }, 3000));
    h.settle();
}

// The player's current item becomes ready and plays, with a length.
void becomeReady(ViewHarness& h, double duration, double time = 0) {
    // Length and position are set before the item reports ready, so the player finds them when it
    // reacts; the tick then makes it take up the position.
    h.backend->setDuration(duration);
    h.backend->setCurrentTime(time);
    h.backend->setItemStatus(Status::Ready);
    h.backend->tick();
    h.settle();
}

// The playback bar over a playlist of `files`, chosen in the player's file dialog.
void showBarWith(ViewHarness& h, const QStringList& files) {
    h.dialogs->answer(files);
    // The bar has no button for adding files, so the player's own dialog is used, and the bar is
    // shown once the list is full.
    h.player().chooseFile();
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.player().playlist().size() == files.size(); }, 3000));
    ASSERT_NE(h.show(QStringLiteral("PlaybackBar"), withPlayer(h), kBarSize), nullptr);
}

// Each test starts with a fresh harness showing the playlist page over an empty list. The rows'
// parts share their names from row to row, so they are looked up inside their row. If the page
// cannot be shown, the failed ASSERT in SetUp keeps the test body from running.
class PlaylistViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view = h.show(QStringLiteral("PlaylistView"), withPlayer(h), QSize(720, 560));
        ASSERT_NE(view, nullptr);
    }

    // Looks the row up anew at each call, so a pointer is not kept across a change of the list. It
    // gives null for a row that does not exist.
    QQuickItem* row(int index) const { return h.find(QStringLiteral("playlistRow%1").arg(index)); }
    QQuickItem* inRow(int index, const QString& name) const { return ViewHarness::find(row(index), name); }

    // Opens row `index`'s "Track options" menu and returns the named item in it.
    QQuickItem* menuItem(int index, const QString& name) {
        // The item is looked up after the click, and is ready for use when it is visible and has a
        // width, meaning the menu has been laid out. The check is an EXPECT, so a missing item is
        // reported and still returned as null.
        h.click(inRow(index, QStringLiteral("trackOptionsButton")));
        QQuickItem* item = inRow(index, name);
        EXPECT_TRUE(item && QTest::qWaitFor([&] { return item->isVisible() && item->width() > 0; }, 2000))
            << name.toStdString();
        // Lets the events already waiting run before the caller clicks the item.
        QTest::qWait(0);
        return item;
    }

    ViewHarness h;
    QQuickItem* view = nullptr;
};

TEST_F(PlaylistViewTest, EmptyPlaylistShowsThePlaceholderWithoutPlayAll) {
    EXPECT_TRUE(shown(h.find(QStringLiteral("emptyPlaylist"))));
    EXPECT_EQ(ViewHarness::text(h.find(QStringLiteral("emptyPlaylistTitle"))), "Your playlist is empty");
    EXPECT_EQ(ViewHarness::text(h.find(QStringLiteral("emptyPlaylistDescription"))),
              "Add audio files to start a playlist.");
    EXPECT_FALSE(shown(h.find(QStringLiteral("playAllButton"))));
    EXPECT_FALSE(shown(h.find(QStringLiteral("playlistCard"))));
    // The plural form is used for zero as well.
    EXPECT_EQ(ViewHarness::text(h.find(QStringLiteral("trackCount"))), "0 tracks");
    EXPECT_EQ(ViewHarness::text(h.find(QStringLiteral("addFilesButton"))), "Add Files");
}

TEST_F(PlaylistViewTest, APlaylistThatCannotBeSavedSaysSoOnThePageUntilASaveSucceeds) {
    EXPECT_FALSE(shown(h.find(QStringLiteral("playlistMessage"))));
    // The playlist is saved beside the other settings, so the folder comes from the settings
    // file's own path. It may not exist yet on a clean machine, hence the mkpath.
    const QString folder = QFileInfo(Preferences().fileName()).path();
    QDir().mkpath(folder);
    {
        // The folder refuses writes for this block alone, so the save made when the tracks are
        // added is the one that fails.
        ReadOnlyFolder readOnly(folder);
        // Where the process can write in spite of the folder's mode, the save would succeed and
        // the test would have nothing to show.
        ASSERT_TRUE(readOnly.effective());
        ASSERT_NO_FATAL_FAILURE(addThreeTracks(h));
    }
    QQuickItem* message = h.find(QStringLiteral("playlistMessage"));
    EXPECT_TRUE(shown(message));
    EXPECT_EQ(ViewHarness::text(message), "Couldn’t save the playlist: the settings folder is read-only.");
    EXPECT_TRUE(shown(row(2)));  // the list stays as it is
    // Removing an entry saves the list again. The folder is writable by now, and this success is
    // what takes the message away.
    h.player().remove(h.player().playlist().first());
    h.settle();
    EXPECT_FALSE(shown(message));
}

TEST_F(PlaylistViewTest, RowsShowTheListAndTheCurrentTrackInTheAccentColour) {
    ASSERT_NO_FATAL_FAILURE(addThreeTracks(h));
    // One click has to open one dialog, not several.
    EXPECT_EQ(h.dialogs->openRequests().size(), 1);
    EXPECT_FALSE(shown(h.find(QStringLiteral("emptyPlaylist"))));
    EXPECT_TRUE(shown(h.find(QStringLiteral("playlistCard"))));
    EXPECT_TRUE(shown(h.find(QStringLiteral("playAllButton"))));
    EXPECT_EQ(ViewHarness::text(h.find(QStringLiteral("trackCount"))), "3 tracks");

    const QStringList titles{"One", "Two", "Three"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ViewHarness::text(inRow(i, QStringLiteral("trackNumber"))), QString::number(i + 1));
        EXPECT_EQ(ViewHarness::text(inRow(i, QStringLiteral("trackTitle"))), titles[i]);
        EXPECT_EQ(glyph(inRow(i, QStringLiteral("trackIcon"))), kMusicNote);
        EXPECT_EQ(ViewHarness::toolTip(inRow(i, QStringLiteral("playTrackButton"))), "Play " + titles[i]);
        EXPECT_EQ(ViewHarness::accessibleName(inRow(i, QStringLiteral("trackOptionsButton"))), "Track options");
        // A divider indented 56 between rows, none after the last.
        QQuickItem* divider = inRow(i, QStringLiteral("rowDivider"));
        ASSERT_NE(divider, nullptr);
        // With three rows, rows 0 and 1 have a divider and row 2 has none.
        EXPECT_EQ(divider->isVisible(), i < 2);
        EXPECT_EQ(divider->x(), 56);
    }

    h.click(inRow(1, QStringLiteral("playTrackButton")));
    h.settle();
    // Checked at both ends: the player has the second entry as current, and the backend was given
    // that entry's address.
    EXPECT_EQ(h.player().currentTrack(), h.player().playlist()[1].id);
    EXPECT_EQ(h.backend->url(), h.player().playlist()[1].url);
    // Both colours are read from the page, so the test holds whatever theme is in use.
    const QRgb accent = view->property("accent").value<QColor>().rgba();
    const QRgb secondary = view->property("secondary").value<QColor>().rgba();
    // If the two were equal, the icon check below could not tell the current row from the others.
    ASSERT_NE(accent, secondary);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        QQuickItem* icon = inRow(i, QStringLiteral("trackIcon"));
        EXPECT_EQ(glyph(icon), i == 1 ? kWaveform : kMusicNote);
        EXPECT_EQ(colour(icon), i == 1 ? accent : secondary);
    }
}

// A file's name in the play button's tip is drawn as its characters, as in
// its row: rich text would drop the tags and draw a good deal narrower.
TEST_F(PlaylistViewTest, PlayButtonTipDrawsAMarkupLikeNameAsItsCharacters) {
    // The title is the file name without its extension, "<i>Loud Mix". A closing tag would contain
    // a slash and so split the path, which is why the tag is left open.
    h.dialogs->answer(QStringList{QStringLiteral("/music/<i>Loud Mix.flac")});
    h.click(h.find(QStringLiteral("addFilesButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.player().playlist().size() == 1; }, 3000));
    h.settle();
    QQuickItem* button = inRow(0, QStringLiteral("playTrackButton"));
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(ViewHarness::toolTip(button), "Play <i>Loud Mix");
    button->setProperty("hoverEnabled", true);  // the offscreen platform has no hover effects
    // Mouse events are sent to the window, so the button's centre is mapped to the scene first.
    const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    // In from elsewhere until the button sees the pointer: a loaded machine
    // may let the first move pass by.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QTest::mouseMove(h.window(), QPoint(1, 1));
        QTest::mouseMove(h.window(), centre);
        return button->property("hovered").toBool();
    }, 3000));
    // The tip is an attached property. It is read with the button's own QML context, where the
    // name ToolTip can be resolved.
    QObject* tip = QQmlProperty::read(button, QStringLiteral("ToolTip.toolTip"), qmlContext(button)).value<QObject*>();
    ASSERT_NE(tip, nullptr);
    // A tip may open some time after the pointer arrives, so its visibility is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tip->property("visible").toBool(); }, 3000));
    auto* content = tip->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(content, nullptr);
    // Drawing a frame has the tip's text laid out before its width is read.
    h.grab();
    const QString text = ViewHarness::text(content);
    ASSERT_EQ(text, "Play <i>Loud Mix");
    // The drawn width is compared with that of the raw characters in the same font, within 2
    // units. Taken as markup, the text would be drawn as "Play Loud Mix", three characters short.
    EXPECT_NEAR(content->property("contentWidth").toDouble(),
                QFontMetricsF(content->property("font").value<QFont>()).horizontalAdvance(text), 2.0);
}

TEST_F(PlaylistViewTest, PlayAllPlaysTheFirstEntry) {
    ASSERT_NO_FATAL_FAILURE(addThreeTracks(h));
    h.click(h.find(QStringLiteral("playAllButton")));
    h.settle();
    // Starting the list means its first entry, although nothing was current before.
    EXPECT_EQ(h.player().currentTrack(), h.player().playlist()[0].id);
    EXPECT_EQ(h.player().title(), "One");
}

TEST_F(PlaylistViewTest, MoveUpIsDisabledOnTheFirstRowAndMoveDownOnTheLast) {
    ASSERT_NO_FATAL_FAILURE(addThreeTracks(h));
    struct Case { int row; bool up; bool down; };
    // Three rows cover the three kinds of position: nothing above row 0, neighbours on both sides
    // of row 1, nothing below row 2. Remove stays enabled throughout.
    for (const Case c : {Case{0, false, true}, Case{1, true, true}, Case{2, true, false}}) {
        SCOPED_TRACE(c.row);
        QQuickItem* up = menuItem(c.row, QStringLiteral("moveUpItem"));
        ASSERT_NE(up, nullptr);
        EXPECT_EQ(ViewHarness::text(up), "Move Up");
        EXPECT_EQ(up->isEnabled(), c.up);
        // The menu is already open from the lookup above, so its other items are found directly.
        // Another click on the options button could close it.
        QQuickItem* down = inRow(c.row, QStringLiteral("moveDownItem"));
        EXPECT_EQ(ViewHarness::text(down), "Move Down");
        EXPECT_EQ(down->isEnabled(), c.down);
        QQuickItem* remove = inRow(c.row, QStringLiteral("removeItem"));
        EXPECT_EQ(ViewHarness::text(remove), "Remove from Playlist");
        EXPECT_TRUE(remove->isEnabled());
        // Closes the menu, which would otherwise lie over the page when the next row's button is
        // clicked.
        QTest::keyClick(h.window(), Qt::Key_Escape);
        h.settle();
    }
}

TEST_F(PlaylistViewTest, MenuMovesAndRemovesEntriesThroughThePlayer) {
    ASSERT_NO_FATAL_FAILURE(addThreeTracks(h));
    // The order is read twice, from the player here and from the drawn rows below, so a view that
    // fails to follow a move is noticed.
    auto titles = [&] {
        QStringList list;
        for (const AudioEntry& e : h.player().playlist()) list << e.title;
        return list;
    };
    auto rowTitles = [&] {
        QStringList list;
        for (int i = 0; i < 3; ++i) list << ViewHarness::text(inRow(i, QStringLiteral("trackTitle")));
        return list;
    };

    // One, Two, Three becomes Two, One, Three when row 0 moves down. Moving row 2 up afterwards
    // gives Two, Three, One.
    h.click(menuItem(0, QStringLiteral("moveDownItem")));
    h.settle();
    EXPECT_EQ(titles(), QStringList({"Two", "One", "Three"}));
    EXPECT_EQ(rowTitles(), QStringList({"Two", "One", "Three"}));

    h.click(menuItem(2, QStringLiteral("moveUpItem")));
    h.settle();
    EXPECT_EQ(titles(), QStringList({"Two", "Three", "One"}));
    EXPECT_EQ(rowTitles(), QStringList({"Two", "Three", "One"}));

    // Removing the entry that plays stops first.
    h.click(inRow(1, QStringLiteral("playTrackButton")));
    becomeReady(h, 120);
    ASSERT_EQ(h.player().title(), "Three");
    h.click(menuItem(1, QStringLiteral("removeItem")));
    h.settle();
    EXPECT_EQ(titles(), QStringList({"Two", "One"}));
    EXPECT_EQ(ViewHarness::text(h.find(QStringLiteral("trackCount"))), "2 tracks");
    // Nothing stays loaded after the removal, and the player does not go on to a neighbour.
    EXPECT_FALSE(h.player().loaded());
    EXPECT_EQ(h.player().title(), kIdleTitle);
    EXPECT_EQ(h.player().status(), "Ready");
    EXPECT_EQ(row(2), nullptr);
    // Row 1 has become the last row, so its divider has to go.
    EXPECT_FALSE(inRow(1, QStringLiteral("rowDivider"))->isVisible());
}

// From the keyboard: the options menu opens with Space and is left with
// Escape or used with Return, and the focus is back on the row's button.
TEST_F(PlaylistViewTest, TrackOptionsGiveTheKeyboardFocusBackToTheirButton) {
    ASSERT_NO_FATAL_FAILURE(addThreeTracks(h));
    // Key events and focus need an active window, so activation is requested and waited for before
    // the keyboard is used.
    h.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(h.window()));
    ASSERT_NO_FATAL_FAILURE(
        h.expectMenuGivesTheFocusBack(inRow(1, QStringLiteral("trackOptionsButton")), QStringLiteral("trackOptionsMenu")));
    // Row 1 was Two, which can move both ways. Moved up once, it gives the order expected here.
    QStringList titles;
    for (const AudioEntry& e : h.player().playlist()) titles << e.title;
    EXPECT_EQ(titles, QStringList({"Two", "One", "Three"}));  // Return chose "Move Up"
}

// The bar's texts, buttons and slider in each player state.
struct BarCase {
    const char* name;
    // Brings the player into the state to be checked. It runs after the bar is shown with three
    // tracks, so the bar has to follow the change rather than start out right.
    std::function<void(ViewHarness&)> stage;
    QString title;
    QString status;
    // The first four say whether the button is enabled, the last whether the slider is shown. In
    // the table they stand in this order, so "false, true, false, true, false" allows pause and
    // stop and hides the slider.
    bool previous, playPause, next, stop, slider;
    QString playGlyph, playTip;
};

class PlaybackBarTest : public ::testing::TestWithParam<BarCase> {};

TEST_P(PlaybackBarTest, ShowsThePlayerState) {
    // One body serves all the states; each case gets a harness of its own, so no state carries
    // over to the next.
    const BarCase& c = GetParam();
    ViewHarness h;
    ASSERT_NO_FATAL_FAILURE(showBarWith(
        h, {QStringLiteral("/music/One.flac"), QStringLiteral("/music/Two.ogg"), QStringLiteral("/music/Three.mp3")}));
    c.stage(h);
    h.settle();

    EXPECT_EQ(ViewHarness::text(h.find(QStringLiteral("nowPlayingTitle"))), c.title);
    EXPECT_EQ(ViewHarness::text(h.find(QStringLiteral("playerStatus"))), c.status);
    QQuickItem* previous = h.find(QStringLiteral("previousButton"));
    QQuickItem* playPause = h.find(QStringLiteral("playPauseButton"));
    QQuickItem* next = h.find(QStringLiteral("nextButton"));
    QQuickItem* stop = h.find(QStringLiteral("stopButton"));
    EXPECT_EQ(previous->isEnabled(), c.previous);
    EXPECT_EQ(playPause->isEnabled(), c.playPause);
    EXPECT_EQ(next->isEnabled(), c.next);
    EXPECT_EQ(stop->isEnabled(), c.stop);
    EXPECT_EQ(shown(h.find(QStringLiteral("positionSlider"))), c.slider);
    // The play button draws its symbol as its content item, and the glyph there changes with the
    // state while the button stays the same.
    auto* playSymbol = qvariant_cast<QQuickItem*>(playPause->property("contentItem"));
    EXPECT_EQ(glyph(playSymbol), c.playGlyph);
    EXPECT_EQ(ViewHarness::toolTip(playPause), c.playTip);
    EXPECT_EQ(ViewHarness::toolTip(previous), "Previous track");
    EXPECT_EQ(ViewHarness::toolTip(next), "Next track");
    EXPECT_EQ(ViewHarness::toolTip(stop), "Stop playback");
    EXPECT_EQ(ViewHarness::accessibleName(h.find(QStringLiteral("positionSlider"))), "Playback position");
}

// Leaves the entry playing at 12 seconds, a position other than zero, so a slider that ignores the
// player can be told from one that follows it.
void playEntry(ViewHarness& h, int index, double duration) {
    h.player().play(h.player().playlist()[index]);
    becomeReady(h, duration, 12);
}

// Each case is named after its first field, which shows up in the test's name. With three tracks,
// indices 0, 1 and 2 are the first, middle and last entry, and that decides which neighbour
// buttons are enabled.
INSTANTIATE_TEST_SUITE_P(
    States, PlaybackBarTest,
    ::testing::Values(
        BarCase{"NothingLoaded", [](ViewHarness&) {}, "Now Playing", "Ready",
                false, false, false, false, false, kPlayGlyph, "Play"},
        BarCase{"LiveStream",
                [](ViewHarness& h) {
                    // becomeReady is not used here because it would set a length. Without one the
                    // slider stays hidden, and a stream outside the playlist has no neighbours to
                    // go to. The title is the address's host.
                    h.player().openStream(QStringLiteral("https://live.radio.example/jazz"));
                    h.backend->setItemStatus(Status::Ready);
                    h.backend->tick();
                },
                "live.radio.example", "Playing", false, true, false, true, false, kPauseGlyph, "Pause"},
        BarCase{"FirstEntry", [](ViewHarness& h) { playEntry(h, 0, 200); }, "One", "Playing",
                false, true, true, true, true, kPauseGlyph, "Pause"},
        BarCase{"MiddleEntryPaused",
                [](ViewHarness& h) {
                    playEntry(h, 1, 200);
                    // The entry is already playing, so the toggle pauses it: the status changes
                    // and the button offers Play again.
                    h.player().togglePlayback();
                },
                "Two", "Paused", true, true, true, true, true, kPlayGlyph, "Play"},
        BarCase{"LastEntry", [](ViewHarness& h) { playEntry(h, 2, 200); }, "Three", "Playing",
                true, true, false, true, true, kPauseGlyph, "Pause"},
        BarCase{"LastEntryFinished",
                [](ViewHarness& h) {
                    playEntry(h, 2, 200);
                    // The position is moved to the end before the item finishes. The entry stays
                    // loaded, so stop and the slider remain, and the button offers Play for a
                    // restart.
                    h.backend->setCurrentTime(200);
                    h.backend->finishItem();
                },
                "Three", "Finished", true, true, false, true, true, kPlayGlyph, "Play"}),
    [](const ::testing::TestParamInfo<BarCase>& info) { return std::string(info.param.name); });

TEST(PlaybackBar, PreviousAndNextPlayTheNeighbours) {
    ViewHarness h;
    ASSERT_NO_FATAL_FAILURE(showBarWith(h, {QStringLiteral("/music/One.flac"), QStringLiteral("/music/Two.ogg")}));
    playEntry(h, 0, 100);

    // From One to Two and back. Two is never reported ready in between, so the bar has to take its
    // title from the player's current entry and not wait for playback.
    h.click(h.find(QStringLiteral("nextButton")));
    h.settle();
    EXPECT_EQ(h.player().currentTrack(), h.player().playlist()[1].id);
    EXPECT_EQ(ViewHarness::text(h.find(QStringLiteral("nowPlayingTitle"))), "Two");
    h.click(h.find(QStringLiteral("previousButton")));
    h.settle();
    EXPECT_EQ(h.player().currentTrack(), h.player().playlist()[0].id);

    h.click(h.find(QStringLiteral("stopButton")));
    h.settle();
    // Stop unloads the item, so the bar falls back to its idle title.
    EXPECT_FALSE(h.player().loaded());
    EXPECT_EQ(ViewHarness::text(h.find(QStringLiteral("nowPlayingTitle"))), "Now Playing");
}

TEST(PlaybackBar, PlayAfterTheEndRestartsFromTheBeginning) {
    ViewHarness h;
    ASSERT_NO_FATAL_FAILURE(showBarWith(h, {QStringLiteral("/music/Only.flac")}));
    playEntry(h, 0, 100);
    h.backend->finishItem();
    h.settle();
    ASSERT_EQ(h.player().status(), "Finished");
    // The calls made while loading and playing are forgotten, so the list compared below holds
    // just what the restart does.
    h.backend->clearCalls();

    h.click(h.find(QStringLiteral("playPauseButton")));
    // The backend leaves the seek open until told it is done. The expected order is the seek to 0
    // first and then play, so playback does not resume at the old end.
    h.backend->completeSeek();
    h.settle();
    EXPECT_EQ(h.backend->calls(), QStringList({"seek 0", "play"}));
}

TEST(PlaybackBar, DraggingTheSliderSeeksContinuously) {
    ViewHarness h;
    ASSERT_NO_FATAL_FAILURE(showBarWith(h, {QStringLiteral("/music/Long.flac")}));
    playEntry(h, 0, 200);
    h.grab();  // a frame, so the row is laid out with the slider shown
    QQuickItem* slider = h.find(QStringLiteral("positionSlider"));
    ASSERT_TRUE(shown(slider));
    // The slider keeps to 160 units at most, even in a bar 900 wide.
    EXPECT_LE(slider->width(), 160);
    // The range ends at the item's length, so slider values are seconds and can be compared with
    // seek positions as they are.
    EXPECT_EQ(slider->property("to").toDouble(), 200);
    EXPECT_EQ(slider->property("value").toDouble(), 12);
    h.backend->clearCalls();

    // Along the groove, from a quarter to three quarters, in small steps.
    QQuickWindow* window = h.window();
    const double y = slider->height() / 2;
    // Where the handle's centre is at `fraction` of the range.
    auto at = [&](double fraction) {
        auto* handle = qvariant_cast<QQuickItem*>(slider->property("handle"));
        const double width = handle ? handle->width() : 0;
        // The handle's centre travels the available width less one handle width. With padding 6, a
        // handle of 16 and 148 available, it starts at 14 and travels 132, so a quarter of the
        // range lies at 47.
        const double left = slider->property("leftPadding").toDouble() + width / 2;
        const double travel = slider->property("availableWidth").toDouble() - width;
        return slider->mapToScene(QPointF(left + fraction * travel, y)).toPoint();
    };
    // Pressed at a quarter of 200 seconds, that is 50. Ten steps of 0.05 add 10 seconds each and
    // end at three quarters, 150.
    QTest::mousePress(window, Qt::LeftButton, {}, at(0.25));
    for (int step = 1; step <= 10; ++step) QTest::mouseMove(window, at(0.25 + 0.05 * step));
    // The player's periodic position does not pull the held thumb back.
    h.backend->setCurrentTime(20);
    // The player reports 20 seconds while the thumb is held near 150, a gap wide enough to show
    // whether the report moves it.
    h.backend->tick();
    h.settle();
    const double held = slider->property("value").toDouble();
    // Less than 160 units stand for 200 seconds, so one unit is worth more than 1.25 seconds. A
    // tolerance of 8 allows for a few units of rounding.
    EXPECT_NEAR(held, 150, 8);
    QTest::mouseRelease(window, Qt::LeftButton, {}, at(0.75));
    h.settle();

    const QStringList calls = h.backend->calls();
    // Keeps the seek positions and leaves other calls out; the number follows the five characters
    // of "seek ".
    QList<double> seeks;
    for (const QString& call : calls)
        if (call.startsWith(QStringLiteral("seek "))) seeks << call.mid(5).toDouble();
    // Asks for five and not one for each of the ten moves, as some may be merged on the way. A
    // single seek on release would fail here.
    ASSERT_GE(seeks.size(), 5) << calls.join(", ").toStdString();
    // The pointer moves one way, so the positions may repeat but must not go back.
    for (qsizetype i = 1; i < seeks.size(); ++i) EXPECT_GE(seeks[i], seeks[i - 1]);
    EXPECT_NEAR(seeks.first(), 50, 8);
    EXPECT_NEAR(seeks.last(), 150, 8);

    // Released, the thumb follows the player again.
    h.backend->setCurrentTime(seeks.last() + 1);
    // One second past the last seek is a value the drag did not leave behind, so the exact match
    // below shows that the player moves the thumb again.
    h.backend->tick();
    h.settle();
    EXPECT_EQ(slider->property("value").toDouble(), seeks.last() + 1);
}

}  // namespace
}  // namespace veltrane::testing
