// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader reads of the panel and of every page of the studio
// window, through the accessibility interface of the real scenes: every
// control has a role and a name, disabled ones read disabled, sliders give
// their range, value and step, list items stand in a list, and no label is
// empty. Then the keyboard: the panel starts at its first control on every
// opening, sidebar rows open with Return, and pages scroll with the keys.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickView>
#include <QTest>

#include <private/qquickitem_p.h>

#include <cstdio>
#include <set>

#include "panel_window.h"
#include "preferences.h"
#include "station_cache.h"
#include "station_directory.h"
#include "view_harness.h"

namespace veltrane::testing {
namespace {

// What a screen reader's arrival does to a scene: Qt Quick Controls, labels
// and text fields take their accessible role and name only once
// accessibility is active, which the offscreen platform never reports, so
// each item that watches for it is told, as Qt tells them.
void activate(QQuickItem* item) {
    if (auto* observer = dynamic_cast<QAccessible::ActivationObserver*>(QQuickItemPrivate::get(item)))
        observer->accessibilityActiveChanged(true);
    for (QQuickItem* child : item->childItems()) activate(child);
}

const std::set<QAccessible::Role> kControls = {
    QAccessible::Button,   QAccessible::CheckBox,     QAccessible::RadioButton, QAccessible::ComboBox,
    QAccessible::Slider,   QAccessible::EditableText, QAccessible::Link,        QAccessible::ListItem,
    QAccessible::SpinBox,  QAccessible::PageTab,      QAccessible::ButtonMenu,  QAccessible::ButtonDropDown};

struct Reading {
    QAccessible::Role role;
    QString name;
    bool readsDisabled;
    bool enabled;  // the item's own state, which the reading must follow
    QAccessibleValueInterface* value;
    bool inList;
    QQuickItem* item;
};

// Every shown control under `face`, as a screen reader walks them.
void walk(QAccessibleInterface* face, bool inList, std::vector<Reading>& controls, std::vector<QString>& emptyLabels) {
    if (!face) return;
    const QAccessible::State state = face->state();
    if (state.invisible) return;
    const QAccessible::Role role = face->role();
    auto* item = qobject_cast<QQuickItem*>(face->object());
    if (kControls.count(role) && item)
        controls.push_back({role, face->text(QAccessible::Name), bool(state.disabled), item->isEnabled(),
                            face->valueInterface(), inList, item});
    if (role == QAccessible::StaticText && face->text(QAccessible::Name).trimmed().isEmpty() && item &&
        item->width() > 0 && item->height() > 0)
        emptyLabels.push_back(item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className())
                                                           : item->objectName());
    for (int i = 0; i < face->childCount(); ++i)
        walk(face->child(i), inList || role == QAccessible::List, controls, emptyLabels);
}

QString roleName(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button: return "button";
    case QAccessible::CheckBox: return "check box";
    case QAccessible::RadioButton: return "radio button";
    case QAccessible::ComboBox: return "combo box";
    case QAccessible::Slider: return "slider";
    case QAccessible::EditableText: return "text field";
    case QAccessible::Link: return "link";
    case QAccessible::ListItem: return "list item";
    default: return QString::number(int(role));
    }
}

// Reads the whole scene and checks each control; prints the table it read.
std::vector<Reading> readScene(QWindow* window, const char* scene) {
    activate(qobject_cast<QQuickWindow*>(window)->contentItem());
    std::vector<Reading> controls;
    std::vector<QString> emptyLabels;
    walk(QAccessible::queryAccessibleInterface(window), false, controls, emptyLabels);
    std::printf("[ %s ]\n", scene);
    for (const Reading& c : controls) {
        QString range;
        if (c.role == QAccessible::Slider && c.value)
            range = QStringLiteral(" %1 in %2…%3 by %4")
                        .arg(c.value->currentValue().toString(), c.value->minimumValue().toString(),
                             c.value->maximumValue().toString(), c.value->minimumStepSize().toString());
        std::printf("  %-11s %-34s %s%s\n", qPrintable(roleName(c.role)), qPrintable("\"" + c.name + "\""),
                    c.readsDisabled ? "disabled" : "enabled", qPrintable(range));
        const std::string where = std::string(scene) + ": " + roleName(c.role).toStdString() + " \"" +
                                  c.name.toStdString() + "\"";
        EXPECT_FALSE(c.name.trimmed().isEmpty()) << where << " has no name";
        EXPECT_EQ(c.readsDisabled, !c.enabled) << where;
        if (c.role == QAccessible::Slider && c.value) {
            const double low = c.value->minimumValue().toDouble(), high = c.value->maximumValue().toDouble();
            const double now = c.value->currentValue().toDouble();
            EXPECT_LT(low, high) << where;
            EXPECT_GE(now, low) << where;
            EXPECT_LE(now, high) << where;
            EXPECT_GT(c.value->minimumStepSize().toDouble(), 0) << where;
        }
        if (c.role == QAccessible::ListItem) {
            EXPECT_TRUE(c.inList) << where << " stands in no list";
        }
    }
    for (const QString& label : emptyLabels) ADD_FAILURE() << scene << ": an empty label, " << label.toStdString();
    return controls;
}

const Reading* named(const std::vector<Reading>& controls, QAccessible::Role role, const QString& name) {
    for (const Reading& c : controls)
        if (c.role == role && c.name == name) return &c;
    return nullptr;
}


class AccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Two applications play, so the Applications page has its rows.
        PlayingApplication firefox, mpv;
        firefox.identity = "firefox";
        firefox.name = "Firefox";
        mpv.identity = "mpv";
        mpv.name = "mpv Media Player";
        h.hardware->setPlayingApplications({firefox, mpv});
        Preferences prefs;
        StationCacheFile::write(savedStations());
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

    QQuickView* openStudio(WorkspacePage::Page page, QSize size = {960, 700}) { return h.openStudio(page, size); }

    ViewHarness h;
};

TEST_F(AccessibilityTest, EveryControlOfThePanelAndThePagesHasARoleANameAndItsState) {
    h.show(QStringLiteral("RouteMenu"), h.panelModels());
    const std::vector<Reading> panel = readScene(h.window(), "panel");
    EXPECT_NE(named(panel, QAccessible::Slider, "Amplification"), nullptr);
    EXPECT_NE(named(panel, QAccessible::ComboBox, "Room"), nullptr);

    // Nothing loaded: the transport reads disabled, as it is drawn.
    QQuickView* window = openStudio(WorkspacePage::Sound);
    ASSERT_NE(window, nullptr);
    h.find(QStringLiteral("profilesGroup"))->setProperty("expanded", true);
    h.settle();
    (void)window->grabWindow();
    const std::vector<Reading> sound = readScene(window, "sound page");
    const Reading* play = named(sound, QAccessible::Button, "Play");
    ASSERT_NE(play, nullptr);
    EXPECT_TRUE(play->readsDisabled);
    EXPECT_NE(named(sound, QAccessible::Slider, "1 kilohertz"), nullptr);
    EXPECT_NE(named(sound, QAccessible::EditableText, "Profile name"), nullptr);

    for (const auto& [page, scene] : {std::pair{WorkspacePage::Applications, "applications page"},
                                      std::pair{WorkspacePage::Playlist, "playlist page"},
                                      std::pair{WorkspacePage::Radio, "radio page"},
                                      std::pair{WorkspacePage::Settings, "settings page"},
                                      std::pair{WorkspacePage::Help, "help page"}}) {
        window = openStudio(page);
        ASSERT_NE(window, nullptr);
        const std::vector<Reading> read = readScene(window, scene);
        if (page == WorkspacePage::Applications) {
            EXPECT_NE(named(read, QAccessible::RadioButton, "Only the applications switched on"), nullptr);
            EXPECT_NE(named(read, QAccessible::CheckBox, "Process Firefox"), nullptr);
        }
        if (page == WorkspacePage::Radio) {
            EXPECT_NE(named(read, QAccessible::Link, "Radio Browser"), nullptr);
            const Reading* playStream = named(read, QAccessible::Button, "Play Stream");
            ASSERT_NE(playStream, nullptr);
            EXPECT_TRUE(playStream->readsDisabled);  // no address yet
        }
    }
    // The sidebar's rows are a list's items.
    const std::vector<Reading> help = readScene(window, "help page");
    EXPECT_NE(named(help, QAccessible::ListItem, "Help"), nullptr);
}

// Tab from the window's start, once round: every enabled control of the page
// (and of the sidebar and the playback bar) takes the focus on the way.
TEST_F(AccessibilityTest, TabReachesEveryEnabledControlOfEveryPage) {
    for (const auto& [page, scene] : {std::pair{WorkspacePage::Sound, "sound page"},
                                      std::pair{WorkspacePage::Applications, "applications page"},
                                      std::pair{WorkspacePage::Playlist, "playlist page"},
                                      std::pair{WorkspacePage::Radio, "radio page"},
                                      std::pair{WorkspacePage::Settings, "settings page"},
                                      std::pair{WorkspacePage::Help, "help page"}}) {
        QQuickView* window = openStudio(page, {760, 540});
        ASSERT_NE(window, nullptr);
        if (page == WorkspacePage::Sound) {
            h.find(QStringLiteral("profilesGroup"))->setProperty("expanded", true);
            h.settle();
        }
        std::vector<Reading> controls = readScene(window, scene);
        std::set<QQuickItem*> reached;
        for (int i = 0; i < 120; ++i) {
            QTest::keyClick(window, Qt::Key_Tab);
            h.settle();
            QQuickItem* focused = window->activeFocusItem();
            // Never a control of a page that is not shown.
            if (focused) {
                EXPECT_TRUE(focused->isVisible())
                    << scene << ": Tab step " << i << " focuses a hidden " << focused->objectName().toStdString();
            }
            for (QQuickItem* up = focused; up; up = up->parentItem()) reached.insert(up);
        }
        for (const Reading& c : controls) {
            if (!c.enabled) continue;
            EXPECT_TRUE(reached.count(c.item)) << scene << ": Tab never reaches " << roleName(c.role).toStdString()
                                               << " \"" << c.name.toStdString() << "\"";
        }
    }
}

TEST_F(AccessibilityTest, ReturnOnASidebarRowShowsItsPageAndTheKeysScrollAPageWithoutControls) {
    QQuickView* window = openStudio(WorkspacePage::Sound, {760, 540});
    ASSERT_NE(window, nullptr);
    QQuickItem* helpRow = h.find(QStringLiteral("sidebarRow") + QString::number(WorkspacePage::Help));
    ASSERT_NE(helpRow, nullptr);
    helpRow->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Return);
    h.settle();
    EXPECT_EQ(h.delegate().selection().page(), WorkspacePage::Help);

    // Tab from the row reaches the page itself, which then scrolls.
    QTest::keyClick(window, Qt::Key_Tab);
    h.settle();
    ASSERT_TRUE(h.find(QStringLiteral("pageArea"))->hasActiveFocus());
    QQuickItem* scroller = h.find(QStringLiteral("pageScroller"));
    QObject* flick = scroller->property("contentItem").value<QObject*>();
    ASSERT_NE(flick, nullptr);
    const double bottom = flick->property("contentHeight").toDouble() - flick->property("height").toDouble();
    ASSERT_GT(bottom, 0) << "the help page fits the smallest window";
    QTest::keyClick(window, Qt::Key_PageDown);
    h.settle();
    const double afterPage = flick->property("contentY").toDouble();
    EXPECT_GT(afterPage, 0);
    QTest::keyClick(window, Qt::Key_End);
    h.settle();
    EXPECT_DOUBLE_EQ(flick->property("contentY").toDouble(), bottom);  // "Updates and feedback" in view
    QTest::keyClick(window, Qt::Key_Up);
    h.settle();
    EXPECT_LT(flick->property("contentY").toDouble(), bottom);
    QTest::keyClick(window, Qt::Key_Home);
    h.settle();
    EXPECT_DOUBLE_EQ(flick->property("contentY").toDouble(), 0);
}

TEST_F(AccessibilityTest, ThePanelStartsAtItsFirstControlOnEveryOpeningWithoutTheRing) {
    PanelWindow panel(h.delegate());
    panel.open();
    QQuickView* window = panel.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    h.settle();
    QQuickItem* power = h.find(window->rootObject(), QStringLiteral("powerButton"));
    ASSERT_NE(power, nullptr);
    EXPECT_TRUE(power->hasActiveFocus());
    EXPECT_FALSE(power->property("visualFocus").toBool());

    // Tab twice, close with Escape, open again: Space is the power button's.
    QTest::keyClick(window, Qt::Key_Tab);
    QTest::keyClick(window, Qt::Key_Tab);
    h.settle();
    EXPECT_FALSE(power->hasActiveFocus());
    QTest::keyClick(window, Qt::Key_Escape);
    h.settle();
    ASSERT_FALSE(panel.isOpen());
    const bool requested = h.route().effectsRequested();
    panel.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    h.settle();
    EXPECT_TRUE(power->hasActiveFocus());
    QTest::keyClick(window, Qt::Key_Space);
    h.settle();
    EXPECT_NE(h.route().effectsRequested(), requested);
}

}  // namespace
}  // namespace veltrane::testing
