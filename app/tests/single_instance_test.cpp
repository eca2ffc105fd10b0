// SPDX-License-Identifier: GPL-3.0-or-later
// The instance lock in the runtime directory.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "single_instance.h"

namespace veltrane {
namespace {

// Exercises the lock that marks a running instance: where its file lives, who may hold it, and how
// a refusal is reported. The tests that take a lock use a path in a temporary directory, so they
// never compete with a real instance. acquire() hands back either a held descriptor, which the
// tests close themselves, or an errno value, which failureMessage() turns into text.
TEST(SingleInstance, LockFileIsTheIdentifierInTheRuntimeDirectory) {
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    ASSERT_FALSE(runtime.isEmpty());
    EXPECT_EQ(SingleInstance::lockPath(), QDir(runtime).filePath("audio.veltrane.nuvel.instance-lock"));
}

TEST(SingleInstance, SecondHolderWouldBlockUntilTheFirstIsClosed) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("audio.veltrane.nuvel.instance-lock");
    const SingleInstance::Lock first = SingleInstance::acquire(path);
    ASSERT_TRUE(first.held()) << first.error;
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner
    // only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(::fcntl(first.descriptor, F_GETFD) & FD_CLOEXEC);  // a child never inherits the lock

    // Both attempts come from this one process, so the lock must conflict per open file; classic
    // fcntl record locks would let the second succeed.
    const SingleInstance::Lock second = SingleInstance::acquire(path);
    EXPECT_FALSE(second.held());
    EXPECT_EQ(second.error, EWOULDBLOCK);

    ::close(first.descriptor);  // a stale file never blocks a later start
    const SingleInstance::Lock third = SingleInstance::acquire(path);
    EXPECT_TRUE(third.held());
    ::close(third.descriptor);
}

TEST(SingleInstance, FailuresCarryTheirPosixError) {
    QTemporaryDir dir;
    const QString target = QDir(dir.path()).filePath("elsewhere");
    const QString link = QDir(dir.path()).filePath("audio.veltrane.nuvel.instance-lock");
    // The link dangles on purpose: had acquire() opened through it, the target would now exist.
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_EQ(SingleInstance::acquire(link).error, ELOOP);  // never follows a symbolic link
    EXPECT_FALSE(QFile::exists(target));
    // A missing parent directory is reported, not created.
    EXPECT_EQ(SingleInstance::acquire(QDir(dir.path()).filePath("missing/lock")).error, ENOENT);
    EXPECT_EQ(SingleInstance::acquire(QString()).error, ENOENT);
}

TEST(SingleInstance, FailureMessageNamesTheError) {
    // The part after the colon is the C library's English text for the error number.
    EXPECT_EQ(SingleInstance::failureMessage(ELOOP),
              "Veltrane couldn't acquire its instance lock: Too many levels of symbolic links");
    EXPECT_EQ(SingleInstance::failureMessage(ENOENT),
              "Veltrane couldn't acquire its instance lock: No such file or directory");
}

}  // namespace
}  // namespace veltrane
