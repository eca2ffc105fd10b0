// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripted_file_dialogs.h"

#include <QMetaObject>

#include <utility>

namespace veltrane {

// Pairs scripted answers with dialog requests in order of arrival, whichever comes first. Requests
// and answers each have a queue, and adding to either calls match(), which takes one from both and
// posts the callback to the event loop.
ScriptedFileDialogs::ScriptedFileDialogs() = default;
ScriptedFileDialogs::~ScriptedFileDialogs() = default;

void ScriptedFileDialogs::answer(const QString& path) { answer(QStringList{path}); }

void ScriptedFileDialogs::answer(const QStringList& paths) {
    answers_.emplace_back(paths);
    match();
}

void ScriptedFileDialogs::cancel() {
    // A cancel takes a place in the queue like any other answer.
    answers_.emplace_back(std::nullopt);
    match();
}

void ScriptedFileDialogs::chooseFilesToOpen(const OpenFilesRequest& request,
                                            std::function<void(QStringList paths)> done) {
    openRequests_.append(request);
    waiting_.emplace_back([done = std::move(done)](std::optional<QStringList> answer) {
        // Cancelling and picking nothing look the same to this caller: an empty list.
        done(answer.value_or(QStringList()));
    });
    match();
}

void ScriptedFileDialogs::chooseFileToSave(const SaveFileRequest& request,
                                           std::function<void(std::optional<QString> path)> done) {
    saveRequests_.append(request);
    waiting_.emplace_back([done = std::move(done)](std::optional<QStringList> answer) {
        // An empty list counts as a cancel here, and of several paths the first is used.
        if (answer && !answer->isEmpty())
            done(answer->first());
        else
            done(std::nullopt);
    });
    match();
}

void ScriptedFileDialogs::match() {
    while (!answers_.empty() && !waiting_.empty()) {
        // Both entries leave their queues before the callback is posted, so each is used once.
        auto deliver = std::move(waiting_.front());
        waiting_.pop_front();
        std::optional<QStringList> answer = std::move(answers_.front());
        answers_.pop_front();
        // Through the event loop, like a real dialog; dropped if we are gone.
        QMetaObject::invokeMethod(
            &context_,
            [this, deliver = std::move(deliver), answer = std::move(answer)]() {
                // Counted first, so the callback already sees itself among the delivered answers.
                ++delivered_;
                deliver(answer);
            },
            Qt::QueuedConnection);
    }
}

}  // namespace veltrane
