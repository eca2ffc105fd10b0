// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

namespace veltrane {

namespace {

// "JSON (*.json)" → "json"; none when the filter is not one plain extension.
QString extensionOf(const QString& nameFilter) {
    // Anchored at the end and limited to one pattern: "Images (*.png *.jpg)" and "Archive
    // (*.tar.gz)" both fail to match and give an empty string, as does "All files (*)".
    static const QRegularExpression single(QStringLiteral("\\(\\s*\\*\\.([A-Za-z0-9_-]+)\\s*\\)\\s*\\z"));
    const QRegularExpressionMatch match = single.match(nameFilter);
    return match.hasMatch() ? match.captured(1) : QString();
}

}  // namespace

SystemFileDialogs::SystemFileDialogs(QWidget* parent)
    : parent_(parent), directory_(QDir::homePath()) {}

SystemFileDialogs::~SystemFileDialogs() {
    // An entry is null once its dialog has been deleted, whether after its answer or along with
    // its parent widget.
    for (const QPointer<QFileDialog>& dialog : dialogs_) {
        if (!dialog) continue;
        // Closed unanswered: the callbacks may refer to whoever made us. Deleted
        // later, as this may run inside one of its own signals.
        QObject::disconnect(dialog, &QDialog::finished, nullptr, nullptr);
        dialog->hide();
        dialog->deleteLater();
    }
}

// The part common to opening and saving: a dialog starting in the remembered folder and tracked
// for the destructor. The caller sets the mode, connects the answer and opens it.
QFileDialog* SystemFileDialogs::makeDialog(const QString& title, const QStringList& nameFilters) {
    auto* dialog = new QFileDialog(parent_, title, directory_);
    if (!nameFilters.isEmpty()) dialog->setNameFilters(nameFilters);
    dialog->setWindowModality(Qt::ApplicationModal);
    // Drops the entries of dialogs deleted since, so the list doesn't grow with every use.
    dialogs_.removeAll(QPointer<QFileDialog>());
    dialogs_.append(dialog);
    return dialog;
}

// For "/home/u/sets/a.json" the next dialog starts in "/home/u/sets". Until a first choice is
// accepted, it is the home folder.
void SystemFileDialogs::remember(const QString& path) {
    const QString directory = QFileInfo(path).absolutePath();
    if (!directory.isEmpty()) directory_ = directory;
}

// Returns as soon as the dialog is shown. `done` must hold a function, as it is called without a
// check, and a cancelled dialog passes it an empty list.
void SystemFileDialogs::chooseFilesToOpen(const OpenFilesRequest& request,
                                          std::function<void(QStringList paths)> done) {
    QFileDialog* dialog = makeDialog(request.title, request.nameFilters);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!request.acceptLabel.isEmpty()) dialog->setLabelText(QFileDialog::Accept, request.acceptLabel);
    // Capturing `this` relies on the destructor disconnecting this signal, so the lambda can't
    // start once the object is gone.
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [this, dialog, done = std::move(done)](int result) {
                         QStringList paths;
                         if (result == QDialog::Accepted) paths = dialog->selectedFiles();
                         // Deferred because the dialog is still emitting its own signal here.
                         dialog->deleteLater();
                         if (!paths.isEmpty()) remember(paths.first());
                         // Last on purpose: the callback may destroy this object, and no member is
                         // touched after it.
                         done(paths);
                     });
    dialog->open();
}

void SystemFileDialogs::chooseFileToSave(const SaveFileRequest& request,
                                         std::function<void(std::optional<QString> path)> done) {
    QFileDialog* dialog = makeDialog(request.title, request.nameFilters);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Only the first filter counts, even if the user picks another. When it isn't a single plain
    // extension the suffix is empty, and the typed name stays as it is.
    if (!request.nameFilters.isEmpty()) dialog->setDefaultSuffix(extensionOf(request.nameFilters.first()));
    if (!request.suggestedName.isEmpty()) dialog->selectFile(request.suggestedName);
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [this, dialog, done = std::move(done)](int result) {
                         std::optional<QString> path;
                         // Without an accepted file `path` stays unset, so a cancelled dialog
                         // leaves the remembered folder alone and answers nullopt.
                         if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
                             path = dialog->selectedFiles().first();
                         dialog->deleteLater();
                         if (path) remember(*path);
                         done(path);
                     });
    dialog->open();
}

}  // namespace veltrane
