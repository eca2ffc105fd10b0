// SPDX-License-Identifier: GPL-3.0-or-later
#include "small_tmpfs.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>

namespace veltrane::testing {

namespace {

// Mounts a tmpfs of limited size over a folder, fills it through one filler file, and deletes that
// file to make room again.
QByteArray fillerName(const QString& path) { return QFile::encodeName(path + QStringLiteral("/.filler")); }

}  // namespace

SmallTmpfs::SmallTmpfs(const QString& path, qint64 bytes) : path_(path) {
    QDir().mkpath(path_);
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    mounted_ = ::mount("tmpfs", QFile::encodeName(path_).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                       options.constData()) == 0;
}

SmallTmpfs::~SmallTmpfs() {
    // MNT_DETACH takes the mount out of the tree even while files on it are still open.
    if (mounted_) ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
}

bool SmallTmpfs::fill() {
    const int fd = ::open(fillerName(path_).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const QByteArray block(4096, 'x');
    bool full = false;
    for (;;) {
        // A short write means the space ran out midway; the loop goes on until a write fails.
        // ENOSPC is the one error that counts as full.
        const ssize_t n = ::write(fd, block.constData(), std::size_t(block.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            full = errno == ENOSPC;
            break;
        }
        if (n < block.size()) {  // the last bytes of the last page
            continue;
        }
    }
    ::close(fd);
    return full;
}

void SmallTmpfs::makeRoom() { ::unlink(fillerName(path_).constData()); }

}  // namespace veltrane::testing
