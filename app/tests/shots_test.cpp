// SPDX-License-Identifier: GPL-3.0-or-later
// veltrane-shots as the README runs it: every picture written, the panel's
// three states and its menus at the panel's width, and no QML warning on
// the way (a binding that fails still draws a picture).
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Runs the screenshot program three times as a child process (light, dark and German), each into
// its own subdirectory of one temporary directory. Each run must end normally with code 0 and
// leave no QML error marks on its error stream. Only then are the pictures looked at: their number
// is compared with the lines printed, and a fixed set is opened and measured.
TEST(VeltraneShots, WritesThePanelAndTheStudioPagesWithoutAWarning) {
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    // The output directory comes last in each list, because the checks below find it again with
    // arguments.last().
    for (const QStringList& arguments : {QStringList{out.filePath("light")}, QStringList{"--dark", out.filePath("dark")},
                                         QStringList{"--lang", "de_DE.UTF-8", out.filePath("german")}}) {
        QProcess shots;
        shots.start(QStringLiteral(VELTRANE_SHOTS), arguments);
        ASSERT_TRUE(shots.waitForFinished(120000));
        const QString err = QString::fromUtf8(shots.readAllStandardError());
        EXPECT_EQ(shots.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(shots.exitCode(), 0) << err.toStdString();
        // QML messages carry the URL of the source file, so "qrc:" catches warnings that are
        // neither of the two JavaScript error types.
        EXPECT_FALSE(err.contains("qrc:")) << err.toStdString();
        EXPECT_FALSE(err.contains("TypeError")) << err.toStdString();
        EXPECT_FALSE(err.contains("ReferenceError")) << err.toStdString();

        const QDir dir(arguments.last());
        const QStringList written = dir.entryList({"*.png"}, QDir::Files);
        const QStringList printed =
            QString::fromUtf8(shots.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // One printed line stands for one picture; skipping empty parts keeps the final newline
        // from counting as another.
        EXPECT_EQ(printed.size(), written.size());
        for (const char* panel : {"panel-stopped", "panel-listening", "panel-passthrough", "panel-preset-menu",
                                  "panel-release-menu"}) {
            const QImage image(dir.filePath(QString(panel) + ".png"));
            ASSERT_FALSE(image.isNull()) << panel;
            EXPECT_EQ(image.width(), 340) << panel;
            EXPECT_GT(image.height(), 300) << panel;
        }
        for (const char* studio : {"studio-first-open-760x540", "studio-first-open-960x700", "studio-help-960x700",
                                   "studio-settings-960x700", "playlist-empty-960x700", "radio-loaded-960x700"}) {
            const QImage image(dir.filePath(QString(studio) + ".png"));
            ASSERT_FALSE(image.isNull()) << studio;
            // The expected size is the part of the name after the last dash:
            // "studio-first-open-760x540" gives "760x540".
            EXPECT_EQ(QString("%1x%2").arg(image.width()).arg(image.height()),
                      QString(studio).section('-', -1)) << studio;
        }
    }
}

}  // namespace
