// SPDX-License-Identifier: GPL-3.0-or-later
// Where a command may write a file the user named, so that no command of
// Veltrane ever turns a device, a FIFO or a symbolic link into a regular file.
// Pure C++ (POSIX), shared by veltrane-render and the profile export.
//
//   - a regular file, or nothing yet: write a temporary file beside it and
//     rename it onto the name at the end (readers never see half a file);
//   - a character device or a FIFO (/dev/null, a pipe to a player): write to
//     it directly, no temporary file and no rename;
//   - a symbolic link: the same rules for its final target; the link stays;
//   - anything else (a directory, a socket, a block device): refused.
#pragma once

#include <string>

namespace veltrane {

struct OutputTarget {
    enum class Kind {
        Replace,  // temporary file beside `path`, renamed onto `path`
        Stream,   // open `path` and write to it in place
        Refused,  // `reason` says why
    };
    Kind kind = Kind::Refused;
    std::string path;    // the final target: every link followed
    std::string reason;  // for Refused, e.g. "it is a socket"
};

// Follows links (relative ones from the link's own folder, at most 40) and
// looks at what the final name is.
OutputTarget resolveOutputTarget(const std::string& path);

// Just before a rename: `path` is still absent or a regular file, so the
// rename replaces no device, FIFO or link that appeared meanwhile.
bool replaceableNow(const std::string& path);

// Whether an open descriptor of a Stream target really is a character device
// or a FIFO (the name may have changed between the look and the open).
bool isStreamDescriptor(int fd);

}  // namespace veltrane
