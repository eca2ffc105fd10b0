// SPDX-License-Identifier: GPL-3.0-or-later
#include "preferences.h"
#include "read_only_folder.h"
#include "small_tmpfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using veltrane::Preferences;

// Checks that Preferences stores typed records, reads them back through new objects, and copes
// with a settings file it cannot use or write. Records that cannot reach the disk are kept in
// memory for the whole process, so another Preferences object sees them too, and retryUnsaved() or
// the next successful write carries them to the file. The tests therefore look at two things
// separately: what the objects report, and what the file holds. The fixture deletes the settings
// file before each test, but nothing else in its folder.
class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override { QFile::remove(Preferences().fileName()); }
};

TEST_F(PreferencesTest, RecordsSurviveANewObjectOnTheSameFile) {
    {
        Preferences p;
        p.setData("veltrane.settings.v1", R"({"room":2})");
        p.setText("veltrane.output.v1", "Speakers");
        p.setBoolean("veltrane.update-checks", false);
        p.setDictionary("veltrane.profiles.v1.outputs", {{"uid-a", "A"}, {"uid-b", "B"}});
    }
    Preferences p;
    EXPECT_EQ(p.data("veltrane.settings.v1"), QByteArray(R"({"room":2})"));
    EXPECT_EQ(p.text("veltrane.output.v1"), QString("Speakers"));
    EXPECT_EQ(p.boolean("veltrane.update-checks"), false);
    auto outputs = p.dictionary("veltrane.profiles.v1.outputs");
    ASSERT_TRUE(outputs.has_value());
    EXPECT_EQ(outputs->value("uid-b"), "B");
    // Makes sure that the tests work under the configured folder.
    EXPECT_TRUE(p.fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
}

TEST_F(PreferencesTest, ValuesOfAnotherTypeReadAsAbsent) {
    Preferences p;
    p.setRaw("bytes", 5);
    p.setRaw("flag", "maybe");
    // One value that is not text makes the whole dictionary absent, rather than returning it with
    // that entry left out.
    p.setRaw("map", QVariantMap{{"uid", 3}});
    EXPECT_FALSE(p.data("bytes").has_value());
    EXPECT_FALSE(p.boolean("flag").has_value());
    EXPECT_FALSE(p.dictionary("map").has_value());
    EXPECT_FALSE(p.text("missing").has_value());
}

TEST_F(PreferencesTest, FileNameIsTheOneQtReads) {
    // Asks QSettings itself, so the path stays the one Qt would choose for this organisation and
    // application.
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Veltrane", "Veltrane");
    EXPECT_EQ(Preferences().fileName(), settings.fileName());
}

namespace {

// Uses lstat, which describes a link itself and does not follow it, so a link replaced by another
// kind of file is noticed. Returns 0 if nothing can be examined at the path.
mode_t typeAt(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return 0;
    return info.st_mode & S_IFMT;
}

QStringList entriesOf(const QString& folder) {
    // QDir::System is what makes FIFOs, devices and broken links appear. Without it the comparison
    // of the folder before and after would miss them.
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Makes `path` the named kind of thing; false when this machine cannot (mknod needs root).
bool make(const QString& path, const QString& kind) {
    const QByteArray native = QFile::encodeName(path);
    if (kind == "fifo") return ::mkfifo(native.constData(), 0600) == 0;
    // The file inside makes the folder non-empty, so it cannot be removed by a plain rmdir.
    if (kind == "folder") return QDir().mkdir(path) && QFile(path + "/kept").open(QIODevice::WriteOnly);
    if (kind == "device") return ::mknod(native.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    // The link holds only the target's name, which is resolved from the link's own folder, where
    // the target lies beside it.
    if (kind == "link to fifo") return make(path + ".target", "fifo") && QFile::link(QFileInfo(path).fileName() + ".target", path);
    if (kind == "link to device") return make(path + ".target", "device") && QFile::link(QFileInfo(path).fileName() + ".target", path);
    return false;
}

}  // namespace

TEST_F(PreferencesTest, SettingsFileThatIsNoRegularFileIsLeftAloneAndTheRunKeepsItsRecordsInMemory) {
    const QString file = Preferences().fileName();
    const QString folder = QFileInfo(file).path();
    for (const char* kind : {"fifo", "folder", "device", "link to fifo", "link to device"}) {
        SCOPED_TRACE(kind);
        // Clears what the previous kind left behind, including a .target file, so that the listing
        // below covers this kind alone.
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        if (!make(file, kind)) {
            // Only the two device kinds may fail to be made. A failure of the others is an error
            // and not a reason to skip.
            ASSERT_TRUE(QString(kind).contains("device")) << "cannot make it";
            continue;  // not root
        }
        // Taken after the thing is made, so a link's target belongs to the expected listing.
        const QStringList before = entriesOf(folder);
        const mode_t type = typeAt(file);
        {
            Preferences p;  // returns at once: nothing waits on a FIFO
            EXPECT_EQ(p.fileName(), file);
            EXPECT_FALSE(p.text("veltrane.output.v1").has_value());
            p.setText("veltrane.output.v1", "Speakers");
            p.setBoolean("veltrane.update-checks", false);
            p.remove("missing");
        }
        // A second object finds the first one's records although no file was written, so they live
        // in the process and not in the object.
        Preferences again;
        EXPECT_EQ(again.text("veltrane.output.v1"), QString("Speakers"));
        EXPECT_EQ(again.boolean("veltrane.update-checks"), false);
        EXPECT_TRUE(again.contains("veltrane.output.v1"));
        again.remove("veltrane.output.v1");
        EXPECT_FALSE(again.contains("veltrane.output.v1"));
        // The write must not have swapped the odd file for a regular one, as a save by renaming
        // would do.
        EXPECT_EQ(typeAt(file), type);
        EXPECT_EQ(entriesOf(folder), before);
    }
    // SetUp deletes only the settings file, so a folder of that name or a link's target would
    // otherwise reach the next test.
    QDir(folder).removeRecursively();
}

TEST_F(PreferencesTest, SharedSettingsFileThatIsNoRegularFileIsNotReadAndTheOwnFileStillIs) {
    const QString own = Preferences().fileName();
    const QString shared = QDir::cleanPath(QFileInfo(own).path() + "/../Veltrane.conf");  // the organisation-wide file
    ASSERT_TRUE(make(shared, "fifo"));
    {
        Preferences p;
        p.setText("veltrane.output.v1", "Speakers");
    }
    EXPECT_EQ(Preferences().text("veltrane.output.v1"), QString("Speakers"));
    // Read directly, because a second Preferences object could also answer from memory and would
    // not prove that the file was written.
    QFile file(own);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("Speakers"));
    EXPECT_EQ(typeAt(shared), mode_t(S_IFIFO));
    // The shared file lies one folder above the program's own settings, where SetUp does not
    // reach.
    QFile::remove(shared);
}


namespace {

// The settings file's text as it is on the disk, past every cache.
QByteArray onDisk() {
    // An absent file reads as empty, so a check that some text is missing also passes without a
    // file. The tests pair it with a check for text that must be there.
    QFile file(Preferences().fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString settingsFolder() { return QFileInfo(Preferences().fileName()).path(); }

}  // namespace

TEST_F(PreferencesTest, WriteToAReadOnlyFolderSaysSoKeepsTheFileAndIsWrittenOnceItCan) {
    QDir().mkpath(settingsFolder());
    Preferences p;
    // This first record has to reach the file, since the test later checks that a failed write
    // leaves it intact.
    ASSERT_TRUE(p.setText("veltrane.first", "kept").ok());
    {
        veltrane::testing::ReadOnlyFolder readOnly(settingsFolder());
        ASSERT_TRUE(readOnly.effective());
        const veltrane::WriteOutcome outcome = p.setText("veltrane.second", "waiting");
        EXPECT_FALSE(outcome.ok());
        EXPECT_EQ(outcome.reason(), "the settings folder is read-only");
        EXPECT_EQ(p.text("veltrane.second"), QString("waiting"));  // kept in memory
        EXPECT_EQ(Preferences().text("veltrane.second"), QString("waiting"));
        EXPECT_TRUE(Preferences::hasUnsaved());
        // The folder is still locked, so a retry fails as well, and the record must stay waiting
        // for the one after the block.
        EXPECT_FALSE(Preferences::retryUnsaved().ok());
        EXPECT_TRUE(onDisk().contains("veltrane.first=kept"));
        EXPECT_FALSE(onDisk().contains("waiting"));
    }
    EXPECT_TRUE(Preferences::retryUnsaved().ok());
    EXPECT_FALSE(Preferences::hasUnsaved());
    // The value written late joins the earlier record, so the retry does not replace the file with
    // the waiting record alone.
    EXPECT_TRUE(onDisk().contains("veltrane.second=waiting"));
    EXPECT_TRUE(onDisk().contains("veltrane.first=kept"));
}

TEST_F(PreferencesTest, WriteToAFullDiskSaysSoKeepsTheFileAndTheNextWriteCarriesIt) {
    veltrane::testing::SmallTmpfs disk(settingsFolder(), 256 * 1024);
    if (!disk.effective()) GTEST_SKIP() << "mounting a tmpfs needs root";
    Preferences p;
    ASSERT_TRUE(p.setData("veltrane.first", "kept").ok());
    ASSERT_TRUE(disk.fill());
    // The 64 KiB value cannot fit once the disk has been filled, so the write fails for lack of
    // space and not for lack of permission.
    const veltrane::WriteOutcome outcome = p.setData("veltrane.big", QByteArray(64 * 1024, 'b'));
    EXPECT_EQ(outcome.reason(), "the disk is full");
    EXPECT_EQ(p.data("veltrane.big")->size(), 64 * 1024);
    EXPECT_TRUE(onDisk().contains("veltrane.first"));
    // No part of the value may reach the settings file, not even a piece that would still have
    // fitted.
    EXPECT_FALSE(onDisk().contains("bbbb"));
    disk.makeRoom();
    // This test makes no call to retryUnsaved(): a write of an unrelated record must bring the
    // waiting one along.
    ASSERT_TRUE(p.setData("veltrane.third", "next").ok());
    EXPECT_FALSE(Preferences::hasUnsaved());
    EXPECT_TRUE(onDisk().contains("bbbb"));
    EXPECT_TRUE(onDisk().contains("veltrane.third"));
    EXPECT_TRUE(onDisk().contains("veltrane.first"));
}

TEST_F(PreferencesTest, RemovalThatCannotBeWrittenStaysARemovalInMemory) {
    QDir().mkpath(settingsFolder());
    Preferences p;
    ASSERT_TRUE(p.setText("veltrane.gone", "soon").ok());
    {
        veltrane::testing::ReadOnlyFolder readOnly(settingsFolder());
        ASSERT_TRUE(readOnly.effective());
        EXPECT_FALSE(p.remove("veltrane.gone").ok());
        // The record is still in the file at this point. The pending removal has to hide it, or a
        // deleted setting would come back on the next read.
        EXPECT_FALSE(p.contains("veltrane.gone"));
        EXPECT_FALSE(p.text("veltrane.gone").has_value());
    }
    EXPECT_TRUE(Preferences::retryUnsaved().ok());
    // The removal was remembered as a change of its own, so the retry deletes the record from the
    // file too.
    EXPECT_FALSE(onDisk().contains("veltrane.gone"));
}
