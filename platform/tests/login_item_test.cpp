// SPDX-License-Identifier: GPL-3.0-or-later
#include "login_item.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "read_only_folder.h"

using veltrane::LoginItem;

namespace {

// Checks LoginItem against real autostart entries on disk: where the entry lives, what registering
// writes, which existing entries count as ours, and what happens when a path or folder makes
// writing impossible. The fixture deletes the entry and its folder before each test, so
// registering also has to create the folder. writeEntry() plants a given text, entry() reads back
// the bytes, and validate() has an external tool judge them. registerItem() and unregisterItem()
// return an empty string on success and otherwise the message for the user.
class LoginItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        QFile::remove(LoginItem::entryPath());
        QDir(folder()).removeRecursively();
    }
    void TearDown() override { QDir(folder()).removeRecursively(); }

    // Worked out anew on each call, because the entry path follows XDG_CONFIG_HOME, which one test
    // changes.
    static QString folder() { return QFileInfo(LoginItem::entryPath()).path(); }

    // A file that is missing or cannot be opened reads as empty, the same as an empty entry, so
    // existence is checked separately where it matters.
    static QByteArray entry() {
        QFile file(LoginItem::entryPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Returns void because ASSERT_TRUE can only leave a function that returns nothing.
    static void writeEntry(const QByteArray& text) {
        QDir().mkpath(folder());
        QFile file(LoginItem::entryPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // desktop-file-validate's complaints, empty when the entry is valid.
    static QString validate() {
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        // A missing tool is returned as a complaint, so the caller's comparison with an empty
        // string fails instead of passing without a check.
        if (tool.isEmpty()) return QStringLiteral("desktop-file-validate is not installed (desktop-file-utils)");
        QProcess process;
        process.start(tool, {LoginItem::entryPath()});
        if (!process.waitForFinished(30000)) return QStringLiteral("desktop-file-validate did not finish");
        const QString output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
        // Output counts as a complaint even when the exit code is 0, which also catches mere
        // warnings. A non-zero exit without output becomes "failed", so it cannot be taken for
        // success.
        if (process.exitCode() != 0 || !output.trimmed().isEmpty()) return output.isEmpty() ? QStringLiteral("failed") : output;
        return {};
    }
};

TEST_F(LoginItemTest, EntryLivesInTheAutostartFolderOfTheConfigHome) {
    // Kept so that the last line can put it back: the variable belongs to the whole process, and
    // the other tests find their entry through it.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/somewhere/config");
    EXPECT_EQ(LoginItem::entryPath(), "/somewhere/config/autostart/audio.veltrane.nuvel.desktop");
    // The XDG rules require an absolute path here, so a relative value is treated as if it were
    // not set.
    qputenv("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(LoginItem::entryPath(), QDir::homePath() + "/.config/autostart/audio.veltrane.nuvel.desktop");
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(LoginItem::entryPath(), QDir::homePath() + "/.config/autostart/audio.veltrane.nuvel.desktop");
    qputenv("XDG_CONFIG_HOME", saved);
}

TEST_F(LoginItemTest, RegisterWritesAValidEntryForTheRunningProgramAndUnregisterRemovesIt) {
    LoginItem item;
    EXPECT_EQ(item.executable(), QCoreApplication::applicationFilePath());
    EXPECT_TRUE(QDir::isAbsolutePath(item.executable()));
    EXPECT_EQ(item.status(), LoginItem::NotRegistered);

    EXPECT_EQ(item.registerItem(), "");
    EXPECT_EQ(item.status(), LoginItem::Enabled);
    EXPECT_EQ(validate(), "");
    const QByteArray text = entry();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n")) << text.constData();
    EXPECT_TRUE(text.contains("\nType=Application\n"));
    EXPECT_TRUE(text.contains("\nExec=\"" + QFile::encodeName(item.executable()) + "\"\n")) << text.constData();
    EXPECT_TRUE(text.contains("\nX-GNOME-Autostart-enabled=true\n"));
    // Hidden files are listed too, so a temporary file left behind by the write would show up.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"audio.veltrane.nuvel.desktop"});

    // Registering again rewrites the same entry.
    EXPECT_EQ(item.registerItem(), "");
    EXPECT_EQ(entry(), text);

    EXPECT_EQ(item.unregisterItem(), "");
    EXPECT_FALSE(QFile::exists(LoginItem::entryPath()));
    EXPECT_EQ(item.status(), LoginItem::NotRegistered);
    // Removing an entry that is already gone is a success, not an error.
    EXPECT_EQ(item.unregisterItem(), "");
}

TEST_F(LoginItemTest, OnlyAnEntryOfOursThatIsSwitchedOnReadsAsEnabled) {
    // A fixed path that need not exist, since status() is judged here against the texts below and
    // not against the running program.
    LoginItem item("/usr/bin/veltrane");
    const struct {
        const char* entry;
        LoginItem::Status status;
    } cases[] = {
        {"[Desktop Entry]\nType=Application\nName=Veltrane\nExec=/usr/bin/veltrane\n", LoginItem::Enabled},
        {"[Desktop Entry]\nExec = \"/usr/bin/veltrane\" --flag %U\n", LoginItem::Enabled},
        {"# comment\n[Desktop Entry]\nExec=/usr/bin/veltrane\nHidden=false\nX-GNOME-Autostart-enabled=true\n", LoginItem::Enabled},
        {"[Desktop Entry]\nExec=/usr/bin/veltrane\nHidden=true\n", LoginItem::NotRegistered},
        {"[Desktop Entry]\nHidden=true\nExec=/usr/bin/veltrane\n", LoginItem::NotRegistered},
        {"[Desktop Entry]\nExec=/usr/bin/veltrane\nX-GNOME-Autostart-enabled=false\n", LoginItem::NotRegistered},
        {"[Desktop Entry]\nExec=/opt/other/veltrane\n", LoginItem::NotRegistered},
        {"[Desktop Entry]\nExec=/usr/bin/veltrane-render\n", LoginItem::NotRegistered},
        {"[Desktop Entry]\nExec=\"/usr/bin/veltrane\n", LoginItem::NotRegistered},
        {"[Desktop Entry]\nName=Veltrane\n", LoginItem::NotRegistered},
        {"[Other Group]\nExec=/usr/bin/veltrane\n", LoginItem::NotRegistered},
        {"[Desktop Entry]\nName=Veltrane\n[Desktop Action x]\nExec=/usr/bin/veltrane\n", LoginItem::NotRegistered},
        {"", LoginItem::NotRegistered},
    };
    // The program in Exec must match in full: arguments after it are ignored, but the longer name
    // veltrane-render does not count, nor does a quote that is left open. Keys are read only from
    // the [Desktop Entry] group, and Hidden=true wins whether it stands before or after Exec.
    for (const auto& c : cases) {
        writeEntry(c.entry);
        EXPECT_EQ(item.status(), c.status) << c.entry;
    }
}

TEST_F(LoginItemTest, RegisteringReplacesAHiddenOrForeignEntry) {
    LoginItem item("/usr/bin/veltrane");
    for (const char* old : {"[Desktop Entry]\nExec=/usr/bin/veltrane\nHidden=true\n",
                            "[Desktop Entry]\nExec=/opt/old/veltrane\n"}) {
        writeEntry(old);
        ASSERT_EQ(item.status(), LoginItem::NotRegistered);
        EXPECT_EQ(item.registerItem(), "");
        EXPECT_EQ(item.status(), LoginItem::Enabled) << old;
        // The old text is replaced as a whole. A Hidden=true line left over from it would keep the
        // new entry switched off.
        EXPECT_FALSE(entry().contains("Hidden"));
    }
}

TEST_F(LoginItemTest, ProgramPathsWithReservedCharactersRoundTripInAValidEntry) {
    // These characters are special to the shell, to the quoting of Exec or to the entry format's
    // own escapes, so each path has to survive being written and read back.
    for (const QString& path : {QStringLiteral("/opt/My Apps/veltrane"), QStringLiteral("/opt/a\"b/c$d/e`f/veltrane"),
                               QStringLiteral("/opt/back\\slash/veltrane"), QStringLiteral("/opt/änderung/;&|<>*?#()~'/veltrane")}) {
        LoginItem item(path);
        EXPECT_EQ(item.registerItem(), "") << path.toStdString();
        // status() has to undo the escaping to recognise the path, which makes this the return
        // half of the round trip.
        EXPECT_EQ(item.status(), LoginItem::Enabled) << path.toStdString() << "\n" << entry().constData();
        EXPECT_EQ(validate(), "") << path.toStdString();
        // Shows that the match is a real comparison and not an entry that reads as enabled for
        // whichever program asks.
        EXPECT_EQ(LoginItem("/opt/veltrane").status(), LoginItem::NotRegistered);
    }
    // The entry on disk is still that of the last path. Its ä is stored as the UTF-8 bytes c3 a4,
    // not escaped.
    EXPECT_TRUE(entry().contains("Exec=\"/opt/\xc3\xa4nderung/;&|<>*?#()~'/veltrane\"\n")) << entry().constData();
    // Two layers are undone in turn. The four backslashes become two as a string value, then one
    // as a quoted argument, and %% stands for a single percent sign.
    EXPECT_EQ(LoginItem::execProgram(R"("/opt/back\\\\slash/100%%/veltrane")"), "/opt/back\\slash/100%/veltrane");
    // Here \\" becomes \" and then a plain quote, which therefore does not end the argument. The
    // real closing quote does, and --x is dropped.
    EXPECT_EQ(LoginItem::execProgram(R"("/opt/a\\"b/c\\$d" --x)"), "/opt/a\"b/c$d");
    // \s is a space, which separates arguments unless quoted.
    EXPECT_EQ(LoginItem::execProgram(R"("/opt/My\sApps/veltrane")"), "/opt/My Apps/veltrane");
    // The string escape is undone before the line is split, so the space it yields ends the
    // unquoted program.
    EXPECT_EQ(LoginItem::execProgram(R"(/opt/My\sApps/veltrane)"), "/opt/My");
}

TEST_F(LoginItemTest, APathNoEntryCanCarryIsRefusedWithoutWritingAndSaysWhy) {
    const struct {
        QString path;
        QString message;
    } cases[] = {
        {QStringLiteral("/opt/new\nline/veltrane"),
         QStringLiteral("Veltrane's program path contains a control character, which an autostart entry cannot carry.")},
        {QStringLiteral("/opt/100%/veltrane"),
         QStringLiteral("Veltrane's program path contains “%”, which desktop sessions do not start from an "
                        "autostart entry. Move Veltrane to a folder without “%” in its name.")},
        {QStringLiteral("veltrane"), QStringLiteral("Veltrane's program path cannot be written into an autostart entry.")},
    };
    // The percent path is refused although execProgram() can read %%, so registering is stricter
    // than reading. The last path is refused because it is not absolute.
    for (const auto& c : cases) {
        LoginItem item(c.path);
        EXPECT_EQ(item.registerItem(), c.message) << c.path.toStdString();
        EXPECT_FALSE(QFile::exists(LoginItem::entryPath()));
        EXPECT_EQ(item.status(), LoginItem::NotRegistered);
    }
}

TEST_F(LoginItemTest, AFolderThatCannotBeWrittenGivesTheSystemsMessageAndKeepsTheEntry) {
    LoginItem item("/usr/bin/veltrane");
    writeEntry("[Desktop Entry]\nExec=/usr/bin/veltrane\nHidden=true\n");
    const QByteArray before = entry();
    {
        veltrane::testing::ReadOnlyFolder readOnly(folder());
        // Asserts that the folder really refuses writes, without which the failures expected below
        // would prove nothing.
        ASSERT_TRUE(readOnly.effective());
        EXPECT_EQ(item.registerItem(), "Permission denied");
        // Byte for byte the old entry: a failed write must not leave it truncated or half
        // replaced.
        EXPECT_EQ(entry(), before);
    }
    // The folder is writable again between the two blocks, which lets this switched-on entry be
    // planted for the removal that has to fail.
    writeEntry("[Desktop Entry]\nExec=/usr/bin/veltrane\n");
    {
        veltrane::testing::ReadOnlyFolder readOnly(folder());
        EXPECT_EQ(item.unregisterItem(), "Permission denied");
        // The entry could not be removed, so the status must go on saying that the program starts
        // at login.
        EXPECT_EQ(item.status(), LoginItem::Enabled);
    }
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"audio.veltrane.nuvel.desktop"});

    // The config home itself cannot take an autostart folder.
    QDir(folder()).removeRecursively();
    {
        // The parent is locked this time, so the failure comes from creating the folder and not
        // from writing the file.
        veltrane::testing::ReadOnlyFolder readOnly(QFileInfo(folder()).path());
        EXPECT_EQ(item.registerItem(), "Permission denied");
    }
    EXPECT_FALSE(QFileInfo::exists(folder()));
}

}  // namespace
