// SPDX-License-Identifier: GPL-3.0-or-later
#include "single_instance.h"

#include <QDir>

#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bundle_info.h"

namespace veltrane {

namespace {

// An errno value with no name is no known POSIX error: report it as EIO.
int knownError(int error) { return strerrorname_np(error) ? error : EIO; }

// A directory (not a link to one) owned by us and closed to everyone else.
bool isPrivateDirectory(const QByteArray& path) {
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

QString userName() {
    char buffer[4096];
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name[0])
        return QFile::decodeName(found->pw_name);
    return QString::number(::geteuid());
}

}  // namespace

QString SingleInstance::runtimeDirectory() {
    const QByteArray given = qgetenv("XDG_RUNTIME_DIR");
    if (!given.isEmpty() && isPrivateDirectory(given)) return QFile::decodeName(given);

    // The same fallback Qt takes, so both name one place.
    QString temp = QFile::decodeName(qgetenv("TMPDIR"));
    if (temp.isEmpty()) temp = QStringLiteral("/tmp");
    const QString fallback = QDir::cleanPath(temp) + QStringLiteral("/runtime-") + userName();
    const QByteArray native = QFile::encodeName(fallback);
    if (::mkdir(native.constData(), S_IRWXU) != 0 && errno != EEXIST) return {};
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return {};
    // Ours but open to others (an old umask): close it, as Qt would.
    if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), S_IRWXU) != 0) return {};
    return fallback;
}

QString SingleInstance::lockPath() {
    const QString runtime = runtimeDirectory();
    if (runtime.isEmpty()) return {};
    QString identifier = BundleInfo::builtIn().identifier;
    if (identifier.isEmpty()) identifier = QStringLiteral("audio.veltrane.nuvel");
    return QDir(runtime).filePath(identifier + QStringLiteral(".instance-lock"));
}

SingleInstance::Lock SingleInstance::acquire(const QString& path) {
    if (path.isEmpty()) return {-1, ENOENT};
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return {-1, knownError(errno)};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return {-1, knownError(error)};
    }
    return {fd, 0};
}

const SingleInstance::Lock& SingleInstance::lock() {
    static const Lock value = acquire(lockPath());
    return value;
}

QString SingleInstance::failureMessage(int error) {
    return QStringLiteral("Veltrane couldn't acquire its instance lock: ") + QString::fromLocal8Bit(std::strerror(error));
}

void SingleInstance::enforce() {
    const Lock& value = lock();
    if (value.held()) return;
    if (value.error == EWOULDBLOCK) std::_Exit(0);  // already running: leave silently
    std::fprintf(stderr, "%s\n", failureMessage(value.error).toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace veltrane
