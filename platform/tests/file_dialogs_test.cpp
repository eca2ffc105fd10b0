// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_dialogs.h"
#include "scripted_file_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using veltrane::OpenFilesRequest;
using veltrane::SaveFileRequest;
using veltrane::ScriptedFileDialogs;
using veltrane::SystemFileDialogs;

namespace {

QFileDialog* shownDialog() {
    QFileDialog* found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QFileDialog*>(widget);
                if (dialog && dialog->isVisible()) found = dialog;
            }
            return found != nullptr;
        },
        5000);
    return found;
}

// Needed because a dialog can remain visible for a moment after it was answered. The result is
// false if one is still showing after five seconds.
bool noDialogShown() {
    return QTest::qWaitFor(
        [] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (qobject_cast<QFileDialog*>(widget) && widget->isVisible()) return false;
            return true;
        },
        5000);
}

class FileDialogsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Creates the file for real, since a dialog in ExistingFile mode accepts only what exists.
    // Returns the absolute path, the form in which the answers are compared.
    QString makeFile(const QString& name) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
        return QFileInfo(file).absoluteFilePath();
    }
    QTemporaryDir dir;
};

}  // namespace

TEST_F(FileDialogsTest, OpenDialogIsLimitedToItsFiltersAndAnswersLater) {
    const QString chosen = makeFile("Warm.json");
    SystemFileDialogs dialogs;
    // Stays empty until the callback runs, which separates no answer yet from an answer with no
    // files.
    std::optional<QStringList> answer;
    OpenFilesRequest request;
    request.title = "Pick";
    request.nameFilters = {"JSON (*.json)"};
    request.acceptLabel = "Import";
    dialogs.chooseFilesToOpen(request, [&](QStringList paths) { answer = paths; });
    EXPECT_FALSE(answer);  // the call does not wait for the user

    QFileDialog* dialog = shownDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->nameFilters(), QStringList{"JSON (*.json)"});
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(dialog->windowTitle(), "Pick");
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Import");
    dialog->selectFile(chosen);
    // The cast is needed because QFileDialog declares accept() protected, while it is public in
    // QDialog. The call is virtual, so QFileDialog's own checks still run.
    static_cast<QDialog*>(dialog)->accept();  // as the Save or Open button does
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    EXPECT_EQ(*answer, QStringList{chosen});
}

TEST_F(FileDialogsTest, SeveralFilesMayBeAskedFor) {
    SystemFileDialogs dialogs;
    OpenFilesRequest request;
    request.multiple = true;
    std::optional<QStringList> answer;
    dialogs.chooseFilesToOpen(request, [&](QStringList paths) { answer = paths; });
    QFileDialog* dialog = shownDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    dialog->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    // Cancelling is reported as an empty list, so the callback runs whether or not a file was
    // picked.
    EXPECT_TRUE(answer->isEmpty());
}

TEST_F(FileDialogsTest, SaveDialogOffersTheSuggestedNameAndAddsTheExtension) {
    SystemFileDialogs dialogs;
    SaveFileRequest request;
    request.nameFilters = {"JSON (*.json)"};
    request.suggestedName = "Veltrane Profile.json";
    // The outer optional says whether the callback has run, the inner one whether a path was
    // chosen. A single optional could not tell a cancelled dialog from one still open.
    std::optional<std::optional<QString>> answer;
    dialogs.chooseFileToSave(request, [&](std::optional<QString> path) { answer = path; });
    EXPECT_FALSE(answer);

    QFileDialog* dialog = shownDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->nameFilters(), QStringList{"JSON (*.json)"});
    ASSERT_FALSE(dialog->selectedFiles().isEmpty());
    EXPECT_EQ(QFileInfo(dialog->selectedFiles().first()).fileName(), "Veltrane Profile.json");

    // The name is given without an extension, and the file does not exist. The answer must still
    // end in .json, which the request's filter implies.
    dialog->selectFile(dir.filePath("Evening"));
    static_cast<QDialog*>(dialog)->accept();  // as the Save or Open button does
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    EXPECT_EQ(*answer, std::optional<QString>(dir.filePath("Evening.json")));
}

TEST_F(FileDialogsTest, ACancelledSaveAnswersNone) {
    SystemFileDialogs dialogs;
    std::optional<std::optional<QString>> answer;
    dialogs.chooseFileToSave({}, [&](std::optional<QString> path) { answer = path; });
    QFileDialog* dialog = shownDialog();
    ASSERT_TRUE(dialog);
    dialog->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    // Dereferenced first, so this compares the inner value: an answer has come, and it holds no
    // path.
    EXPECT_EQ(*answer, std::nullopt);
}

TEST_F(FileDialogsTest, TheNextDialogStartsWhereTheLastChoiceWas) {
    const QString chosen = makeFile("First.json");
    // One object serves both dialogs, because the folder of the last choice has to carry over from
    // the first to the second.
    SystemFileDialogs dialogs;
    int answers = 0;
    dialogs.chooseFilesToOpen({}, [&](QStringList) { ++answers; });
    QFileDialog* first = shownDialog();
    ASSERT_TRUE(first);
    first->selectFile(chosen);
    static_cast<QDialog*>(first)->accept();  // as the Save or Open button does
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers == 1; }, 5000));
    // Without this wait shownDialog() could return the first dialog again while it is closing.
    ASSERT_TRUE(noDialogShown());

    dialogs.chooseFileToSave({}, [&](std::optional<QString>) { ++answers; });
    QFileDialog* second = shownDialog();
    ASSERT_TRUE(second);
    // Both sides are made canonical, so a symbolic link in the path of the temporary folder does
    // not make equal folders look different.
    EXPECT_EQ(QDir(second->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
    second->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers == 2; }, 5000));
}

TEST_F(FileDialogsTest, DestroyingTheDialogsClosesOpenOnesUnanswered) {
    // Declared outside the block, so the callback's reference stays valid even if an answer were
    // delivered after the dialogs are destroyed.
    bool answered = false;
    {
        SystemFileDialogs dialogs;
        dialogs.chooseFilesToOpen({}, [&](QStringList) { answered = true; });
        ASSERT_TRUE(shownDialog());
    }
    EXPECT_TRUE(noDialogShown());
    // Runs events that are already pending, so an answer queued during destruction would be
    // noticed.
    QTest::qWait(0);
    EXPECT_FALSE(answered);
}

// Answers given ahead are matched to requests in the order they were made. Here the first two
// requests use up the queued path and the cancellation, and the third finds the queue empty.
TEST(ScriptedFileDialogsTest, AnswersInOrderThroughTheEventLoopAndRecordsRequests) {
    ScriptedFileDialogs dialogs;
    QStringList log;
    dialogs.answer("/tmp/a.json");
    dialogs.cancel();

    OpenFilesRequest open;
    open.nameFilters = {"Audio (*.wav)"};
    dialogs.chooseFilesToOpen(open, [&](QStringList paths) { log << "open:" + paths.join(','); });
    SaveFileRequest save;
    save.suggestedName = "x.json";
    dialogs.chooseFileToSave(save, [&](std::optional<QString> path) {
        log << "save:" + path.value_or("none");
    });
    // A third dialog waits until the test answers it.
    dialogs.chooseFilesToOpen({}, [&](QStringList paths) { log << "open:" + paths.join(','); });
    // Two answers were ready before the requests came, yet neither callback has run, since
    // delivery waits for the event loop as with a real dialog.
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(dialogs.waitingDialogs(), 1);

    // Goes straight to the waiting third dialog, so that nothing is queued or waiting at the end.
    dialogs.answer(QStringList{"/tmp/b.wav", "/tmp/c.wav"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.deliveredAnswers() == 3; }, 5000));
    EXPECT_EQ(log, (QStringList{"open:/tmp/a.json", "save:none", "open:/tmp/b.wav,/tmp/c.wav"}));
    // Requests are recorded by kind: two to open and one to save, though the calls were
    // interleaved.
    ASSERT_EQ(dialogs.openRequests().size(), 2);
    EXPECT_EQ(dialogs.openRequests()[0].nameFilters, QStringList{"Audio (*.wav)"});
    ASSERT_EQ(dialogs.saveRequests().size(), 1);
    EXPECT_EQ(dialogs.saveRequests()[0].suggestedName, "x.json");
    EXPECT_EQ(dialogs.queuedAnswers(), 0);
    EXPECT_EQ(dialogs.waitingDialogs(), 0);
}
