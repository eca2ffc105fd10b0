// SPDX-License-Identifier: GPL-3.0-or-later
// The tray panel over the real models: the power button, the amplification,
// the preset menu, the room and switches, the output name, the studio
// commands and the release menu.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QColor>
#include <QFontMetricsF>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickView>
#include <QTest>

#include <cmath>
#include <vector>

#include "eq_preset_catalogue.h"
#include "preferences.h"
#include "view_harness.h"

namespace veltrane::testing {
namespace {

// Drives the tray panel through a view harness and checks both directions: clicks and keys have to
// reach the route, the studio selection and the release services, and changes made in those models
// have to show in the panel. The fixture shows the panel before each test; the tests then find
// controls by name and read their Qt properties. The menu helpers follow one path, from button to
// menu, from menu to entry and from entry to submenu. The preset groups come only when the preset
// menu first opens, so a test opens it before it walks the groups.
const QColor kMint = QColor::fromRgbF(0.42f, 0.92f, 0.78f);

// Null both when the button was not found and when its property holds no object, so one check on
// the result covers both cases.
QObject* menuOf(QQuickItem* button) { return button ? button->property("menu").value<QObject*>() : nullptr; }

// There is no null check here or in itemAt, so the menu has to be known to exist before either is
// called.
int count(QObject* menu) { return menu->property("count").toInt(); }

// Called by name through the meta-object. The result stays null if the call fails, and Qt's Menu
// also returns null for an index out of range.
QQuickItem* itemAt(QObject* menu, int index) {
    QQuickItem* item = nullptr;
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
    return item;
}

// What assistive technology reads as the control's value.
QString accessibleValue(QQuickItem* item) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item);
    if (!face) return {};
    const QString value = face->text(QAccessible::Value);
    // A control without a value text can still state its value as its description, so an empty
    // value falls back to that. A match therefore does not tell which of the two texts carried it.
    return value.isEmpty() ? face->text(QAccessible::Description) : value;
}

// A plain entry has a null subMenu and a divider has no such property, which reads as null too.
// This is how the tests tell a group from "Flat" and from the divider.
QObject* subMenu(QQuickItem* item) { return item ? item->property("subMenu").value<QObject*>() : nullptr; }

// Opens the menu without pointer or keyboard, then turns the event loop five times so that work
// queued by the opening can run. Nothing here confirms that the menu is visible.
void open(QObject* menu) {
    QMetaObject::invokeMethod(menu, "open");
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// The preset entries that show their check mark.
QStringList markedPresets(QObject* presetMenu) {
    QStringList marked;
    // Entry 0 is "Flat" and entry 1 the divider, so the groups start at 2. "Flat" is therefore
    // never listed, and a flat curve gives an empty list.
    for (int i = 2; i < count(presetMenu); ++i) {
        QObject* group = subMenu(itemAt(presetMenu, i));
        // The group is tested in the loop condition, so an entry without a submenu is passed over
        // before count could touch a null pointer.
        for (int j = 0; group && j < count(group); ++j) {
            QQuickItem* entry = itemAt(group, j);
            if (entry->property("marked").toBool()) marked << entry->property("name").toString();
        }
    }
    // Names come in menu order, and a second marked entry would add a second name. Comparing with
    // a list of one thus also proves that no other preset is marked.
    return marked;
}

// A menu entry draws `name` whether mnemonics are underlined or not, and
// is announced by it.
void expectShownAndAnnounced(QQuickItem* entry, const QString& name) {
    // A fatal failure leaves only this helper; the calling test goes on with its next line.
    ASSERT_NE(entry, nullptr) << name.toStdString();
    // Qt's controls take a single "&" as the sign of a mnemonic, so an unescaped "R&B" would be
    // drawn as "RB". The name has to come out whole in both states.
    for (bool mnemonicsShown : {true, false})
        EXPECT_TRUE(ViewHarness::drawnTexts(entry, mnemonicsShown).contains(name))
            << name.toStdString() << ", " << mnemonicsShown << ": "
            << ViewHarness::drawnTexts(entry, mnemonicsShown).join(" | ").toStdString();
    EXPECT_EQ(ViewHarness::accessibleName(entry).toStdString(), name.toStdString());
}

// googletest builds a new fixture for every test, so each one starts with its own harness and
// panel.
class RouteMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        panel = h.show("RouteMenu", h.panelModels());
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // panel without checking it again.
        ASSERT_NE(panel, nullptr);
    }
    ViewHarness h;
    // The fixture never deletes the panel; it only points at what the harness has shown.
    QQuickItem* panel = nullptr;
};

TEST_F(RouteMenuTest, IsThePanelsWidthAndShowsTheRoutesStatus) {
    EXPECT_EQ(panel->width(), 340);
    h.route().startEffects();
    h.settle();
    EXPECT_EQ(ViewHarness::text(h.find("status")), h.route().status());
    // Without this, an empty label and an empty status would pass as equal.
    EXPECT_FALSE(h.route().status().isEmpty());
}

TEST_F(RouteMenuTest, PowerButtonFollowsEffectsRequestedAndStopsAndStarts) {
    QQuickItem* power = h.find("powerButton");
    QQuickItem* symbol = h.find("powerSymbol");
    ASSERT_TRUE(power && symbol);
    // The button toggles, so the state before the first click has to be known for that click to
    // mean start and the next one stop.
    ASSERT_FALSE(h.route().effectsRequested());
    EXPECT_EQ(ViewHarness::toolTip(power), "Start effects");
    EXPECT_EQ(ViewHarness::accessibleName(power), "Start effects");
    // rgb() leaves out the alpha and reduces each channel to 8 bits, so 0.42 becomes 107 on both
    // sides and tiny float differences do not count.
    EXPECT_NE(symbol->property("color").value<QColor>().rgb(), kMint.rgb());

    h.click(power);
    h.settle();
    EXPECT_TRUE(h.route().effectsRequested());
    EXPECT_EQ(symbol->property("color").value<QColor>().rgb(), kMint.rgb());
    EXPECT_EQ(ViewHarness::toolTip(power), "Stop effects and restore audio");
    EXPECT_EQ(ViewHarness::accessibleName(power), "Stop effects and restore audio");
    // The request and the forwarding are separate states: the request is expected right after the
    // click, forwarding only after a tick.
    h.tick();
    ASSERT_TRUE(h.route().forwarding());

    h.click(power);
    h.settle();
    EXPECT_FALSE(h.route().effectsRequested());
    EXPECT_FALSE(h.route().running());
    EXPECT_EQ(h.route().status(), "Stopped · normal audio");
    EXPECT_EQ(ViewHarness::toolTip(power), "Start effects");
    EXPECT_NE(symbol->property("color").value<QColor>().rgb(), kMint.rgb());
}

// The pointer rests on the power button and clicks before its tooltip shows:
// the tooltip that then appears names what the button does now.
TEST_F(RouteMenuTest, PowerTooltipShownAfterAClickNamesTheNewAction) {
    QQuickItem* power = h.find("powerButton");
    ASSERT_NE(power, nullptr);
    // QTest's mouse functions take window coordinates, so the centre of the button is mapped to
    // the scene first.
    const QPoint centre = power->mapToScene(QPointF(power->width() / 2, power->height() / 2)).toPoint();
    auto shownTip = [&]() -> QObject* {
        // The tooltip is an attached property, so its name has to be resolved in the button's QML
        // context. Qt shares one such tooltip among the items of an engine, so finding the object
        // is not enough: it counts only while it is visible.
        QObject* tip = QQmlProperty::read(power, "ToolTip.toolTip", qmlContext(power)).value<QObject*>();
        return tip && tip->property("visible").toBool() ? tip : nullptr;
    };
    power->setProperty("hoverEnabled", true);  // the offscreen platform has no hover effects
    // In from elsewhere (a move to where an earlier test's click left the
    // pointer is no move), until the button sees it: a loaded machine may
    // let the first move pass by.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QTest::mouseMove(h.window(), QPoint(1, 1));
        QTest::mouseMove(h.window(), centre);
        return power->property("hovered").toBool();
    }, 3000));
    // Effects are off at the start, so the first click has to lead to the stop text and the second
    // back to the start text.
    for (const char* expected : {"Stop effects and restore audio", "Start effects"}) {
        // Clicks at the point where the pointer already rests, so that the hover is kept and the
        // tooltip can still appear.
        QTest::mouseClick(h.window(), Qt::LeftButton, {}, centre);
        h.settle();
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownTip() != nullptr; }, 3000)) << expected;
        EXPECT_EQ(shownTip()->property("text").toString().toStdString(), expected);
        // The text attached to the button is checked beside the one on screen, as a tooltip
        // already shown could lag behind it.
        EXPECT_EQ(ViewHarness::toolTip(power).toStdString(), expected);
    }
}

TEST_F(RouteMenuTest, AmplificationShowsWholePercentsAndTheSliderMovesInFives) {
    struct Case {
        double value;
        const char* shown;
    };
    // 212.7 tells cutting from rounding: the label has to read 212%, not 213%. 100 and 300 are the
    // two ends of the slider.
    for (const Case& c : {Case{150.0, "150%"}, Case{100, "100%"}, Case{212.7, "212%"}, Case{300, "300%"}}) {
        h.route().setAmplification(c.value);
        // Read straight after the setter without settling, so the label has to follow the route at
        // once.
        EXPECT_EQ(ViewHarness::text(h.find("amplificationValue")), c.shown) << c.value;
    }
    QQuickItem* slider = h.find("amplificationSlider");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->property("from").toDouble(), 100);
    EXPECT_EQ(slider->property("to").toDouble(), 300);
    EXPECT_EQ(slider->property("stepSize").toDouble(), 5);
    EXPECT_EQ(ViewHarness::accessibleName(slider), "Amplification");

    // A ring shows where the keyboard is, and only while it is there.
    QQuickItem* ring = h.find(slider, "focusRing");
    ASSERT_NE(ring, nullptr);
    EXPECT_FALSE(ring->isVisible());
    // Qt Quick Controls treats focus as visual only when it comes for a keyboard reason such as
    // Tab, so the reason is passed along.
    slider->forceActiveFocus(Qt::TabFocusReason);
    EXPECT_TRUE(ring->isVisible());
    h.find("powerButton")->forceActiveFocus(Qt::TabFocusReason);
    EXPECT_FALSE(ring->isVisible());

    // Starts from a known value on the slider's grid of fives: one step right gives 155, and two
    // steps left from there give 145.
    h.route().setAmplification(150);
    slider->forceActiveFocus();
    QTest::keyClick(h.window(), Qt::Key_Right);
    EXPECT_EQ(h.route().amplification(), 155);
    QTest::keyClick(h.window(), Qt::Key_Left);
    QTest::keyClick(h.window(), Qt::Key_Left);
    EXPECT_EQ(h.route().amplification(), 145);
    // A press at the far end of the groove takes the slider there.
    const QPointF end = slider->mapToScene(QPointF(slider->width() - 2, slider->height() / 2));
    // The point lies two pixels inside the right edge, because one at the full width would fall
    // outside the slider. The value still has to be the full 300.
    QTest::mouseClick(h.window(), Qt::LeftButton, {}, end.toPoint());
    EXPECT_EQ(h.route().amplification(), 300);
    EXPECT_EQ(ViewHarness::text(h.find("amplificationValue")), "300%");
}

TEST_F(RouteMenuTest, PresetMenuHoldsTheCatalogueInOrder) {
    QQuickItem* button = h.find("presetMenu");
    QObject* menu = menuOf(button);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(count(menu), 2);  // the groups come when the menu first opens
    open(menu);
    const QList<EQPresetGroup>& groups = EQPresetCatalogue::groups();
    // "Flat" and the divider come first, so group g of the catalogue sits at index g + 2: the
    // first group at 2, the second at 3. The check is fatal because the loop below relies on that.
    ASSERT_EQ(count(menu), 2 + groups.size());
    EXPECT_EQ(itemAt(menu, 0)->property("name").toString(), "Flat");
    EXPECT_EQ(subMenu(itemAt(menu, 0)), nullptr);
    EXPECT_EQ(subMenu(itemAt(menu, 1)), nullptr);  // the divider
    // The class name of a type defined in QML carries a generated suffix, so only a part of the
    // name is compared.
    EXPECT_EQ(QString(itemAt(menu, 1)->metaObject()->className()).contains("MenuSeparator"), true);
    for (qsizetype g = 0; g < groups.size(); ++g) {
        QObject* group = subMenu(itemAt(menu, int(2 + g)));
        ASSERT_NE(group, nullptr) << g;
        EXPECT_EQ(group->property("name").toString(), groups[g].name);
        expectShownAndAnnounced(itemAt(menu, int(2 + g)), groups[g].name);
        // Fatal, since the inner loop runs to the catalogue's size and reads each entry unchecked;
        // in a shorter menu itemAt would return null there.
        ASSERT_EQ(count(group), groups[g].presets.size()) << groups[g].name.toStdString();
        for (qsizetype p = 0; p < groups[g].presets.size(); ++p) {
            EXPECT_EQ(itemAt(group, int(p))->property("name").toString(), groups[g].presets[p].name);
            expectShownAndAnnounced(itemAt(group, int(p)), groups[g].presets[p].name);
        }
    }
}

// "Bass & Tone", "R&B", "Drum & Bass": an "&" of a name is drawn, not taken
// for a mnemonic, in the menu and in the button's title.
TEST_F(RouteMenuTest, PresetNamesWithAnAmpersandAreDrawnAsWritten) {
    QQuickItem* button = h.find("presetMenu");
    QObject* menu = menuOf(button);
    ASSERT_NE(menu, nullptr);
    open(menu);
    // Index 3 is the second group, after "Flat", the divider and the first group.
    QObject* genres = subMenu(itemAt(menu, 3));
    ASSERT_NE(genres, nullptr);
    QQuickItem* rnb = nullptr;
    for (int i = 0; i < count(genres); ++i)
        if (itemAt(genres, i)->property("name").toString() == "R&B") rnb = itemAt(genres, i);
    // Stays null if no entry of the group has that exact name, and the lines below need the entry.
    ASSERT_NE(rnb, nullptr);
    // Emits the entry's signal by name, so its handler runs wherever the entry is scrolled to.
    QMetaObject::invokeMethod(rnb, "triggered");
    // Emitting the signal is not a click and does not close the menu as one would. It has to be
    // closed here, because the last check takes a visible menu as a sign that Alt+B opened it.
    QMetaObject::invokeMethod(menu, "close");
    h.settle();
    EXPECT_EQ(h.route().eq(), EQPresetCatalogue::preset("R&B")->gains);
    EXPECT_EQ(markedPresets(menu), QStringList{"R&B"});
    EXPECT_EQ(accessibleValue(button), "R&B");
    for (bool mnemonicsShown : {true, false})
        EXPECT_TRUE(ViewHarness::drawnTexts(button, mnemonicsShown).contains("R&B"))
            << ViewHarness::drawnTexts(button, mnemonicsShown).join(" | ").toStdString();
    // Nor is Alt+B a shortcut to the menu.
    QTest::keyClick(h.window(), Qt::Key_B, Qt::AltModifier);
    h.settle();
    EXPECT_FALSE(menu->property("visible").toBool());
}

// The 24 genres do not fit the panel: the group scrolls, shows its bar, and
// the keyboard reaches the last entry in view.
TEST_F(RouteMenuTest, AGroupTallerThanThePanelScrollsWithItsBarShown) {
    QQuickItem* button = h.find("presetMenu");
    QObject* menu = menuOf(button);
    h.click(button);
    h.settle();
    QQuickItem* bassEntry = itemAt(menu, 2);
    QObject* bass = subMenu(bassEntry);
    h.click(bassEntry);
    h.settle();
    // Looked up inside this group's own content, because the bar of the other group has the same
    // name.
    QQuickItem* bassBar = h.find(qobject_cast<QQuickItem*>(bass->property("contentItem").value<QObject*>()),
                                 "presetGroupScrollBar");
    ASSERT_NE(bassBar, nullptr);
    EXPECT_FALSE(bassBar->isVisible());  // nine presets fit
    QMetaObject::invokeMethod(bass, "close");
    h.click(button);
    h.settle();
    // If the menu was still open, the click above has closed it instead of opening it. A second
    // click then opens it, so that the menu is open from here on in either case.
    if (!menu->property("visible").toBool()) h.click(button);
    h.settle();

    QQuickItem* genresEntry = itemAt(menu, 3);
    QObject* genres = subMenu(genresEntry);
    h.click(genresEntry);
    h.settle();
    ASSERT_TRUE(genres->property("visible").toBool());
    // The content item is the scrolling list: its height is the part in view, its contentHeight
    // what all the entries need together.
    auto* list = genres->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(list, nullptr);
    EXPECT_LE(genres->property("height").toDouble(), h.window()->height());
    EXPECT_GT(list->property("contentHeight").toDouble(), list->height());
    QQuickItem* bar = h.find(list, "presetGroupScrollBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->property("policy").toInt(), 2);  // ScrollBar.AlwaysOn

    const int last = count(genres) - 1;
    // With nothing highlighted the first Down lands on entry 0, so reaching entry last takes last
    // + 1 presses: 24 for the 24 genres, whose last index is 23.
    for (int i = 0; i <= last; ++i) QTest::keyClick(h.window(), Qt::Key_Down);
    h.settle();
    QQuickItem* disco = itemAt(genres, last);
    ASSERT_EQ(disco->property("name").toString(), "Disco");
    EXPECT_TRUE(disco->property("highlighted").toBool());
    // The entry moves with the scrolled content and the list does not, so both are mapped to the
    // scene before their edges are compared.
    const QRectF shown = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
    const QRectF entry = disco->mapRectToScene(QRectF(0, 0, disco->width(), disco->height()));
    // Half a pixel of slack allows for fractional scroll positions.
    EXPECT_GE(entry.top(), shown.top() - 0.5);
    EXPECT_LE(entry.bottom(), shown.bottom() + 0.5);
}

TEST_F(RouteMenuTest, PresetMenuNamesTheCurveAndMarksOnlyAnExactMatch) {
    QQuickItem* button = h.find("presetMenu");
    QObject* menu = menuOf(button);
    ASSERT_NE(menu, nullptr);
    h.route().setEq(QList<double>(10, 0.0));
    // Opening the menu once brings in the groups. Without it markedPresets would find only the two
    // fixed entries and return an empty list for whatever curve is set.
    open(menu);
    QMetaObject::invokeMethod(menu, "close");
    EXPECT_EQ(ViewHarness::text(button), "Flat");
    EXPECT_EQ(ViewHarness::accessibleName(button), "EQ preset");
    EXPECT_EQ(accessibleValue(button), "Flat");
    EXPECT_EQ(markedPresets(menu), QStringList());

    // Through the menu as a user opens it: the group, then the preset.
    h.click(button);
    // A popup is visible as soon as it shows but opened only after its enter transition, so either
    // one is enough.
    ASSERT_TRUE(menu->property("opened").toBool() || menu->property("visible").toBool());
    QQuickItem* bass = itemAt(menu, 2);
    h.click(bass);
    QObject* group = subMenu(bass);
    ASSERT_NE(group, nullptr);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    QQuickItem* deepBass = itemAt(group, 1);
    // Ties the index to the name, so a reordered catalogue fails here and not later as a wrong
    // curve.
    ASSERT_EQ(deepBass->property("name").toString(), "Deep Bass");
    h.click(deepBass);
    EXPECT_EQ(h.route().eq(), EQPresetCatalogue::preset("Deep Bass")->gains);
    EXPECT_EQ(ViewHarness::text(button), "Deep Bass");
    EXPECT_EQ(accessibleValue(button), "Deep Bass");
    EXPECT_EQ(markedPresets(menu), QStringList{"Deep Bass"});

    QList<double> moved = h.route().eq();
    // One gain moved by 0.5 is enough to lose both name and mark. Taking the 0.5 off again brings
    // the name back without a click, so the name has to come from the gains and not from the last
    // entry chosen.
    moved[3] += 0.5;
    h.route().setEq(moved);
    EXPECT_EQ(ViewHarness::text(button), "Custom");
    EXPECT_EQ(markedPresets(menu), QStringList());
    moved[3] -= 0.5;
    h.route().setEq(moved);
    EXPECT_EQ(ViewHarness::text(button), "Deep Bass");

    // A preset deep in a long group, and "Flat" again.
    QObject* genres = subMenu(itemAt(menu, 3));
    QQuickItem* disco = itemAt(genres, count(genres) - 1);
    ASSERT_EQ(disco->property("name").toString(), "Disco");
    // Emitting the signal needs neither an open group nor an entry in view.
    QMetaObject::invokeMethod(disco, "triggered");
    EXPECT_EQ(h.route().eq(), EQPresetCatalogue::preset("Disco")->gains);
    EXPECT_EQ(markedPresets(menu), QStringList{"Disco"});
    QMetaObject::invokeMethod(itemAt(menu, 0), "triggered");
    EXPECT_EQ(h.route().eq(), QList<double>(10, 0.0));
    EXPECT_EQ(ViewHarness::text(button), "Flat");
    // markedPresets leaves "Flat" out, so its missing mark is read from the entry itself.
    EXPECT_FALSE(itemAt(menu, 0)->property("marked").toBool());
}

TEST_F(RouteMenuTest, RoomSurroundAndMotionWriteTheRoute) {
    QQuickItem* room = h.find("roomPicker");
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(ViewHarness::accessibleName(room), "Room");
    QStringList rooms;
    for (int i = 0; i < room->property("count").toInt(); ++i) {
        QString text;
        QMetaObject::invokeMethod(room, "textAt", Q_RETURN_ARG(QString, text), Q_ARG(int, i));
        rooms << text;
    }
    EXPECT_EQ(rooms, (QStringList{"Dry", "Studio", "Lounge", "Hall", "Empty Room"}));

    // From room 0, three presses of Down lead to index 3, which is "Hall" in the list above.
    h.route().setRoom(0);
    room->forceActiveFocus();
    for (int i = 0; i < 3; ++i) QTest::keyClick(h.window(), Qt::Key_Down);
    EXPECT_EQ(h.route().room(), 3);
    EXPECT_EQ(room->property("currentText").toString(), "Hall");
    h.route().setRoom(1);  // the picker follows the route afterwards too
    EXPECT_EQ(room->property("currentText").toString(), "Studio");

    for (const char* name : {"surroundSwitch", "motionSwitch"}) {
        QQuickItem* toggle = h.find(name);
        ASSERT_NE(toggle, nullptr) << name;
        const bool surround = QByteArray(name) == "surroundSwitch";
        auto value = [&] { return surround ? h.route().surround() : h.route().motion(); };
        // Reads the starting value instead of assuming one, so the test holds whichever way the
        // switch starts.
        const bool before = value();
        h.click(toggle);
        EXPECT_EQ(value(), !before) << name;
        EXPECT_EQ(toggle->property("checked").toBool(), !before);
        // Set back through the route and not by a second click: the click has shown that the
        // switch writes the model, and this shows that the switch follows it.
        if (surround) h.route().setSurround(before); else h.route().setMotion(before);
        EXPECT_EQ(toggle->property("checked").toBool(), before) << name;
        EXPECT_EQ(ViewHarness::accessibleName(toggle), surround ? "3D Surround" : "4D Motion");
    }
}

TEST_F(RouteMenuTest, OutputNameTakesAtMostTwoLinesAlignedTrailing) {
    QQuickItem* output = h.find("outputName");
    ASSERT_NE(output, nullptr);
    // The name ends 16 short of the panel's edge: in a panel 340 wide that is x = 324.
    const double trailing = panel->width() - 16;
    h.route().inspect();
    h.settle();
    h.grab();
    EXPECT_EQ(ViewHarness::text(output), "Simulated Output");
    EXPECT_EQ(output->property("lineCount").toInt(), 1);
    EXPECT_NEAR(output->mapToItem(panel, QPointF(output->width(), 0)).x(), trailing, 1);
    EXPECT_NEAR(output->mapToItem(panel, QPointF(output->property("contentWidth").toDouble(), 0)).x() +
                    (output->width() - output->property("contentWidth").toDouble()),
                trailing, 1);
    // The item reaching the margin does not prove that its text does, so the alignment is checked
    // as well.
    EXPECT_EQ(output->property("horizontalAlignment").toInt(), int(Qt::AlignRight));

    const std::string name = "Family 17h/19h HD Audio Controller Headphones + Line Out (Analog Stereo) "
                             "over the long cable in the next room, second connector from the left";
    h.hardware->setDeviceName(SimulatedHardware::kDefaultDevice, name);
    h.route().inspect();
    h.settle();
    h.grab();  // lays the text out
    EXPECT_EQ(ViewHarness::text(output), QString::fromStdString(name));
    // The count and the truncation belong together: a name that just filled two lines would give
    // the same count with nothing cut off.
    EXPECT_EQ(output->property("lineCount").toInt(), 2);
    EXPECT_TRUE(output->property("truncated").toBool());
    // Bounded on one side only: a long name must not push the item past the margin.
    EXPECT_LE(output->mapToItem(panel, QPointF(output->width(), 0)).x(), trailing + 0.5);
}

// A device's description and the status are drawn as their characters: rich
// text would drop the tags and draw a good deal narrower.
TEST_F(RouteMenuTest, OutputNameAndStatusAreDrawnAsTheirCharacters) {
    h.hardware->setDeviceName(SimulatedHardware::kDefaultDevice, std::string("<i>Desk</i> Speakers"));
    h.route().inspect();
    h.settle();
    h.grab();
    for (const char* name : {"outputName", "status"}) {
        QQuickItem* item = h.find(name);
        ASSERT_NE(item, nullptr) << name;
        EXPECT_EQ(item->property("textFormat").toInt(), int(Qt::PlainText)) << name;
    }
    QQuickItem* output = h.find("outputName");
    ASSERT_EQ(ViewHarness::text(output), "<i>Desk</i> Speakers");
    const QFont font = output->property("font").value<QFont>();
    // Measures the characters with the tags included and allows two pixels for differences in
    // rounding. contentWidth is the width of the widest line, so the comparison needs a name that
    // fits on one.
    EXPECT_NEAR(output->property("contentWidth").toDouble(),
                QFontMetricsF(font).horizontalAdvance(ViewHarness::text(output)), 2.0);
}

// From the keyboard a menu or the room list opens, is left or used, and the
// focus is back on its button, its ring shown, so that Tab goes on from
// there (it went to the window, and the next Tab and Space stopped effects).
TEST_F(RouteMenuTest, MenusGiveTheKeyboardFocusBackToTheirButton) {
    h.window()->requestActivate();
    // Qt Quick gives items active focus only in an active window, and activation is asynchronous,
    // so it has to be waited for before the first key.
    ASSERT_TRUE(QTest::qWaitForWindowActive(h.window()));
    auto key = [&](Qt::Key k) {
        QTest::keyClick(h.window(), k);
        // Settles after each key, as the next one may be meant for a popup that this one opens or
        // closes.
        h.settle();
    };
    auto expectFocusOn = [&](const char* name, const char* after) {
        QQuickItem* item = h.find(name);
        EXPECT_TRUE(item->hasActiveFocus()) << name << " after " << after << "; focus on "
            << (h.window()->activeFocusItem() ? h.window()->activeFocusItem()->metaObject()->className() : "nothing");
        // Focus handed back for a reason other than the keyboard would pass the check above and
        // still show no ring.
        EXPECT_TRUE(item->property("visualFocus").toBool()) << name << " after " << after;
    };
    struct Case {
        const char* button;
        const char* popup;  // a property of the button holding its popup
        std::vector<Qt::Key> keys;
        const char* what;
    };
    // The arrow keys pass over dividers. For Deep Bass, Down reaches "Flat", Down the first group,
    // Right enters it at its first preset, and Down moves to the second. In the release menu three
    // presses of Down reach the help, the manual check and then the automatic checks.
    const std::vector<Case> cases = {
        {"presetMenu", "menu", {Qt::Key_Space, Qt::Key_Escape}, "leaving the preset menu"},
        {"presetMenu", "menu", {Qt::Key_Space, Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Down, Qt::Key_Return},
         "choosing Deep Bass"},
        {"presetMenu", "menu", {Qt::Key_Space, Qt::Key_Down, Qt::Key_Return}, "choosing Flat"},
        {"releaseMenu", "menu", {Qt::Key_Space, Qt::Key_Escape}, "leaving the release menu"},
        {"releaseMenu", "menu", {Qt::Key_Space, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return},
         "switching automatic checks"},
        {"roomPicker", "popup", {Qt::Key_Space, Qt::Key_Down, Qt::Key_Return}, "choosing a room"},
    };
    for (const Case& c : cases) {
        QQuickItem* button = h.find(c.button);
        ASSERT_NE(button, nullptr) << c.button;
        QObject* popup = button->property(c.popup).value<QObject*>();
        ASSERT_NE(popup, nullptr) << c.what;
        // A menu opens with the entry last highlighted; the keys start from none.
        if (popup->inherits("QQuickMenu")) popup->setProperty("currentIndex", -1);
        button->forceActiveFocus(Qt::TabFocusReason);
        for (Qt::Key k : c.keys) key(k);
        // Checked before the focus, since an open popup would still be taking the keys.
        EXPECT_FALSE(popup->property("visible").toBool()) << c.what;
        expectFocusOn(c.button, c.what);
    }
    // The order of the cases fixes this end state: "Flat" is chosen after Deep Bass, the room list
    // ends on index 1, and the automatic checks are switched once. It shows that the keys reached
    // the entries meant.
    EXPECT_EQ(h.route().eq(), QList<double>(10, 0.0));
    EXPECT_EQ(h.route().room(), 1);
    EXPECT_FALSE(h.services().checksEnabled());

    // Tab goes on from the button: after the preset menu comes the room.
    h.find("presetMenu")->forceActiveFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
    key(Qt::Key_Escape);
    key(Qt::Key_Tab);
    expectFocusOn("roomPicker", "Tab after the preset menu");
    // None of the keys sent above may have reached the power button.
    EXPECT_FALSE(h.route().effectsRequested());
}

TEST_F(RouteMenuTest, OpenStudioKeepsThePageAndTheHelpCommandShowsHelp) {
    h.click(h.find("openStudioButton"));
    QQuickView* studio = h.delegate().mainWindow();
    ASSERT_NE(studio, nullptr);
    EXPECT_TRUE(studio->isVisible());
    // Opening the studio chooses no page: the selection stays empty, and the window still has a
    // title to show.
    EXPECT_EQ(h.delegate().selection().page(), std::nullopt);
    EXPECT_EQ(studio->rootObject()->property("navigationTitle").toString(), "Sound Studio");

    h.delegate().selection().setPage(WorkspacePage::Radio);
    studio->close();
    h.click(h.find("openStudioButton"));
    // The same pointer shows that closing kept the window instead of replacing it, and the page
    // set before the closing has to be there again.
    EXPECT_EQ(h.delegate().mainWindow(), studio);
    EXPECT_TRUE(studio->isVisible());
    EXPECT_EQ(h.delegate().selection().page(), WorkspacePage::Radio);

    QQuickItem* release = h.find("releaseMenu");
    QObject* menu = menuOf(release);
    ASSERT_NE(menu, nullptr);
    h.click(release);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    QQuickItem* help = itemAt(menu, 0);
    ASSERT_EQ(help->property("text").toString(), "Veltrane Help");
    h.click(help);
    EXPECT_EQ(h.delegate().selection().page(), WorkspacePage::Help);
    EXPECT_EQ(studio->rootObject()->property("navigationTitle").toString(), "Help");
    // The plain open command has to leave the page alone even when the help command was the one
    // that set it.
    h.click(h.find("openStudioButton"));
    EXPECT_EQ(h.delegate().selection().page(), WorkspacePage::Help);
}

TEST_F(RouteMenuTest, ReleaseMenuHoldsItsItemsAndStoresTheAutomaticCheckSwitch) {
    QQuickItem* release = h.find("releaseMenu");
    QObject* menu = menuOf(release);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(ViewHarness::accessibleName(release), "Updates and feedback");
    QStringList texts;
    for (int i = 0; i < count(menu); ++i) {
        QQuickItem* item = itemAt(menu, i);
        // A divider is written as a dash so that its place in the order is compared along with the
        // texts.
        texts << (QString(item->metaObject()->className()).contains("MenuSeparator") ? QString("—")
                                                                                     : item->property("text").toString());
    }
    EXPECT_EQ(texts, (QStringList{"Veltrane Help", "—", "Check for Updates…", "Check for Updates Automatically",
                                  "Install Updates Automatically", "—", "Send Feedback…"}));

    open(menu);
    QQuickItem* install = h.find("automaticInstallItem");
    ASSERT_NE(install, nullptr);
    EXPECT_FALSE(install->property("enabled").toBool());
    EXPECT_FALSE(install->property("checked").toBool());
    // A click on a disabled entry has to change neither its check mark nor the setting in the
    // services.
    h.click(install);
    EXPECT_FALSE(install->property("checked").toBool());
    EXPECT_FALSE(h.services().automatic());

    // Clicking an enabled entry closes a Qt menu, so the menu is opened again before each further
    // step.
    open(menu);
    QQuickItem* checks = h.find("automaticChecksItem");
    ASSERT_NE(checks, nullptr);
    EXPECT_TRUE(checks->property("enabled").toBool());
    // The switch starts on, so the two clicks below store false and then true, and both values are
    // seen.
    ASSERT_TRUE(h.services().checksEnabled());
    EXPECT_TRUE(checks->property("checked").toBool());
    h.click(checks);
    EXPECT_FALSE(h.services().checksEnabled());
    // Reads the key through a new Preferences object, which checks the stored value beside the one
    // the services report.
    EXPECT_EQ(Preferences().boolean(ReleaseServices::checksEnabledKey), false);
    open(menu);
    EXPECT_FALSE(checks->property("checked").toBool());
    h.click(checks);
    EXPECT_TRUE(h.services().checksEnabled());
    EXPECT_EQ(Preferences().boolean(ReleaseServices::checksEnabledKey), true);

    open(menu);
    h.click(h.find("feedbackItem"));
    // Feedback may end in an alert or in something opened through the workspace. The sum accepts
    // either one, but not both and not neither.
    EXPECT_EQ(h.alerts.shown().size() + h.workspace.opened().size(), 1u);

    // A user's check starts (its answer is the release services' own test).
    // An unconfigured build's check may end within the click.
    ASSERT_FALSE(h.services().checking());
    // Collects each state as it is signalled, because asking after the click could come too late.
    // The first value recorded is the one that shows the start.
    QList<bool> checking;
    QObject::connect(&h.services(), &ReleaseServices::checkingChanged, &h.services(),
                     [&] { checking.append(h.services().checking()); });
    open(menu);
    h.click(h.find("checkForUpdatesItem"));
    // Fatal, because first() must not be called on an empty list.
    ASSERT_FALSE(checking.isEmpty());
    EXPECT_TRUE(checking.first());
}

}  // namespace
}  // namespace veltrane::testing
