// SPDX-License-Identifier: GPL-3.0-or-later
#include "read_only_folder.h"

#include <QFile>
#include <QTemporaryFile>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace veltrane::testing {

namespace {

// Takes write permission off a folder and, when the effective user is root, drops the two
// capabilities that override permission bits, then tries to create a probe file to learn whether
// writes now fail. The destructor has to run on the same thread, since it raises that thread's
// capabilities again.
constexpr QFileDevice::Permissions kReadOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                               QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                               QFileDevice::ReadOther | QFileDevice::ExeOther;

// Capabilities are per thread; only the effective set changes, so they can be raised again.
bool setOverrideCapabilities(bool raised) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    // The capabilities are numbers 1 and 2, so the mask is 6 and lies in data[0]; data[1] goes
    // back as it was read.
    const __u32 mask = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    if (raised)
        data[0].effective |= mask & data[0].permitted;
    else
        data[0].effective &= ~mask;
    return syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

ReadOnlyFolder::ReadOnlyFolder(const QString& path) : path_(path) {
    if (!QFile::setPermissions(path_, kReadOnly)) return;
    if (::geteuid() == 0) droppedCapabilities_ = setOverrideCapabilities(false);
    QTemporaryFile probe(path_ + QStringLiteral("/probe-XXXXXX"));
    // Failing to open the probe is the wanted result.
    effective_ = !probe.open();
}

ReadOnlyFolder::~ReadOnlyFolder() {
    if (droppedCapabilities_) setOverrideCapabilities(true);
    QFile::setPermissions(path_, kReadOnly | QFileDevice::WriteOwner);
}

}  // namespace veltrane::testing
