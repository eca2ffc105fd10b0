// SPDX-License-Identifier: GPL-3.0-or-later
// A desktop notification through org.freedesktop.Notifications on the session
// bus, for what the application must say once where it has no window to say
// it in. The call is not waited for; where no server answers (none runs, or
// there is no session bus), `unavailable` runs instead, so the caller can say
// it another way. Main thread only.
#pragma once

#include <QString>

#include <functional>

namespace veltrane {

class DesktopNotifications {
public:
    // Summary and body as the user reads them; the application's icon and
    // desktop entry go with them.
    static void notify(const QString& summary, const QString& body, std::function<void()> unavailable);
};

}  // namespace veltrane
