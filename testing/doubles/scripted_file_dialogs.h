// SPDX-License-Identifier: GPL-3.0-or-later
// File dialogs for tests: each request is recorded and answered from a queue,
// through the event loop as a real dialog would, never inside the call. A
// request that finds no queued answer waits, like an open dialog, until one is
// queued.
#pragma once

#include "file_dialogs.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

namespace veltrane {

class ScriptedFileDialogs final : public FileDialogs {
public:
    ScriptedFileDialogs();
    ~ScriptedFileDialogs() override;

    // The next dialog picks this file (or, to save, this place).
    void answer(const QString& path);
    // The next open dialog picks these files; a save dialog takes the first.
    void answer(const QStringList& paths);
    // The next dialog is cancelled.
    void cancel();

    void chooseFilesToOpen(const OpenFilesRequest& request,
                           std::function<void(QStringList paths)> done) override;
    void chooseFileToSave(const SaveFileRequest& request,
                          std::function<void(std::optional<QString> path)> done) override;

    // Every request seen, in order.
    QList<OpenFilesRequest> openRequests() const { return openRequests_; }
    QList<SaveFileRequest> saveRequests() const { return saveRequests_; }
    // Dialogs shown and not answered yet, answers not yet taken, and answers
    // handed to their callbacks.
    int waitingDialogs() const { return int(waiting_.size()); }
    int queuedAnswers() const { return int(answers_.size()); }
    int deliveredAnswers() const { return delivered_; }

private:
    void match();

    QObject context_;
    std::deque<std::optional<QStringList>> answers_;  // none: cancel
    std::deque<std::function<void(std::optional<QStringList>)>> waiting_;
    QList<OpenFilesRequest> openRequests_;
    QList<SaveFileRequest> saveRequests_;
    int delivered_ = 0;
};

}  // namespace veltrane
