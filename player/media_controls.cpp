// SPDX-License-Identifier: GPL-3.0-or-later
#include "media_controls.h"

#include "bus_publication.h"
#include "mpris_player_adaptor.h"
#include "mpris_root_adaptor.h"


#include <atomic>
#include <cstdio>
#include <optional>
#include <utility>

namespace veltrane {

namespace {

// Puts the player on the session bus for as long as a MediaControls lives. The constructor
// attaches both adaptors before it publishes the object, so clients never find it half built, and
// the destructor withdraws the name and the object only if publishing succeeded. Failures end in
// sayOnce, whose atomic flag lets one message through per process, however many instances fail.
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
        // The result is dereferenced untested: for an unconnected bus publishOnBus must return a
        // reason.
        sayOnce(*publishOnBus(bus_, QString::fromLatin1(kObjectPath), QString::fromLatin1(kServiceName), this));
        return;
    }
    auto* root = new MprisRootAdaptor(this, std::move(raise), std::move(quit));
    auto* playerAdaptor = new MprisPlayerAdaptor(this, player, bus_, QString::fromLatin1(kObjectPath));
    if (const std::optional<QString> why =
            publishOnBus(bus_, QString::fromLatin1(kObjectPath), QString::fromLatin1(kServiceName), this)) {
        // Nothing is sent, nor asked of the player, from a place not on the bus.
        delete playerAdaptor;
        delete root;
        sayOnce(*why);
        return;
    }
    registered_ = true;
}

MediaControls::~MediaControls() {
    if (!registered_) return;
    // The name goes first, so clients do not find it without its object.
    bus_.unregisterService(QString::fromLatin1(kServiceName));
    bus_.unregisterObject(QString::fromLatin1(kObjectPath));
}

}  // namespace veltrane
