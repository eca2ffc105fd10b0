// SPDX-License-Identifier: GPL-3.0-or-later
// The five sound settings: restore, save, push, the passthrough texts, the
// output-change check and the preset menu.
#include "audio_route_fixture.h"
#include "read_only_folder.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <cmath>

#include "eq_preset_catalogue.h"

namespace veltrane::testing {
namespace {

// Drives the route's setters against simulated hardware and checks three results side by side: the
// value the route reports, the record stored in Preferences, and the calls the engine receives. A
// change is kept and saved while stopped, monitoring or forwarding, but reaches the engine only in
// passthrough, where the whole set is pushed again. Saves are spaced on the fixture's manual
// timers, so some tests advance those before they expect a fresh change to be written at once. The
// counters saves and engineCalls run on through a test and are reset just before the action under
// test.
QByteArray record(const char* json) { return QByteArray(json); }

TEST_F(AudioRouteTest, FirstLaunchHasTheDefaultSettingsAndSavesNothing) {
    AudioRoute& r = make();
    EXPECT_EQ(r.eq(), QList<double>(10, 0.0));
    EXPECT_EQ(r.amplification(), 135);
    EXPECT_EQ(r.room(), 0);
    EXPECT_TRUE(r.surround());
    EXPECT_FALSE(r.motion());
    EXPECT_EQ(r.selectedName(), "Flat");
    EXPECT_EQ(saves, 0);
    EXPECT_FALSE(Preferences().contains(AudioRoute::lastSettingsKey()));
}

// Restoring happens while the route is built, so each record is put into Preferences before
// make(). A record that breaks one rule is dropped whole: amplification 50 comes with ten good
// gains, room 2 and motion on, yet the route ends up with flat gains, 135, room 0 and motion off.
TEST_F(AudioRouteTest, StoredSettingsRestoreWithoutBeingSavedAgain) {
    const struct {
        const char* what;
        const char* json;
        QList<double> eq;
        double amplification;
        int room;
        bool surround;
        bool motion;
    } cases[] = {
        {"a full record",
         R"({"id":"2B1E1C2E-6A55-4F0B-9A3E-1F0C6A0E2B11","name":"Last settings","eq":[1,2,3,4,5,6,-1,-2,-3,-4],"amplification":150,"room":3,"motion":true,"surround":false})",
         {1, 2, 3, 4, 5, 6, -1, -2, -3, -4}, 150, 3, false, true},
        {"a record without surround turns surround off",
         R"({"id":"2B1E1C2E-6A55-4F0B-9A3E-1F0C6A0E2B11","name":"Last settings","eq":[0,0,0,0,0,0,0,0,0,0],"amplification":120,"room":1,"motion":false})",
         QList<double>(10, 0.0), 120, 1, false, false},
        {"amplification 50 is out of range and ignored",
         R"({"id":"2B1E1C2E-6A55-4F0B-9A3E-1F0C6A0E2B11","name":"Last settings","eq":[1,1,1,1,1,1,1,1,1,1],"amplification":50,"room":2,"motion":true,"surround":false})",
         QList<double>(10, 0.0), 135, 0, true, false},
        {"nine gains are ignored",
         R"({"id":"2B1E1C2E-6A55-4F0B-9A3E-1F0C6A0E2B11","name":"Last settings","eq":[1,1,1,1,1,1,1,1,1],"amplification":150,"room":2,"motion":true})",
         QList<double>(10, 0.0), 135, 0, true, false},
        {"text that is not JSON is ignored", "{not json", QList<double>(10, 0.0), 135, 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Preferences().setData(AudioRoute::lastSettingsKey(), record(c.json));
        saves = 0;
        AudioRoute& r = make();
        EXPECT_EQ(r.eq(), c.eq);
        EXPECT_EQ(r.amplification(), c.amplification);
        EXPECT_EQ(r.room(), c.room);
        EXPECT_EQ(r.surround(), c.surround);
        EXPECT_EQ(r.motion(), c.motion);
        EXPECT_EQ(saves, 0);
        // The stored bytes have to stay as they were, also for a rejected record: falling back to
        // the defaults must not write them over what was there.
        EXPECT_EQ(*Preferences().data(AudioRoute::lastSettingsKey()), record(c.json));
        EXPECT_EQ(engineCalls.total(), 0);
        route.reset();
    }
}

TEST_F(AudioRouteTest, ChangingAGainWhileStoppedSavesTheRecordAndLeavesTheEngineAlone) {
    AudioRoute& r = make();
    QList<double> eq = r.eq();
    eq[4] = 2.5;
    r.setEq(eq);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(engineCalls.total(), 0);
    const auto stored = SoundProfile::decode(*Preferences().data(AudioRoute::lastSettingsKey()));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->name(), "Last settings");
    EXPECT_EQ(stored->eq(), eq);
    EXPECT_EQ(stored->amplification(), 135);
    // Surround is optional in a stored record and its absence reads back as off, so the record has
    // to carry an explicit true here or the next launch would lose it.
    EXPECT_EQ(stored->surround(), std::optional<bool>(true));
    EXPECT_TRUE(stored->valid());

    // The first route is gone before the second is built, so the curve can only come back through
    // Preferences.
    route.reset();
    AudioRoute& again = make();  // the next launch restores it
    EXPECT_EQ(again.eq(), eq);
}

// Running is not enough for a push; passthrough is. The change made while monitoring is saved but
// held back, and the start of passthrough then sends the complete current set, not just the
// setting that changed.
TEST_F(AudioRouteTest, SettingsReachTheEngineOnlyInPassthroughAllAtOnceWhenItBegins) {
    AudioRoute& r = make();
    r.startEffects();
    settle();
    r.setAmplification(140);
    EXPECT_EQ(engineCalls.total(), 0);  // monitoring: saved only
    EXPECT_EQ(saves, 1);
    tick();
    ASSERT_TRUE(r.forwarding());
    EXPECT_EQ(engineCalls.amplification, 1);
    EXPECT_FLOAT_EQ(engineCalls.lastAmplification, 1.4f);
    EXPECT_EQ(engineCalls.eqBands, 10);
    EXPECT_EQ(engineCalls.effects, 1);
    EXPECT_EQ(engineCalls.surround, 1);
    r.setMotion(true);
    // A full push is 13 calls: one amplification, ten bands, one effects, one surround. The push
    // at the start of passthrough and the one for setMotion() make 2 × 13 = 26, so switching
    // motion resends the other settings too.
    EXPECT_EQ(engineCalls.total(), 26);  // one more full push
}

TEST_F(AudioRouteTest, PassthroughTextsFollowWhetherAnyEffectIsActive) {
    AudioRoute& r = make();
    reachPassthrough();
    r.setSurround(false);
    EXPECT_EQ(r.status(), "Passthrough · effects active");  // 135 % still amplifies
    r.setAmplification(100);
    EXPECT_EQ(r.status(), "Bypass passthrough · effects off");
    EXPECT_EQ(r.detail(), "Input is copied unchanged after the brief transition.");
    r.setAmplification(105);
    EXPECT_EQ(r.status(), "Passthrough · effects active");
    EXPECT_EQ(r.detail(), "Your selected effects are applied to system audio.");

    // The table starts from neutral: flat gains, 100 %, room 0, motion and surround off. Each row
    // departs from it in one setting and its undo goes back, so the active text can be put down to
    // that setting alone.
    r.setAmplification(100);
    // The NaN row guards the comparison behind the text: NaN is neither above nor below zero, so a
    // check by magnitude would take the curve for flat, while the status has to count it as
    // active.
    const struct {
        const char* what;
        std::function<void()> change;
        std::function<void()> undo;
    } effects[] = {
        {"a gain", [&] { QList<double> eq(10, 0.0); eq[9] = -0.5; r.setEq(eq); }, [&] { r.chooseFlat(); }},
        {"a NaN gain", [&] { QList<double> eq(10, 0.0); eq[0] = std::nan(""); r.setEq(eq); }, [&] { r.chooseFlat(); }},
        {"a room", [&] { r.setRoom(4); }, [&] { r.setRoom(0); }},
        {"motion", [&] { r.setMotion(true); }, [&] { r.setMotion(false); }},
        {"surround", [&] { r.setSurround(true); }, [&] { r.setSurround(false); }},
    };
    for (const auto& e : effects) {
        SCOPED_TRACE(e.what);
        e.change();
        EXPECT_EQ(r.status(), "Passthrough · effects active");
        e.undo();
        EXPECT_EQ(r.status(), "Bypass passthrough · effects off");
    }
    // Turning the last effect off changes the texts only; the route keeps forwarding.
    EXPECT_TRUE(r.forwarding());
}

TEST_F(AudioRouteTest, ApplyingAProfileInPassthroughSavesOnceAndPushesOnce) {
    AudioRoute& r = make();
    reachPassthrough();
    timers->advance(Seconds(0.5));  // the user's change comes a moment after the last save
    saves = 0;
    // Reaching passthrough has already pushed the settings once; without the reset that push would
    // be counted on top of the one expected below.
    engineCalls = {};
    QSignalSpy amplification(&r, &AudioRoute::amplificationChanged);
    QSignalSpy surround(&r, &AudioRoute::surroundChanged);
    // The profile differs from the current state in all five settings, yet has to be taken over as
    // one change. Five separate setter calls would push 5 × 13 calls instead of 13.
    r.apply(SoundProfile("Night", {1, 2, 3, 4, 5, 6, 5, 4, 3, 2}, 200, 2, true, std::nullopt));
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(engineCalls.amplification, 1);
    EXPECT_EQ(engineCalls.eqBands, 10);
    EXPECT_EQ(engineCalls.effects, 1);
    EXPECT_EQ(engineCalls.surround, 1);
    EXPECT_EQ(amplification.count(), 1);
    EXPECT_EQ(surround.count(), 1);
    EXPECT_EQ(r.amplification(), 200);
    EXPECT_EQ(r.room(), 2);
    EXPECT_TRUE(r.motion());
    EXPECT_FALSE(r.surround());  // absent in the profile
    EXPECT_EQ(r.status(), "Passthrough · effects active");
    // Gain as a fraction first, the bands from the lowest up, then the spatial effects.
    EXPECT_EQ(engineCalls.sequence,
              (QStringList{"amplification 2", "eq 0 1", "eq 1 2", "eq 2 3", "eq 3 4", "eq 4 5", "eq 5 6",
                           "eq 6 5", "eq 7 4", "eq 8 3", "eq 9 2", "effects 2 1", "surround 0"}));
}

// Each profile breaks one rule and is otherwise acceptable: a name of blanks only, amplification
// 301, room 5, nine gains instead of ten. None may be applied in part, so neither the gains of 1
// nor the amplification of 150 may show up afterwards.
TEST_F(AudioRouteTest, InvalidProfilesAreNeverApplied) {
    AudioRoute& r = make();
    const SoundProfile invalid[] = {
        SoundProfile("   ", QList<double>(10, 1.0), 150, 1, true, true),
        SoundProfile("Loud", QList<double>(10, 1.0), 301, 1, true, true),
        SoundProfile("Room", QList<double>(10, 1.0), 150, 5, true, true),
        SoundProfile("Nine", QList<double>(9, 1.0), 150, 1, true, true),
    };
    for (const auto& p : invalid) r.apply(p);
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(r.amplification(), 135);
    EXPECT_EQ(r.eq(), QList<double>(10, 0.0));
}

TEST_F(AudioRouteTest, ProfileNamedCarriesTheCurrentSettingsUnderANewId) {
    AudioRoute& r = make();
    r.setRoom(3);
    const SoundProfile a = r.profile("A");
    const SoundProfile b = r.profile("A");
    // Two profiles may share a name and settings; the id alone tells them apart, so each call has
    // to make a new one.
    EXPECT_NE(a.id(), b.id());
    EXPECT_EQ(a.name(), "A");
    EXPECT_EQ(a.room(), 3);
    EXPECT_EQ(a.amplification(), 135);
    EXPECT_EQ(a.surround(), std::optional<bool>(true));
}

// An assignment is applied at a start only if the output differs from the one stored under
// lastOutputKey(). The steps are simulated.output (180 applied), the same again (250 kept),
// other.output (250 inherited) and simulated.output once more (180 applied).
TEST_F(AudioRouteTest, AssignedProfileIsAppliedOnlyWhenTheOutputChanges) {
    {
        // The library is destroyed before the route exists, so the route finds the profile and its
        // assignment in storage, not in a shared object.
        SoundProfileLibrary library;
        const SoundProfile assigned("Desk", {2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, 180, 1, false, true);
        library.save(assigned);
        library.assign(library.profiles().last(), "simulated.output");
    }
    AudioRoute& r = make();
    r.start();
    settle();
    EXPECT_EQ(r.amplification(), 180);  // first start ever: no last output stored
    EXPECT_EQ(r.room(), 1);
    EXPECT_EQ(*Preferences().text(AudioRoute::lastOutputKey()), "simulated.output");
    // An applied assignment is also written as the last settings, so the next launch restores 180
    // and not the default 135.
    const auto stored = SoundProfile::decode(*Preferences().data(AudioRoute::lastSettingsKey()));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->amplification(), 180);

    r.setAmplification(250);  // a later manual change survives the next start
    r.stop();
    settle();
    r.start();
    settle();
    EXPECT_EQ(r.amplification(), 250);

    // Another output without an assignment inherits the current settings.
    r.stop();
    settle();
    SimulatedHardware::Device other;
    other.nodeName = "other.output";
    hardware->setDefaultOutput(hardware->addDevice(other));
    r.start();
    settle();
    EXPECT_EQ(r.amplification(), 250);
    EXPECT_EQ(*Preferences().text(AudioRoute::lastOutputKey()), "other.output");

    // Back on the assigned output, the profile wins again.
    r.stop();
    settle();
    hardware->setDefaultOutput(SimulatedHardware::kDefaultDevice);
    r.start();
    settle();
    EXPECT_EQ(r.amplification(), 180);
}

TEST_F(AudioRouteTest, ChoosingPresetsNamesAndMarksTheCurve) {
    AudioRoute& r = make();
    EXPECT_EQ(r.selectedName(), "Flat");
    // A flat curve has a name to show but no mark in the menu, unlike a chosen preset.
    EXPECT_FALSE(r.presetMarked("Flat"));
    for (const auto& group : EQPresetCatalogue::groups())
        for (const auto& preset : group.presets) EXPECT_FALSE(r.presetMarked(preset.name));

    QSignalSpy eq(&r, &AudioRoute::eqChanged);
    ASSERT_TRUE(r.choosePreset("Deep Bass"));
    EXPECT_EQ(eq.count(), 1);
    EXPECT_EQ(r.selectedName(), "Deep Bass");
    for (const auto& group : EQPresetCatalogue::groups())
        for (const auto& preset : group.presets)
            EXPECT_EQ(r.presetMarked(preset.name), preset.name == "Deep Bass") << preset.name.toStdString();

    // The name follows the curve and not the last menu choice: half a step on one band gives
    // Custom, and taking it back gives Deep Bass again without another choosePreset().
    QList<double> moved = r.eq();
    moved[2] += 0.5;
    r.setEq(moved);
    EXPECT_EQ(r.selectedName(), "Custom");
    EXPECT_FALSE(r.presetMarked("Deep Bass"));
    moved[2] -= 0.5;
    r.setEq(moved);
    EXPECT_EQ(r.selectedName(), "Deep Bass");

    r.chooseFlat();
    EXPECT_EQ(r.eq(), QList<double>(10, 0.0));
    EXPECT_EQ(r.selectedName(), "Flat");
    EXPECT_FALSE(r.choosePreset("No Such Preset"));
    EXPECT_EQ(r.presetGroups().size(), 3);
}

TEST_F(AudioRouteTest, ChoosingAPresetInPassthroughChangesOnlyTheGains) {
    AudioRoute& r = make();
    reachPassthrough();
    r.setAmplification(160);
    r.setRoom(2);
    timers->advance(Seconds(0.5));  // the user's change comes a moment after the last save
    saves = 0;
    engineCalls = {};
    r.choosePreset("Podcast");
    // A preset carries gains only, so the other four settings have to keep the values set above.
    EXPECT_EQ(r.eq(), EQPresetCatalogue::preset("Podcast")->gains);
    EXPECT_EQ(r.amplification(), 160);
    EXPECT_EQ(r.room(), 2);
    EXPECT_TRUE(r.surround());
    EXPECT_FALSE(r.motion());
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(engineCalls.eqBands, 10);
}

TEST_F(AudioRouteTest, OneBandWriteKeepsTheOtherBandsAndTakesTheOrdinaryPath) {
    AudioRoute& r = make();
    reachPassthrough();
    r.choosePreset("Rock");
    timers->advance(Seconds(0.5));  // the user's change comes a moment after the last save
    saves = 0;
    engineCalls = {};
    QSignalSpy changed(&r, &AudioRoute::eqChanged);
    // A single band goes the way of a whole curve: one notification, one save and all ten bands
    // pushed again, with only band 5 changed.
    r.setEqBand(5, 4);
    QList<double> expected = EQPresetCatalogue::preset("Rock")->gains;
    expected[5] = 4;
    EXPECT_EQ(r.eq(), expected);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(engineCalls.eqBands, 10);
    EXPECT_TRUE(engineCalls.sequence.contains("eq 5 4"));
    EXPECT_EQ(r.selectedName(), "Custom");
    EXPECT_EQ(SoundProfile::decode(*Preferences().data(AudioRoute::lastSettingsKey()))->eq(), expected);

    // -1 and 10 lie just outside the bands 0 to 9. Such a write is dropped before it notifies or
    // saves, which the unchanged counts below show.
    for (int outside : {-1, 10}) {
        r.setEqBand(outside, 2);
        EXPECT_EQ(r.eq(), expected);
    }
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(saves, 1);
}


TEST_F(AudioRouteTest, ASliderDragSavesAFewTimesASecondAndAlwaysItsLastValue) {
    AudioRoute& r = make();
    // The drag sends 101 values, 100 to 200. The first is written at once, the other 100 fall into
    // the same quarter second, and only the latest of them, 200, is written when it ends.
    for (int step = 0; step <= 100; ++step) r.setAmplification(100 + step);  // one drag, no time between
    EXPECT_EQ(saves, 1);  // the first value at once
    EXPECT_EQ(SoundProfile::decode(*Preferences().data(AudioRoute::lastSettingsKey()))->amplification(), 100);
    timers->advance(Seconds(0.25));
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(SoundProfile::decode(*Preferences().data(AudioRoute::lastSettingsKey()))->amplification(), 200);
    // A second of steady dragging: at most four writes.
    saves = 0;
    // The 100 steps of 0.01 s send 150 to 249 within one second. With a quarter second between
    // writes, there is room for one at the start and one at each of the four quarters, hence the
    // bound of 5.
    for (int tick = 0; tick < 100; ++tick) {
        r.setAmplification(150 + tick);
        timers->advance(Seconds(0.01));
    }
    EXPECT_LE(saves, 5);
    timers->advance(Seconds(0.25));
    EXPECT_EQ(SoundProfile::decode(*Preferences().data(AudioRoute::lastSettingsKey()))->amplification(), 249);
    // A value left waiting is written when the route goes away (at quit).
    timers->advance(Seconds(1));
    // Room 2 is written at once because the pause is over; room 3 falls into its quarter second
    // and waits. Without the write on destruction, the next launch would come back with 2.
    r.setRoom(2);
    r.setRoom(3);
    route.reset();
    EXPECT_EQ(SoundProfile::decode(*Preferences().data(AudioRoute::lastSettingsKey()))->room(), 3);
}

TEST_F(AudioRouteTest, ASettingsSaveThatFailsShowsWhyInTheDetailAndTheNextChangeWritesIt) {
    AudioRoute& r = make();
    r.setRoom(1);
    const QString detail = r.detail();
    const QString folder = QFileInfo(Preferences().fileName()).path();
    // Lets the pause after the first save run out, so that the change below is written at once,
    // while the folder is still read-only.
    timers->advance(Seconds(1));
    {
        veltrane::testing::ReadOnlyFolder readOnly(folder);
        // A privileged process can write in spite of folder permissions; the save would then
        // succeed and the test would prove nothing.
        ASSERT_TRUE(readOnly.effective());
        r.setRoom(2);
        EXPECT_EQ(r.detail(), "Couldn’t save the sound settings: the settings folder is read-only.");
        // The failed save costs only the stored copy; the setting itself stays in force.
        EXPECT_EQ(r.room(), 2);
        QFile file(Preferences().fileName());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The JSON record sits inside quoted text, so its own quotes are escaped and the bytes to
        // look for are room\":1. Finding them shows that the failed write left the earlier file
        // intact.
        EXPECT_TRUE(file.readAll().contains("room\\\":1"));
    }
    timers->advance(Seconds(1));
    r.setRoom(3);
    // A save that succeeds takes the message away and brings back the detail shown before the
    // failure.
    EXPECT_EQ(r.detail(), detail);
    route.reset();
    QFile file(Preferences().fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("room\\\":3"));
}

}  // namespace
}  // namespace veltrane::testing
