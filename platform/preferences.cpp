// SPDX-License-Identifier: GPL-3.0-or-later
#include "preferences.h"

#include <QFile>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QFileInfo>
#include <QHash>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace veltrane {

namespace {

// Keeps preference records in the native settings file through QSettings, with two process-wide
// maps behind it. The constructor examines the candidate files before a QSettings exists; if the
// user's own file is unusable, settings_ stays null and reads and writes go to memory(). Otherwise
// a write is first noted in unsaved() and then flushed, and its entry leaves that map only after a
// successful sync, so reads consult unsaved() before the file. A failed sync is diagnosed by
// repeating the file operations it needs. The maps are shared by all Preferences objects, and each
// has its own mutex.
const QString kName = QStringLiteral("Veltrane");

// What a settings file is when it is not a file we may read and replace;
// empty when it is a regular file or absent.
QString unusable(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat link {};
    // lstat examines the name itself, so a link to nothing passes here and is settled by stat
    // below. A path that cannot be examined counts as absent.
    if (::lstat(native.constData(), &link) != 0) return {};
    struct stat target {};
    if (::stat(native.constData(), &target) != 0) {
        if (errno == ENOENT) return {};  // a link to nothing yet: Qt writes a new file
        return QStringLiteral("a link that cannot be followed");
    }
    QString kind;
    if (S_ISREG(target.st_mode)) return {};
    if (S_ISFIFO(target.st_mode))
        kind = QStringLiteral("a FIFO");
    else if (S_ISCHR(target.st_mode))
        kind = QStringLiteral("a character device");
    else if (S_ISBLK(target.st_mode))
        kind = QStringLiteral("a block device");
    else if (S_ISDIR(target.st_mode))
        kind = QStringLiteral("a folder");
    else if (S_ISSOCK(target.st_mode))
        kind = QStringLiteral("a socket");
    else
        kind = QStringLiteral("not a regular file");
    // The kind is the target's, since stat followed the link: a link to /dev/null yields "a link
    // to a character device".
    return S_ISLNK(link.st_mode) ? QStringLiteral("a link to ") + kind : kind;
}

// Once per file and run, whichever Preferences object finds it first.
void sayOnce(const QString& path, const QString& line) {
    // The path alone is the key, so a second message about the same file is dropped even if its
    // wording differs.
    static QMutex mutex;
    static QSet<QString> said;
    QMutexLocker locker(&mutex);
    if (said.contains(path)) return;
    said.insert(path);
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

// The records of a run whose own settings file is left alone.
struct MemoryRecords {
    QMutex mutex;
    QVariantMap values;
};

// One map for the whole process, so separate Preferences objects see each other's changes. Hold
// its mutex while touching the values.
MemoryRecords& memory() {
    static MemoryRecords records;
    return records;
}

// Writes that did not reach the disk, per settings file: key → value, or none
// for a removal. Main thread in practice; locked because tests write from others.
struct UnsavedRecords {
    QMutex mutex;
    // A key missing from the inner map has nothing pending. A key holding nullopt has a removal
    // pending, which must hide the value still in the file.
    QHash<QString, QMap<QString, std::optional<QVariant>>> files;
};

UnsavedRecords& unsaved() {
    static UnsavedRecords records;
    return records;
}

// Puts an errno value into words that can follow a colon. `where` matters only for permission
// errors: EACCES with "the settings file" gives "the settings file is read-only".
QString reasonFor(int error, const QString& where) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("the disk is full");
    case EROFS:
        return QStringLiteral("the disk is read-only");
    case EACCES:
    case EPERM:
        return where + QStringLiteral(" is read-only");
    default: {
        QString text = QString::fromLocal8Bit(std::strerror(error));
        if (!text.isEmpty()) text[0] = text[0].toLower();
        return text;
    }
    }
}

// QSettings says only that a write failed; this finds out why by trying what
// it tries: the folder, the file, and a new file of the size it would write.
QString diagnoseWriteFailure(const QString& fileName, qint64 bytes) {
    const QString folder = QFileInfo(fileName).path();
    const QByteArray nativeFolder = QFile::encodeName(folder);
    struct stat info {};
    if (::stat(nativeFolder.constData(), &info) != 0) {
        // When the folder can be made after all, the diagnosis carries on inside it.
        if (!QDir().mkpath(folder)) {
            // The deepest folder that exists tells why the rest cannot be made.
            QString parent = folder;
            // Climbs until a folder exists. The root is its own parent, which ends the loop in
            // every case.
            while (!QFileInfo::exists(parent) && parent != QFileInfo(parent).path())
                parent = QFileInfo(parent).path();
            const QByteArray probe = QFile::encodeName(parent + QStringLiteral("/.veltrane-probe"));
            // Making one folder here sets errno to the reason mkpath does not give. If it
            // succeeds, only the general message is left.
            if (::mkdir(probe.constData(), 0700) == 0) {
                ::rmdir(probe.constData());
                return QStringLiteral("the settings folder could not be made");
            }
            return reasonFor(errno, QStringLiteral("the folder ") + parent);
        }
    }
    const QByteArray nativeFile = QFile::encodeName(fileName);
    if (::access(nativeFile.constData(), F_OK) == 0) {
        // Opened without O_CREAT or O_TRUNC, so asking for write access leaves the contents alone.
        const int fd = ::open(nativeFile.constData(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return reasonFor(errno, QStringLiteral("the settings file"));
        ::close(fd);
    }
    QByteArray pattern = nativeFolder + "/.veltrane-probe-XXXXXX";
    // mkstemp replaces the X's in place, so `pattern` then holds the real name that unlink needs.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return reasonFor(errno, QStringLiteral("the settings folder"));
    int error = 0;
    const QByteArray block(64 * 1024, '\0');
    // A short write continues with the rest, and an interrupted one repeats because `left` is
    // unchanged. For 100000 bytes the full writes are 65536 and 34464.
    for (qint64 left = bytes; left > 0 && error == 0;) {
        const ssize_t n = ::write(fd, block.constData(), std::size_t(std::min<qint64>(left, block.size())));
        if (n < 0) {
            if (errno != EINTR) error = errno;
            continue;
        }
        left -= n;
    }
    // Some file systems allocate space late, so a full disk may show only when the data is forced
    // out.
    if (error == 0 && ::fdatasync(fd) != 0) error = errno;
    ::close(fd);
    ::unlink(pattern.constData());
    if (error != 0) return reasonFor(error, QStringLiteral("the settings folder"));
    // Empty means no obstacle was found, which flush() takes as leave to try once more.
    return {};
}

// The rename that replaced the file is durable only once its folder is.
void syncFolder(const QString& fileName) {
    const QByteArray folder = QFile::encodeName(QFileInfo(fileName).path());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failure is not reported here: the callers have already synced the file itself, and their
    // outcome does not depend on this step.
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A rough size for the disk probe only. A UTF-16 unit needs at most three bytes in UTF-8, so a
// text of 100 units counts as 300.
qint64 sizeOf(const QVariant& value) {
    if (value.typeId() == QMetaType::QByteArray) return value.toByteArray().size();
    if (value.typeId() == QMetaType::QString) return value.toString().size() * 3;
    return 256;
}

}  // namespace

Preferences::Preferences() {
    // The files QSettings reads for this organisation and application, in its order.
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    fileName_ = home + QLatin1Char('/') + kName + QLatin1Char('/') + kName + QStringLiteral(".conf");
    const QString own = unusable(fileName_);
    if (!own.isEmpty()) {
        sayOnce(fileName_, QStringLiteral("Veltrane leaves the settings file %1 alone: it is %2, not a regular "
                                          "file. This run uses the default settings and keeps changes only "
                                          "until it quits.").arg(fileName_, own));
        return;
    }
    bool fallbacksUsable = true;
    // With /etc/xdg among the folders, the loop below adds /etc/xdg/Veltrane/Veltrane.conf and
    // /etc/xdg/Veltrane.conf.
    QStringList fallbacks{home + QLatin1Char('/') + kName + QStringLiteral(".conf")};
    for (const QString& folder : folders) {
        // The user's folder is in the standard list too; its two files are already covered above.
        if (folder == home) continue;
        fallbacks << folder + QLatin1Char('/') + kName + QLatin1Char('/') + kName + QStringLiteral(".conf")
                  << folder + QLatin1Char('/') + kName + QStringLiteral(".conf");
    }
    // Goes through the whole list without stopping, so each unusable file gets its own line.
    for (const QString& fallback : fallbacks) {
        const QString kind = unusable(fallback);
        if (kind.isEmpty()) continue;
        fallbacksUsable = false;
        sayOnce(fallback, QStringLiteral("Veltrane leaves the settings file %1 alone: it is %2, not a regular "
                                         "file. It is not read in this run.").arg(fallback, kind));
    }
    // One unusable fallback turns them all off, because the constructor that takes organisation
    // and application reads the whole set.
    ownFileOnly_ = !fallbacksUsable;
    openSettings();
}

// Also called by flush() to replace an object whose status is stuck at an error, so the choice of
// files has to be kept in ownFileOnly_.
void Preferences::openSettings() {
    if (ownFileOnly_)
        settings_ = std::make_unique<QSettings>(fileName_, QSettings::NativeFormat);  // that file alone
    else
        settings_ = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, kName, kName);
}

QVariant Preferences::value(const QString& key) const {
    if (!settings_) {
        QMutexLocker locker(&memory().mutex);
        return memory().values.value(key);
    }
    {
        QMutexLocker locker(&unsaved().mutex);
        const auto file = unsaved().files.constFind(fileName_);
        if (file != unsaved().files.cend()) {
            const auto entry = file->constFind(key);
            // A pending removal answers with an invalid QVariant, as if the key were absent, even
            // while the file still holds the old value.
            if (entry != file->cend()) return entry->value_or(QVariant());
        }
    }
    // Picks up changes that another process has made to the file since the last read.
    settings_->sync();
    return settings_->value(key);
}

std::optional<QByteArray> Preferences::data(const QString& key) const {
    const QVariant v = value(key);
    // Compares the stored type and does not convert: a text record gives nullopt here, and so does
    // an absent one.
    if (v.typeId() != QMetaType::QByteArray) return std::nullopt;
    return v.toByteArray();
}

WriteOutcome Preferences::setData(const QString& key, const QByteArray& value) { return write(key, value); }

std::optional<QString> Preferences::text(const QString& key) const {
    const QVariant v = value(key);
    if (v.typeId() != QMetaType::QString) return std::nullopt;
    return v.toString();
}

WriteOutcome Preferences::setText(const QString& key, const QString& value) { return write(key, value); }

std::optional<bool> Preferences::boolean(const QString& key) const {
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    // The text format keeps Booleans as words.
    if (v.typeId() == QMetaType::QString) {
        // The match is exact: "True" and "1" are not Booleans and give nullopt.
        if (v.toString() == QLatin1String("true")) return true;
        if (v.toString() == QLatin1String("false")) return false;
    }
    return std::nullopt;
}

WriteOutcome Preferences::setBoolean(const QString& key, bool value) { return write(key, value); }

std::optional<QMap<QString, QString>> Preferences::dictionary(const QString& key) const {
    const QVariant v = value(key);
    if (v.typeId() != QMetaType::QVariantMap) return std::nullopt;
    QMap<QString, QString> result;
    const QVariantMap map = v.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // One value of another type rejects the whole dictionary instead of returning part of it.
        // A map without entries gives an empty dictionary, not nullopt.
        if (it.value().typeId() != QMetaType::QString) return std::nullopt;
        result.insert(it.key(), it.value().toString());
    }
    return result;
}

WriteOutcome Preferences::setDictionary(const QString& key, const QMap<QString, QString>& value) {
    QVariantMap map;
    for (auto it = value.cbegin(); it != value.cend(); ++it) map.insert(it.key(), it.value());
    return write(key, map);
}

// Follows the same order as value(), so the two agree: a pending value counts as present before it
// is on disk, and a pending removal as absent.
bool Preferences::contains(const QString& key) const {
    if (!settings_) {
        QMutexLocker locker(&memory().mutex);
        return memory().values.contains(key);
    }
    {
        QMutexLocker locker(&unsaved().mutex);
        const auto file = unsaved().files.constFind(fileName_);
        if (file != unsaved().files.cend()) {
            const auto entry = file->constFind(key);
            if (entry != file->cend()) return entry->has_value();
        }
    }
    settings_->sync();
    return settings_->contains(key);
}

WriteOutcome Preferences::remove(const QString& key) { return write(key, std::nullopt); }

QVariant Preferences::raw(const QString& key) const { return value(key); }

WriteOutcome Preferences::setRaw(const QString& key, const QVariant& value) { return write(key, value); }

QString Preferences::fileName() const { return settings_ ? settings_->fileName() : fileName_; }

WriteOutcome Preferences::write(const QString& key, const std::optional<QVariant>& value) {
    if (!settings_) {
        QMutexLocker locker(&memory().mutex);
        if (value)
            memory().values.insert(key, *value);
        else
            memory().values.remove(key);
        return {};
    }
    {
        QMutexLocker locker(&unsaved().mutex);
        // Noted before the disk is tried, so a failed flush has nothing left to save. A newer
        // write to the same key replaces the older one, and nullopt records a removal.
        unsaved().files[fileName_].insert(key, value);
    }
    return flush();
}

// Written through at once: a crash must not lose a saved record.
WriteOutcome Preferences::flush() {
    QMap<QString, std::optional<QVariant>> pending;
    {
        QMutexLocker locker(&unsaved().mutex);
        // Works on a copy so that the lock is not held during disk access, when other threads may
        // read or add records.
        pending = unsaved().files.value(fileName_);
    }
    if (pending.isEmpty() || !settings_) return {};
    // Sizes the probe for the whole file, which QSettings writes anew. A 10000-byte file and one
    // pending 1000-byte record give 10000 + 4096 + 2000 = 16096.
    qint64 bytes = QFileInfo(fileName_).size() + 4096;
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
            if (it.value())
                settings_->setValue(it.key(), *it.value());
            else
                settings_->remove(it.key());
            // Counted on the first attempt only, or the second would add the same records again.
            if (attempt == 0 && it.value()) bytes += 2 * sizeOf(*it.value());
        }
        // setValue and remove change only the object in memory; the sync writes the file and sets
        // the status checked next.
        settings_->sync();
        if (settings_->status() == QSettings::NoError) {
            syncFolder(settings_->fileName());
            QMutexLocker locker(&unsaved().mutex);
            // A record written again during the sync differs from the copy and stays pending: with
            // 1 in `pending` and 2 here, the 2 waits for its own flush.
            auto& left = unsaved().files[fileName_];
            // Only what this flush wrote: another thread may have added more.
            for (auto it = pending.cbegin(); it != pending.cend(); ++it)
                if (left.value(it.key()) == it.value()) left.remove(it.key());
            // hasUnsaved() asks only whether `files` is empty, so an emptied entry has to go.
            // `left` is dangling after this.
            if (left.isEmpty()) unsaved().files.remove(fileName_);
            return {};
        }
        // A failed sync stays the object's status for good: a fresh one
        // tells whether the next sync fails too.
        openSettings();
        const QString reason = diagnoseWriteFailure(fileName_, bytes);
        // The records stay in unsaved() on failure, so reads still see them and the next flush
        // tries them again.
        if (!reason.isEmpty()) return WriteOutcome::failure(reason);
        // Nothing in the way any more (space came back): once more.
    }
    return WriteOutcome::failure(QStringLiteral("the settings file could not be written"));
}

Preferences::AsideCopy Preferences::keepAside(const QString& key) const {
    const QVariant stored = value(key);
    QByteArray contents;
    QString suffix = QStringLiteral(".json");
    if (stored.typeId() == QMetaType::QByteArray) {
        contents = stored.toByteArray();
    } else if (stored.typeId() == QMetaType::QString) {
        contents = stored.toString().toUtf8();
        suffix = QStringLiteral(".txt");
    } else {
        // fromVariant makes a document only from maps and lists. Another value gives empty output
        // and is wrapped in an array: a Boolean true becomes [true], and an absent record [null].
        contents = QJsonDocument::fromVariant(stored).toJson();
        if (contents.isEmpty()) contents = QJsonDocument(QJsonArray{QJsonValue::fromVariant(stored)}).toJson();
    }
    const QString folder = QFileInfo(fileName()).path();
    const QString stem = folder + QLatin1Char('/') + key + QLatin1Char('-') +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    QDir().mkpath(folder);
    // The first name has no number; later ones in the same second end in -2 up to -99.
    for (int n = 1; n < 100; ++n) {
        const QString path = stem + (n > 1 ? QStringLiteral("-%1").arg(n) : QString()) + suffix;
        const QByteArray native = QFile::encodeName(path);
        // O_EXCL makes an existing name fail with EEXIST, so an earlier copy is never overwritten.
        // Mode 0600 keeps the record readable by its owner only.
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return {QString(), WriteOutcome::failure(reasonFor(errno, QStringLiteral("the settings folder")))};
        int error = 0;
        for (qsizetype done = 0; done < contents.size() && error == 0;) {
            const ssize_t n = ::write(fd, contents.constData() + done, std::size_t(contents.size() - done));
            if (n < 0 && errno != EINTR) error = errno;
            if (n > 0) done += n;
        }
        // The caller may replace the original once it has the path, so the copy must be on disk
        // first.
        if (error == 0 && ::fsync(fd) != 0) error = errno;
        ::close(fd);
        // A partly written copy is deleted, so a path is returned only for a complete one.
        if (error != 0) {
            ::unlink(native.constData());
            return {QString(), WriteOutcome::failure(reasonFor(error, QStringLiteral("the settings folder")))};
        }
        syncFolder(path);
        return {path, {}};
    }
    return {QString(), WriteOutcome::failure(QStringLiteral("too many copies were made this second"))};
}

// A temporary object works out the file name and finds the records that others left under it,
// since the map outlives them.
WriteOutcome Preferences::retryUnsaved() { return Preferences().flush(); }

bool Preferences::hasUnsaved() {
    QMutexLocker locker(&unsaved().mutex);
    return !unsaved().files.isEmpty();
}

}  // namespace veltrane
