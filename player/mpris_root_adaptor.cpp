// SPDX-License-Identifier: GPL-3.0-or-later
#include "mpris_root_adaptor.h"

#include "bundle_info.h"

#include <QMetaObject>

#include <utility>

namespace veltrane {

MprisRootAdaptor::MprisRootAdaptor(QObject* object, std::function<void()> raise,
                                   std::function<void()> quit)
    : QDBusAbstractAdaptor(object),
      desktopEntry_(BundleInfo::builtIn().identifier),
      raise_(std::move(raise)),
      quit_(std::move(quit)) {}

QString MprisRootAdaptor::identity() const {
    return QStringLiteral("Veltrane");
}

// Queued, so the answer goes out before a window opens or the quit begins.
void MprisRootAdaptor::Raise() {
    QMetaObject::invokeMethod(
        this, [this] { if (raise_) raise_(); }, Qt::QueuedConnection);
}

void MprisRootAdaptor::Quit() {
    QMetaObject::invokeMethod(
        this, [this] { if (quit_) quit_(); }, Qt::QueuedConnection);
}

}  // namespace veltrane
