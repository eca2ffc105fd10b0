// SPDX-License-Identifier: GPL-3.0-or-later
// Entry point of the Qt test programs: a real application object on the
// offscreen platform, with settings and runtime files in a fresh temporary
// home so no test touches the user's own records.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    const QByteArray config = QDir(home.path()).filePath(QStringLiteral("config")).toUtf8();
    const QByteArray runtime = QDir(home.path()).filePath(QStringLiteral("runtime")).toUtf8();
    QDir().mkpath(QString::fromUtf8(config));
    QDir().mkpath(QString::fromUtf8(runtime));
    QFile::setPermissions(QString::fromUtf8(runtime), QFileDevice::ReadOwner |
                                                          QFileDevice::WriteOwner |
                                                          QFileDevice::ExeOwner);
    setenv("XDG_CONFIG_HOME", config.constData(), 1);
    setenv("XDG_CACHE_HOME", QDir(home.path()).filePath(QStringLiteral("cache")).toUtf8().constData(), 1);
    if (!getenv("VELTRANE_KEEP_RUNTIME_DIR")) setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
