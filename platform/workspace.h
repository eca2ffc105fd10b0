// SPDX-License-Identifier: GPL-3.0-or-later
// Opening addresses with the desktop's chosen application (a browser for
// "https"), as the user's double click would.
#pragma once

#include <QList>
#include <QUrl>

namespace veltrane {

class Workspace {
public:
    virtual ~Workspace() = default;
    // Hands `url` to the desktop; false when nothing could open it.
    virtual bool openUrl(const QUrl& url) = 0;
};

// QDesktopServices: the handler registered for the scheme, else xdg-open.
class SystemWorkspace : public Workspace {
public:
    bool openUrl(const QUrl& url) override;
};

}  // namespace veltrane
