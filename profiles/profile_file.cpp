// SPDX-License-Identifier: GPL-3.0-or-later
#include "profile_file.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>

#include "output_target.h"
#include <sys/stat.h>
#include <unistd.h>

namespace veltrane {

namespace {

QString tooLargeMessage() { return QStringLiteral("This file is too large for a sound profile."); }
QString outOfRangeMessage() {
    return QStringLiteral("This profile contains settings outside Veltrane’s range.");
}
QString cannotOpenMessage() { return QStringLiteral("Couldn’t open this Veltrane profile."); }

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

enum class Outcome { Read, TooLarge, Failed };

// Reads up to `limit` bytes and one more, so a file that grew past its reported
// size is still caught without reading the rest of it.
Outcome readAtMost(int fd, qint64 limit, QByteArray& out) {
    out.resize(limit + 1);
    qint64 total = 0;
    while (total < limit + 1) {
        const ssize_t n = ::read(fd, out.data() + total, size_t(limit + 1 - total));
        if (n < 0) {
            if (errno == EINTR) continue;
            return Outcome::Failed;
        }
        if (n == 0) break;
        total += n;
    }
    if (total > limit) return Outcome::TooLarge;
    out.resize(total);
    return Outcome::Read;
}

}  // namespace

ProfileFileRead readProfileFile(const QString& path) {
    const auto refuse = [](QString message, QString problem) {
        return ProfileFileRead{std::nullopt, std::move(message), std::move(problem)};
    };
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking, so opening a FIFO without a writer returns at once; only a
    // regular file is read.
    Descriptor file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) {
        QString why = QString::fromLocal8Bit(std::strerror(errno));
        if (!why.isEmpty()) why[0] = why[0].toLower();
        return refuse(cannotOpenMessage(), why);
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return refuse(cannotOpenMessage(), QStringLiteral("it is not a regular file"));
    const QString tooLarge = QStringLiteral("it is larger than 65,536 bytes");
    if (status.st_size > maximumProfileFileSize) return refuse(tooLargeMessage(), tooLarge);

    QByteArray contents;
    switch (readAtMost(file.get(), maximumProfileFileSize, contents)) {
    case Outcome::TooLarge: return refuse(tooLargeMessage(), tooLarge);
    case Outcome::Failed: return refuse(cannotOpenMessage(), QStringLiteral("it could not be read"));
    case Outcome::Read: break;
    }

    QString problem;
    std::optional<SoundProfile> profile = SoundProfile::decode(contents, &problem);
    if (!profile) return refuse(cannotOpenMessage(), problem);
    if (!profile->valid()) return refuse(outOfRangeMessage(), profile->rangeProblem());
    return {std::move(profile), QString(), QString()};
}

static bool writeToStream(const std::string& path, const QByteArray& bytes) {
    // Non-blocking open: a FIFO nobody reads fails at once instead of hanging the caller.
    Descriptor stream(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (stream.get() < 0 || !isStreamDescriptor(stream.get())) return false;
    const int flags = ::fcntl(stream.get(), F_GETFL);
    if (flags < 0 || ::fcntl(stream.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return false;
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(stream.get(), data, size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        left -= n;
    }
    return true;
}

bool writeProfileFile(const QString& path, const SoundProfile& profile) {
    const std::optional<QByteArray> json = profile.encoded();
    if (!json) return false;
    const OutputTarget target = resolveOutputTarget(QFile::encodeName(path).toStdString());
    switch (target.kind) {
    case OutputTarget::Kind::Refused: return false;
    case OutputTarget::Kind::Stream: return writeToStream(target.path, *json);
    case OutputTarget::Kind::Replace: break;
    }
    // QSaveFile writes beside the target and renames over it on commit; it
    // never falls back to writing the target in place. Unbuffered, because a
    // buffered write that fails part way (a full disk) is still committed.
    QSaveFile file(QFile::decodeName(QByteArray::fromStdString(target.path)));
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    if (file.write(*json) != json->size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace veltrane
