// SPDX-License-Identifier: GPL-3.0-or-later
// Shared by the record fuzz targets: input as bytes, and a private settings
// location so that records can be read through the real settings file.
#pragma once

#include "fuzz_check.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

namespace veltrane::fuzz {

inline QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Settings values may hold any Qt type, images among them, which need the
// application object the real program has.
inline void startApplication() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "veltrane-fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication application(argc, argv);
}

// A settings file of its own for each input: QSettings caches what it parsed
// by path and decides on a reread by size and time stamp, which two inputs of
// one length written within a millisecond would share.
class SettingsFiles {
public:
    SettingsFiles() : root_(QDir::tempPath() + QStringLiteral("/veltrane-fuzz-XXXXXX")) {}

    // Points the user settings at a new directory and returns the file path
    // there that Preferences will read.
    QString next() {
        const QString dir = root_.path() + QLatin1Char('/') + QString::number(counter_++);
        QDir().mkpath(dir + QStringLiteral("/Veltrane"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir);
        return dir + QStringLiteral("/Veltrane/Veltrane.conf");
    }

    // A new settings file holding exactly these bytes; its path.
    QString holding(const uint8_t* data, size_t size) {
        const QString path = next();
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly), "the settings file opens");
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
        return path;
    }

    void clear(const QString& file) {
        QDir(QFileInfo(file).absolutePath() + QStringLiteral("/..")).removeRecursively();
    }

private:
    QTemporaryDir root_;
    quint64 counter_ = 0;
};

// The settings files of a target that reads its input as a settings file,
// with the application they need; first called from LLVMFuzzerInitialize.
inline SettingsFiles& settingsFiles() {
    static SettingsFiles* files = [] {
        startApplication();
        return new SettingsFiles;  // outlives every input
    }();
    return *files;
}

}  // namespace veltrane::fuzz
