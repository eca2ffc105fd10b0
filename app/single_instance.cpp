#include "single_instance.h"

#include <QDir>
#include <QStandardPaths>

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

}  // namespace

QString SingleInstance::lockPath() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) return {};
    QString identifier = BundleInfo::current().identifier;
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
