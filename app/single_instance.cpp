// SPDX-License-Identifier: GPL-3.0-or-later
#include "single_instance.h"

#include <QDir>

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


}  // namespace

namespace {

// Why the fallback folder cannot hold the lock, as the last look found it.
QString& refusal() {
    static QString text;
    return text;
}

// A folder of ours, made 0700 when new; why not, naming it, when it is not.
QString ownFolder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return QStringLiteral("the folder %1 cannot be made: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0)
        return QStringLiteral("the folder %1 cannot be read: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISLNK(info.st_mode)) return QStringLiteral("%1 is a link, not a folder of Veltrane's").arg(path);
    if (!S_ISDIR(info.st_mode)) return QStringLiteral("%1 is not a folder").arg(path);
    if (info.st_uid != ::geteuid()) return QStringLiteral("the folder %1 belongs to another user").arg(path);
    // Ours but open to others (an old umask): close it.
    if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), S_IRWXU) != 0)
        return QStringLiteral("the folder %1 is open to other users and cannot be closed").arg(path);
    return {};
}

}  // namespace

QString SingleInstance::runtimeDirectory() {
    refusal().clear();
    const QByteArray given = qgetenv("XDG_RUNTIME_DIR");
    if (!given.isEmpty() && isPrivateDirectory(given)) return QFile::decodeName(given);

    // Not under the shared temporary folder, where another user could take
    // the name first: under the user's own cache folder, which only they can write.
    QString cache = QFile::decodeName(qgetenv("XDG_CACHE_HOME"));
    if (!cache.startsWith(QLatin1Char('/'))) {
        const QString home = QDir::homePath();
        if (home.isEmpty() || home == QLatin1String("/")) {
            refusal() = QStringLiteral("no runtime folder and no home folder to keep the lock in");
            return {};
        }
        cache = home + QStringLiteral("/.cache");
    }
    cache = QDir::cleanPath(cache);
    QDir().mkpath(cache);
    for (const QString& folder : {cache + QStringLiteral("/Veltrane"), cache + QStringLiteral("/Veltrane/runtime")}) {
        const QString problem = ownFolder(folder);
        if (!problem.isEmpty()) {
            refusal() = problem;
            return {};
        }
    }
    return cache + QStringLiteral("/Veltrane/runtime");
}

QString SingleInstance::runtimeDirectoryRefusal() { return refusal(); }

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
    const QString refused = runtimeDirectoryRefusal();
    const QString message = refused.isEmpty()
                                ? failureMessage(value.error)
                                : QStringLiteral("Veltrane couldn't acquire its instance lock: ") + refused;
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace veltrane
