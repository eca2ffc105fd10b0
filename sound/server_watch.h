// SPDX-License-Identifier: GPL-3.0-or-later
// Tells when the audio server may have come back, so that waiting for it
// needs no fast polling.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

#include <memory>

namespace veltrane {

class ServerWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // While watching, serverMayAnswer() follows each change that may mean the server is back.
    virtual void setWatching(bool watching) = 0;

signals:
    void serverMayAnswer();
};

// PipeWire's socket: $PIPEWIRE_REMOTE (or "pipewire-0") in $PIPEWIRE_RUNTIME_DIR
// (or $XDG_RUNTIME_DIR), read when the watch begins, as a client would connect.
class PipeWireSocketWatch final : public ServerWatch {
    Q_OBJECT
public:
    using ServerWatch::ServerWatch;
    void setWatching(bool watching) override;
    // Where the server's socket is expected now; empty when no directory is known.
    static QString socketPath();

private:
    std::unique_ptr<QFileSystemWatcher> watcher_;
    QString socket_;
};

}  // namespace veltrane
