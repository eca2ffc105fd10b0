// Choosing files to open or a place to save, without blocking the caller:
// the answer arrives later through the callback (empty when cancelled).
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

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

}  // namespace veltrane
