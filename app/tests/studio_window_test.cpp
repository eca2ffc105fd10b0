// SPDX-License-Identifier: GPL-3.0-or-later
// The studio window's frame, the settings page and the help page, over the
// real models and the real autostart folder of the test's config home.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QQuickView>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTextOption>

#include "login_item.h"
#include "preferences.h"
#include "read_only_folder.h"
#include "station_cache.h"
#include "station_directory.h"
#include "view_harness.h"

// GoogleTest finds PrintTo by argument-dependent lookup, so it must stand in QString's own
// namespace. The two Qt macros open that namespace when Qt is built with one and expand to nothing
// otherwise. With it, a failed comparison prints the quoted text rather than a list of characters.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace veltrane::testing {
namespace {

// By page value.
const QStringList kPageSlots = {"soundPage", "playlistPage", "radioPage", "settingsPage", "helpPage", "applicationsPage"};
// Expected after switching on and after switching off alike, so a test must look at the button or
// the entry file to tell the two apart.
const QString kSuccess =
    QStringLiteral("Login preference updated. Sound effects start automatically when Veltrane launches.");

// Compares only the start of the class name, because the QML engine adds a generated suffix to the
// names of types written in QML. A null object gives false, so callers need no check of their own
// first.
bool startsWith(QObject* object, const char* type) {
    return object && QByteArray(object->metaObject()->className()).startsWith(type);
}

// The page item held by the slot for `page`, read from the slot's `item` property. Null means the
// slot was not found or has made no page yet; tests use that to tell an unvisited page from a
// hidden one. `page` must be a valid index into kPageSlots, 0 to 5.
QQuickItem* loaded(ViewHarness& h, int page) {
    QQuickItem* slot = h.find(kPageSlots[page]);
    return slot ? slot->property("item").value<QQuickItem*>() : nullptr;
}

// Null until the delegate has a main window. The tests dereference the result directly, so call
// this only after openStudio.
QQuickItem* root(ViewHarness& h) {
    return h.delegate().mainWindow() ? h.delegate().mainWindow()->rootObject() : nullptr;
}

// Goes through a click on the sidebar row, as a user would, rather than setting the selection. A
// failed ASSERT leaves only this helper and the calling test runs on, so the test's own checks
// must still notice that the page did not change.
void choose(ViewHarness& h, int page) {
    QQuickItem* row = h.find(QStringLiteral("sidebarRow%1").arg(page));
    ASSERT_NE(row, nullptr);
    h.click(row);
    h.settle();
}

// Without `page` the choice is left to showWindow, which is how the tests see the first page and
// the page kept after closing. It may be called again on an open or closed window to resize or
// reopen it. As in choose, a failed ASSERT returns only from here.
void openStudio(ViewHarness& h, std::optional<WorkspacePage::Page> page = std::nullopt, QSize size = {960, 700}) {
    h.delegate().showWindow(page);
    QQuickView* window = h.delegate().mainWindow();
    ASSERT_NE(window, nullptr);
    window->resize(size);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    h.settle();
}

// The visible text items below `item`.
void collectTexts(QQuickItem* item, QList<QQuickItem*>& texts) {
    // A hidden item ends the walk for its whole subtree, since nothing below it is drawn either.
    if (!item || !item->isVisible()) return;
    if (item->inherits("QQuickText")) texts << item;
    for (QQuickItem* child : item->childItems()) collectTexts(child, texts);
}

// Accessible names of the headings at and below `item`, in reading order.
void collectHeadings(QQuickItem* item, QStringList& headings) {
    // An item's own heading is added before those of its children, so the order is that of the
    // item tree and not of positions on screen. Items without an accessible interface are passed
    // over, but their children are still searched.
    if (!item || !item->isVisible()) return;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item);
    if (face && face->role() == QAccessible::Heading) headings << face->text(QAccessible::Name);
    for (QQuickItem* child : item->childItems()) collectHeadings(child, headings);
}

// Empty means the file passed without a word. A missing tool comes back as a complaint too, so a
// test that expects "" fails with the reason instead of passing unchecked.
QString desktopFileComplaints(const QString& path) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (tool.isEmpty()) return QStringLiteral("desktop-file-validate is not installed (desktop-file-utils)");
    QProcess process;
    process.start(tool, {path});
    // This is also false when the process could not be started, so both cases end in the same
    // message.
    if (!process.waitForFinished(30000)) return QStringLiteral("desktop-file-validate did not finish");
    const QString output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    // Warnings count as complaints even when the exit code is 0. The suffix keeps the result
    // non-empty when the tool fails without printing anything.
    return process.exitCode() == 0 && output.trimmed().isEmpty() ? QString() : output + QStringLiteral(" (failed)");
}

// Holds no harness: each test makes its own inside its body, after SetUp has cleared the stored
// state and after any station cache or login entry the test writes first. That lets a test decide
// what the models find when they start, or make a second harness to see what was stored.
class StudioWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Preferences prefs;
        prefs.remove(StationDirectory::cacheKey);
        StationCacheFile::remove();
        // Nothing here may reach the real directory.
        prefs.setText(StationDirectory::primaryHostKey, QStringLiteral("127.0.0.1:9"));
        prefs.setText(StationDirectory::fallbackHostKey, QStringLiteral("127.0.0.1:9"));
        // Deletes the whole folder around the login entry, not just the entry, so the tests must
        // run with a config home of their own. Tests that need the folder create it again.
        QDir(QFileInfo(LoginItem::entryPath()).path()).removeRecursively();
    }
    // Runs after the test body has returned, when its local harness is already destroyed, so
    // whatever the models stored up to their end is cleared as well.
    void TearDown() override {
        Preferences prefs;
        for (const QString& key : {StationDirectory::cacheKey, StationDirectory::primaryHostKey,
                                   StationDirectory::fallbackHostKey})
            prefs.remove(key);
        StationCacheFile::remove();
        QDir(QFileInfo(LoginItem::entryPath()).path()).removeRecursively();
    }
};

TEST_F(StudioWindowTest, FirstWindowShowsTheSoundPageUnderSoundStudioWithNoRowChosen) {
    ViewHarness h;
    // Pins the state before the window exists; without it the later check that the output differs
    // would not show that opening the window caused the inspection.
    ASSERT_EQ(h.route().output(), "Not inspected");
    openStudio(h);
    EXPECT_EQ(root(h)->property("route").value<QObject*>(), &h.route());
    EXPECT_EQ(root(h)->property("selection").value<QObject*>(), &h.delegate().selection());
    EXPECT_NE(h.route().output(), "Not inspected");  // inspected as the window appeared

    EXPECT_EQ(root(h)->property("navigationTitle").toString(), "Sound Studio");
    EXPECT_EQ(ViewHarness::text(h.find("sidebarHeader")), "Veltrane");
    for (WorkspacePage::Page page : WorkspacePage::allCases()) {
        QQuickItem* row = h.find(QStringLiteral("sidebarRow%1").arg(int(page)));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(ViewHarness::text(row), WorkspacePage::title(page));
        EXPECT_EQ(h.find(QStringLiteral("sidebarSymbol%1").arg(int(page)))->property("name").toString(),
                  WorkspacePage::symbol(page));
        // No row is marked although the sound page is showing: the window falls back to that page
        // while nothing has been chosen.
        EXPECT_FALSE(row->property("highlighted").toBool()) << int(page);
    }
    // Weak, so a page destroyed and made again at the same address is not taken for the same.
    const QPointer<QQuickItem> sound = loaded(h, WorkspacePage::Sound);
    EXPECT_TRUE(startsWith(sound, "SoundStudio"));
    EXPECT_EQ(sound->property("route").value<QObject*>(), &h.route());
    // The other pages are made only when first shown.
    for (int page : {1, 2, 3, 4, 5}) EXPECT_EQ(loaded(h, page), nullptr) << page;

    // Choosing the page that is already showing marks its row but must keep the page item made at
    // opening.
    choose(h, WorkspacePage::Sound);
    EXPECT_EQ(h.delegate().selection().page(), WorkspacePage::Sound);
    EXPECT_TRUE(h.find("sidebarRow0")->property("highlighted").toBool());
    EXPECT_FALSE(h.find("sidebarRow1")->property("highlighted").toBool());
    // Needed before the comparison: if the page had been destroyed, the weak pointer would be null
    // and could equal a null result from loaded.
    ASSERT_FALSE(sound.isNull());
    EXPECT_EQ(loaded(h, WorkspacePage::Sound), sound);
    EXPECT_TRUE(sound->isVisible());
    EXPECT_EQ(root(h)->property("navigationTitle").toString(), "Sound Studio");
}

TEST_F(StudioWindowTest, EachPageShowsItsViewUnderItsTitleWithThePlaybackBarBelow) {
    ViewHarness h;
    openStudio(h);
    QQuickItem* bar = h.find("playbackBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(startsWith(bar, "PlaybackBar"));
    EXPECT_EQ(bar->property("player").value<QObject*>(), &h.player());
    // Indexed by page value. It covers pages 0 to 4, which is why the loops below stop before 5,
    // the applications page.
    const char* types[] = {"SoundStudio", "PlaylistView", "RadioView", "SettingsPage", "VeltraneHelp"};
    // Goes from last to first because page 0 is already loaded at opening. At page 4 only pages 0
    // and 4 exist; on returning to page 0 all five do, and the four others must be hidden.
    for (int page : {4, 3, 2, 1, 0}) {
        choose(h, page);
        EXPECT_EQ(root(h)->property("navigationTitle").toString(), WorkspacePage::title(WorkspacePage::Page(page)));
        for (int other = 0; other < 5; ++other)
            EXPECT_EQ(h.find(QStringLiteral("sidebarRow%1").arg(other))->property("highlighted").toBool(), other == page);
        QQuickItem* view = loaded(h, page);
        EXPECT_TRUE(startsWith(view, types[page])) << page;
        EXPECT_TRUE(view && view->isVisible()) << page;
        for (int other = 0; other < 5; ++other) {
            // A page not visited yet has no item, so there is nothing to be hidden.
            if (other != page && loaded(h, other)) {
                EXPECT_FALSE(loaded(h, other)->isVisible());
            }
        }
        // The same bar on every page, at the bottom of the window below the scrolling column.
        EXPECT_EQ(h.find("playbackBar"), bar);
        EXPECT_TRUE(bar->isVisible());
        EXPECT_GT(bar->height(), 0);
        const QRectF barRect = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
        QQuickItem* scroller = h.find("pageScroller");
        const QRectF scrollRect = scroller->mapRectToScene(QRectF(0, 0, scroller->width(), scroller->height()));
        // 700 is the default height in openStudio, so the bar ends exactly at the window's lower
        // edge.
        EXPECT_DOUBLE_EQ(barRect.bottom(), 700);
        EXPECT_DOUBLE_EQ(barRect.top(), scrollRect.bottom());
        EXPECT_DOUBLE_EQ(barRect.width(), scrollRect.width());
        // Titled once, by the page's own heading: no strip above the column.
        EXPECT_DOUBLE_EQ(scrollRect.top(), 0);
    }
    EXPECT_EQ(h.find("navigationTitle"), nullptr);
    // A C++ class reports its name with its namespace, unlike the QML types checked above.
    EXPECT_TRUE(startsWith(loaded(h, 2)->property("directory").value<QObject*>(), "veltrane::StationDirectory"));
}

TEST_F(StudioWindowTest, PageColumnIsAtMost900WideWithItsPaddingCentred) {
    ViewHarness h;
    // One harness serves all three sizes; each openStudio call resizes the same window, so the
    // layout must also follow a change of size.
    for (const QSize size : {QSize(760, 540), QSize(960, 700), QSize(1600, 800)}) {
        openStudio(h, WorkspacePage::Help, size);
        QQuickItem* column = h.find("pageColumn");
        QQuickItem* scroller = h.find("pageScroller");
        QQuickItem* sidebar = h.find("sidebar");
        ASSERT_TRUE(column && scroller && sidebar);
        EXPECT_EQ(sidebar->width(), 185);
        const double area = scroller->property("availableWidth").toDouble();
        // 56 is the padding of 28 on both sides. With an available width of 575 the column gets
        // 575 - 56 = 519; with 1415 it would get 1359 and is held at 900.
        EXPECT_EQ(column->width(), std::min(900.0, area - 56)) << size.width();
        EXPECT_EQ(column->y(), 28);
        // The space left outside the padding on each side. With an area of 1415 and a column of
        // 900, 459 remain, or 229.5 a side; rounding to whole pixels gives 229 and 230, hence the
        // tolerance of 1.
        const double left = column->x() - 28, right = area - (column->x() + column->width() + 28);
        EXPECT_LE(std::abs(left - right), 1.0) << size.width();
        EXPECT_GE(left, 0);
        EXPECT_EQ(column->property("spacing").toDouble(), 22);
        EXPECT_EQ(loaded(h, WorkspacePage::Help)->width(), column->width());
    }
}

TEST_F(StudioWindowTest, RadioPageKeepsItsDirectoryAndResultsAcrossPages) {
    // Written before the harness is made, so the directory starts with two stations and needs no
    // search. The string pieces join into one JSON object.
    StationCacheFile::write(
                          R"({"stations":[{"stationuuid":"A1","name":"Alpha FM","country":"Norway","tags":"jazz",)"
                          R"("url_resolved":"https://alpha.example/live"},{"stationuuid":"B2","name":"Beta",)"
                          R"("country":"Chile","tags":"","url_resolved":"https://beta.example/live"}],)"
                          R"("filters":{"tag":"jazz"},"countryLabel":"","offset":2,"more":false})");
    ViewHarness h;
    openStudio(h, WorkspacePage::Radio);
    auto* directory = qobject_cast<StationDirectory*>(root(h)->property("stationDirectory").value<QObject*>());
    ASSERT_NE(directory, nullptr);
    const QPointer<QQuickItem> radio = loaded(h, WorkspacePage::Radio);
    ASSERT_NE(radio, nullptr);
    EXPECT_EQ(radio->property("directory").value<QObject*>(), directory);
    EXPECT_EQ(radio->property("player").value<QObject*>(), &h.player());
    directory->setName(QStringLiteral("Alpha"));  // typed, not searched: nothing saved it

    choose(h, WorkspacePage::Playlist);
    choose(h, WorkspacePage::Settings);
    choose(h, WorkspacePage::Radio);
    EXPECT_EQ(root(h)->property("stationDirectory").value<QObject*>(), directory);
    ASSERT_FALSE(radio.isNull());
    EXPECT_EQ(loaded(h, WorkspacePage::Radio), radio);
    EXPECT_EQ(radio->property("directory").value<QObject*>(), directory);
    // The typed name is in neither the cache file nor a fresh directory, so finding it here shows
    // that the state itself lived on and was not loaded again.
    EXPECT_EQ(directory->name(), "Alpha");
    // An ASSERT, because the next line indexes the list.
    ASSERT_EQ(directory->stations().size(), 2);
    EXPECT_EQ(directory->stations()[0].name, "Alpha FM");

    // Closing the window keeps the view, and so the directory.
    h.delegate().mainWindow()->close();
    openStudio(h);
    EXPECT_EQ(root(h)->property("stationDirectory").value<QObject*>(), directory);
}

TEST_F(StudioWindowTest, ClosingAndReopeningKeepsThePageAndInspectsAgain) {
    ViewHarness h;
    openStudio(h);
    choose(h, WorkspacePage::Settings);
    const QPointer<QQuickItem> settings = loaded(h, WorkspacePage::Settings);
    QQuickView* window = h.delegate().mainWindow();
    window->close();
    h.settle();
    // Made after the close has settled, so it counts only what reopening causes. Exactly one
    // signal is expected below: none would mean no inspection, two a repeated one.
    QSignalSpy inspected(&h.route(), &AudioRoute::outputChanged);

    openStudio(h);
    // The delegate keeps one window and shows it again, so the pages inside it and their state
    // survive a close.
    EXPECT_EQ(h.delegate().mainWindow(), window);
    EXPECT_EQ(h.delegate().selection().page(), WorkspacePage::Settings);
    EXPECT_EQ(root(h)->property("navigationTitle").toString(), "Settings");
    EXPECT_TRUE(h.find("sidebarRow3")->property("highlighted").toBool());
    ASSERT_FALSE(settings.isNull());
    EXPECT_EQ(loaded(h, WorkspacePage::Settings), settings);
    EXPECT_EQ(root(h)->property("route").value<QObject*>(), &h.route());
    EXPECT_EQ(inspected.count(), 1);
}

TEST_F(StudioWindowTest, SidebarRowsFollowTheArrowKeys) {
    ViewHarness h;
    openStudio(h);
    choose(h, WorkspacePage::Playlist);
    QQuickView* window = h.delegate().mainWindow();
    QTest::keyClick(window, Qt::Key_Down);
    EXPECT_EQ(h.delegate().selection().page(), WorkspacePage::Radio);
    // From Radio, page 2, the three presses lead to 1, to 0, and then stay at 0. The third shows
    // that the selection does not wrap round to the last row.
    QTest::keyClick(window, Qt::Key_Up);
    QTest::keyClick(window, Qt::Key_Up);
    QTest::keyClick(window, Qt::Key_Up);
    EXPECT_EQ(h.delegate().selection().page(), WorkspacePage::Sound);
}

// MARK: settings

class SettingsPageTest : public StudioWindowTest {
protected:
    // Shows the page alone, without the studio window, at the harness's own size. Tests that
    // depend on the page being hidden and shown again use openStudio instead.
    QQuickItem* showSettings(ViewHarness& h) {
        return h.show("SettingsPage", {{"route", QVariant::fromValue<QObject*>(&h.route())}}, QSize(560, 300));
    }
    // Gives empty bytes when the entry is missing or cannot be read, so a `contains` check on it
    // fails plainly.
    static QByteArray entry() {
        QFile file(LoginItem::entryPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Creates the folder first because SetUp removes it, and truncates so that nothing of an
    // earlier case's entry remains. The file is closed when the function returns, so a harness
    // made afterwards reads the full text.
    static void writeEntry(const QByteArray& text) {
        QDir().mkpath(QFileInfo(LoginItem::entryPath()).path());
        QFile file(LoginItem::entryPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    // The Exec line that makes an entry count as this program's: the quoted path of the running
    // executable, which here is the test binary. The newline at the end lets a search also prove
    // that nothing follows the path.
    static QByteArray ourExec() {
        return "Exec=\"" + QFile::encodeName(QCoreApplication::applicationFilePath()) + "\"\n";
    }
};

TEST_F(SettingsPageTest, ShowsTheTextsOfThePage) {
    ViewHarness h;
    ASSERT_NE(showSettings(h), nullptr);
    EXPECT_EQ(ViewHarness::text(h.find("pageTitle")), "Settings");
    EXPECT_EQ(ViewHarness::text(h.find("pageSubtitle")), "Choose how Veltrane starts.");
    EXPECT_EQ(ViewHarness::text(h.find("loginMessage")), "Login is off unless you enable it.");
    EXPECT_EQ(ViewHarness::text(h.find("playerNote")),
              "Player audio goes directly to your output. Sound Studio processes audio from other apps.");
    EXPECT_EQ(ViewHarness::accessibleName(h.find("pageTitle")), "Settings");
}

TEST_F(SettingsPageTest, LaunchAtLoginSwitchesOnAndOff) {
    ViewHarness h;
    ASSERT_NE(showSettings(h), nullptr);
    QQuickItem* button = h.find("loginButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(ViewHarness::text(button), "Enable launch at login");

    h.click(button);
    EXPECT_EQ(h.route().loginMessage(), kSuccess);
    EXPECT_EQ(ViewHarness::text(h.find("loginMessage")), kSuccess);
    EXPECT_EQ(ViewHarness::text(button), "Disable launch at login");
    ASSERT_TRUE(QFile::exists(LoginItem::entryPath()));
    EXPECT_EQ(desktopFileComplaints(LoginItem::entryPath()), "");
    // The newline in front ties the match to the start of a line, so the text cannot be found
    // inside another key or value.
    EXPECT_TRUE(entry().contains("\n" + ourExec())) << entry().constData();
    EXPECT_TRUE(entry().contains("\nX-GNOME-Autostart-enabled=true\n"));

    QSignalSpy notified(&h.route(), &AudioRoute::loginMessageChanged);
    h.click(button);
    EXPECT_EQ(notified.count(), 1);  // the same text again, still announced
    EXPECT_EQ(ViewHarness::text(h.find("loginMessage")), kSuccess);
    EXPECT_EQ(ViewHarness::text(button), "Enable launch at login");
    // Switching off deletes the entry; it does not leave a disabled one behind.
    EXPECT_FALSE(QFile::exists(LoginItem::entryPath()));
}

TEST_F(SettingsPageTest, ButtonReadsTheEntryWhenThePageIsDrawn) {
    // Launch counts as on only for an entry that starts this executable and is not hidden. The
    // first case fails on Hidden, the second on a different path, and the third passes. Keep the
    // passing case last: its file stays in place and is what the window part below starts from.
    const struct {
        QByteArray entry;
        const char* title;
    } cases[] = {
        {"[Desktop Entry]\nType=Application\nName=Veltrane\n" + ourExec() + "Hidden=true\n", "Enable launch at login"},
        {"[Desktop Entry]\nType=Application\nName=Veltrane\nExec=/opt/elsewhere/veltrane\n", "Enable launch at login"},
        {"[Desktop Entry]\nType=Application\nName=Veltrane\n" + ourExec(), "Disable launch at login"},
    };
    for (const auto& c : cases) {
        writeEntry(c.entry);
        ViewHarness h;
        ASSERT_NE(showSettings(h), nullptr);
        EXPECT_EQ(ViewHarness::text(h.find("loginButton")), c.title) << c.entry.constData();
    }

    // In the window: an entry removed elsewhere shows when the page is shown again.
    ViewHarness h;
    openStudio(h, WorkspacePage::Settings);
    EXPECT_EQ(ViewHarness::text(h.find("loginButton")), "Disable launch at login");
    // Removed behind the application's back, with no signal from the models. The button can only
    // learn of it by reading the file again when the page returns.
    QFile::remove(LoginItem::entryPath());
    choose(h, WorkspacePage::Help);
    choose(h, WorkspacePage::Settings);
    EXPECT_EQ(ViewHarness::text(h.find("loginButton")), "Enable launch at login");
}

TEST_F(SettingsPageTest, AFailureShowsTheSystemsMessageUntilALaterPressSucceeds) {
    ViewHarness h;
    ASSERT_NE(showSettings(h), nullptr);
    QQuickItem* button = h.find("loginButton");
    const QString folder = QFileInfo(LoginItem::entryPath()).path();
    // The folder must exist before it can be made read-only, and SetUp has removed it.
    QDir().mkpath(folder);
    {
        ReadOnlyFolder readOnly(folder);
        // A process running as root can write to a read-only folder, so the test insists that the
        // restriction holds before it expects a failure.
        ASSERT_TRUE(readOnly.effective());
        h.click(button);
        EXPECT_EQ(ViewHarness::text(h.find("loginMessage")), "Permission denied");
        EXPECT_EQ(ViewHarness::text(button), "Enable launch at login");
        EXPECT_FALSE(QFile::exists(LoginItem::entryPath()));
    }
    h.click(button);
    EXPECT_EQ(ViewHarness::text(h.find("loginMessage")), kSuccess);
    EXPECT_EQ(ViewHarness::text(button), "Disable launch at login");
    {
        // Deleting a file needs write permission on its folder, so here it is switching off that
        // fails. The entry is still there and the button must go on offering to disable it.
        ReadOnlyFolder readOnly(folder);
        h.click(button);
        EXPECT_EQ(ViewHarness::text(h.find("loginMessage")), "Permission denied");
        EXPECT_EQ(ViewHarness::text(button), "Disable launch at login");
    }
}

TEST_F(SettingsPageTest, FollowTheOutputSwitchIsOffStoredWhenSwitchedAndReadBack) {
    {
        // The block destroys this harness before the second one is made, so the second can know
        // only what was stored.
        ViewHarness h;
        ASSERT_NE(showSettings(h), nullptr);
        QQuickItem* toggle = h.find("followOutputSwitch");
        ASSERT_NE(toggle, nullptr);
        EXPECT_EQ(ViewHarness::text(toggle), "Keep effects on when the output changes");
        EXPECT_EQ(ViewHarness::accessibleName(toggle), "Keep effects on when the output changes");
        EXPECT_EQ(ViewHarness::text(h.find("followOutputNote")),
                  "Veltrane starts its effects again on the new output, with the profile assigned to it.");
        EXPECT_FALSE(toggle->property("checked").toBool());
        // Below launch at login.
        EXPECT_GT(toggle->mapToScene({0, 0}).y(), h.find("loginMessage")->mapToScene({0, 0}).y());

        h.click(toggle);
        EXPECT_TRUE(toggle->property("checked").toBool());
        EXPECT_TRUE(h.route().followOutput());
        EXPECT_EQ(Preferences().boolean(AudioRoute::followOutputKey()), true);
        h.click(toggle);
        EXPECT_FALSE(h.route().followOutput());
        EXPECT_EQ(Preferences().boolean(AudioRoute::followOutputKey()), false);
        h.route().followOutputThisRun();  // --follow-output: the page shows it
        EXPECT_TRUE(toggle->property("checked").toBool());
    }
    ViewHarness h;
    // The last stored value is the false from the second click. Switching on for this run changed
    // the live state and the page but stored nothing, so a new start is off again.
    EXPECT_FALSE(h.route().followOutput());
}

// MARK: help

struct Topic {
    QString title;
    // Compared with the `name` property of the topic's symbol item.
    QString symbol;
    // One text item is expected for each entry, numbered from 0 within its topic.
    QStringList paragraphs;
};

// In page order: a topic's index here is the number in its items' object names. A change to the
// number of topics or paragraphs also affects the fixed counts in the tests below.
const QList<Topic> kTopics = {
    {"Get started", "waveform",
     {"Veltrane starts from the system tray. Click the waveform icon to open its controls or choose Open Studio for the full mixer.",
      "Play audio in another app. When Sound Studio shows Live, adjust Amplification, choose an EQ preset, or try 3D Surround. Use Restore Audio to return to normal playback."}},
    {QString::fromUtf8("If the sound doesn\u2019t change"), "speaker.wave.2",
     {"Check that your other app is playing and Sound Studio shows Live. Veltrane captures system audio through PipeWire; a sandboxed Veltrane needs access to it. You can see what plays where with wpctl status.",
      "After changing speakers or headphones, check the output shown in Sound Studio. If effects stopped, choose Start Effects again. The built-in playlist and radio player use normal output."}},
    {"Playlist and radio", "music.note.list",
     {QString::fromUtf8("Choose Playlist \u2192 Add Files to queue local audio. In Radio, browse popular stations or search by name, country, or genre. You can also paste a direct HTTPS audio or HLS URL.")}},
    {"Privacy", "lock.shield",
     {"Veltrane processes captured audio on your computer. It does not save or upload captured audio. Playlist references, radio results, and sound profiles are stored locally.",
      "Radio searches go to Radio Browser. Playing a stream connects to the broadcaster. A configured release checks its update feed, and Send Feedback opens the support page."}},
    {"Updates and feedback", "questionmark.circle",
     {"Open the tray panel and choose the ellipsis for Check for Updates or Send Feedback. Unconfigured beta builds offer a copyable feedback template; updates come with your distribution's packages.",
      "When reporting a problem, include your Linux distribution and version, output device, and steps to reproduce it."}},
};

TEST(HelpPageTest, ShowsFiveTopicsInOrderWithTheirTexts) {
    ViewHarness h;
    ASSERT_NE(h.show("VeltraneHelp", {}, QSize(700, 1400)), nullptr);
    EXPECT_EQ(ViewHarness::text(h.find("pageTitle")), "Veltrane Help");
    EXPECT_EQ(ViewHarness::text(h.find("pageSubtitle")), "Set up your sound, find stations, and get support.");
    double previousBottom = 0;
    for (int i = 0; i < kTopics.size(); ++i) {
        QQuickItem* card = h.find(QStringLiteral("helpTopic%1").arg(i));
        ASSERT_NE(card, nullptr) << i;
        // Strictly greater, so cards may neither overlap nor touch, and their order down the page
        // is that of kTopics.
        EXPECT_GT(card->y(), previousBottom);
        previousBottom = card->y() + card->height();
        EXPECT_EQ(ViewHarness::text(h.find(QStringLiteral("helpTopicTitle%1").arg(i))), kTopics[i].title);
        EXPECT_EQ(h.find(QStringLiteral("helpTopicSymbol%1").arg(i))->property("name").toString(), kTopics[i].symbol);
        for (int p = 0; p < kTopics[i].paragraphs.size(); ++p)
            EXPECT_EQ(ViewHarness::text(h.find(QStringLiteral("helpTopic%1Paragraph%2").arg(i).arg(p))),
                      kTopics[i].paragraphs[p]);
        // Looks one past the last expected paragraph, so an extra one on the page fails too. Topic
        // 2 has a single paragraph, number 0, so its number 1 must not exist.
        EXPECT_EQ(h.find(QStringLiteral("helpTopic%1Paragraph%2").arg(i).arg(kTopics[i].paragraphs.size())), nullptr);
    }
    EXPECT_EQ(h.find("helpTopic5"), nullptr);
}

TEST(HelpPageTest, OneHeadingPerTopicAfterThePageTitle) {
    ViewHarness h;
    ASSERT_NE(h.show("VeltraneHelp", {}, QSize(700, 1400)), nullptr);
    QStringList headings;
    // Starts at the window's content item, not at the cards, so a stray heading anywhere in the
    // window would break the comparison.
    collectHeadings(h.window()->contentItem(), headings);
    QStringList expected{"Veltrane Help"};
    for (const Topic& topic : kTopics) expected << topic.title;
    EXPECT_EQ(headings, expected);
}

TEST(HelpPageTest, NothingIsCutAtTheSmallestWindow) {
    ViewHarness h;
    openStudio(h, WorkspacePage::Help, QSize(760, 540));
    QQuickItem* page = loaded(h, WorkspacePage::Help);
    ASSERT_NE(page, nullptr);
    QList<QQuickItem*> texts;
    collectTexts(page, texts);
    int paragraphs = 0;
    for (QQuickItem* text : texts) {
        const QString shown = ViewHarness::text(text);
        // Adds the text being checked to every failure in this round of the loop; the checks
        // themselves would print only numbers.
        SCOPED_TRACE(shown.toStdString());
        EXPECT_FALSE(text->property("truncated").toBool());
        // Every line fits its item and every item its card, inside the page.
        EXPECT_LE(text->property("contentWidth").toDouble(), text->width() + 0.5);
        EXPECT_LE(text->property("contentHeight").toDouble(), text->height() + 0.5);
        // Text items lie inside cards with offsets of their own, so the rectangle is mapped to the
        // page before its edges are compared.
        const QRectF rect = text->mapRectToItem(page, QRectF(0, 0, text->width(), text->height()));
        EXPECT_GE(rect.left(), 0);
        EXPECT_LE(rect.right(), page->width() + 0.5);
        if (text->objectName().contains("Paragraph")) {
            ++paragraphs;
            // Qt Quick's Text takes its wrap values from QTextOption. This one also breaks inside
            // a word when the word alone is wider than the line.
            EXPECT_EQ(text->property("wrapMode").toInt(), int(QTextOption::WrapAtWordBoundaryOrAnywhere));
            EXPECT_EQ(text->property("elide").toInt(), int(Qt::ElideNone));
            // The page is at most 760 - 185 - 56 = 519 pixels wide here, too narrow for so long a
            // paragraph on one line, so a single line would mean it did not wrap.
            if (shown.size() > 120) {
                EXPECT_GT(text->property("lineCount").toInt(), 1);
            }
        }
    }
    // The topics hold 2 + 2 + 1 + 2 + 2 paragraphs. Without this count the loop would also pass if
    // no paragraph had been found.
    EXPECT_EQ(paragraphs, 9);
    // The page scrolls to its last card.
    QQuickItem* scroller = h.find("pageScroller");
    // The content must be taller than the visible area; otherwise this window size would not put
    // the scrolling to use.
    EXPECT_GT(scroller->property("contentHeight").toDouble(), scroller->height());
}

}  // namespace
}  // namespace veltrane::testing
