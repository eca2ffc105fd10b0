// SPDX-License-Identifier: GPL-3.0-or-later
#include "output_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace veltrane {

namespace {

// Decides how an output path may be written by looking at what it names, without opening or
// creating it. resolveOutputTarget() walks links one at a time until it reaches something else or
// nothing, then answers Replace, Stream or Refused. The two checks after it serve the moment of
// writing: replaceableNow() looks at the name again before a rename, and isStreamDescriptor() asks
// about the open descriptor itself, which a changed name can't mislead.
constexpr int kMaxLinks = 40;  // as the kernel's own limit on a path

// "out/a.wav" gives "out", "a.wav" gives "." and "/a.wav" gives "/", so a link's text can be
// appended after a slash.
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

OutputTarget refused(const std::string& path, std::string reason) {
    return {OutputTarget::Kind::Refused, path, std::move(reason)};
}

}  // namespace

OutputTarget resolveOutputTarget(const std::string& given) {
    std::string path = given;
    for (int links = 0;; ++links) {
        struct stat info {};
        // lstat, not stat: stat would follow the links itself and hide the final target's path,
        // which the rename needs.
        if (::lstat(path.c_str(), &info) != 0) {
            if (errno == ENOENT) return {OutputTarget::Kind::Replace, path, {}};
            return refused(path, std::strerror(errno));
        }
        if (S_ISLNK(info.st_mode)) {
            // Forty links are followed and the next is refused, so a loop of links ends here.
            if (links == kMaxLinks) return refused(path, std::strerror(ELOOP));
            // readlink cuts long text silently, so the buffer has spare room: a 10-byte link gets
            // 12, and a result filling all 12 may be cut and is read again. That retry uses up one
            // of the forty rounds. Where the size is reported as 0, 257 bytes are tried.
            std::vector<char> target(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 2);
            const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
            if (length < 0) return refused(path, std::strerror(errno));
            if (static_cast<size_t>(length) >= target.size()) continue;  // grew meanwhile: read again
            const std::string text(target.data(), static_cast<size_t>(length));
            if (text.empty()) return refused(path, std::strerror(ENOENT));
            // "/music/out.wav" linking to "../x.wav" becomes "/music/../x.wav"; the ".." is left
            // to the kernel, since "music" may itself be a link.
            path = text.front() == '/' ? text : folderOf(path) + "/" + text;
            continue;
        }
        if (S_ISREG(info.st_mode)) return {OutputTarget::Kind::Replace, path, {}};
        if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)) return {OutputTarget::Kind::Stream, path, {}};
        if (S_ISDIR(info.st_mode)) return refused(path, "it is a folder");
        if (S_ISSOCK(info.st_mode)) return refused(path, "it is a socket");
        if (S_ISBLK(info.st_mode)) return refused(path, "it is a block device");
        return refused(path, "it is not a regular file");
    }
}

bool replaceableNow(const std::string& path) {
    struct stat info {};
    // A link fails this check even when it leads to a regular file, as the rename would replace
    // the link itself.
    if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT;
    return S_ISREG(info.st_mode);
}

bool isStreamDescriptor(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode));
}

}  // namespace veltrane
