// SPDX-License-Identifier: GPL-3.0-or-later
// A small tmpfs mounted over a folder while the object lives, for tests of a
// full disk. Mounting needs root; effective() says whether it worked.
#pragma once

#include <QString>

namespace veltrane::testing {

class SmallTmpfs {
public:
    SmallTmpfs(const QString& path, qint64 bytes);
    ~SmallTmpfs();
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool effective() const { return mounted_; }
    // Takes every free byte with a filler file; false when it could not.
    bool fill();
    // Gives the filler's space back.
    void makeRoom();

private:
    QString path_;
    bool mounted_ = false;
};

}  // namespace veltrane::testing
