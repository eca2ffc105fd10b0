// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripted_alerts.h"

namespace veltrane {

// Records each alert and uses up one queued title per call, even when no button matches it.
int ScriptedAlerts::run(const Alert& alert) {
    shown_.append(alert);
    if (answers_.isEmpty()) return 0;
    const qsizetype chosen = alert.buttons.indexOf(answers_.takeFirst());
    return chosen >= 0 ? int(chosen) : 0;
}

}  // namespace veltrane
