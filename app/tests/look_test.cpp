// SPDX-License-Identifier: GPL-3.0-or-later
// One look across the views: one button family and one drop-down, legible
// scroll bars and disabled buttons on light and dark desktops, the panel's
// rounded outline, menus at their buttons and the switch's white knob.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include "desktop_fonts.h"
#include "panel_window.h"
#include "preferences.h"
#include "station_directory.h"
#include "view_harness.h"

namespace veltrane::testing {
namespace {

// The desktop's palette for as long as it lives.
class DesktopPalette {
public:
    // The old palette is copied in the initialiser, before the body replaces it. The palette
    // belongs to the whole application, so the destructor puts it back even when an ASSERT leaves
    // the test early, and later tests see the one they started with.
    explicit DesktopPalette(const QPalette& palette) : saved_(QGuiApplication::palette()) {
        QGuiApplication::setPalette(palette);
    }
    ~DesktopPalette() { QGuiApplication::setPalette(saved_); }

private:
    QPalette saved_;
};

// The name goes into the failure trace, so a failed check tells which palette it ran under.
struct Desktop {
    const char* name;
    QPalette palette;
};

// A fixed dark palette, so the dark case does not depend on the machine's theme. The constructor
// derives the remaining colours from the button and window colours, and the calls below replace
// those that matter here.
QPalette breezeDark() {
    QPalette p(QColor(0x31, 0x36, 0x3b), QColor(0x2a, 0x2e, 0x32));  // button, window
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(role, QColor(0xfc, 0xfc, 0xfc));
    // Setting a role without a group sets it for the disabled group too, so the disabled text
    // colours must come after the loop above or they would be overwritten.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0x6e, 0x71, 0x73));
    p.setColor(QPalette::Base, QColor(0x1b, 0x1e, 0x20));
    p.setColor(QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
    return p;
}

// The light entry is the palette in force when this is called. The loops call it once, before the
// first DesktopPalette exists, so the dark palette of a later round cannot end up in it.
std::vector<Desktop> desktops() { return {{"light", QGuiApplication::palette()}, {"dark", breezeDark()}}; }

// Takes a point in the item's own coordinates and reads the grabbed image there. The image has
// devicePixelRatio pixels to a scene unit: at ratio 2, scene point (10.25, 4) becomes (20.5, 8)
// and is rounded to pixel (21, 8).
QColor pixel(const QImage& image, QQuickItem* item, QPointF at) {
    return image.pixelColor((item->mapToScene(at) * image.devicePixelRatio()).toPoint());
}

// Opens the page in the real studio window at 760 by 540 and waits until it is exposed, since a
// grab needs a window that can draw. The wait is an EXPECT because an ASSERT cannot be used in a
// function that returns a value.
QQuickView* openStudio(ViewHarness& h, WorkspacePage::Page page) {
    h.delegate().showWindow(page);
    QQuickView* window = h.delegate().mainWindow();
    window->resize(760, 540);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    h.settle();
    return window;
}

TEST(Look, PageScrollBarIsLegibleOnLightAndDarkDesktops) {
    for (const Desktop& desktop : desktops()) {
        SCOPED_TRACE(desktop.name);
        DesktopPalette palette(desktop.palette);
        ViewHarness h;
        QQuickView* window = openStudio(h, WorkspacePage::Help);
        QQuickItem* scroller = h.find(QStringLiteral("pageScroller"));
        ASSERT_NE(scroller, nullptr);
        auto* bar = scroller->property("ScrollBar.vertical").value<QQuickItem*>();
        // When the attached property cannot be read by this name, the bar is looked for among the
        // scroller's descendants. The class is matched by its name, and the orientation keeps a
        // horizontal bar out.
        if (!bar) {
            for (QQuickItem* child : scroller->findChildren<QQuickItem*>())
                if (child->inherits("QQuickScrollBar") && child->property("orientation").toInt() == Qt::Vertical) bar = child;
        }
        ASSERT_NE(bar, nullptr);
        auto* handle = bar->property("contentItem").value<QQuickItem*>();
        ASSERT_NE(handle, nullptr);
        EXPECT_TRUE(handle->isVisible());
        // A handle of more than 20 units can be seen and grabbed even on a long page.
        EXPECT_GT(handle->height(), 20);
        (void)QTest::qWaitFor([&] { return handle->opacity() >= 1; }, 1000);
        // Grabbed after the wait for full opacity, because a handle still fading in would measure
        // too faint. The wait's own result is dropped: a handle that stays faint shows up in the
        // contrast below.
        const QImage image = window->grabWindow();
        // Against the page beside it.
        EXPECT_GE(ViewHarness::drawnContrast(image, handle, QPointF(-6, handle->height() / 2)), 3.0);
    }
}

TEST(Look, DisabledButtonsKeepTheirTextAndOutlineLegible) {
    Preferences prefs;
    // Both directory hosts point at this machine before a harness exists, so the page's first
    // search does not depend on a public server.
    prefs.setText(StationDirectory::primaryHostKey, QStringLiteral("127.0.0.1:9"));
    prefs.setText(StationDirectory::fallbackHostKey, QStringLiteral("127.0.0.1:9"));
    for (const Desktop& desktop : desktops()) {
        SCOPED_TRACE(desktop.name);
        DesktopPalette palette(desktop.palette);
        ViewHarness h;
        QQuickView* window = openStudio(h, WorkspacePage::Radio);
        // Its first search over (a write from here does not cut the button's binding).
        auto* directory = window->rootObject()->property("stationDirectory").value<QObject*>();
        // Waits up to five seconds for the search to end, whether it succeeded or not; a change of
        // loading after the write below could switch the button again.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !directory->property("loading").toBool(); }, 5000));
        // "Play Stream" without an address, and "Search" as while a search runs.
        QQuickItem* search = h.find(QStringLiteral("searchButton"));
        QQuickItem* play = h.find(QStringLiteral("playStreamButton"));
        ASSERT_TRUE(search && play);
        search->setProperty("enabled", false);
        // This button must be disabled by the page itself, as no address was entered. If it were
        // enabled, the measurements below would say nothing about the disabled look.
        ASSERT_FALSE(play->isEnabled());
        // Laid out and drawn once, as the page's first frame settles.
        (void)window->grabWindow();
        h.settle();
        const QImage image = window->grabWindow();
        for (QQuickItem* button : {search, play}) {
            SCOPED_TRACE(button->objectName().toStdString());
            // Three units left of the button lies the page's ground, against which the outline has
            // to stand out.
            const QColor ground = pixel(image, button, QPointF(-3, button->height() / 2));
            // A quarter unit below the top edge falls on the outline: at ratio 1 and a button at y
            // 100, 100.25 rounds to pixel row 100. The horizontal middle keeps clear of the
            // rounded corners.
            const QColor outline = pixel(image, button, QPointF(button->width() / 2, 0.25));
            EXPECT_GE(ViewHarness::contrast(outline, ground), 3.0);
            // Text has to reach 4.5, more than the 3.0 asked of the outline, because thin strokes
            // are harder to make out than an edge.
            EXPECT_GE(ViewHarness::drawnContrast(image, button, QPointF(4, button->height() / 2)), 4.5);
        }
    }
}

TEST(Look, CommandsAndDropDownsShareOneFamily) {
    ViewHarness h;
    ASSERT_TRUE(h.show(QStringLiteral("SoundStudio"), {{QStringLiteral("route"), QVariant::fromValue<QObject*>(&h.route())}},
                       QSize(560, 900)));
    h.settle();
    QQuickItem* start = h.find(QStringLiteral("startEffectsButton"));
    ASSERT_NE(start, nullptr);
    // Height and position are read before effects start, as the values to compare with once the
    // other command has taken this one's place.
    const double startHeight = start->height();
    const double amplificationY = h.find(QStringLiteral("amplificationSlider"))->mapToScene({0, 0}).y();
    ASSERT_TRUE(h.reachPassthrough());
    (void)h.grab();
    // Looked up after a grab, which draws a frame, so the positions read below belong to the
    // layout with effects running.
    QQuickItem* restore = h.find(QStringLiteral("restoreAudioButton"));
    ASSERT_TRUE(restore && restore->isVisible());
    EXPECT_DOUBLE_EQ(restore->height(), startHeight);
    // Starting effects moves nothing below the command.
    EXPECT_DOUBLE_EQ(h.find(QStringLiteral("amplificationSlider"))->mapToScene({0, 0}).y(), amplificationY);

    QQuickItem* preset = h.find(QStringLiteral("eqPresetMenu"));
    QQuickItem* room = h.find(QStringLiteral("roomPicker"));
    ASSERT_TRUE(preset && room);
    EXPECT_DOUBLE_EQ(preset->height(), room->height());
    // Together with the line above, this ties both drop-downs to the height of the start button,
    // and so to that of the restore button.
    EXPECT_DOUBLE_EQ(preset->height(), startHeight);
    for (QQuickItem* control : {start, restore, preset, room}) {
        auto* face = control->property("background").value<QQuickItem*>();
        ASSERT_NE(face, nullptr);
        // A type defined in QML has a generated suffix after its name in the meta object, so the
        // start of the class name is compared and not the whole.
        EXPECT_TRUE(QString(face->metaObject()->className()).startsWith("ButtonFace")) << control->objectName().toStdString();
        EXPECT_EQ(face->property("radius").toDouble(), 5);
    }
}

TEST(Look, PanelHasRoundedCornersInsideAHairlineOfTheMidTone) {
    ViewHarness h;
    QQuickItem* panel = h.show(QStringLiteral("RouteMenu"), h.panelModels());
    ASSERT_NE(panel, nullptr);
    h.settle();
    const QImage image = h.grab();
    // A point well inside the panel gives its fill, which the edge colour is compared with below.
    const QColor surface = pixel(image, panel, QPointF(170, 60));
    // The corner shows what is behind the panel (the harness's white window).
    EXPECT_EQ(pixel(image, panel, QPointF(0, 0)), QColor(Qt::white));
    EXPECT_EQ(pixel(image, panel, QPointF(panel->width() - 1, panel->height() - 1)), QColor(Qt::white));
    // Far enough down the left side to be clear of the rounded corner, so this pixel belongs to
    // the hairline.
    const QColor edge = pixel(image, panel, QPointF(0, 150));
    EXPECT_EQ(edge, QColor(0x3a, 0x43, 0x4e));
    EXPECT_NE(edge, surface);
    // The window is cut to the same outline.
    const QRegion shape = PanelWindow::shape(QSize(340, 400));
    EXPECT_FALSE(shape.contains(QPoint(0, 0)));
    EXPECT_FALSE(shape.contains(QPoint(339, 399)));
    EXPECT_TRUE(shape.contains(QPoint(0, 200)));
    EXPECT_TRUE(shape.contains(QPoint(170, 0)));
}

TEST(Look, MenusOpenAtTheirButtons) {
    ViewHarness h;
    QQuickItem* panel = h.show(QStringLiteral("RouteMenu"), h.panelModels());
    ASSERT_NE(panel, nullptr);
    QQuickItem* button = h.find(QStringLiteral("releaseMenu"));
    auto* menu = button->property("menu").value<QObject*>();
    // Opened by name through the meta object, so the test needs no C++ type for the menu and no
    // pointer events.
    QMetaObject::invokeMethod(menu, "open");
    h.settle();
    auto* menuItem = menu->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(menuItem, nullptr);
    auto* popup = menuItem->parentItem();  // the popup's own item
    ASSERT_NE(popup, nullptr);
    // Popup and button have different parents, so both rectangles are mapped to the scene before
    // their edges are compared.
    const QRectF at = popup->mapRectToScene(QRectF(0, 0, popup->width(), popup->height()));
    const QRectF under = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
    // The menu opens upwards: its bottom edge meets the button's top edge, to within one unit.
    EXPECT_NEAR(at.bottom(), under.top(), 1.0);
    EXPECT_GE(at.left(), 0);
    // Its right edge at the button's, unless it is wider than the panel
    // left of that edge: then it starts at the panel's edge, over the button.
    if (at.width() <= under.right()) {
        // With the button's right edge at 320, a menu 200 wide spans 120 to 320. One 330 wide does
        // not fit left of that edge, so it takes the other branch and spans 0 to 330.
        EXPECT_NEAR(at.right(), under.right(), 1.0);
    } else {
        EXPECT_NEAR(at.left(), 0, 1.0);
        EXPECT_GT(at.right(), under.right());
    }
    // Every entry whole.
    EXPECT_EQ(ViewHarness::cutTexts(popup, false), QStringList());
}

TEST(Look, SwitchKnobIsWhiteWhenOn) {
    ViewHarness h;
    // Set before the panel is shown, so the surround switch is drawn on from its first frame and
    // no sliding knob is caught midway.
    h.route().setSurround(true);
    QQuickItem* panel = h.show(QStringLiteral("RouteMenu"), h.panelModels());
    ASSERT_NE(panel, nullptr);
    h.settle();
    const QImage image = h.grab();
    for (const char* name : {"surroundSwitch", "motionSwitch"}) {
        SCOPED_TRACE(name);
        QQuickItem* toggle = h.find(QString::fromLatin1(name));
        auto* indicator = toggle->property("indicator").value<QQuickItem*>();
        ASSERT_NE(indicator, nullptr);
        const bool on = toggle->property("checked").toBool();
        // The knob's centre: at the right end when on, the left when off.
        const double r = indicator->height() / 2;
        // The knob is taken to be as high as the indicator, so its centre is half a height from
        // the end. An indicator of 40 by 20 gives (30, 10) when on and (10, 10) when off.
        const QPointF centre(on ? indicator->width() - r : r, r);
        EXPECT_EQ(pixel(image, indicator, centre), QColor(Qt::white));
    }
}

}  // namespace
}  // namespace veltrane::testing

namespace veltrane::testing {
namespace {

// Every text a page draws, in points no smaller than the desktop's small
// font: a size given in pixels does not follow the user's font.
void collectSmallTexts(QQuickItem* item, qreal small, const QString& symbols, QStringList& found) {
    // An invisible item ends the walk for its whole subtree, since its children are not drawn
    // either.
    if (!item->isVisible()) return;
    const QVariant text = item->property("text");
    const QVariant font = item->property("font");
    // Controls such as buttons have text and font properties too, but the drawing is done by a
    // text item inside them. Asking for QQuickText counts that item once and skips the control
    // around it.
    if (text.typeId() == QMetaType::QString && !text.toString().isEmpty() && font.canConvert<QFont>() &&
        item->inherits("QQuickText")) {
        const QFont f = font.value<QFont>();
        // A font sized in pixels reports a point size of -1, which the first test catches. The
        // 0.01 absorbs rounding: with a small font of 8 points, 7.995 passes and 7.5 is listed.
        // Symbols are exempt, being icons and not reading text.
        if (f.family() != symbols && (f.pointSizeF() <= 0 || f.pointSizeF() < small - 0.01))
            found << QStringLiteral("%1 '%2': %3")
                         .arg(item->objectName(), text.toString().left(40),
                              f.pointSizeF() > 0 ? QStringLiteral("%1 pt").arg(f.pointSizeF())
                                                 : QStringLiteral("%1 px").arg(f.pixelSize()));
    }
    // Follows the visual tree, which is what gets drawn, and not the QObject tree.
    for (QQuickItem* child : item->childItems()) collectSmallTexts(child, small, symbols, found);
}

TEST(Look, NoPageDrawsATextSmallerThanTheDesktopsSmallFont) {
    ViewHarness h;
    const DesktopFonts fonts;
    for (WorkspacePage::Page page : {WorkspacePage::Sound, WorkspacePage::Applications, WorkspacePage::Playlist,
                                     WorkspacePage::Radio, WorkspacePage::Settings, WorkspacePage::Help}) {
        QQuickView* window = h.openStudio(page);
        ASSERT_NE(window, nullptr);
        QStringList small;
        collectSmallTexts(window->contentItem(), fonts.smallPointSize(), fonts.symbolFamily(), small);
        // Comparing with an empty list makes a failure print each offending text with its size.
        EXPECT_EQ(small, QStringList()) << WorkspacePage::title(page).toStdString();
    }
}

}  // namespace
}  // namespace veltrane::testing
