// SPDX-License-Identifier: GPL-3.0-or-later
// A folder made read-only for the calling thread while the object lives, for
// tests of write failures. Under root, which may write anywhere, the thread
// also gives up the capabilities that override file permissions until then.
#pragma once

#include <QString>

namespace veltrane::testing {

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& path);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // False when the folder could not be made read-only for this thread.
    bool effective() const { return effective_; }

private:
    QString path_;
    bool droppedCapabilities_ = false;
    bool effective_ = false;
};

}  // namespace veltrane::testing
