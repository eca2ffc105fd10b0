// SPDX-License-Identifier: GPL-3.0-or-later
#include "server_watch.h"

#include <QDir>
#include <QFileInfo>

namespace veltrane {

QString PipeWireSocketWatch::socketPath() {
    QString name = qEnvironmentVariable("PIPEWIRE_REMOTE");
    if (name.isEmpty()) name = QStringLiteral("pipewire-0");
    if (QDir::isAbsolutePath(name)) return name;
    QString directory = qEnvironmentVariable("PIPEWIRE_RUNTIME_DIR");
    if (directory.isEmpty()) directory = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (directory.isEmpty()) return {};
    return QDir(directory).filePath(name);
}

void PipeWireSocketWatch::setWatching(bool watching) {
    if (!watching) {
        watcher_.reset();
        return;
    }
    if (watcher_) return;
    socket_ = socketPath();
    if (socket_.isEmpty()) return;  // the caller's slow retries remain
    watcher_ = std::make_unique<QFileSystemWatcher>();
    // The server makes its socket anew when it starts, also over one a killed server left behind.
    watcher_->addPath(QFileInfo(socket_).absolutePath());
    connect(watcher_.get(), &QFileSystemWatcher::directoryChanged, this, [this] {
        if (QFileInfo::exists(socket_)) emit serverMayAnswer();
    });
}

}  // namespace veltrane
