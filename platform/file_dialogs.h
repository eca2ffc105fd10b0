// SPDX-License-Identifier: GPL-3.0-or-later
// Choosing files to open or a place to save, without blocking the caller:
// the answer arrives later through the callback (empty when cancelled).
#pragma once

#include <QString>
#include <QStringList>

#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

class QFileDialog;
class QWidget;

namespace veltrane {

struct OpenFilesRequest {
    QString title;
    QStringList nameFilters;  // e.g. "Veltrane profiles (*.json)"
    bool multiple = false;
    QString acceptLabel;      // the confirm button's text, empty for the default
};

struct SaveFileRequest {
    QString title;
    QStringList nameFilters;
    QString suggestedName;    // e.g. "Veltrane Profile.json"
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    virtual void chooseFilesToOpen(const OpenFilesRequest& request,
                                   std::function<void(QStringList paths)> done) = 0;
    virtual void chooseFileToSave(const SaveFileRequest& request,
                                  std::function<void(std::optional<QString> path)> done) = 0;
};

// The desktop's own dialogs (QFileDialog), shown with open() so the event loop
// keeps running. Name filters limit what can be picked; a save dialog adds the
// first filter's extension when the typed name has none and asks before
// replacing a file. Destroying this object closes its open dialogs without
// answering them.
class SystemFileDialogs final : public FileDialogs {
public:
    explicit SystemFileDialogs(QWidget* parent = nullptr);
    ~SystemFileDialogs() override;

    void chooseFilesToOpen(const OpenFilesRequest& request,
                           std::function<void(QStringList paths)> done) override;
    void chooseFileToSave(const SaveFileRequest& request,
                          std::function<void(std::optional<QString> path)> done) override;

private:
    QFileDialog* makeDialog(const QString& title, const QStringList& nameFilters);
    void remember(const QString& path);

    QWidget* parent_;
    QString directory_;  // where the next dialog starts
    QList<QPointer<QFileDialog>> dialogs_;
};

}  // namespace veltrane
