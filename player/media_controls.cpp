// SPDX-License-Identifier: GPL-3.0-or-later
#include "media_controls.h"

#include "mpris_player_adaptor.h"
#include "mpris_root_adaptor.h"

#include <QDBusConnectionInterface>
#include <QDBusError>

#include <atomic>
#include <cstdio>
#include <utility>

namespace veltrane {

namespace {

void sayOnce(const QString& reason) {
    static std::atomic<bool> said{false};
    if (said.exchange(true)) return;
    std::fprintf(stderr, "Veltrane does not answer the desktop's media keys: %s\n", qPrintable(reason));
    std::fflush(stderr);
}

}  // namespace

MediaControls::MediaControls(AudioPlayer& player, std::function<void()> raise,
                             std::function<void()> quit, QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    if (!bus_.isConnected()) {
        const QString why = bus_.lastError().message();
        sayOnce(why.isEmpty() ? QStringLiteral("there is no session bus.")
                              : QStringLiteral("there is no session bus (%1).").arg(why));
        return;
    }
    const QString path = QString::fromLatin1(kObjectPath);
    const QString name = QString::fromLatin1(kServiceName);
    auto* root = new MprisRootAdaptor(this, std::move(raise), std::move(quit));
    auto* playerAdaptor = new MprisPlayerAdaptor(this, player, bus_, path);
    // Nothing is sent, nor asked of the player, from a place not on the bus.
    const auto withdraw = [&] {
        delete playerAdaptor;
        delete root;
    };
    if (!bus_.registerObject(path, this, QDBusConnection::ExportAdaptors)) {
        withdraw();
        sayOnce(QStringLiteral("%1 is already in use on the session bus.").arg(path));
        return;
    }
    // The object is in place before the name appears, so a client that sees
    // the name can ask at once.
    if (!bus_.registerService(name)) {
        bus_.unregisterObject(path);
        withdraw();
        const QString why = bus_.lastError().message();
        sayOnce(why.isEmpty() ? QStringLiteral("the name %1 is taken.").arg(name)
                              : QStringLiteral("the name %1 is taken (%2).").arg(name, why));
        return;
    }
    registered_ = true;
}

MediaControls::~MediaControls() {
    if (!registered_) return;
    bus_.unregisterService(QString::fromLatin1(kServiceName));
    bus_.unregisterObject(QString::fromLatin1(kObjectPath));
}

}  // namespace veltrane
