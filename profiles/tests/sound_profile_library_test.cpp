// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound_profile_library.h"
#include "read_only_folder.h"
#include "small_tmpfs.h"

#include "preferences.h"
#include "profile_file.h"
#include "scripted_file_dialogs.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using veltrane::Preferences;
using veltrane::ScriptedFileDialogs;
using veltrane::SoundProfile;
using veltrane::SoundProfileLibrary;

namespace {

// Tests the sound profile library against the real settings store, with scripted answers in place
// of file dialogs. Tests build a library through the fixture, drive it by its public calls, then
// check its lists, message and signals and the bytes stored under the two settings keys. Building
// a second library on the same settings stands in for a restart. Imports and exports finish only
// once the event loop runs, so a test queues a path or a cancel and waits for the delivered total
// before it checks anything. The settings file is shared by the tests, so the fixture deletes it
// before each one.
const QString kKey = QStringLiteral("Veltrane.soundProfiles.v1");
const QString kOutputsKey = QStringLiteral("Veltrane.soundProfiles.v1.outputs");

// The defaults make a profile the library accepts; callers push one value out of range to get a
// refusal. Tests rely on two calls with the same arguments giving different ids, since ids are
// what tell profiles apart.
SoundProfile profile(const QString& name, double amplification = 135, int room = 0) {
    return SoundProfile(name, {1, 2, 3, 4, 5, 6, -1, -2, -3, 0.5}, amplification, room, true, true);
}

// Takes the first profile by value, so overwriting its id touches only the copy. After that,
// equality covers the remaining fields.
bool sameExceptId(SoundProfile a, const SoundProfile& b) {
    a.setId(b.id());
    return a == b;
}

// Gives each test an empty settings file, a scratch folder for imported and exported files, and
// the dialog script that its libraries share.
class SoundProfileLibraryTest : public ::testing::Test {
protected:
    // Without the removal, records stored by one test would be loaded by the next. Only the
    // settings file goes; copies of unreadable records lie beside it under other names, so tests
    // that count those call removeAsideCopies themselves.
    void SetUp() override {
        QFile::remove(Preferences().fileName());
        ASSERT_TRUE(dir.isValid());
    }

    // The library reads its records while it is constructed, so a test that needs given records
    // must write them before this call.
    std::unique_ptr<SoundProfileLibrary> makeLibrary() {
        return std::make_unique<SoundProfileLibrary>(dialogs);
    }

    // Answers go through the event loop; wait for the callback to have run.
    bool answered(int count) {
        // The count is the total since the fixture was made, not since the last call: a test that
        // has already waited for 1 must wait for 2 next. Gives false after five seconds, so
        // callers assert on it instead of checking stale state.
        return QTest::qWaitFor([&] { return dialogs->deliveredAnswers() >= count; }, 5000);
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. The file
    // closes when this returns, so the contents are flushed before the library opens the path.
    QString writeFile(const QString& name, const QByteArray& contents) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
        return path;
    }

    // A file that cannot be opened reads as empty, so a check that something is absent from the
    // contents needs another check beside it that something is present.
    static QByteArray contentsOf(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Reads through a fresh Preferences and not through the library, so a test can tell what was
    // stored from what is only held in memory.
    std::optional<QByteArray> storedProfiles() const { return Preferences().data(kKey); }
    std::optional<QMap<QString, QString>> storedAssignments() const {
        return Preferences().dictionary(kOutputsKey);
    }

    // Shared with the library so that the script outlives it; one test answers dialogs after their
    // library has been destroyed.
    std::shared_ptr<ScriptedFileDialogs> dialogs = std::make_shared<ScriptedFileDialogs>();
    QTemporaryDir dir;
};

}  // namespace

TEST_F(SoundProfileLibraryTest, StartsEmptyWithoutRecords) {
    auto library = makeLibrary();
    EXPECT_TRUE(library->profiles().isEmpty());
    EXPECT_TRUE(library->assignments().isEmpty());
    EXPECT_EQ(library->name(), QString());
    EXPECT_EQ(library->message(), QString());
    EXPECT_FALSE(library->comparisonA());
    EXPECT_FALSE(library->comparisonB());
    EXPECT_FALSE(Preferences().contains(kKey));
    // The key texts are spelled out in this test as well as in the library. Changing one there
    // would leave records already on users' disks unread, and this check makes such a change fail.
    EXPECT_EQ(SoundProfileLibrary::key(), kKey);
    EXPECT_EQ(SoundProfileLibrary::outputsKey(), kOutputsKey);
}

TEST_F(SoundProfileLibraryTest, SavingAppendsStoresEmptiesTheNameAndReports) {
    auto library = makeLibrary();
    QSignalSpy profilesChanged(library.get(), &SoundProfileLibrary::profilesChanged);
    QSignalSpy nameChanged(library.get(), &SoundProfileLibrary::nameChanged);
    library->setName("Rock  ");
    const SoundProfile first = profile("Rock");
    const SoundProfile second = profile("Rock", 200);  // same name: both kept
    library->save(first);
    EXPECT_EQ(library->name(), QString());
    library->save(second);

    EXPECT_EQ(library->profiles(), (QList<SoundProfile>{first, second}));
    // The message takes the name from the profile, not from the name field, which held trailing
    // spaces and is empty by now.
    EXPECT_EQ(library->message(), "Saved Rock.");
    EXPECT_EQ(storedProfiles(), veltrane::encodeProfiles({first, second}));
    EXPECT_EQ(profilesChanged.count(), 2);
    // One from setName and one from each save. The second save notifies although the name was
    // already empty.
    EXPECT_EQ(nameChanged.count(), 3);
}

TEST_F(SoundProfileLibraryTest, AnInvalidProfileChangesNothing) {
    auto library = makeLibrary();
    library->save(profile("Kept"));
    const std::optional<QByteArray> before = storedProfiles();
    // Set before the spies exist, so its own signal does not spoil the zero count at the end. The
    // name must survive, as a refused save does not empty the field.
    library->setName("   ");
    QSignalSpy profilesChanged(library.get(), &SoundProfileLibrary::profilesChanged);
    QSignalSpy messageChanged(library.get(), &SoundProfileLibrary::messageChanged);
    QSignalSpy nameChanged(library.get(), &SoundProfileLibrary::nameChanged);

    // Three separate reasons for refusal: a blank name, an amplification of 301 and a room of 5.
    // The reload test below saves 300 and 4 successfully, so these two are just past the limits.
    library->save(profile("   "));
    library->save(profile("Loud", 301));
    library->save(profile("Room", 150, 5));

    EXPECT_EQ(library->profiles().size(), 1);
    EXPECT_EQ(library->name(), "   ");
    EXPECT_EQ(library->message(), "Saved Kept.");
    EXPECT_EQ(storedProfiles(), before);
    // Counts cannot be negative, so a sum of zero means that none of the three signals was sent.
    EXPECT_EQ(profilesChanged.count() + messageChanged.count() + nameChanged.count(), 0);
}

TEST_F(SoundProfileLibraryTest, ProfilesAndAssignmentsSurviveAReloadInOrder) {
    // Two profiles share a name to show that order and identity do not depend on it. The last one
    // has no surround value at all, which must come back as missing and not as false.
    const QList<SoundProfile> saved{profile("Rock"), profile("Jazz", 110, 2), profile("Rock", 300, 4),
                                    SoundProfile("Old", QList<double>(10, 0.0), 100, 0, false,
                                                 std::nullopt)};
    {
        // The inner scope destroys this library before the next is built, so whatever the second
        // one knows came from the settings.
        auto library = makeLibrary();
        for (const SoundProfile& p : saved) library->save(p);
        library->assign(saved[1], "alsa_output.usb-headset");
        library->assign(saved[2], "alsa_output.pci-speakers");
    }
    QFile file(Preferences().fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray onDisk = file.readAll();
    // The equals sign matters: the outputs key begins with the same text, but there a dot follows
    // "v1", so this search cannot be satisfied by the other record.
    EXPECT_TRUE(onDisk.contains("Veltrane.soundProfiles.v1=")) << onDisk.constData();
    EXPECT_TRUE(onDisk.contains("Veltrane.soundProfiles.v1.outputs=")) << onDisk.constData();
    auto reloaded = makeLibrary();
    EXPECT_EQ(reloaded->profiles(), saved);
    EXPECT_EQ(reloaded->profiles()[3].surround(), std::nullopt);
    const QMap<QString, QString> expected{{"alsa_output.usb-headset", saved[1].idText()},
                                          {"alsa_output.pci-speakers", saved[2].idText()}};
    EXPECT_EQ(reloaded->assignments(), expected);
    EXPECT_EQ(reloaded->assignedProfile("alsa_output.usb-headset"), saved[1]);
    EXPECT_EQ(reloaded->message(), QString());
}

TEST_F(SoundProfileLibraryTest, AStoredElementWithElevenGainsIsDroppedAtLoad) {
    const SoundProfile before = profile("Before");
    const SoundProfile after = profile("After");
    // One gain more than the ten a profile has; its other values are acceptable, so the count
    // alone gets it dropped.
    const SoundProfile eleven("Eleven", QList<double>(11, 0.0), 135, 0, false, true);
    const QByteArray record = *veltrane::encodeProfiles({before, eleven, after});
    Preferences().setData(kKey, record);

    auto library = makeLibrary();
    EXPECT_EQ(library->profiles(), (QList<SoundProfile>{before, after}));
    // Not written back: the next store replaces it.
    EXPECT_EQ(storedProfiles(), record);
    library->save(profile("New"));
    // The new profile was passed as a temporary, so its id can only be taken from the library's
    // own list.
    EXPECT_EQ(storedProfiles(),
              veltrane::encodeProfiles({before, after, library->profiles().last()}));
}

// The copies set aside beside the settings file, by name.
QStringList asideCopies(const QString& key) {
    // The dash directly after the key keeps the two records apart: copies of the outputs record
    // have ".outputs" there and do not match the shorter key.
    return QDir(QFileInfo(Preferences().fileName()).path())
        .entryList({key + "-*"}, QDir::Files, QDir::Name);
}

// Reads the copy whose name sorts last. No copy and an unreadable copy both give empty bytes,
// which cannot equal the non-empty record a test expects.
QByteArray asideContents(const QString& key) {
    const QStringList copies = asideCopies(key);
    if (copies.isEmpty()) return {};
    QFile file(QFileInfo(Preferences().fileName()).path() + "/" + copies.last());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void removeAsideCopies() {
    const QDir folder(QFileInfo(Preferences().fileName()).path());
    // The extra star before the dash lets one pattern match the copies of both records.
    for (const QString& name : folder.entryList({"Veltrane.soundProfiles.v1*-*"}, QDir::Files))
        QFile::remove(folder.filePath(name));
}

TEST_F(SoundProfileLibraryTest, OneBadEntryAmongThreeLoadsTheTwoNamesItAndKeepsTheListAside) {
    // The test expects exactly one copy, so any left by an earlier test must go first.
    removeAsideCopies();
    const SoundProfile first = profile("First");
    const SoundProfile third = profile("Third");
    // Edits the encoded text because a profile object cannot hold a fractional room. The profile
    // is made with room 1 so that the search text occurs; the result is still valid JSON, with 1.5
    // where a whole number is required.
    const QByteArray second = QByteArray(*profile("Second", 135, 1).encoded()).replace("\"room\":1", "\"room\":1.5");
    const QByteArray record = "[" + *first.encoded() + "," + second + "," + *third.encoded() + "]";
    Preferences().setData(kKey, record);

    auto library = makeLibrary();
    EXPECT_EQ(library->profiles(), (QList<SoundProfile>{first, third}));
    EXPECT_TRUE(library->message().startsWith(
        "Skipped 1 saved profile that could not be read: Second (“room” is not a whole number). A copy of "
        "the saved list is in "))
        << library->message().toStdString();
    ASSERT_EQ(asideCopies(kKey).size(), 1);
    EXPECT_TRUE(library->message().contains(asideCopies(kKey).first()));
    // The copy must hold the whole original list, the two readable entries included, and not just
    // the one that was skipped.
    EXPECT_EQ(asideContents(kKey), record);
    library->save(profile("New"));
    EXPECT_EQ(library->profiles().size(), 3);
    EXPECT_EQ(asideContents(kKey), record);  // the replaced record outlives the store
}

TEST_F(SoundProfileLibraryTest, RecordsThatDoNotDecodeAreKeptAsideBeforeTheNextStoreAndSaySo) {
    const QByteArray good = *profile("Good").encoded();
    // The comma goes along with the name, so the object stays valid JSON and only the missing
    // field is at fault.
    const QByteArray missingName = QByteArray(good).replace("\"name\":\"Good\",", "");
    // The stored values are variants so that a case can hold the wrong type as well as wrong
    // contents. The message is only the expected beginning, since a path follows in the real one.
    struct Case {
        const char* what;
        QVariant profiles;
        QVariant assignments;
        int profilesLoaded;
        int assignmentsLoaded;
        const char* message;
    };
    // The first case has one good and one bad entry in each record, so one of each loads. The rest
    // spoil both records as a whole, by broken text, the wrong JSON shape or the wrong stored
    // type, and load nothing.
    const Case cases[] = {
        {"an element without a name", QByteArray("[" + good + "," + missingName + "]"),
         QVariantMap{{"speakers", "A"}, {"headset", 3}}, 1, 1,
         "Skipped 1 saved output assignment that could not be read: headset. A copy of the saved "
         "assignments is in "},
        {"text that is not JSON", QByteArray("[{"), QString("speakers=A"), 0, 0,
         "The saved output assignments could not be read. A copy of them is in "},
        {"one object instead of a list", good, QStringList{"speakers", "A"}, 0, 0,
         "The saved output assignments could not be read."},
        {"a text instead of bytes", QString::fromUtf8("[" + good + "]"), 7, 0, 0,
         "The saved output assignments could not be read."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, copies made by the previous case would satisfy the checks for this one.
        removeAsideCopies();
        // Stored raw, because the typed setters could not write a text or a number where bytes or
        // a dictionary belong.
        Preferences().setRaw(kKey, c.profiles);
        Preferences().setRaw(kOutputsKey, c.assignments);
        auto library = makeLibrary();
        EXPECT_EQ(library->profiles().size(), c.profilesLoaded);
        EXPECT_EQ(library->assignments().size(), c.assignmentsLoaded);
        // The part about assignments comes first in the message, so it is matched at the start;
        // the part about profiles is looked for anywhere in the text.
        EXPECT_TRUE(library->message().startsWith(QString::fromUtf8(c.message)))
            << library->message().toStdString();
        EXPECT_TRUE(library->message().contains("could not be read"));
        EXPECT_FALSE(asideCopies(kOutputsKey).isEmpty());
        // Only a record that fails as a whole gets this wording. In the first case one profile did
        // load, so its message speaks of a skipped profile instead.
        if (c.profilesLoaded == 0) {
            EXPECT_TRUE(library->message().contains("The saved profiles could not be read. A copy of them is in "));
            EXPECT_FALSE(asideCopies(kKey).isEmpty());
        }
    }
}

TEST_F(SoundProfileLibraryTest, AnAssignmentsRecordWithANumberValueLoadsItsTextEntries) {
    const SoundProfile p = profile("P");
    Preferences().setData(kKey, *veltrane::encodeProfiles({p}));
    Preferences().setRaw(kOutputsKey, QVariantMap{{"speakers", p.idText()}, {"headset", 42}});
    auto library = makeLibrary();
    EXPECT_EQ(library->profiles(), QList<SoundProfile>{p});
    EXPECT_EQ(library->assignments(), (QMap<QString, QString>{{"speakers", p.idText()}}));
    EXPECT_EQ(library->assignedProfile("speakers"), p);
    library->assign(p, "headset");
    // Storing writes the whole map: the entry that loaded, plus the new one. The new text also
    // takes the place of the number 42 that stood under the same output.
    EXPECT_EQ(storedAssignments(), (QMap<QString, QString>{{"speakers", p.idText()}, {"headset", p.idText()}}));
}

TEST_F(SoundProfileLibraryTest, AssigningReplacesTheOutputsEntryAndClearingRemovesIt) {
    auto library = makeLibrary();
    const SoundProfile p = profile("Warm");
    const SoundProfile q = profile("Bright");
    library->save(p);
    library->save(q);
    QSignalSpy assignmentsChanged(library.get(), &SoundProfileLibrary::assignmentsChanged);

    library->assign(p, "speakers");
    // An output holds at most one profile, so the second assignment replaces the first instead of
    // adding to it.
    library->assign(q, "speakers");
    EXPECT_EQ(library->message(), "Will use Bright when effects start on this output.");
    EXPECT_EQ(library->assignments(), (QMap<QString, QString>{{"speakers", q.idText()}}));
    EXPECT_EQ(storedAssignments(), library->assignments());
    EXPECT_EQ(library->assignedProfile("speakers"), q);
    EXPECT_FALSE(library->assignedProfile("headset"));

    library->assign(std::nullopt, "speakers");
    EXPECT_EQ(library->message(), "Output assignment cleared.");
    EXPECT_TRUE(library->assignments().isEmpty());
    // Clearing the last assignment leaves an empty record, not a missing one; an optional without
    // a value would not equal this map.
    EXPECT_EQ(storedAssignments(), (QMap<QString, QString>{}));
    EXPECT_FALSE(library->assignedProfile("speakers"));
    // Two assignments and one clearing, each of which notifies once.
    EXPECT_EQ(assignmentsChanged.count(), 3);
}

TEST_F(SoundProfileLibraryTest, AssigningWithoutAnOutputDoesNothingAtAll) {
    auto library = makeLibrary();
    const SoundProfile p = profile("Warm");
    library->save(p);
    QSignalSpy assignmentsChanged(library.get(), &SoundProfileLibrary::assignmentsChanged);
    QSignalSpy messageChanged(library.get(), &SoundProfileLibrary::messageChanged);
    // An empty output name stops both setting and clearing: no signal, no new message and no
    // record created.
    library->assign(p, QString());
    library->assign(std::nullopt, QString());
    EXPECT_EQ(library->message(), "Saved Warm.");
    EXPECT_EQ(assignmentsChanged.count() + messageChanged.count(), 0);
    EXPECT_FALSE(Preferences().contains(kOutputsKey));
}

TEST_F(SoundProfileLibraryTest, AnAssignmentToAProfileDroppedAtLoadFindsNothingButStays) {
    const SoundProfile kept = profile("Kept");
    // The amplification of 50 is what gets this profile dropped; the other values are ones the
    // reload test saves without trouble. Encoding does not check the range, so such a record can
    // be written here.
    const SoundProfile dropped("Dropped", QList<double>(10, 0.0), 50, 0, false, true);
    Preferences().setData(kKey, *veltrane::encodeProfiles({kept, dropped}));
    Preferences().setDictionary(kOutputsKey, {{"speakers", dropped.idText()},
                                              {"headset", kept.idText()}});
    auto library = makeLibrary();
    EXPECT_FALSE(library->assignedProfile("speakers"));
    EXPECT_EQ(library->assignedProfile("headset"), kept);
    // The entry stays in the map although its profile is gone, so looking up a profile can find
    // nothing even for an output that has an assignment.
    EXPECT_EQ(library->assignments().value("speakers"), dropped.idText());
}

TEST_F(SoundProfileLibraryTest, RemovingDropsTheProfileAndEveryAssignmentToIt) {
    auto library = makeLibrary();
    const SoundProfile p = profile("Warm");
    const SoundProfile q = profile("Bright");
    const SoundProfile r = profile("Flat");
    for (const SoundProfile& each : {p, q, r}) library->save(each);
    // Two outputs point at the same profile, so removal has to go through all the assignments and
    // not stop at the first match.
    library->assign(p, "speakers");
    library->assign(p, "headset");
    library->assign(q, "hdmi");

    SoundProfile renamed = p;  // told apart by id, not name
    renamed.setName("Warm (old)");
    library->remove(renamed);
    // The message uses the name of the profile passed in, while the stored one that was removed is
    // still called "Warm".
    EXPECT_EQ(library->message(), "Removed Warm (old).");
    EXPECT_EQ(library->profiles(), (QList<SoundProfile>{q, r}));
    EXPECT_EQ(library->assignments(), (QMap<QString, QString>{{"hdmi", q.idText()}}));
    EXPECT_EQ(storedProfiles(), veltrane::encodeProfiles({q, r}));
    EXPECT_EQ(storedAssignments(), library->assignments());
    EXPECT_FALSE(library->assignedProfile("speakers"));
}

TEST_F(SoundProfileLibraryTest, ImportAddsTheFilesProfileUnderANewIdEachTime) {
    const SoundProfile inFile = profile("Shared", 240, 3);
    const QString path = writeFile("shared.json", *inFile.encoded());
    auto library = makeLibrary();
    // Typed so that the check for an empty name at the end shows that importing clears the field,
    // as saving does.
    library->setName("typed");
    // Both answers are queued before the dialogs are asked for, one for each import of the same
    // file.
    dialogs->answer(path);
    dialogs->answer(path);
    library->importProfile();
    library->importProfile();
    ASSERT_TRUE(answered(2));

    ASSERT_EQ(library->profiles().size(), 2);
    const SoundProfile first = library->profiles()[0];
    const SoundProfile second = library->profiles()[1];
    EXPECT_TRUE(sameExceptId(first, inFile));
    EXPECT_TRUE(sameExceptId(second, inFile));
    // Keeping the file's id would give two profiles the same one on a second import, and removal
    // and assignments go by id.
    EXPECT_NE(first.id(), inFile.id());
    EXPECT_NE(second.id(), inFile.id());
    EXPECT_NE(first.id(), second.id());
    EXPECT_EQ(library->message(), "Saved Shared.");
    EXPECT_EQ(library->name(), QString());
    EXPECT_EQ(storedProfiles(), veltrane::encodeProfiles({first, second}));

    ASSERT_EQ(dialogs->openRequests().size(), 2);
    EXPECT_EQ(dialogs->openRequests()[0].nameFilters,
              (QStringList{"Profiles and headphone corrections (*.json *.txt)", "JSON (*.json)",
                           "AutoEq headphone corrections (*.txt)"}));
    EXPECT_FALSE(dialogs->openRequests()[0].multiple);
}

TEST_F(SoundProfileLibraryTest, AFailedImportReportsAndChangesNothing) {
    const QByteArray valid = *profile("Big").encoded();
    struct Case {
        const char* what;
        QString path;
        QString message;
    };
    // The first file is a valid profile padded with spaces to 65537 bytes, one more than 64 KiB.
    // JSON allows trailing spaces, so size is the only reason to refuse it. The second exceeds the
    // amplification limit of 300 by half.
    const Case cases[] = {
        {"too large", writeFile("big.json", valid + QByteArray(65537 - valid.size(), ' ')),
         "This file is too large for a sound profile."},
        {"out of range", writeFile("loud.json", *profile("Loud", 300.5).encoded()),
         "This profile contains settings outside Veltrane’s range."},
        {"not JSON", writeFile("notes.json", "Warm, 135 %"), "Couldn’t open this Veltrane profile."},
        {"missing", dir.filePath("absent.json"), "Couldn’t open this Veltrane profile."},
    };
    auto library = makeLibrary();
    library->save(profile("Existing"));
    library->setName("typed");
    const std::optional<QByteArray> before = storedProfiles();
    int answers = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs->answer(c.path);
        library->importProfile();
        // The wait is for the running total of answers, so the counter goes up before each wait
        // and carries on across the cases.
        ASSERT_TRUE(answered(++answers));
        EXPECT_EQ(library->message(), c.message);
        EXPECT_EQ(library->profiles().size(), 1);
        EXPECT_EQ(library->name(), "typed");
        EXPECT_EQ(storedProfiles(), before);
    }
}

TEST_F(SoundProfileLibraryTest, CancelledDialogsEndWithoutAMessage) {
    auto library = makeLibrary();
    const SoundProfile p = profile("Warm");
    library->save(p);
    QSignalSpy messageChanged(library.get(), &SoundProfileLibrary::messageChanged);
    // One for the import and one for the export. Cancels count as delivered answers, so the wait
    // below covers them too.
    dialogs->cancel();
    dialogs->cancel();
    library->importProfile();
    library->exportProfile(p);
    ASSERT_TRUE(answered(2));
    EXPECT_EQ(library->message(), "Saved Warm.");
    EXPECT_EQ(messageChanged.count(), 0);
    EXPECT_EQ(library->profiles().size(), 1);
    // The cancelled export must not leave even an empty file behind.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(SoundProfileLibraryTest, AnExportedFileReimportsAsAnEqualProfileExceptTheId) {
    auto library = makeLibrary();
    // Chosen to strain the round trip: letters outside ASCII, fractional gains, the highest room
    // used in these tests and no surround value.
    const SoundProfile p("Späť ♪", {-6, -5, -4, -3, -2, -1, 0, 1.25, 2.5, 6}, 100, 4, false,
                         std::nullopt);
    library->save(p);
    const QString path = dir.filePath("Veltrane Profile.json");
    dialogs->answer(path);
    library->exportProfile(p);
    ASSERT_TRUE(answered(1));
    EXPECT_EQ(library->message(), "Exported Späť ♪.");
    // The file holds exactly the encoded profile, the same form that import reads back.
    EXPECT_EQ(contentsOf(path), *p.encoded());
    ASSERT_EQ(dialogs->saveRequests().size(), 1);
    EXPECT_EQ(dialogs->saveRequests()[0].suggestedName, "Veltrane Profile.json");
    EXPECT_EQ(dialogs->saveRequests()[0].nameFilters, QStringList{"JSON (*.json)"});

    dialogs->answer(path);
    library->importProfile();
    ASSERT_TRUE(answered(2));
    ASSERT_EQ(library->profiles().size(), 2);
    EXPECT_TRUE(sameExceptId(library->profiles()[1], p));
    EXPECT_NE(library->profiles()[1].id(), p.id());
    EXPECT_EQ(library->profiles()[1].surround(), std::nullopt);
}

TEST_F(SoundProfileLibraryTest, AFailedExportReportsAndLeavesAnyOldFileWhole) {
    auto library = makeLibrary();
    // The folder "missing" does not exist, so the file cannot be created; the check below shows
    // that the folder is not created either.
    dialogs->answer(dir.filePath("missing/Veltrane Profile.json"));
    library->exportProfile(profile("Warm"));
    ASSERT_TRUE(answered(1));
    EXPECT_EQ(library->message(), "Couldn’t save the profile file.");
    EXPECT_TRUE(QDir(dir.path()).isEmpty());

    const QByteArray old = *profile("Old").encoded();
    const QString path = writeFile("Veltrane Profile.json", old);
    QList<double> gains(10, 0.0);
    // JSON has no way to write NaN, so this profile cannot be encoded. The path already holds a
    // good file, which must keep its contents when the export fails.
    gains[0] = std::numeric_limits<double>::quiet_NaN();
    dialogs->answer(path);
    library->exportProfile(SoundProfile("Broken", gains, 135, 0, false, true));
    ASSERT_TRUE(answered(2));
    EXPECT_EQ(library->message(), "Couldn’t save the profile file.");
    EXPECT_EQ(contentsOf(path), old);
    // Hidden files are listed as well, so a leftover temporary file with a leading dot would be
    // noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Veltrane Profile.json"});
}

TEST_F(SoundProfileLibraryTest, ADialogAnsweredAfterTheLibraryIsGoneDoesNothing) {
    const QString target = dir.filePath("late.json");
    const QString source = writeFile("source.json", *profile("Late").encoded());
    {
        auto library = makeLibrary();
        library->exportProfile(profile("Late"));
        library->importProfile();
        // No answers were queued, so both dialogs are still open when the library is destroyed at
        // the end of this scope.
        EXPECT_EQ(dialogs->waitingDialogs(), 2);
    }
    dialogs->answer(target);
    dialogs->answer(source);
    // Waits for delivery first; otherwise the checks below could pass simply because the answers
    // had not arrived yet.
    ASSERT_TRUE(answered(2));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(Preferences().contains(kKey));
}

TEST_F(SoundProfileLibraryTest, ComparisonSlotsNotifyAndAreNeverStored) {
    const SoundProfile a = profile("A");
    const SoundProfile b = profile("B", 300);
    {
        auto library = makeLibrary();
        QSignalSpy aChanged(library.get(), &SoundProfileLibrary::comparisonAChanged);
        QSignalSpy bChanged(library.get(), &SoundProfileLibrary::comparisonBChanged);
        library->setComparisonA(a);
        library->setComparisonA(a);  // capturing again notifies again
        // The variant form reaches the same slot as the typed one: the value set here can be read
        // back both ways.
        library->setComparisonBValue(QVariant::fromValue(b));
        EXPECT_EQ(library->comparisonA(), a);
        EXPECT_EQ(library->comparisonBValue().value<SoundProfile>(), b);
        EXPECT_EQ(library->comparisonB(), b);
        EXPECT_EQ(aChanged.count(), 2);
        EXPECT_EQ(bChanged.count(), 1);
        EXPECT_TRUE(library->profiles().isEmpty());

        // An invalid variant empties the slot, and an empty slot reads back as an invalid variant.
        library->setComparisonBValue(QVariant());
        EXPECT_FALSE(library->comparisonB());
        EXPECT_FALSE(library->comparisonBValue().isValid());
        // Filled again before the library goes away, so the checks after the reload cannot pass
        // merely because the slot was already empty.
        library->setComparisonB(b);
    }
    EXPECT_FALSE(Preferences().contains(kKey));
    EXPECT_FALSE(Preferences().contains(kOutputsKey));
    auto reloaded = makeLibrary();
    EXPECT_FALSE(reloaded->comparisonA());
    EXPECT_FALSE(reloaded->comparisonB());
}

TEST_F(SoundProfileLibraryTest, PublishedPropertiesNotifyOnEveryAssignment) {
    auto library = makeLibrary();
    QSignalSpy nameChanged(library.get(), &SoundProfileLibrary::nameChanged);
    QSignalSpy messageChanged(library.get(), &SoundProfileLibrary::messageChanged);
    library->setProperty("name", "Night");
    // The same value a second time still notifies; setting does not first compare it with the old
    // name.
    library->setProperty("name", "Night");
    EXPECT_EQ(nameChanged.count(), 2);
    library->save(profile("Night"));
    library->save(profile("Night"));
    EXPECT_EQ(messageChanged.count(), 2);
    EXPECT_EQ(library->property("message").toString(), "Saved Night.");
    EXPECT_EQ(library->property("profiles").value<QList<SoundProfile>>().size(), 2);
    EXPECT_EQ(library->property("assignments").toMap(), QVariantMap());
}

TEST_F(SoundProfileLibraryTest, SavesThatCannotBeWrittenSaySoKeepWhatWasStoredAndAreWrittenLater) {
    const QString folder = QFileInfo(Preferences().fileName()).path();
    // The folder has to exist before its permissions can be changed, and nothing has been stored
    // yet in this test.
    QDir().mkpath(folder);
    auto library = makeLibrary();
    const SoundProfile first = profile("First");
    library->save(first);
    ASSERT_EQ(library->message(), "Saved First.");
    const SoundProfile second = profile("Second");
    {
        veltrane::testing::ReadOnlyFolder readOnly(folder);
        // If the restriction does not take hold, the saves below would succeed and the test would
        // prove nothing, so it stops here.
        ASSERT_TRUE(readOnly.effective());
        library->setName("Second");
        library->save(second);
        EXPECT_EQ(library->message(), "Couldn’t save Second: the settings folder is read-only.");
        EXPECT_EQ(library->profiles(), (QList<SoundProfile>{first, second}));  // kept in memory
        library->assign(second, "speakers");
        EXPECT_EQ(library->message(), "Couldn’t save the output assignment: the settings folder is read-only.");
        // Three changes now fail in a row: a save, an assignment and a removal. Each has its own
        // wording, and memory moves on while the file stays behind.
        library->remove(first);
        EXPECT_EQ(library->message(), "Couldn’t save the removal of First: the settings folder is read-only.");
        // Reads the file itself, because Preferences keeps hold of changes it could not write. The
        // file must still have the first profile, already removed in memory, and not the second.
        const QByteArray onDisk = contentsOf(Preferences().fileName());
        EXPECT_TRUE(onDisk.contains(first.idText().toUtf8()));
        EXPECT_FALSE(onDisk.contains(second.idText().toUtf8()));
    }
    // Runs after the inner scope has ended and the folder can be written again. One call has to
    // bring all the waiting changes to disk.
    EXPECT_TRUE(Preferences::retryUnsaved().ok());  // as at quit
    // A separate QSettings looks at the file without going through Preferences. Only the second
    // profile is expected, since the removal of the first was among the changes written late.
    QSettings onDisk(Preferences().fileName(), QSettings::NativeFormat);
    EXPECT_EQ(onDisk.value(kKey).toByteArray(), *veltrane::encodeProfiles({second}));
    auto reloaded = makeLibrary();
    EXPECT_EQ(reloaded->profiles(), QList<SoundProfile>{second});
    EXPECT_EQ(reloaded->assignedProfile("speakers"), second);
}

TEST_F(SoundProfileLibraryTest, ASaveOnAFullDiskSaysSoAndTheNextChangeWritesIt) {
    const QString folder = QFileInfo(Preferences().fileName()).path();
    // The small file system lies over the settings folder, so it can be filled without touching
    // the real disk. It must be in place before the library stores anything.
    veltrane::testing::SmallTmpfs disk(folder, 256 * 1024);
    if (!disk.effective()) GTEST_SKIP() << "mounting a tmpfs needs root";
    auto library = makeLibrary();
    const SoundProfile first = profile("First");
    library->save(first);
    ASSERT_TRUE(disk.fill());
    const SoundProfile second = profile("Second");
    library->save(second);
    EXPECT_EQ(library->message(), "Couldn’t save Second: the disk is full.");
    disk.makeRoom();
    const SoundProfile third = profile("Third");
    library->save(third);
    EXPECT_EQ(library->message(), "Saved Third.");
    auto reloaded = makeLibrary();
    // The second profile is here although its own save failed: it stayed in memory, and saving the
    // third wrote the whole list.
    EXPECT_EQ(reloaded->profiles(), (QList<SoundProfile>{first, second, third}));
}

namespace {

// Starts with a UTF-8 byte order mark and uses Windows line endings, so the parser must cope with
// both. The third filter is marked OFF.
const char* const kHeadphoneCorrection =
    "\xEF\xBB\xBFPreamp: -6.4 dB\r\n"
    "Filter 1: ON LSC Fc 105 Hz Gain 5.5 dB Q 0.70\r\n"
    "Filter 2: ON PK Fc 3000 Hz Gain -3.0 dB Q 2.00\r\n"
    "Filter 3: OFF PK Fc 6000 Hz Gain 4.0 dB Q 2.00\r\n"
    "Filter 4: ON HSC Fc 10000 Hz Gain 2.0 dB Q 0.70\r\n";

TEST_F(SoundProfileLibraryTest, AHeadphoneCorrectionIsFittedAndWaitsForSaveOrCancel) {
    const QString path = writeFile("HD 600 ParametricEQ.txt", kHeadphoneCorrection);
    auto library = makeLibrary();
    library->save(profile("Existing"));
    const std::optional<QByteArray> before = storedProfiles();
    QSignalSpy changed(library.get(), &SoundProfileLibrary::correctionChanged);
    dialogs->answer(path);
    library->importProfile();
    ASSERT_TRUE(answered(1));
    const QVariantMap correction = library->correction();
    ASSERT_FALSE(correction.isEmpty());
    EXPECT_EQ(changed.count(), 1);
    // The file has no name for the correction inside it, so the name comes from the file name
    // without its extension.
    EXPECT_EQ(correction["name"].toString(), "HD 600 ParametricEQ");
    const QVariantList gains = correction["gains"].toList();
    ASSERT_EQ(gains.size(), 10);
    for (const QVariant& g : gains) {
        // The fitted gains must be whole decibels from -6 to 6, although the filters in the file
        // ask for values such as 5.5.
        EXPECT_EQ(g.toDouble(), std::round(g.toDouble()));
        EXPECT_LE(std::fabs(g.toDouble()), 6.0);
    }
    // The first filter lifts the bass by 5.5 dB, more than the other active filters could undo
    // there, so the lowest band must come out positive.
    EXPECT_GT(gains[0].toDouble(), 0.0);
    EXPECT_GE(correction["largestError"].toDouble(), correction["meanError"].toDouble());
    EXPECT_LT(correction["largestError"].toDouble(), 3.0);
    // The three lists are read side by side, one entry per frequency, so their lengths must agree.
    EXPECT_EQ(correction["frequencies"].toList().size(), correction["target"].toList().size());
    EXPECT_EQ(correction["fitted"].toList().size(), correction["target"].toList().size());
    // Nothing is stored until it is saved; cancelled, nothing ever is.
    EXPECT_EQ(storedProfiles(), before);
    // Cancelling only drops the waiting correction. The profile list and the stored bytes stay as
    // they were before the import.
    library->cancelCorrection();
    EXPECT_TRUE(library->correction().isEmpty());
    EXPECT_EQ(library->profiles().size(), 1);
    EXPECT_EQ(storedProfiles(), before);

    // Saved: an ordinary profile with the current settings and the fitted gains.
    dialogs->answer(path);
    library->importProfile();
    ASSERT_TRUE(answered(2));
    // Read before saving, because saving empties the correction.
    const QVariantList fitted = library->correction()["gains"].toList();
    // Supplies the settings that a correction lacks, here amplification 160 and room 2. Its name
    // "A" and its flat gains must not appear in the saved profile, which also gets an id of its
    // own.
    const SoundProfile current("A", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 160, 2, true, false);
    library->saveCorrection(current);
    EXPECT_TRUE(library->correction().isEmpty());
    ASSERT_EQ(library->profiles().size(), 2);
    const SoundProfile saved = library->profiles()[1];
    EXPECT_EQ(saved.name(), "HD 600 ParametricEQ");
    for (int k = 0; k < 10; ++k) EXPECT_EQ(saved.eq()[k], fitted[k].toDouble());
    EXPECT_EQ(saved.amplification(), 160);
    EXPECT_EQ(saved.room(), 2);
    EXPECT_NE(saved.id(), current.id());
    EXPECT_EQ(library->message(), "Saved HD 600 ParametricEQ.");
    EXPECT_EQ(storedProfiles(), veltrane::encodeProfiles(library->profiles()));
}

TEST_F(SoundProfileLibraryTest, AHostileCorrectionFileIsRefusedByNameAndChangesNothing) {
    struct Case {
        const char* what;
        QString path;
        QString message;
    };
    // Four lines of 251 points make 1004, and the closing "30 0" makes 1005, past the limit of
    // 1,000. Each line stays well under 4 KiB and the frequencies run from 20 to 270 Hz, so only
    // the total is wrong. Each round ends by opening the next line, which is why the last point
    // stands alone.
    QByteArray many = "GraphicEQ: ";
    for (int line = 0; line < 4; ++line) {
        for (int i = 0; i < 251; ++i) many += QByteArray(i ? "; " : "") + QByteArray::number(20 + i) + " 0";
        many += "\nGraphicEQ: ";
    }
    many += "30 0\n";
    // The first file is 262146 bytes, two over 256 KiB. Its single line also breaks the 4 KiB
    // limit for lines, so the expected message shows that size is reported first. The line numbers
    // in the messages count from 1.
    const Case cases[] = {
        {"too large", writeFile("big.txt", "# " + QByteArray(256 * 1024, 'x')),
         "Couldn’t import “big.txt”: it is larger than 256 KiB."},
        {"long line", writeFile("line.txt", "Preamp: -1 dB\n# " + QByteArray(5000, 'x') + "\n"),
         "Couldn’t import “line.txt”: line 2 is longer than 4 KiB."},
        {"too many points", writeFile("points.txt", many),
         "Couldn’t import “points.txt”: it has more than 1,000 GraphicEQ points."},
        {"not finite", writeFile("nan.txt", "Filter 1: ON PK Fc 1000 Hz Gain nan dB Q 1\n"),
         "Couldn’t import “nan.txt”: line 1 has a gain that is not a finite number."},
        {"frequency", writeFile("ultra.txt", "GraphicEQ: 20 0; 200000 3\n"),
         "Couldn’t import “ultra.txt”: line 1 has a frequency outside 1 Hz to 100 kHz."},
        {"missing", dir.filePath("absent.txt"), "Couldn’t import “absent.txt”: it cannot be opened."},
    };
    auto library = makeLibrary();
    library->save(profile("Existing"));
    library->setName("typed");
    const std::optional<QByteArray> before = storedProfiles();
    int answers = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs->answer(c.path);
        library->importProfile();
        ASSERT_TRUE(answered(++answers));
        EXPECT_EQ(library->message(), c.message);
        // A refused file must not leave a half-read correction waiting to be saved.
        EXPECT_TRUE(library->correction().isEmpty());
        EXPECT_EQ(library->profiles().size(), 1);
        EXPECT_EQ(library->name(), "typed");
        EXPECT_EQ(storedProfiles(), before);
    }
}

}  // namespace
