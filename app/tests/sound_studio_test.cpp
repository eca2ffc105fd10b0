// SPDX-License-Identifier: GPL-3.0-or-later
// The sound page, its effects controls and the profiles panel, over the real
// route (simulated audio layer), the real library and scripted file dialogs.
#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

#include "eq_preset_catalogue.h"
#include "sound_profile_library.h"
#include "view_harness.h"

// Readable failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace veltrane::testing {
namespace {

// Initial properties for a view: the harness's own route, passed as a QObject pointer. The scene
// and h.route() are therefore one object, so a test can click on one side and check the other.
QVariantMap withRoute(ViewHarness& h) {
    return {{QStringLiteral("route"), QVariant::fromValue<QObject*>(&h.route())}};
}

// Lays the scene out (polish and one frame) so positions are current.
void layOut(ViewHarness& h) { (void)h.grab(); }

// A missing item counts as hidden, so EXPECT_FALSE(visible(...)) also holds for an item that was
// never created. isVisible() is the effective state: an item inside a hidden parent is hidden too.
bool visible(QQuickItem* item) { return item && item->isVisible(); }
// Like visible(): false for a missing item, and false when a parent is disabled.
bool enabled(QQuickItem* item) { return item && item->isEnabled(); }

QString symbolName(QQuickItem* item) { return item ? item->property("name").toString() : QString(); }

// NaN is unequal to every number, so a missing item fails the comparison instead of crashing the
// test. A missing property is different: its invalid variant converts to 0.
double number(QQuickItem* item, const char* property) {
    return item ? item->property(property).toDouble() : std::nan("");
}

// Opens a row's options menu and returns its entry `name` (null if absent).
QQuickItem* menuEntry(ViewHarness& h, int row, const QString& name) {
    // Entries are named per row, so "useForItem" in row 1 is "useForItem1". The menu is left open:
    // the caller has to click an entry or press Escape before going on to another row.
    h.click(h.find(QStringLiteral("profileOptions%1").arg(row)));
    layOut(h);
    return h.find(name + QString::number(row));
}

// A plain left-button drag with events sent straight to the window, so
// every intermediate position reaches the control.
class Drag {
public:
    // Building the object already presses the button. There is no release on destruction, so a
    // test has to call release() itself.
    Drag(QQuickWindow* window, QPointF from) : window_(window), at_(from) { send(QEvent::MouseButtonPress, from); }
    void moveTo(QPointF to) {
        at_ = to;
        send(QEvent::MouseMove, to);
    }
    // Releases where the last move ended, so the release adds no movement of its own.
    void release() { send(QEvent::MouseButtonRelease, at_); }

private:
    void send(QEvent::Type type, QPointF at) {
        // This is the state after the event: the left button is still down during press and move,
        // and no button is down after the release.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, window_->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(window_, &event);
        // Lets queued work triggered by this position run before the next position is sent.
        QCoreApplication::processEvents();
    }
    QQuickWindow* window_;
    // Last position sent, in window coordinates.
    QPointF at_;
};

// Scene coordinates are what Drag sends to the window. The item must not be null and must be laid
// out, or its size and place are out of date.
QPointF centreInScene(QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

// --- The page: pill, command, amplification, detail, groups, diagnostics.

// The output panel's one visible command.
QQuickItem* command(ViewHarness& h) {
    // Both buttons are looked up and exactly one may be visible. The answer changes with the
    // route, so the tests call this again after each change rather than keep the pointer.
    QQuickItem* restore = h.find("restoreAudioButton");
    QQuickItem* start = h.find("startEffectsButton");
    EXPECT_NE(visible(restore), visible(start));
    return visible(restore) ? restore : start;
}

// The class name of a type written in QML gets a generated suffix, so only its beginning can be
// compared.
bool prominent(QQuickItem* button) {
    return button && QString(button->metaObject()->className()).startsWith("ProminentButton");
}

TEST(SoundStudio, PillAndCommandFollowTheRoute) {
    ViewHarness h;
    ASSERT_TRUE(h.show("SoundStudio", withRoute(h), QSize(560, 900)));
    QQuickItem* pill = h.find("statusPillText");
    QQuickItem* symbol = h.find("statusPillSymbol");
    EXPECT_EQ(ViewHarness::text(pill), "Stopped");
    EXPECT_EQ(symbolName(symbol), "circle");
    EXPECT_EQ(ViewHarness::text(command(h)), "Start Effects");
    EXPECT_TRUE(prominent(command(h)));

    layOut(h);
    // The click goes to the button's position in the window, hence the layout pass before it.
    h.click(command(h));  // Start Effects
    h.settle();
    ASSERT_TRUE(h.route().running());
    // Starting has two stages: the route runs first without forwarding, which the pill calls
    // "Listening". Only the tick below takes it to forwarding and "Live".
    ASSERT_FALSE(h.route().forwarding());
    EXPECT_EQ(ViewHarness::text(pill), "Listening");
    EXPECT_EQ(symbolName(symbol), "circle");
    EXPECT_EQ(ViewHarness::text(command(h)), "Restore Audio");
    // Only the start command is prominent; the restore command must not be.
    EXPECT_FALSE(prominent(command(h)));

    h.tick();
    ASSERT_TRUE(h.route().forwarding());
    EXPECT_EQ(ViewHarness::text(pill), "Live");
    EXPECT_EQ(symbolName(symbol), "waveform");
    EXPECT_EQ(ViewHarness::text(command(h)), "Restore Audio");

    layOut(h);
    h.click(command(h));  // Restore Audio
    h.settle();
    EXPECT_FALSE(h.route().running());
    EXPECT_EQ(h.route().status(), "Stopped · normal audio");
    EXPECT_EQ(ViewHarness::text(pill), "Stopped");
    EXPECT_EQ(symbolName(symbol), "circle");
    EXPECT_EQ(ViewHarness::text(command(h)), "Start Effects");
}

TEST(SoundStudio, CtrlPeriodRestoresAudioOnlyWhileRunning) {
    ViewHarness h;
    ASSERT_TRUE(h.show("SoundStudio", withRoute(h), QSize(560, 900)));
    QTest::keyClick(h.window(), Qt::Key_Period, Qt::ControlModifier);
    h.settle();
    EXPECT_FALSE(h.route().running());  // nothing to restore: it does not start either
    EXPECT_EQ(h.route().status(), "Stopped · normal audio");

    // The same key is now pressed on a running route, so this half shows that the shortcut works
    // and the first half that it does nothing else.
    ASSERT_TRUE(h.reachPassthrough());
    QTest::keyClick(h.window(), Qt::Key_Period, Qt::ControlModifier);
    h.settle();
    EXPECT_FALSE(h.route().running());
    EXPECT_FALSE(h.route().forwarding());
    EXPECT_EQ(h.route().status(), "Stopped · normal audio");
    EXPECT_EQ(ViewHarness::text(command(h)), "Start Effects");
}

TEST(SoundStudio, CtrlPeriodBelongsToTheSoundPageOnly) {
    ViewHarness h;
    ASSERT_TRUE(h.reachPassthrough());
    // This needs the real main window, since the question is what a page does once another page
    // has taken its place.
    h.delegate().showWindow(WorkspacePage::Help);
    QQuickView* window = h.delegate().mainWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    h.delegate().selection().setPage(WorkspacePage::Sound);  // made once, then kept while hidden
    h.settle();
    h.delegate().selection().setPage(WorkspacePage::Help);
    h.settle();
    QTest::keyClick(window, Qt::Key_Period, Qt::ControlModifier);
    h.settle();
    // The Sound page exists by now but is hidden, and its shortcut must not act from there.
    EXPECT_TRUE(h.route().forwarding());

    // The same key in the same window then stops the route, so the earlier silence was not caused
    // by the key getting lost.
    h.delegate().selection().setPage(WorkspacePage::Sound);
    h.settle();
    QTest::keyClick(window, Qt::Key_Period, Qt::ControlModifier);
    h.settle();
    EXPECT_FALSE(h.route().running());
    EXPECT_EQ(h.route().status(), "Stopped · normal audio");
}

TEST(SoundStudio, AmplificationShowsWholePercentAndMovesInFives) {
    ViewHarness h;
    ASSERT_TRUE(h.show("SoundStudio", withRoute(h), QSize(560, 900)));
    QQuickItem* slider = h.find("amplificationSlider");
    QQuickItem* value = h.find("amplificationValue");
    EXPECT_EQ(ViewHarness::accessibleName(slider), "Amplification");
    EXPECT_EQ(number(slider, "from"), 100);
    EXPECT_EQ(number(slider, "to"), 300);
    EXPECT_EQ(number(slider, "stepSize"), 5);
    EXPECT_EQ(number(slider, "value"), 135);
    EXPECT_EQ(ViewHarness::text(value), "135%");
    layOut(h);
    EXPECT_EQ(value->width(), 65);

    // Rounding would show 151%.
    h.route().setAmplification(150.7);  // the fraction is dropped
    EXPECT_EQ(ViewHarness::text(value), "150%");
    h.route().setAmplification(100);
    EXPECT_EQ(ViewHarness::text(value), "100%");
    EXPECT_EQ(number(slider, "value"), 100);

    // A drag to the far end writes whole fives, ending at 300.
    layOut(h);
    QList<double> written;
    // Each change is recorded as the route holds it, so the checks below see what was written and
    // not what the slider displays.
    QObject::connect(&h.route(), &AudioRoute::amplificationChanged,
                     [&] { written << h.route().amplification(); });
    QQuickItem* handle = slider->property("handle").value<QQuickItem*>();
    ASSERT_NE(handle, nullptr);
    // The route was just set to 100, so the handle starts at the left end and the drag crosses the
    // whole range.
    const QPointF start = centreInScene(handle);
    Drag drag(h.window(), start);
    // Small steps of 3 pixels give the slider many positions between two fives, and going 20
    // pixels beyond its width tests the upper limit.
    for (int dx = 3; dx <= int(slider->width()) + 20; dx += 3) drag.moveTo(start + QPointF(dx, 0));
    drag.release();
    ASSERT_FALSE(written.isEmpty());
    for (double v : written) {
        // Small whole numbers are exact in a double, so the remainder can be compared with zero
        // directly.
        EXPECT_EQ(std::fmod(v, 5.0), 0.0) << v;
        EXPECT_GE(v, 100);
        EXPECT_LE(v, 300);
    }
    EXPECT_EQ(h.route().amplification(), 300);
    EXPECT_EQ(ViewHarness::text(value), "300%");
}

TEST(SoundStudio, DetailWrapsInFullAndTheOutputNameKeepsToOneLine) {
    ViewHarness h;
    // The narrow width forces the sentence onto more than one line.
    ASSERT_TRUE(h.show("SoundStudio", withRoute(h), QSize(320, 1200)));
    layOut(h);
    QQuickItem* detail = h.find("routeDetail");
    EXPECT_EQ(ViewHarness::text(detail), "Start monitoring to check the route. All effects are bypassed.");
    EXPECT_GE(detail->property("lineCount").toInt(), 2);
    // Together with the line count this tells wrapping from eliding: the text takes two or more
    // lines and loses nothing.
    EXPECT_FALSE(detail->property("truncated").toBool());
    QQuickItem* panel = h.find("outputPanel");
    const QRectF inPanel = detail->mapRectToItem(panel, QRectF(0, 0, detail->width(), detail->height()));
    // The text must end above the panel's bottom padding of 16; the 0.5 allows for fractional
    // positions.
    EXPECT_LE(inPanel.bottom(), panel->height() - 16 + 0.5);

    h.hardware->setDeviceName(SimulatedHardware::kDefaultDevice,
                              std::string("A very long output device name that goes on and on past the button"));
    // The name is changed in the simulated hardware, so the route has to inspect it again before
    // the page can show it.
    h.route().inspect();
    h.settle();
    layOut(h);
    QQuickItem* name = h.find("outputName");
    EXPECT_EQ(ViewHarness::text(name), "A very long output device name that goes on and on past the button");
    EXPECT_EQ(name->property("lineCount").toInt(), 1);
    EXPECT_TRUE(name->property("truncated").toBool());
    // The right edge of the name may touch the left edge of the button but not pass it.
    EXPECT_LE(name->mapToScene(QPointF(name->width(), 0)).x(), command(h)->mapToScene(QPointF(0, 0)).x());
}

TEST(SoundStudio, GroupsStartCollapsedAndOpenOnClick) {
    ViewHarness h;
    ASSERT_TRUE(h.show("SoundStudio", withRoute(h), QSize(560, 1600)));
    for (const char* group : {"profilesGroup", "diagnosticsGroup"}) {
        // Adds the group to any failure message inside the loop.
        SCOPED_TRACE(group);
        EXPECT_FALSE(h.find(group)->property("expanded").toBool());
    }
    EXPECT_EQ(ViewHarness::text(h.find("profilesGroupHeader")), "Saved profiles and A/B");
    EXPECT_EQ(ViewHarness::text(h.find("diagnosticsGroupHeader")), "Signal diagnostics");
    EXPECT_FALSE(visible(h.find("soundProfilePanel")));
    EXPECT_FALSE(visible(h.find("diagnosticsCPU")));

    layOut(h);
    h.click(h.find("profilesGroupHeader"));
    layOut(h);
    EXPECT_TRUE(visible(h.find("soundProfilePanel")));
    // The groups are independent: opening one leaves the other closed.
    EXPECT_FALSE(visible(h.find("diagnosticsCPU")));
    h.click(h.find("diagnosticsGroupHeader"));
    layOut(h);
    EXPECT_TRUE(visible(h.find("diagnosticsCPU")));
    h.click(h.find("profilesGroupHeader"));
    layOut(h);
    // A second click on the same header closes the group again.
    EXPECT_FALSE(visible(h.find("soundProfilePanel")));
}

TEST(SoundStudio, DiagnosticsShowFormatCountersAndTheCPUInTheUsersLocale) {
    const struct {
        QLocale locale;
        const char* idle;
        const char* cpu;
    } cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), "CPU 0,0%", "CPU 12,5%"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "CPU 0.0%", "CPU 12.5%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cpu);
        // Set before the harness is built, so the scene is created with this locale already in
        // place.
        QLocale::setDefault(c.locale);
        ViewHarness h;
        ASSERT_TRUE(h.show("SoundStudio", withRoute(h), QSize(560, 1600)));
        EXPECT_EQ(ViewHarness::text(h.find("diagnosticsFormat")), "0 Hz · 0 channels");
        EXPECT_EQ(ViewHarness::text(h.find("diagnosticsCPU")), c.idle);
        // A running total of processor seconds. It later rises by 0.125, from 2.0 to 2.125, which
        // is shown as 12.5%: the share of one second.
        h.processCPUSeconds = 2.0;
        h.route().start();
        h.settle();  // the first tick only records the baseline
        // Two shortened outputs and one overload are the counts expected in the text below;
        // different numbers show up a swap of the two counters.
        h.hardware->shortenNextOutputs(2);
        h.hardware->triggerOverload();
        h.settle();  // the listener counts it through its executor
        // Raised only after the baseline has been recorded, or the difference would be lost in it.
        h.processCPUSeconds = 2.125;
        h.tick(6);
        ASSERT_DOUBLE_EQ(h.route().cpu(), 12.5);
        EXPECT_EQ(ViewHarness::text(h.find("diagnosticsFormat")), "48000 Hz · 2 channels");
        EXPECT_EQ(ViewHarness::text(h.find("diagnosticsCounters")).toStdString(),
                  QStringLiteral("%1 callbacks · 2 short buffers · 1 overloads").arg(h.route().callbacks()).toStdString());
        // The expected text above is built from this same counter, so its value is also checked on
        // its own: six ticks, six callbacks.
        EXPECT_EQ(h.route().callbacks(), 6u);
        EXPECT_EQ(ViewHarness::text(h.find("diagnosticsCPU")), c.cpu);
    }
    // The default locale belongs to the whole process, so later tests would otherwise format
    // numbers the way the last case did.
    QLocale::setDefault(QLocale::c());
}

// The visible text items and controls below `item`.
void collectShown(QQuickItem* item, QList<QQuickItem*>& shown) {
    // A hidden item ends the walk for everything below it.
    if (!item || !item->isVisible()) return;
    // Types are tested by class name, which needs no private Qt headers. The walk continues inside
    // a control, so a button and its label are both listed.
    if (item->inherits("QQuickText") || item->inherits("QQuickControl")) shown << item;
    for (QQuickItem* child : item->childItems()) collectShown(child, shown);
}

TEST(SoundStudio, NothingIsCutOffInTheSmallestWindow) {
    ViewHarness h;
    ASSERT_TRUE(h.reachPassthrough());
    h.route().choosePreset("Rock");
    SoundProfileLibrary& library = *h.route().profiles();
    library.save(h.route().profile("Evening music"));
    library.save(h.route().profile("Podcasts and talk radio"));
    // An assignment to the current output brings up the assignment line, which is hidden without
    // one. With the two saved profiles this fills the page with its optional rows.
    library.assign(library.profiles().first(), h.route().outputUID());
    h.delegate().showWindow(WorkspacePage::Sound);
    QQuickView* window = h.delegate().mainWindow();
    ASSERT_NE(window, nullptr);
    window->resize(760, 540);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    h.settle();
    // The groups are opened through their property, as only the resulting layout matters here.
    for (const char* group : {"profilesGroup", "diagnosticsGroup"}) h.find(group)->setProperty("expanded", true);
    (void)window->grabWindow();
    // Opening the groups changes sizes, and that can set off further work. It is handled between
    // two frames, so the measurements below are taken after the layout has come to rest.
    h.settle();
    (void)window->grabWindow();

    QQuickItem* card = h.find("soundStudio");
    QQuickItem* column = h.find("pageColumn");
    ASSERT_TRUE(card && column);
    EXPECT_EQ(card->width(), column->width());
    // A card lower than its implicit height would be squeezing its content.
    EXPECT_GE(card->height(), card->implicitHeight());
    QList<QQuickItem*> shown;
    for (QQuickItem* child : card->childItems()) collectShown(child, shown);
    // Guards the loop below, which would pass without checking anything if the walk found no
    // items.
    EXPECT_GT(shown.size(), 60);
    for (QQuickItem* item : shown) {
        SCOPED_TRACE((item->objectName() + " " + ViewHarness::text(item)).toStdString());
        const QRectF rect = item->mapRectToItem(card, QRectF(0, 0, item->width(), item->height()));
        // 20 is the card's padding on each side; the 0.5 allows for fractional positions.
        EXPECT_GE(rect.left(), 20 - 0.5);
        EXPECT_LE(rect.right(), card->width() - 20 + 0.5);
        EXPECT_LE(rect.bottom(), card->height() - 20 + 0.5);
        if (item->inherits("QQuickText")) {
            EXPECT_FALSE(item->property("truncated").toBool());
            // Text that is not elided can run past its item without being marked as truncated, so
            // the painted width is compared as well.
            EXPECT_LE(item->property("contentWidth").toDouble(), item->width() + 0.5);
        }
    }
}

// --- The effects panel: faders, levels, soundstage.

TEST(EffectsPanel, FaderValuesReadAsSignedWholeDecibels) {
    ViewHarness h;
    ASSERT_TRUE(h.show("EffectsPanel", withRoute(h), QSize(560, 420)));
    for (int band = 0; band < 10; ++band) EXPECT_EQ(ViewHarness::text(h.find(QStringLiteral("faderValue%1").arg(band))), "+0 dB");

    const struct {
        double gain;
        const char* shown;
    } cases[] = {
        {3, "+3 dB"}, {-2, "-2 dB"}, {6, "+6 dB"}, {-6, "-6 dB"}, {0, "+0 dB"},
        // Profiles may carry fractions: rounded as printf rounds, halves to even.
        {2.5, "+2 dB"}, {3.5, "+4 dB"}, {-1.4, "-1 dB"}, {-0.0, "-0 dB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // One view serves all cases in turn. Negative zero follows -1.4 and not 0, because the two
        // zeros compare equal and might not count as a change; its sign is kept in the text, as
        // printf does.
        h.route().setEqBand(3, c.gain);
        EXPECT_EQ(ViewHarness::text(h.find("faderValue3")), c.shown);
        // The neighbouring band shows that only the chosen one has moved.
        EXPECT_EQ(ViewHarness::text(h.find("faderValue2")), "+0 dB");
    }
    EXPECT_EQ(ViewHarness::text(h.find("bandLabel0")), "31");
    EXPECT_EQ(ViewHarness::text(h.find("bandLabel9")), "16k");
}

TEST(EffectsPanel, DraggingAFaderMovesOnlyItsBandInWholeStepsWithinSixDecibels) {
    ViewHarness h;
    ASSERT_TRUE(h.show("EffectsPanel", withRoute(h), QSize(560, 420)));
    h.route().choosePreset("Rock");
    const QList<double> rock = EQPresetCatalogue::preset("Rock")->gains;
    layOut(h);
    QQuickItem* fader = h.find("fader5");
    ASSERT_NE(fader, nullptr);
    EXPECT_EQ(fader->width(), 30);
    EXPECT_EQ(fader->height(), 108);
    EXPECT_EQ(number(fader, "from"), -6);
    EXPECT_EQ(number(fader, "to"), 6);
    // The fader starts on the preset's value for its band, the starting point for the step check
    // below.
    EXPECT_EQ(number(fader, "value"), rock[5]);

    QList<double> written;
    // Reads band 5 from the route at every change of the curve.
    QObject::connect(&h.route(), &AudioRoute::eqChanged, [&] { written << h.route().eq()[5]; });
    QQuickItem* handle = fader->property("handle").value<QQuickItem*>();
    ASSERT_NE(handle, nullptr);
    const QPointF start = centreInScene(handle);
    Drag drag(h.window(), start);
    // Upwards means a smaller y, so dy is subtracted. The 150 pixels exceed the fader's height of
    // 108, so the pointer leaves it at either end.
    for (int dy = 2; dy <= 150; dy += 2) drag.moveTo(start - QPointF(0, dy));  // past the top
    for (int dy = 150; dy >= -150; dy -= 2) drag.moveTo(start - QPointF(0, dy));  // past the bottom
    drag.release();

    // The way down from +6 to -6 alone takes twelve steps of one decibel.
    ASSERT_GE(written.size(), 12);
    double previous = rock[5];
    for (double v : written) {
        EXPECT_EQ(v, std::round(v));
        EXPECT_GE(v, -6);
        EXPECT_LE(v, 6);
        // Each write differs from the one before by exactly one. This rules out skipped steps, and
        // also repeated writes while the pointer is past an end.
        EXPECT_EQ(std::fabs(v - previous), 1.0) << "from " << previous << " to " << v;
        previous = v;
    }
    EXPECT_TRUE(written.contains(6));
    EXPECT_EQ(h.route().eq()[5], -6);
    EXPECT_EQ(ViewHarness::text(h.find("faderValue5")), "-6 dB");
    QList<double> expected = rock;
    expected[5] = -6;
    EXPECT_EQ(h.route().eq(), expected);  // the other nine bands untouched
}

TEST(EffectsPanel, ACurveChangedElsewhereMovesEveryFader) {
    ViewHarness h;
    ASSERT_TRUE(h.show("EffectsPanel", withRoute(h), QSize(560, 420)));
    h.route().choosePreset("Podcast");
    const QList<double> podcast = EQPresetCatalogue::preset("Podcast")->gains;
    for (int band = 0; band < 10; ++band) {
        EXPECT_EQ(number(h.find(QStringLiteral("fader%1").arg(band)), "value"), podcast[band]) << band;
    }
    // All ten gains differ, so a fader bound to the wrong band cannot pass by chance.
    const SoundProfile profile("Mine", {1, 2, 3, 4, 5, 6, -1, -2, -3, -4}, 150, 1, false, true);
    h.route().apply(profile);
    for (int band = 0; band < 10; ++band) {
        EXPECT_EQ(number(h.find(QStringLiteral("fader%1").arg(band)), "value"), profile.eq()[band]) << band;
    }
    EXPECT_EQ(ViewHarness::text(h.find("faderValue9")), "-4 dB");
}

TEST(EffectsPanel, FadersAreAnnouncedWithSpokenBandNames) {
    ViewHarness h;
    ASSERT_TRUE(h.show("EffectsPanel", withRoute(h), QSize(560, 420)));
    // The visible labels are short, "16k" for the last band, while a screen reader gets the unit
    // in words.
    const char* spoken[] = {"31 hertz",    "63 hertz",    "125 hertz",   "250 hertz",   "500 hertz",
                            "1 kilohertz", "2 kilohertz", "4 kilohertz", "8 kilohertz", "16 kilohertz"};
    for (int band = 0; band < 10; ++band) {
        EXPECT_EQ(ViewHarness::accessibleName(h.find(QStringLiteral("fader%1").arg(band))), spoken[band]);
    }
}

TEST(EffectsPanel, LevelBarsMapPeaksOntoSixtyDecibels) {
    ViewHarness h;
    ASSERT_TRUE(h.show("EffectsPanel", withRoute(h), QSize(560, 420)));
    QQuickItem* in = h.find("inLevel");
    QQuickItem* out = h.find("outLevel");
    EXPECT_EQ(ViewHarness::accessibleName(in), "In signal");
    EXPECT_EQ(ViewHarness::accessibleName(out), "Out signal");
    EXPECT_EQ(number(in, "value"), 0);
    EXPECT_EQ(number(out, "value"), 0);

    const struct {
        const char* what;
        SimulatedHardware::Signal signal;
        double value;
    } cases[] = {
        {"silence", {SimulatedHardware::Signal::Kind::Silence, 0, 0}, 0},
        {"a thousandth (-60 dBFS)", {SimulatedHardware::Signal::Kind::Constant, 0, 0.001f}, 0},
        {"-30 dBFS", {SimulatedHardware::Signal::Kind::Constant, 0, float(std::pow(10.0, -1.5))}, 0.5},
        {"full scale", {SimulatedHardware::Signal::Kind::Constant, 0, 1.0f}, 1},
        {"above full scale", {SimulatedHardware::Signal::Kind::Constant, 0, 1.5f}, 1},
    };
    h.route().start();  // monitoring: the engine's output stays silent
    h.settle();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        h.hardware->setSignal(c.signal);
        h.tick();
        // Checked first, so that a wrong bar can be told from a wrong measurement.
        ASSERT_EQ(h.route().inputPeak(), c.signal.kind == SimulatedHardware::Signal::Kind::Silence ? 0.0f : c.signal.amplitude);
        EXPECT_NEAR(number(in, "value"), c.value, 1e-6);
        EXPECT_EQ(number(out, "value"), 0);
    }

    h.hardware->setSignal({SimulatedHardware::Signal::Kind::Constant, 0, 0.25f});
    h.route().startEffects();
    h.tick();
    h.tick();
    ASSERT_TRUE(h.route().forwarding());
    ASSERT_GT(h.route().outputPeak(), 0.0f);
    // The effects may change the level, so the expected value is worked out from the measured
    // output and not from the 0.25 fed in. The tolerance covers single-precision rounding.
    EXPECT_NEAR(number(out, "value"), (20 * std::log10(h.route().outputPeak()) + 60) / 60, 1e-5);
}

// The menu is handled as a plain QObject, and its functions are called by name. Null when the
// button is missing.
QObject* menuOf(QQuickItem* button) { return button ? button->property("menu").value<QObject*>() : nullptr; }

// Stays null when the menu has nothing at that index, or when the call itself fails.
QQuickItem* menuItemAt(QObject* menu, int index) {
    QQuickItem* item = nullptr;
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
    return item;
}

// The first visible item below `item` whose text is `text`.
QQuickItem* withText(QQuickItem* item, const QString& text) {
    if (!item || !item->isVisible()) return nullptr;
    // A match without width is passed over, as it could not be clicked. The search goes depth
    // first, so an item is found before its own children.
    if (ViewHarness::text(item) == text && item->width() > 0) return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = withText(child, text)) return found;
    return nullptr;
}

TEST(EffectsPanel, ChoosingAPresetInTheSectionsMenuMovesEveryFader) {
    ViewHarness h;
    ASSERT_TRUE(h.show("EffectsPanel", withRoute(h), QSize(560, 700)));
    layOut(h);
    QQuickItem* button = h.find("eqPresetMenu");
    QObject* menu = menuOf(button);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(ViewHarness::text(button), "Flat");
    h.click(button);
    layOut(h);
    // The position is fixed here and the title checked right after, so a reordered menu fails at
    // this point and not later on a wrong entry.
    QQuickItem* genres = menuItemAt(menu, 3);
    ASSERT_NE(genres, nullptr);
    ASSERT_EQ(ViewHarness::text(genres), "Music Genres");
    h.click(genres);
    layOut(h);
    // Open menus lie in the window's overlay and not inside the panel, so the search starts at the
    // window's content item. The button still reads "Flat", so it cannot be the match.
    QQuickItem* rock = withText(h.window()->contentItem(), "Rock");
    ASSERT_NE(rock, nullptr);
    h.click(rock);
    const QList<double> gains = EQPresetCatalogue::preset("Rock")->gains;
    EXPECT_EQ(h.route().eq(), gains);
    EXPECT_EQ(ViewHarness::text(button), "Rock");
    // The value and its text are both checked for each band, since they could go out of step.
    for (int band = 0; band < 10; ++band) {
        EXPECT_EQ(number(h.find(QStringLiteral("fader%1").arg(band)), "value"), gains[band]) << band;
        EXPECT_EQ(ViewHarness::text(h.find(QStringLiteral("faderValue%1").arg(band))),
                  QString::asprintf("%+.0f dB", gains[band])) << band;
    }
}

TEST(EffectsPanel, PickingARoomWritesTheRouteAndARoomSetElsewhereShows) {
    ViewHarness h;
    ASSERT_TRUE(h.show("EffectsPanel", withRoute(h), QSize(760, 420)));
    layOut(h);
    QQuickItem* picker = h.find("roomPicker");
    EXPECT_EQ(ViewHarness::text(h.find("roomTitle")), "Room");
    EXPECT_EQ(picker->property("currentText").toString(), "Dry");
    h.click(picker);
    layOut(h);
    QQuickItem* hall = withText(h.window()->contentItem(), "Hall");
    ASSERT_NE(hall, nullptr);
    h.click(hall);
    // Rooms are stored by number: Hall is 3 and, as the lines below show, Studio is 1 and Empty
    // Room is 4.
    EXPECT_EQ(h.route().room(), 3);
    layOut(h);
    // Later changes from elsewhere still reach the picker.
    h.route().apply(SoundProfile("Other", QList<double>(10, 0.0), 120, 1, false, true));
    // A picker that had replaced its binding with the clicked value would still show Hall here.
    EXPECT_EQ(picker->property("currentText").toString(), "Studio");
    h.route().setRoom(4);
    EXPECT_EQ(picker->property("currentText").toString(), "Empty Room");
}

TEST(EffectsPanel, SoundstageSwitchesWriteTheRouteAndFollowIt) {
    ViewHarness h;
    ASSERT_TRUE(h.show("EffectsPanel", withRoute(h), QSize(760, 420)));
    layOut(h);
    QQuickItem* surround = h.find("surroundSwitch");
    QQuickItem* motion = h.find("motionSwitch");
    EXPECT_EQ(ViewHarness::text(surround), "3D Surround");
    EXPECT_EQ(ViewHarness::text(motion), "4D Motion");
    EXPECT_TRUE(surround->property("checked").toBool());
    EXPECT_FALSE(motion->property("checked").toBool());
    // Each click flips a switch away from its starting state, surround off and motion on.
    h.click(surround);
    h.click(motion);
    EXPECT_FALSE(h.route().surround());
    EXPECT_TRUE(h.route().motion());
    // The last two arguments are motion and surround, in that order. They are the opposite of what
    // the clicks left, so both switches have to move back.
    h.route().apply(SoundProfile("Other", QList<double>(10, 0.0), 120, 2, false, true));
    EXPECT_TRUE(surround->property("checked").toBool());
    EXPECT_FALSE(motion->property("checked").toBool());
    EXPECT_EQ(h.find("roomPicker")->property("selection").toInt(), 2);
}

TEST(EffectsPanel, NothingIsCutOffAtTheNarrowestPageWidth) {
    ViewHarness h;
    // The page column of a 760-wide window less the card's padding.
    ASSERT_TRUE(h.show("EffectsPanel", withRoute(h), QSize(479, 600)));
    layOut(h);
    QQuickItem* panel = h.find("effectsPanel");
    // Each control is paired with the section whose padding it must respect.
    const struct {
        const char* item;
        const char* section;
    } cases[] = {
        {"eqPresetMenu", "equalizerSection"}, {"fader0", "equalizerSection"},
        {"fader9", "equalizerSection"},       {"faderValue9", "equalizerSection"},
        {"outLevel", "equalizerSection"},     {"roomPicker", "soundstageSection"},
        {"surroundSwitch", "soundstageSection"}, {"motionSwitch", "soundstageSection"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        QQuickItem* item = h.find(c.item);
        QQuickItem* section = h.find(c.section);
        ASSERT_NE(item, nullptr);
        // A section lower than its content needs would cut something off even if the listed items
        // fit.
        EXPECT_GE(section->height(), section->implicitHeight());
        EXPECT_LE(section->width(), panel->width());
        const QRectF r = item->mapRectToItem(section, QRectF(0, 0, item->width(), item->height()));
        // 16 is the section's padding on every side, with half a pixel of tolerance.
        EXPECT_GE(r.left(), 16 - 0.5);
        EXPECT_GE(r.top(), 16 - 0.5);
        EXPECT_LE(r.right(), section->width() - 16 + 0.5);
        EXPECT_LE(r.bottom(), section->height() - 16 + 0.5);
    }
}

TEST(EffectsPanel, FadersShareTheRowEqually) {
    for (int width : {479, 679}) {  // the card's content at the minimum and default window widths
        SCOPED_TRACE(width);
        ViewHarness h;
        ASSERT_TRUE(h.show("EffectsPanel", withRoute(h), QSize(width, 600)));
        layOut(h);
        QQuickItem* row = h.find("faders");
        ASSERT_NE(row, nullptr);
        // The row fills the section between its two paddings of 16.
        EXPECT_EQ(row->width(), width - 32);
        // Nine gaps of 3 separate ten columns. At a width of 479 the row has 447, so a share is
        // (447 - 27) / 10 = 42; at 679 it is 62.
        const double share = (row->width() - 9 * 3) / 10;
        for (int band = 0; band < 10; ++band) {
            QQuickItem* column = h.find(QStringLiteral("band%1").arg(band));
            EXPECT_NEAR(column->width(), share, 1.0) << band;
            // With a share of 42, band 9 starts at 9 × 45 = 405 and ends at 447, the right edge of
            // the row.
            EXPECT_NEAR(column->x(), band * (share + 3), 1.0) << band;
            QQuickItem* fader = h.find(QStringLiteral("fader%1").arg(band));
            // 15 is the middle of the fader, which is 30 wide.
            EXPECT_NEAR(fader->mapToItem(column, QPointF(15, 0)).x(), column->width() / 2, 1.0) << band;  // centred
        }
    }
}

// --- The profiles panel.

class ProfilePanel : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running on a scene that did not load.
    void SetUp() override { ASSERT_TRUE(h.show("SoundProfilePanel", withRoute(h), QSize(520, 700))); }

    SoundProfileLibrary& library() { return *h.route().profiles(); }
    QQuickItem* find(const QString& name) { return h.find(name); }

    // Types into the name field as a user would.
    void typeName(const QString& text) {
        // Brings the field's position up to date for the click. Nothing is cleared first: the
        // typed characters join what the field already holds.
        layOut(h);
        h.click(find("profileNameField"));
        // Only Latin-1 characters can be typed this way; any other becomes a null character.
        for (QChar c : text) QTest::keyClick(h.window(), c.toLatin1());
    }
    // The whole path a user takes. The layout pass before the click matters because the typing may
    // have changed the button, and the one after it because the new row has to be placed.
    void saveAs(const QString& name) {
        typeName(name);
        layOut(h);
        h.click(find("saveCurrentButton"));
        layOut(h);
    }
    void inspect() {
        // Makes the current output known without starting any effects. Until then outputUID() is
        // empty and nothing can be assigned.
        h.route().inspect();
        h.settle();
        ASSERT_EQ(h.route().outputUID(), "simulated.output");
    }

    // Each test gets its own fixture object, so the library, route and dialogs start afresh.
    ViewHarness h;
};

// From the keyboard: a profile's options open with Space, are left with
// Escape or used with Return, and the focus is back on the options button.
TEST_F(ProfilePanel, OptionsGiveTheKeyboardFocusBackToTheirButton) {
    // Saved straight into the library, since only the menu's handling of the keyboard matters
    // here.
    library().save(h.route().profile("Night"));
    layOut(h);
    // Keyboard focus can only be checked in an active window.
    h.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(h.window()));
    // A fatal failure inside a helper only returns from the helper; the wrapper makes it end this
    // test too.
    ASSERT_NO_FATAL_FAILURE(h.expectMenuGivesTheFocusBack(find("profileOptions0"), "profileMenu0"));
    // "Use for" waits for an output, so Down went to "Export…".
    EXPECT_EQ(h.dialogs->saveRequests().size(), 1);
}

TEST_F(ProfilePanel, AnEmptyLibraryShowsOnlyTitleSaveRowDividerAndComparison) {
    layOut(h);
    for (const char* name : {"profilesTitle", "saveRow", "abDivider", "abHeading", "comparisonRow", "abNote"}) {
        EXPECT_TRUE(visible(find(name))) << name;
    }
    // Without a profile the row is not created at all, so the lookup finds nothing, which is
    // stricter than being hidden.
    EXPECT_EQ(find("profileRow0"), nullptr);
    EXPECT_FALSE(visible(find("assignmentLine")));
    EXPECT_FALSE(visible(find("libraryMessage")));
    EXPECT_EQ(find("profileNameField")->property("placeholderText").toString(), "Profile name");
    EXPECT_EQ(ViewHarness::text(find("abNote")),
              "A and B recall the captured settings, including their amplification.");
}

TEST_F(ProfilePanel, ABlankNameCannotBeSavedAndASavedNameIsTrimmed) {
    EXPECT_FALSE(enabled(find("saveCurrentButton")));
    typeName("   ");
    // The library receives the blanks as typed; trimming comes with the save.
    EXPECT_EQ(library().name(), "   ");
    EXPECT_FALSE(enabled(find("saveCurrentButton")));
    // Line breaks and tabs count as blank as well. They are set through the library, as the field
    // is not where they would be typed.
    library().setName(" \n\t ");
    EXPECT_FALSE(enabled(find("saveCurrentButton")));

    // Empties the field, or the typed name would be added to the blanks above.
    library().setName(QString());
    h.route().setAmplification(180);
    saveAs("  Night  ");
    ASSERT_EQ(library().profiles().size(), 1);
    EXPECT_EQ(library().profiles()[0].name(), "Night");
    // 180 is not the starting value of 135, so it must have been taken from the live settings.
    EXPECT_EQ(library().profiles()[0].amplification(), 180);
    EXPECT_EQ(ViewHarness::text(find("profileName0")), "Night");
    EXPECT_EQ(ViewHarness::text(find("profileNameField")), "");  // emptied by the save
    EXPECT_FALSE(enabled(find("saveCurrentButton")));
    EXPECT_EQ(ViewHarness::text(find("libraryMessage")), "Saved Night.");
    EXPECT_TRUE(visible(find("libraryMessage")));
    EXPECT_EQ(ViewHarness::accessibleName(find("profileOptions0")), "Options for Night");
}

TEST_F(ProfilePanel, ReturnInTheNameFieldSavesOnlyANonBlankName) {
    typeName("  ");
    QTest::keyClick(h.window(), Qt::Key_Return);
    EXPECT_TRUE(library().profiles().isEmpty());
    // The two blanks from before are still in the field, so the name is saved trimmed.
    typeName("Late");
    QTest::keyClick(h.window(), Qt::Key_Return);
    ASSERT_EQ(library().profiles().size(), 1);
    EXPECT_EQ(library().profiles()[0].name(), "Late");
    EXPECT_EQ(ViewHarness::text(find("profileNameField")), "");
}

TEST_F(ProfilePanel, ApplyReplacesTheLiveSettings) {
    h.route().choosePreset("Jazz");
    h.route().setRoom(3);
    saveAs("Jazz club");
    // All three settings are moved away from the saved ones, so each check below depends on the
    // profile being applied.
    h.route().choosePreset("Bass Boost");
    h.route().setRoom(0);
    h.route().setAmplification(250);
    h.click(find("applyButton0"));
    EXPECT_EQ(h.route().eq(), EQPresetCatalogue::preset("Jazz")->gains);
    EXPECT_EQ(h.route().room(), 3);
    // 135 was the untouched starting value at the time of saving, and it is stored like any other
    // setting.
    EXPECT_EQ(h.route().amplification(), 135);
    EXPECT_TRUE(library().assignments().isEmpty());  // applying assigns nothing
}

TEST_F(ProfilePanel, WithoutAnOutputUseForIsDisabledAndNoAssignmentIsShown) {
    saveAs("One");
    saveAs("Two");
    ASSERT_EQ(h.route().outputUID(), "");
    for (int row = 0; row < 2; ++row) {
        QQuickItem* useFor = menuEntry(h, row, "useForItem");
        ASSERT_NE(useFor, nullptr);
        EXPECT_FALSE(enabled(useFor)) << row;
        // Closes this row's menu, which could otherwise swallow the click on the next row's
        // button.
        QTest::keyClick(h.window(), Qt::Key_Escape);
        layOut(h);
    }
    EXPECT_FALSE(visible(find("assignmentLine")));
}

TEST_F(ProfilePanel, UseForShowsTheAssignmentAndClearAssignmentHidesIt) {
    saveAs("One");
    saveAs("Two");
    inspect();
    // Row 1 is the second profile saved, so an entry that always took the first would be noticed.
    QQuickItem* useFor = menuEntry(h, 1, "useForItem");
    ASSERT_NE(useFor, nullptr);
    EXPECT_EQ(ViewHarness::text(useFor), "Use for Simulated Output");
    EXPECT_TRUE(enabled(useFor));
    h.click(useFor);
    layOut(h);
    // The assignment is stored under the output's identifier, while the menu entry shows its name.
    EXPECT_EQ(library().assignedProfile("simulated.output")->name(), "Two");
    EXPECT_TRUE(visible(find("assignmentLine")));
    EXPECT_EQ(ViewHarness::text(find("assignmentText")), "On this output: Two");
    EXPECT_EQ(ViewHarness::text(find("libraryMessage")), "Will use Two when effects start on this output.");

    h.click(find("clearAssignmentButton"));
    layOut(h);
    EXPECT_FALSE(visible(find("assignmentLine")));
    EXPECT_FALSE(library().assignedProfile("simulated.output").has_value());
    EXPECT_EQ(ViewHarness::text(find("libraryMessage")), "Output assignment cleared.");
}

TEST_F(ProfilePanel, RemovingTheAssignedProfileRemovesTheAssignmentLine) {
    saveAs("One");
    saveAs("Two");
    inspect();
    h.click(menuEntry(h, 0, "useForItem"));
    layOut(h);
    ASSERT_EQ(ViewHarness::text(find("assignmentText")), "On this output: One");
    // The menu closed after the previous choice, so it is opened again and the entry looked up
    // afresh.
    QQuickItem* remove = menuEntry(h, 0, "removeItem");
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(ViewHarness::text(remove), "Remove Profile");
    h.click(remove);
    layOut(h);
    ASSERT_EQ(library().profiles().size(), 1);
    // The remaining profile moves up, so row 0 now shows the second one.
    EXPECT_EQ(ViewHarness::text(find("profileName0")), "Two");
    EXPECT_FALSE(visible(find("assignmentLine")));
    EXPECT_EQ(ViewHarness::text(find("libraryMessage")), "Removed One.");
}

TEST_F(ProfilePanel, CapturingASlotEnablesOnlyItsListenButton) {
    EXPECT_FALSE(enabled(find("listenAButton")));
    EXPECT_FALSE(enabled(find("listenBButton")));
    EXPECT_TRUE(enabled(find("captureAButton")));
    EXPECT_TRUE(enabled(find("captureBButton")));

    h.route().choosePreset("Cinema");
    h.route().setAmplification(220);
    layOut(h);
    h.click(find("captureAButton"));
    EXPECT_TRUE(enabled(find("listenAButton")));
    EXPECT_FALSE(enabled(find("listenBButton")));
    ASSERT_TRUE(library().comparisonA().has_value());
    // A captured slot is named after its letter and not after the preset or a saved profile.
    EXPECT_EQ(library().comparisonA()->name(), "A");

    h.route().chooseFlat();
    // The slots differ in curve and amplification, so each recall below can be told from the other
    // and from the settings left live.
    h.route().setAmplification(100);
    h.click(find("captureBButton"));
    EXPECT_TRUE(enabled(find("listenBButton")));

    h.click(find("listenAButton"));
    EXPECT_EQ(h.route().eq(), EQPresetCatalogue::preset("Cinema")->gains);
    EXPECT_EQ(h.route().amplification(), 220);
    h.click(find("listenBButton"));
    EXPECT_EQ(h.route().eq(), QList<double>(10, 0.0));
    EXPECT_EQ(h.route().amplification(), 100);
    EXPECT_TRUE(library().profiles().isEmpty());  // the slots are never saved
}

TEST_F(ProfilePanel, ExportAndImportGoThroughTheFileDialogs) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("Night.json");
    h.route().choosePreset("Lo-Fi");
    saveAs("Night");

    h.click(menuEntry(h, 0, "exportItem"));
    // The scripted dialog only records the request. Nothing is written until the test answers it
    // with a path.
    ASSERT_EQ(h.dialogs->saveRequests().size(), 1);
    EXPECT_EQ(h.dialogs->saveRequests()[0].suggestedName, "Veltrane Profile.json");
    h.dialogs->answer(path);
    // The export and its message are checked only after pending work has been handled.
    h.settle();
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(ViewHarness::text(find("libraryMessage")), "Exported Night.");

    layOut(h);
    h.click(find("importButton"));
    ASSERT_EQ(h.dialogs->openRequests().size(), 1);
    h.dialogs->answer(path);
    h.settle();
    layOut(h);
    ASSERT_EQ(library().profiles().size(), 2);
    EXPECT_EQ(ViewHarness::text(find("profileName1")), "Night");
    // The file holds the profile already in the library. Importing it adds a second copy with an
    // identifier of its own and does not replace the first.
    EXPECT_NE(library().profiles()[0].id(), library().profiles()[1].id());
    EXPECT_EQ(library().profiles()[1].eq(), EQPresetCatalogue::preset("Lo-Fi")->gains);
    // An import ends in the same message as a save, here replacing "Exported Night."
    EXPECT_EQ(ViewHarness::text(find("libraryMessage")), "Saved Night.");

    // A cancelled dialog leaves everything and says nothing new.
    h.click(find("importButton"));
    // Ends the request without a path, so there is nothing to import.
    h.dialogs->cancel();
    h.settle();
    EXPECT_EQ(library().profiles().size(), 2);
    EXPECT_EQ(ViewHarness::text(find("libraryMessage")), "Saved Night.");
}

}  // namespace
}  // namespace veltrane::testing
