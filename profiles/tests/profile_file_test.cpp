// SPDX-License-Identifier: GPL-3.0-or-later
#include "profile_file.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <limits>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using veltrane::ProfileFileRead;
using veltrane::SoundProfile;

namespace {

// The import tests compare these messages character for character, curly apostrophes included.
// They separate three outcomes: too many bytes, a decoded profile with bad values, and anything
// else that yields no profile. A successful read leaves the message empty.
const QString kTooLarge = QStringLiteral("This file is too large for a sound profile.");
const QString kOutOfRange = QStringLiteral("This profile contains settings outside Veltrane’s range.");
const QString kCannotOpen = QStringLiteral("Couldn’t open this Veltrane profile.");

// A valid profile from which the decoding cases start. Each case changes a single key, so a
// failure points to that key. The gains already touch both ends of the range, 6 and -6.
QJsonObject baseObject() {
    return QJsonObject{
        {"id", "0D7E3C52-8F0B-4C2B-9A36-3E5F4B8C1D20"},
        {"name", "Late Night"},
        {"eq", QJsonArray{1, 2, 3, 0, -1, -2, 0, 0.5, 6, -6}},
        {"amplification", 180},
        {"room", 2},
        {"motion", false},
        {"surround", true},
    };
}

// Compact output puts no space after the colon. The room test depends on that when it searches for
// the bytes "room":2.
QByteArray text(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// insert() replaces the value of a key that exists and adds one that does not, so the same helper
// makes both bad values and unknown keys.
QByteArray with(const char* key, const QJsonValue& value) {
    QJsonObject object = baseObject();
    object.insert(QLatin1String(key), value);
    return text(object);
}

QByteArray without(const char* key) {
    QJsonObject object = baseObject();
    object.remove(QLatin1String(key));
    return text(object);
}

// The count is free so that lists of nine or eleven gains can be built as well as the proper ten.
QJsonArray gains(int count, double value = 0) {
    QJsonArray array;
    for (int i = 0; i < count; ++i) array.append(value);
    return array;
}

// GoogleTest builds a new fixture for each test, so each one starts with its own empty directory,
// which is deleted with the fixture.
class ProfileFileTest : public ::testing::Test {
protected:
    // Returns the path even if an expectation failed, because the fatal ASSERT macros cannot be
    // used in a function that returns a value. The file is closed, and so flushed, on return,
    // before a caller reads it. Calls that keep the default name overwrite the same file.
    QString write(const QByteArray& contents, const QString& name = "profile.json") {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_EQ(file.write(contents), contents.size());
        return path;
    }
    // An unreadable file also gives an empty array, so this proves something only when compared
    // with contents that are not empty.
    static QByteArray contentsOf(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
};

}  // namespace

// Reading has two stages, and the message tells which one failed. Room 2.5 does not decode, so the
// file cannot be opened; room 5 decodes but is not valid, so it is out of range. Wrong types and
// missing required keys fail in the first stage, wrong lengths and limits in the second.
TEST_F(ProfileFileTest, DecodingAndValidityDecideTheImportMessage) {
    QJsonArray sixAndAHalf = gains(10);
    sixAndAHalf[4] = 6.5;
    struct Case {
        const char* what;
        QByteArray contents;
        bool decodes;
        bool valid;
    };
    // Limits are tested from both sides: amplification 99.5 and 300.5 are refused while 100 and
    // 300 pass, and rooms -1 and 5 are refused while 4 passes. Surround is the one key that may be
    // missing or null.
    const Case cases[] = {
        {"the base profile", text(baseObject()), true, true},
        {"room 2.5", with("room", 2.5), false, false},
        {"room as text", with("room", "2"), false, false},
        {"missing motion", without("motion"), false, false},
        {"motion as text", with("motion", "no"), false, false},
        {"missing id", without("id"), false, false},
        {"id that is not a UUID", with("id", "profile-1"), false, false},
        {"id in braces", with("id", "{0D7E3C52-8F0B-4C2B-9A36-3E5F4B8C1D20}"), false, false},
        {"id without dashes", with("id", "0D7E3C528F0B4C2B9A363E5F4B8C1D20"), false, false},
        {"id in lower case", with("id", "0d7e3c52-8f0b-4c2b-9a36-3e5f4b8c1d20"), true, true},
        {"missing name", without("name"), false, false},
        {"text that is not JSON", "Late Night, 180 %", false, false},
        {"a truncated object", text(baseObject()).chopped(1), false, false},
        {"a list of one profile", "[" + text(baseObject()) + "]", false, false},
        {"a gain that is not a number", with("eq", QJsonArray{1, 2, 3, 0, -1, -2, 0, 0.5, 6, "6"}), false, false},
        {"amplification as text", with("amplification", "180"), false, false},
        {"surround as text", with("surround", "on"), false, false},
        {"nine gains", with("eq", gains(9)), true, false},
        {"eleven gains", with("eq", gains(11)), true, false},
        {"a gain of 6.5", with("eq", sixAndAHalf), true, false},
        {"gains at ±6", with("eq", gains(10, -6)), true, true},
        {"amplification 99.5", with("amplification", 99.5), true, false},
        {"amplification 300.5", with("amplification", 300.5), true, false},
        {"amplification 100", with("amplification", 100), true, true},
        {"amplification 300", with("amplification", 300), true, true},
        {"room 5", with("room", 5), true, false},
        {"room -1", with("room", -1), true, false},
        {"room 4", with("room", 4), true, true},
        {"a name of spaces", with("name", "   "), true, false},
        {"an empty name", with("name", ""), true, false},
        {"missing surround", without("surround"), true, true},
        {"null surround", with("surround", QJsonValue::Null), true, true},
        {"unknown keys", with("colour", "mint"), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<SoundProfile> decoded = SoundProfile::decode(c.contents);
        EXPECT_EQ(decoded.has_value(), c.decodes);
        if (decoded) {
            EXPECT_EQ(decoded->valid(), c.valid);
        }

        // The same bytes go through a real file, so the decoder and the file reader must agree on
        // each case.
        const ProfileFileRead read = veltrane::readProfileFile(write(c.contents));
        EXPECT_EQ(read.profile.has_value(), c.decodes && c.valid);
        EXPECT_EQ(read.message, !c.decodes ? kCannotOpen : !c.valid ? kOutOfRange : QString());
    }
}

// The room is read as a 64-bit integer and only then held to 0…4, so a large
// whole number is out of range rather than unreadable.
TEST_F(ProfileFileTest, RoomsDecodeAsSixtyFourBitIntegersAndAreThenJudgedByTheRange) {
    // Rooms are given as raw JSON text so that spellings such as 4.0, -0 and 1e10 reach the
    // decoder unchanged. The largest 64-bit value, 9223372036854775807, still decodes; one more
    // does not. A fraction fails at any size.
    const struct {
        const char* room;
        bool decodes;
        bool valid;
    } cases[] = {
        {"3000000000", true, false},
        {"-3000000000", true, false},
        {"2147483648", true, false},
        {"9223372036854775807", true, false},
        {"-9223372036854775808", true, false},
        {"1e10", true, false},
        {"4.0", true, true},
        {"0", true, true},
        {"-0", true, true},
        {"9223372036854775808", false, false},
        {"1e300", false, false},
        {"2.5", false, false},
        {"3000000000.5", false, false},
    };
    const QByteArray base = text(baseObject());
    // Without this check a change in the encoder's spacing would make replace() find nothing, and
    // each case would quietly test room 2.
    ASSERT_TRUE(base.contains("\"room\":2"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room);
        QByteArray contents = base;
        contents.replace("\"room\":2", "\"room\":" + QByteArray(c.room));
        const std::optional<SoundProfile> decoded = SoundProfile::decode(contents);
        ASSERT_EQ(decoded.has_value(), c.decodes);
        if (decoded) {
            EXPECT_EQ(decoded->valid(), c.valid);
            if (QByteArray(c.room) == "3000000000") {
                // Checks the value itself, not just that it decoded: cut to 32 bits, 3000000000
                // would become -1294967296, which is out of range as well and would go unnoticed.
                EXPECT_EQ(decoded->room(), 3000000000LL);
            }
        }
        // The library record reads its profiles alike.
        EXPECT_EQ(veltrane::decodeProfiles("[" + contents + "]").has_value(), c.decodes);

        const ProfileFileRead read = veltrane::readProfileFile(write(contents));
        EXPECT_EQ(read.profile.has_value(), c.decodes && c.valid);
        EXPECT_EQ(read.message, !c.decodes ? kCannotOpen : !c.valid ? kOutOfRange : QString());
    }
}

// An absent surround must stay distinct from false, so it reads as nullopt while the other fields
// keep their values.
TEST_F(ProfileFileTest, MissingSurroundReadsAsAbsent) {
    const ProfileFileRead read = veltrane::readProfileFile(write(without("surround")));
    ASSERT_TRUE(read.profile);
    EXPECT_EQ(read.profile->surround(), std::nullopt);
    EXPECT_EQ(read.profile->idText(), "0D7E3C52-8F0B-4C2B-9A36-3E5F4B8C1D20");
    EXPECT_EQ(read.profile->name(), "Late Night");
    EXPECT_EQ(read.profile->amplification(), 180);
    EXPECT_EQ(read.profile->room(), 2);
}

TEST_F(ProfileFileTest, ExactlyTheSizeLimitIsAcceptedAndOneByteMoreIsTooLarge) {
    const QByteArray profile = text(baseObject());
    // Spaces after the closing brace are legal JSON, so the padding changes the size and nothing
    // else. A profile of 180 bytes, for example, would get 65356 spaces.
    const QByteArray atLimit = profile + QByteArray(65536 - profile.size(), ' ');
    ASSERT_EQ(atLimit.size(), 65536);
    const ProfileFileRead accepted = veltrane::readProfileFile(write(atLimit));
    EXPECT_TRUE(accepted.profile);
    EXPECT_EQ(accepted.message, QString());

    // At 65537 bytes the contents are still a valid profile, so only the size can be the reason
    // for refusal.
    const ProfileFileRead refused = veltrane::readProfileFile(write(atLimit + ' '));
    EXPECT_FALSE(refused.profile);
    EXPECT_EQ(refused.message, kTooLarge);
}

TEST_F(ProfileFileTest, MissingFilesAndDirectoriesCannotBeOpened) {
    EXPECT_EQ(veltrane::readProfileFile(dir.filePath("absent.json")).message, kCannotOpen);
    // On POSIX systems a directory can be opened read-only, so a successful open alone does not
    // show that there is a file to read.
    EXPECT_EQ(veltrane::readProfileFile(dir.path()).message, kCannotOpen);
}

TEST_F(ProfileFileTest, AFifoWithoutWriterIsRefusedWithoutWaiting) {
    const QString path = dir.filePath("pipe.json");
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // The read runs on another thread because a plain open of a FIFO blocks until a writer
    // appears, which would hang the whole test run.
    auto read = std::async(std::launch::async, [&] { return veltrane::readProfileFile(path); });
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // This failure is not fatal, so the test goes on to free the reader. Leaving early would
        // not help: the future from std::async waits for its thread when destroyed.
        ADD_FAILURE() << "reading a FIFO waited for a writer";
        // Let the blocked reader go.
        int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        // Opening the write end completes the reader's pending open, and closing it gives the
        // reader end of file, so the get() below can return.
        if (fd >= 0) ::close(fd);
    }
    EXPECT_EQ(read.get().message, kCannotOpen);
}

TEST_F(ProfileFileTest, AnEndlessDeviceIsRefused) {
    // The device never reaches an end of file. The expected message is the one for files that
    // cannot be opened, not the one for size.
    EXPECT_EQ(veltrane::readProfileFile("/dev/zero").message, kCannotOpen);
}

TEST_F(ProfileFileTest, AFileReportingNoSizeIsReadOnlyUpToTheLimit) {
    // Kernel files report a size of 0 whatever they hold; the symbol table
    // holds megabytes.
    const QString path = QStringLiteral("/proc/kallsyms");
    const int fd = ::open("/proc/kallsyms", O_RDONLY);
    if (fd < 0) GTEST_SKIP() << "no readable /proc/kallsyms here";
    struct stat status {};
    ASSERT_EQ(::fstat(fd, &status), 0);
    // One byte more than the limit is enough to show that the file exceeds it, without reading
    // megabytes.
    QByteArray head(65537, '\0');
    qint64 total = 0;
    // Kernel files often return less than was asked for, so the loop adds up short reads until the
    // buffer is full, the file ends or a read fails.
    for (ssize_t n; total < head.size() && (n = ::read(fd, head.data() + total, size_t(head.size() - total))) > 0;)
        total += n;
    ::close(fd);
    // Only a regular file that reports size 0 and holds more than 65536 bytes can show that the
    // reader counts bytes instead of trusting the reported size.
    if (!S_ISREG(status.st_mode) || status.st_size != 0 || total <= 65536)
        GTEST_SKIP() << "/proc/kallsyms is not a large file reporting no size here";
    EXPECT_EQ(veltrane::readProfileFile(path).message, kTooLarge);
}

TEST_F(ProfileFileTest, AnEndlesslyGrowingFileIsRefusedAsTooLarge) {
    // The first 40 bytes are an incomplete object, so a reader that stopped early would report an
    // unreadable profile instead of a large one.
    const QString path = write(text(baseObject()).left(40));
    std::atomic<bool> stop{false};
    std::atomic<qint64> written{0};
    std::thread writer([&] {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND);
        // The reader starts only once the count is above 65536. Sixteen chunks make exactly 65536,
        // so it takes a seventeenth, at 69632.
        const QByteArray chunk(4096, ' ');
        // Bounded only so a broken reader cannot fill the disk.
        while (fd >= 0 && !stop && written < (qint64(1) << 30)) {
            if (::write(fd, chunk.constData(), size_t(chunk.size())) > 0) written += chunk.size();
        }
        if (fd >= 0) ::close(fd);
    });
    // Well past the limit, so the reader cannot catch up with the writer and
    // mistake the file for a short one.
    while (written <= 65536) std::this_thread::yield();
    const ProfileFileRead read = veltrane::readProfileFile(path);
    // The writer uses this test's local variables and must end before they go. Destroying a thread
    // that was not joined would also terminate the program.
    stop = true;
    writer.join();
    EXPECT_FALSE(read.profile);
    EXPECT_EQ(read.message, kTooLarge);
}

TEST_F(ProfileFileTest, AWrittenFileReadsBackAsTheSameProfile) {
    // Picked to strain the round trip: a name beyond ASCII, gains of both signs, and an absent
    // surround that must not come back as false.
    const SoundProfile profile(QUuid::createUuid(), "Kitchen ♫", {0, 1, 2, 3, 4, 5, 6, -1, -2, -3},
                               250, 1, true, std::nullopt);
    const QString path = dir.filePath("Veltrane Profile.json");
    ASSERT_TRUE(veltrane::writeProfileFile(path, profile));
    EXPECT_EQ(contentsOf(path), *profile.encoded());
    const ProfileFileRead read = veltrane::readProfileFile(path);
    ASSERT_TRUE(read.profile);
    EXPECT_EQ(*read.profile, profile);
}

TEST_F(ProfileFileTest, WritingReplacesAnExistingFileWholeAndLeavesNothingBeside) {
    // The old contents are far longer than the new profile, so overwriting without truncating
    // would leave a visible tail of x.
    const QString path = write(QByteArray(5000, 'x'), "Veltrane Profile.json");
    const SoundProfile profile("Short", QList<double>(10, 0.0), 100, 0, false, false);
    ASSERT_TRUE(veltrane::writeProfileFile(path, profile));
    EXPECT_EQ(contentsOf(path), *profile.encoded());
    // Hidden files are listed too, so a temporary file left under a dotted name would be noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Veltrane Profile.json"});
}

TEST_F(ProfileFileTest, AWriteThatFailsHalfwayKeepsTheOldFile) {
    const SoundProfile old("Old", QList<double>(10, 1.0), 150, 2, false, true);
    const QString path = dir.filePath("Veltrane Profile.json");
    ASSERT_TRUE(veltrane::writeProfileFile(path, old));
    const QByteArray before = contentsOf(path);

    // A file size limit below the profile's length makes the write stop part
    // way, as a full disk would.
    const SoundProfile replacement("New", QList<double>(10, 2.0), 200, 3, true, false);
    // If the profile fitted into 64 bytes, the write would succeed and the test would prove
    // nothing.
    ASSERT_GT(replacement.encoded()->size(), 64);
    // Exceeding the limit raises SIGXFSZ, which by default ends the process. When it is ignored,
    // the write fails with an error that the code can handle.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    // Only the soft limit is lowered; with the hard limit untouched, the process may raise it
    // again without privileges.
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked only after the limit and handler are restored, because both
    // apply to the whole process, including the test framework's own output.
    const bool written = veltrane::writeProfileFile(path, replacement);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(contentsOf(path), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Veltrane Profile.json"});
}

TEST_F(ProfileFileTest, AProfileThatCannotBeEncodedWritesNothing) {
    const QString path = write("previous", "Veltrane Profile.json");
    QList<double> gains(10, 0.0);
    // JSON has no way to write NaN, so there is nothing to store and the existing file must keep
    // its contents.
    gains[2] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(veltrane::writeProfileFile(path, SoundProfile("NaN", gains, 120, 0, false, true)));
    EXPECT_EQ(contentsOf(path), "previous");
    EXPECT_FALSE(veltrane::writeProfileFile(dir.filePath("missing/p.json"),
                                            SoundProfile("P", QList<double>(10, 0.0), 120, 0, false, true)));
}

namespace {

// Uses lstat so that a symbolic link is reported as a link and not as its target. A path that
// cannot be examined gives 0, which equals none of the types compared below.
mode_t typeAt(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return 0;
    return info.st_mode & S_IFMT;
}

const SoundProfile kExported("Exported", QList<double>(10, 1.5), 175, 3, true, false);

}  // namespace

TEST_F(ProfileFileTest, ExportOntoADeviceWritesItAndTheDeviceStays) {
    const QString device = dir.filePath("null");
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "mknod needs root";
    // The target is relative and is resolved from the link's own directory, so both names lead to
    // the same device.
    ASSERT_TRUE(QFile::link("null", dir.filePath("to-null")));
    for (const QString& name : {QString("null"), QString("to-null")}) {
        EXPECT_TRUE(veltrane::writeProfileFile(dir.filePath(name), kExported)) << name.toStdString();
        EXPECT_EQ(typeAt(device), mode_t(S_IFCHR));
        EXPECT_EQ(typeAt(dir.filePath("to-null")), mode_t(S_IFLNK));
        // QDir::System is needed to list devices, FIFOs and sockets. A file created beside them
        // would show up here.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                  (QStringList{"null", "to-null"}));
    }
}

TEST_F(ProfileFileTest, ExportOntoAFifoReachesItsReaderAndNeverWaitsForOne) {
    const QString fifo = dir.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Nobody reads: refused at once, nothing created.
    EXPECT_FALSE(veltrane::writeProfileFile(fifo, kExported));
    EXPECT_EQ(typeAt(fifo), mode_t(S_IFIFO));
    // A reader gets the JSON.
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // A non-blocking open for reading succeeds without a writer, so one thread can play both
    // sides: the pipe holds the JSON until it is read below.
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(veltrane::writeProfileFile(fifo, kExported));
    QByteArray received(4096, '\0');
    const ssize_t n = ::read(reader, received.data(), size_t(received.size()));
    ::close(reader);
    // Stops before resize(), which must not get the -1 of a failed read.
    ASSERT_GT(n, 0);
    received.resize(n);
    EXPECT_EQ(received, *kExported.encoded());
    EXPECT_EQ(typeAt(fifo), mode_t(S_IFIFO));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"pipe"});
}

// One link leads to an existing file, the other to a name not yet there, which the export must
// create. Replacing by a rename onto the link's own path would turn the link into a regular file,
// which the type check would catch.
TEST_F(ProfileFileTest, ExportThroughALinkWritesItsTargetAndKeepsTheLink) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("saved"));
    write("old", "saved/Late Night.json");
    ASSERT_TRUE(QFile::link("saved/Late Night.json", dir.filePath("to-existing.json")));
    ASSERT_TRUE(QFile::link("saved/new.json", dir.filePath("to-new.json")));
    for (const auto& [link, target] : {std::pair{"to-existing.json", "saved/Late Night.json"},
                                       std::pair{"to-new.json", "saved/new.json"}}) {
        SCOPED_TRACE(link);
        ASSERT_TRUE(veltrane::writeProfileFile(dir.filePath(link), kExported));
        EXPECT_EQ(typeAt(dir.filePath(link)), mode_t(S_IFLNK));
        EXPECT_EQ(typeAt(dir.filePath(target)), mode_t(S_IFREG));
        EXPECT_EQ(contentsOf(dir.filePath(target)), *kExported.encoded());
    }
    EXPECT_EQ(QDir(dir.filePath("saved")).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"Late Night.json", "new.json"}));
}

TEST_F(ProfileFileTest, ExportOntoASocketOrAFolderIsRefusedAndLeavesThem) {
    const QString socketPath = dir.filePath("socket");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(socketPath);
    // The address field has a small fixed size, and a long temporary path could exceed it. Being
    // strictly shorter also leaves room for the final zero byte from the cleared structure.
    ASSERT_LT(size_t(native.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    // Binding is what creates the socket's entry in the directory; no connection is needed, since
    // the export has to refuse the path anyway.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    for (const QString& name : {QString("socket"), QString("folder")})
        EXPECT_FALSE(veltrane::writeProfileFile(dir.filePath(name), kExported)) << name.toStdString();
    EXPECT_EQ(typeAt(socketPath), mode_t(S_IFSOCK));
    EXPECT_EQ(typeAt(dir.filePath("folder")), mode_t(S_IFDIR));
    ::close(listener);
}
