// SPDX-License-Identifier: GPL-3.0-or-later
// The studio window's pages as a keyboard user and a reader meet them: Tab
// keeps the focused item in view, every control of a page is reached and
// works from the keyboard, disabled controls stay legible, and names from
// outside (devices, profile files) are drawn as the characters they are.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPalette>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QTest>

#include <algorithm>
#include <string>

#include "preferences.h"
#include "station_cache.h"
#include "station_directory.h"
#include "view_harness.h"

namespace veltrane::testing {
namespace {

class StudioPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Preferences prefs;
        StationCacheFile::write(savedStations());
        // Nothing here may reach the real directory.
        prefs.setText(StationDirectory::primaryHostKey, QStringLiteral("127.0.0.1:9"));
        prefs.setText(StationDirectory::fallbackHostKey, QStringLiteral("127.0.0.1:9"));
    }
    void TearDown() override {
        Preferences prefs;
        for (const QString& key : {StationDirectory::cacheKey, StationDirectory::primaryHostKey,
                                   StationDirectory::fallbackHostKey})
            prefs.remove(key);
        StationCacheFile::remove();
    }

    QQuickView* openStudio(WorkspacePage::Page page, QSize size = {760, 540}) { return h.openStudio(page, size); }

    bool insidePage(QQuickItem* item) {
        QQuickItem* column = h.find(QStringLiteral("pageColumn"));
        for (QQuickItem* up = item; up; up = up->parentItem())
            if (up == column) return true;
        return false;
    }

    // True when the item lies wholly in the page's scrolling area as drawn.
    bool inView(QQuickItem* item) {
        QQuickItem* scroller = h.find(QStringLiteral("pageScroller"));
        const QRectF area = scroller->mapRectToScene(QRectF(0, 0, scroller->width(), scroller->height()));
        const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        return rect.top() >= area.top() - 0.5 && rect.bottom() <= area.bottom() + 0.5;
    }

    // Presses `key` until an item named `name` has the focus; the names passed on the way.
    QStringList tabTo(QQuickView* window, const QString& name, Qt::Key key = Qt::Key_Tab, int limit = 60) {
        QStringList passed;
        for (int i = 0; i < limit; ++i) {
            QTest::keyClick(window, key);
            h.settle();
            QQuickItem* focus = window->activeFocusItem();
            for (QQuickItem* up = focus; up; up = up->parentItem()) {
                if (!up->objectName().isEmpty()) {
                    passed << up->objectName();
                    break;
                }
            }
            if (!passed.isEmpty() && passed.last() == name) break;
            if (focus && insidePage(focus)) {
                (void)window->grabWindow();
                EXPECT_TRUE(inView(focus)) << "Tab step " << i << " put the focus on "
                                           << passed.value(passed.size() - 1).toStdString() << " out of view";
            }
        }
        return passed;
    }

    // The sound page with its profiles shown (the first saved one's options
    // button at the top).
    void showStudioProfiles() {
        h.show(QStringLiteral("SoundStudio"), {{QStringLiteral("route"), QVariant::fromValue<QObject*>(&h.route())}},
               QSize(700, 1100));
        h.find(QStringLiteral("profilesGroup"))->setProperty("expanded", true);
        h.settle();
        (void)h.grab();
    }

    // The profiles panel, `width` wide, with one saved profile, over an
    // output named `output`.
    void showProfilePanelFor(const std::string& output, int width) {
        h.hardware->setDeviceName(SimulatedHardware::kDefaultDevice, output);
        h.route().inspect();
        h.settle();
        h.route().profiles()->save(h.route().profile(QStringLiteral("Evening")));
        h.show(QStringLiteral("SoundProfilePanel"), {{QStringLiteral("route"), QVariant::fromValue<QObject*>(&h.route())}},
               QSize(width, 420));
        h.settle();
    }

    // Clicks the first profile's options button; the menu's entry named
    // `name` once it shows, or null.
    QQuickItem* profileOptionsEntry(const QString& name) {
        h.click(h.find(QStringLiteral("profileOptions0")));
        h.settle();
        QQuickItem* entry = h.find(name);
        const bool shown = entry && QTest::qWaitFor([&] { return entry->isVisible(); }, 2000);
        EXPECT_TRUE(shown) << name.toStdString() << " does not show";
        return shown ? entry : nullptr;
    }

    ViewHarness h;
};

// Fusion draws a disabled button's title at about 1.7 : 1 against its face; a
// disabled control of ours is to be at least about as plain.
constexpr double kDisabledLegible = 1.5;

TEST_F(StudioPagesTest, TabbingThroughALongPageKeepsTheFocusedItemInView) {
    ASSERT_TRUE(h.reachPassthrough());
    QQuickView* window = openStudio(WorkspacePage::Sound);
    ASSERT_NE(window, nullptr);
    // Down to the last group's header, far below the window's height, and back.
    const QStringList down = tabTo(window, QStringLiteral("diagnosticsGroupHeader"));
    ASSERT_EQ(down.value(down.size() - 1), "diagnosticsGroupHeader") << down.join(", ").toStdString();
    EXPECT_TRUE(inView(h.find(QStringLiteral("diagnosticsGroupHeader"))));
    const QStringList up = tabTo(window, QStringLiteral("restoreAudioButton"), Qt::Key_Backtab);
    ASSERT_EQ(up.value(up.size() - 1), "restoreAudioButton") << up.join(", ").toStdString();
    EXPECT_TRUE(inView(h.find(QStringLiteral("restoreAudioButton"))));
    EXPECT_TRUE(up.contains(QStringLiteral("fader9")));
}

TEST_F(StudioPagesTest, TabReachesEveryControlOfTheRadioPageInOrderAndKeepsItInView) {
    QQuickView* window = openStudio(WorkspacePage::Radio);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(h.find(QStringLiteral("stationRow7")) != nullptr, true);
    h.player().setAddress(QStringLiteral("https://radio.example/live"));
    h.settle();
    QStringList passed = tabTo(window, QStringLiteral("playStreamButton"));
    passed.erase(passed.begin(), std::find(passed.begin(), passed.end(), QStringLiteral("popularStationsButton")));
    const QStringList expected = {"popularStationsButton", "stationNameField", "countryField", "genreField",
                                  "searchButton", "radioBrowserLink", "stationRow0", "stationRow1", "stationRow2",
                                  "stationRow3", "stationRow4", "stationRow5", "stationRow6", "stationRow7",
                                  "loadMoreButton", "streamAddressField", "playStreamButton"};
    EXPECT_EQ(passed, expected) << passed.join(", ").toStdString();
}

// Fusion marks a focused fader, slider or switch faintly on the dark card;
// ours draw a ring while the keyboard is on them, and only then.
TEST_F(StudioPagesTest, FadersAndSwitchesShowTheKeyboardFocus) {
    QQuickView* window = openStudio(WorkspacePage::Sound, {960, 700});
    ASSERT_NE(window, nullptr);
    for (const char* name : {"fader3", "amplificationSlider", "surroundSwitch", "motionSwitch"}) {
        QQuickItem* control = h.find(QString::fromLatin1(name));
        ASSERT_NE(control, nullptr) << name;
        QQuickItem* ring = h.find(control, QStringLiteral("focusRing"));
        ASSERT_NE(ring, nullptr) << name;
        EXPECT_FALSE(ring->isVisible()) << name;
        control->forceActiveFocus(Qt::TabFocusReason);
        h.settle();
        EXPECT_TRUE(ring->isVisible()) << name;
        const QRectF drawn = ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height()));
        const QRectF own = control->mapRectToScene(QRectF(0, 0, control->width(), control->height()));
        EXPECT_TRUE(drawn.intersects(own)) << name;
    }
    h.find(QStringLiteral("fader3"))->forceActiveFocus(Qt::TabFocusReason);
    h.settle();
    EXPECT_FALSE(h.find(h.find(QStringLiteral("motionSwitch")), QStringLiteral("focusRing"))->isVisible());
    EXPECT_FALSE(h.find(h.find(QStringLiteral("amplificationSlider")), QStringLiteral("focusRing"))->isVisible());
}

TEST_F(StudioPagesTest, RadioBrowserLinkOpensTheDirectorysSiteFromTheKeyboard) {
    QQuickView* window = openStudio(WorkspacePage::Radio);
    ASSERT_NE(window, nullptr);
    UrlReceiver receiver;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &receiver, "open");
    QQuickItem* link = h.find(QStringLiteral("radioBrowserLink"));
    ASSERT_NE(link, nullptr);
    const QStringList passed = tabTo(window, QStringLiteral("radioBrowserLink"));
    EXPECT_EQ(passed.value(passed.size() - 1), "radioBrowserLink");
    EXPECT_TRUE(link->hasActiveFocus());
    EXPECT_TRUE(link->property("font").value<QFont>().underline());  // the focus shows
    QTest::keyClick(window, Qt::Key_Return);
    QTest::keyClick(window, Qt::Key_Space);
    h.settle();
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(receiver.opened,
              QList<QUrl>({QUrl("https://www.radio-browser.info"), QUrl("https://www.radio-browser.info")}));
}

TEST_F(StudioPagesTest, DisabledTransportButtonsStayLegible) {
    h.show(QStringLiteral("PlaybackBar"), {{QStringLiteral("player"), QVariant::fromValue<QObject*>(&h.player())}},
           QSize(760, 80));
    h.settle();
    const QImage image = h.grab();
    for (const char* name : {"previousButton", "playPauseButton", "nextButton", "stopButton"}) {
        QQuickItem* button = h.find(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_FALSE(button->isEnabled()) << name;
        EXPECT_GE(ViewHarness::drawnContrast(image, button, QPointF(1, 1)), kDisabledLegible) << name;
    }
}

TEST_F(StudioPagesTest, DisabledProminentButtonStaysLegible) {
    QQuickItem* button = h.show(QStringLiteral("ProminentButton"),
                                {{QStringLiteral("text"), QStringLiteral("Search")}, {QStringLiteral("enabled"), false}});
    ASSERT_NE(button, nullptr);
    h.settle();
    // Against its own face, beside the title.
    EXPECT_GE(ViewHarness::drawnContrast(h.grab(), button, QPointF(4, button->height() / 2)), kDisabledLegible);
}

// The text an entry draws (beside its indicator or arrow).
QQuickItem* drawnLabel(QQuickItem* item) {
    if (!item) return nullptr;
    if (item->inherits("QQuickText")) return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = drawnLabel(child)) return found;
    return nullptr;
}

// How plainly an entry's text is drawn on the menu's own background.
double entryContrast(const QImage& image, QQuickItem* entry) {
    QQuickItem* label = drawnLabel(entry ? entry->property("contentItem").value<QQuickItem*>() : nullptr);
    return label ? ViewHarness::drawnContrast(image, label, QPointF(-2, 1)) : 0;
}

// A disabled menu entry reads as disabled beside an enabled one, and can
// still be read: in the panel's release menu and in a profile's options
// before any output is known.
TEST_F(StudioPagesTest, DisabledMenuEntriesLookDisabledAndStayLegible) {
    QQuickItem* panel = h.show(QStringLiteral("RouteMenu"), h.panelModels());
    ASSERT_NE(panel, nullptr);
    QMetaObject::invokeMethod(h.find(QStringLiteral("releaseMenu"))->property("menu").value<QObject*>(), "open");
    h.settle();
    QQuickItem* install = h.find(QStringLiteral("automaticInstallItem"));
    ASSERT_NE(install, nullptr);
    ASSERT_FALSE(install->isEnabled());
    QImage image = h.grab();
    const double installDrawn = entryContrast(image, install);
    EXPECT_GE(installDrawn, kDisabledLegible);
    EXPECT_LT(installDrawn, 0.6 * entryContrast(image, h.find(QStringLiteral("feedbackItem"))));

    h.route().profiles()->save(h.route().profile(QStringLiteral("Evening")));
    ASSERT_TRUE(h.route().outputUID().isEmpty());
    showStudioProfiles();
    QQuickItem* useFor = profileOptionsEntry(QStringLiteral("useForItem0"));
    ASSERT_NE(useFor, nullptr);
    ASSERT_FALSE(useFor->isEnabled());
    image = h.grab();
    const double useForDrawn = entryContrast(image, useFor);
    EXPECT_GE(useForDrawn, kDisabledLegible);
    EXPECT_LT(useForDrawn, 0.6 * entryContrast(image, h.find(QStringLiteral("exportItem0"))));
}

// The destructive entry under the pointer: its red would sit on the mint
// highlight at under 2 : 1.
TEST_F(StudioPagesTest, HighlightedRemoveProfileEntryIsDrawnPlainly) {
    h.route().profiles()->save(h.route().profile(QStringLiteral("Evening")));
    showStudioProfiles();
    QQuickItem* remove = profileOptionsEntry(QStringLiteral("removeItem0"));
    ASSERT_NE(remove, nullptr);
    remove->setProperty("highlighted", true);
    h.settle();
    EXPECT_GE(entryContrast(h.grab(), remove), 4.5);
}

// The desktop's palette for as long as it lives.
class DesktopPalette {
public:
    explicit DesktopPalette(const QPalette& palette) : saved_(QGuiApplication::palette()) {
        QGuiApplication::setPalette(palette);
    }
    ~DesktopPalette() { QGuiApplication::setPalette(saved_); }

private:
    QPalette saved_;
};

QPalette darkDesktop() {
    QPalette p(QColor(0x31, 0x36, 0x3b), QColor(0x2a, 0x2e, 0x32));  // button, window
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(role, QColor(0xfc, 0xfc, 0xfc));
    p.setColor(QPalette::Base, QColor(0x1b, 0x1e, 0x20));
    p.setColor(QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
    return p;
}

// The pages other than the sound page follow the desktop's palette, every
// text with it (a dark desktop drew white titles on the style's light
// window, and dark row titles on a dark bar).
TEST_F(StudioPagesTest, OnADarkDesktopThePagesDrawTheirTextsPlainly) {
    DesktopPalette dark(darkDesktop());
    h.dialogs->answer(QStringList{QStringLiteral("/music/Morning Light.flac")});
    h.player().chooseFile();
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.player().playlist().size() == 1; }, 2000));
    h.player().play(h.player().playlist().first());
    QQuickView* window = openStudio(WorkspacePage::Playlist);
    ASSERT_NE(window, nullptr);
    QImage image = window->grabWindow();
    for (const char* name : {"pageTitle", "pageSubtitle", "trackCount", "trackTitle", "trackNumber",
                             "nowPlayingTitle", "playerStatus"}) {
        QQuickItem* item = h.find(QString::fromLatin1(name));
        ASSERT_NE(item, nullptr) << name;
        EXPECT_GE(ViewHarness::drawnContrast(image, item, QPointF(-2, 1)), 4.5) << name;
    }
    h.delegate().selection().setPage(WorkspacePage::Radio);
    h.settle();
    image = window->grabWindow();
    QQuickItem* link = h.find(QStringLiteral("radioBrowserLink"));
    ASSERT_NE(link, nullptr);
    EXPECT_GE(ViewHarness::drawnContrast(image, link, QPointF(-2, 1)), 4.5);
}

// Tests and pictures see what users see: the views' windows, the harness's
// as the studio's, are drawn by the renderer the application chooses.
TEST_F(StudioPagesTest, ViewsAreDrawnByTheApplicationsRenderer) {
    ASSERT_NE(h.show(QStringLiteral("PageTitle"), {{QStringLiteral("title"), QStringLiteral("Radio")}}), nullptr);
    ASSERT_NE(h.window()->rendererInterface(), nullptr);
    EXPECT_EQ(h.window()->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    QQuickView* window = openStudio(WorkspacePage::Help);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
}

// The width a text item would draw `text` in, character for character.
double literalWidth(QQuickItem* item) {
    return QFontMetricsF(item->property("font").value<QFont>()).horizontalAdvance(ViewHarness::text(item));
}

TEST_F(StudioPagesTest, NamesFromDevicesAndProfileFilesAreDrawnAsTheirCharacters) {
    h.hardware->setDeviceName(SimulatedHardware::kDefaultDevice, std::string("<i>Desk</i> Speakers"));
    h.route().inspect();
    h.settle();
    ASSERT_EQ(h.route().output(), "<i>Desk</i> Speakers");
    SoundProfileLibrary& library = *h.route().profiles();
    library.save(h.route().profile(QStringLiteral("<b>Loud</b> Evening")));
    library.assign(library.profiles().first(), h.route().outputUID());
    QQuickView* window = openStudio(WorkspacePage::Sound, {960, 700});
    ASSERT_NE(window, nullptr);
    h.find(QStringLiteral("profilesGroup"))->setProperty("expanded", true);
    h.settle();
    (void)window->grabWindow();
    for (const char* name : {"outputName", "profileName0", "assignmentText", "libraryMessage"}) {
        QQuickItem* item = h.find(QString::fromLatin1(name));
        ASSERT_NE(item, nullptr) << name;
        ASSERT_TRUE(ViewHarness::text(item).contains(QStringLiteral("</"))) << name;
        // Rich text would drop the tags and draw a good deal narrower.
        EXPECT_NEAR(item->property("contentWidth").toDouble(), literalWidth(item), 2.0)
            << name << ": " << ViewHarness::text(item).toStdString();
    }
}

TEST_F(StudioPagesTest, UseForEntryNamesALongOutputWhole) {
    const QString name = QStringLiteral("Family 17h/19h HD Audio Controller Headphones + Line Out (Analog Stereo)");
    showProfilePanelFor(name.toStdString(), 760);
    QQuickItem* entry = profileOptionsEntry(QStringLiteral("useForItem0"));
    ASSERT_NE(entry, nullptr);
    (void)h.grab();
    QQuickItem* label = drawnLabel(entry->property("contentItem").value<QQuickItem*>());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(ViewHarness::text(label), "Use for " + name);
    EXPECT_FALSE(label->property("truncated").toBool());
    const QRectF drawn = entry->mapRectToScene(QRectF(0, 0, entry->width(), entry->height()));
    EXPECT_GE(drawn.left(), 0);
    EXPECT_LE(drawn.right(), h.window()->width());
}

TEST_F(StudioPagesTest, UseForEntryDrawsAMarkupLikeOutputNameAsItsCharacters) {
    showProfilePanelFor("<i>Desk</i> Speakers", 560);
    QQuickItem* entry = profileOptionsEntry(QStringLiteral("useForItem0"));
    ASSERT_NE(entry, nullptr);
    (void)h.grab();
    QQuickItem* label = drawnLabel(entry->property("contentItem").value<QQuickItem*>());
    ASSERT_NE(label, nullptr);
    ASSERT_EQ(ViewHarness::text(label), "Use for <i>Desk</i> Speakers");
    EXPECT_NEAR(label->property("contentWidth").toDouble(), literalWidth(label), 2.0);
}

TEST_F(StudioPagesTest, UseForEntryShowsTheAmpersandOfTheOutputsName) {
    showProfilePanelFor("Speakers & Headphones", 560);
    QQuickItem* options = h.find(QStringLiteral("profileOptions0"));
    ASSERT_NE(options, nullptr);
    options->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(h.window(), Qt::Key_Space);  // opens the menu from the keyboard
    h.settle();
    QQuickItem* entry = h.find(QStringLiteral("useForItem0"));
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return entry->isVisible(); }, 2000));
    EXPECT_TRUE(entry->isEnabled());
    EXPECT_EQ(ViewHarness::accessibleName(entry), "Use for Speakers & Headphones");
    for (bool mnemonicsShown : {true, false}) {
        EXPECT_TRUE(ViewHarness::drawnTexts(entry, mnemonicsShown).contains(QStringLiteral("Use for Speakers & Headphones")))
            << mnemonicsShown << ": " << ViewHarness::drawnTexts(entry, mnemonicsShown).join(" | ").toStdString();
    }
    // Return on the entry assigns the profile to the output.
    QTest::keyClick(h.window(), Qt::Key_Down);
    QTest::keyClick(h.window(), Qt::Key_Return);
    h.settle();
    EXPECT_TRUE(h.find(QStringLiteral("assignmentLine"))->isVisible());
}

}  // namespace
}  // namespace veltrane::testing

namespace veltrane::testing {
namespace {

// Saving a profile keeps the page where the user is: the message that says
// "Saved …" stands beside the button they pressed.
TEST_F(StudioPagesTest, SavingAProfileKeepsThePageWhereItWas) {
    QQuickView* window = openStudio(WorkspacePage::Sound);
    ASSERT_NE(window, nullptr);
    h.find(QStringLiteral("profilesGroup"))->setProperty("expanded", true);
    h.settle();
    (void)window->grabWindow();
    QQuickItem* field = h.find(QStringLiteral("profileNameField"));
    ASSERT_NE(field, nullptr);
    // Tab onto the field, which scrolls it into view, and type a name.
    tabTo(window, QStringLiteral("profileNameField"));
    ASSERT_TRUE(field->hasActiveFocus());
    QObject* flick = h.find(QStringLiteral("pageScroller"))->property("contentItem").value<QObject*>();
    const double before = flick->property("contentY").toDouble();
    ASSERT_GT(before, 0);
    for (const char c : std::string("Evening")) QTest::keyClick(window, c);
    h.settle();
    h.click(h.find(QStringLiteral("saveCurrentButton")));
    h.settle();
    (void)window->grabWindow();
    h.settle();
    EXPECT_EQ(h.route().profiles()->profiles().size(), 1);
    EXPECT_DOUBLE_EQ(flick->property("contentY").toDouble(), before);
}

}  // namespace
}  // namespace veltrane::testing
