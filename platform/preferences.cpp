// SPDX-License-Identifier: GPL-3.0-or-later
#include "preferences.h"

#include <QFile>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

namespace veltrane {

namespace {

const QString kName = QStringLiteral("Veltrane");

// What a settings file is when it is not a file we may read and replace;
// empty when it is a regular file or absent.
QString unusable(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat link {};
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
    return S_ISLNK(link.st_mode) ? QStringLiteral("a link to ") + kind : kind;
}

// Once per file and run, whichever Preferences object finds it first.
void sayOnce(const QString& path, const QString& line) {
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

MemoryRecords& memory() {
    static MemoryRecords records;
    return records;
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
    QStringList fallbacks{home + QLatin1Char('/') + kName + QStringLiteral(".conf")};
    for (const QString& folder : folders) {
        if (folder == home) continue;
        fallbacks << folder + QLatin1Char('/') + kName + QLatin1Char('/') + kName + QStringLiteral(".conf")
                  << folder + QLatin1Char('/') + kName + QStringLiteral(".conf");
    }
    for (const QString& fallback : fallbacks) {
        const QString kind = unusable(fallback);
        if (kind.isEmpty()) continue;
        fallbacksUsable = false;
        sayOnce(fallback, QStringLiteral("Veltrane leaves the settings file %1 alone: it is %2, not a regular "
                                         "file. It is not read in this run.").arg(fallback, kind));
    }
    if (fallbacksUsable)
        settings_ = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, kName, kName);
    else
        settings_ = std::make_unique<QSettings>(fileName_, QSettings::NativeFormat);  // that file alone
}

QVariant Preferences::value(const QString& key) const {
    if (!settings_) {
        QMutexLocker locker(&memory().mutex);
        return memory().values.value(key);
    }
    settings_->sync();
    return settings_->value(key);
}

std::optional<QByteArray> Preferences::data(const QString& key) const {
    const QVariant v = value(key);
    if (v.typeId() != QMetaType::QByteArray) return std::nullopt;
    return v.toByteArray();
}

void Preferences::setData(const QString& key, const QByteArray& value) { write(key, value); }

std::optional<QString> Preferences::text(const QString& key) const {
    const QVariant v = value(key);
    if (v.typeId() != QMetaType::QString) return std::nullopt;
    return v.toString();
}

void Preferences::setText(const QString& key, const QString& value) { write(key, value); }

std::optional<bool> Preferences::boolean(const QString& key) const {
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    // The text format keeps Booleans as words.
    if (v.typeId() == QMetaType::QString) {
        if (v.toString() == QLatin1String("true")) return true;
        if (v.toString() == QLatin1String("false")) return false;
    }
    return std::nullopt;
}

void Preferences::setBoolean(const QString& key, bool value) { write(key, value); }

std::optional<QMap<QString, QString>> Preferences::dictionary(const QString& key) const {
    const QVariant v = value(key);
    if (v.typeId() != QMetaType::QVariantMap) return std::nullopt;
    QMap<QString, QString> result;
    const QVariantMap map = v.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QString) return std::nullopt;
        result.insert(it.key(), it.value().toString());
    }
    return result;
}

void Preferences::setDictionary(const QString& key, const QMap<QString, QString>& value) {
    QVariantMap map;
    for (auto it = value.cbegin(); it != value.cend(); ++it) map.insert(it.key(), it.value());
    write(key, map);
}

bool Preferences::contains(const QString& key) const {
    if (!settings_) {
        QMutexLocker locker(&memory().mutex);
        return memory().values.contains(key);
    }
    settings_->sync();
    return settings_->contains(key);
}

void Preferences::remove(const QString& key) {
    if (!settings_) {
        QMutexLocker locker(&memory().mutex);
        memory().values.remove(key);
        return;
    }
    settings_->remove(key);
    settings_->sync();
}

QVariant Preferences::raw(const QString& key) const { return value(key); }

void Preferences::setRaw(const QString& key, const QVariant& value) { write(key, value); }

QString Preferences::fileName() const { return settings_ ? settings_->fileName() : fileName_; }

void Preferences::write(const QString& key, const QVariant& value) {
    if (!settings_) {
        QMutexLocker locker(&memory().mutex);
        memory().values.insert(key, value);
        return;
    }
    settings_->setValue(key, value);
    // Written through at once: a crash must not lose a saved record.
    settings_->sync();
}

}  // namespace veltrane
