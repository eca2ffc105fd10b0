// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace.h"

#include <QDesktopServices>

namespace veltrane {

bool SystemWorkspace::openUrl(const QUrl& url) {
    if (!url.isValid()) return false;
    return QDesktopServices::openUrl(url);
}

}  // namespace veltrane
