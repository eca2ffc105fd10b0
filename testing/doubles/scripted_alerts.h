// SPDX-License-Identifier: GPL-3.0-or-later
// Alerts for tests: records every alert and answers without showing anything.
#pragma once

#include "alerts.h"

namespace veltrane {

class ScriptedAlerts : public Alerts {
public:
    // Queues the answers of the next alerts, by button title. An alert whose
    // queued title is not among its buttons, or with nothing queued, gets
    // its first (default) button.
    void answerWith(const QString& buttonTitle) { answers_.append(buttonTitle); }

    int run(const Alert& alert) override;

    const QList<Alert>& shown() const { return shown_; }
    void clear() { shown_.clear(); }

private:
    QStringList answers_;
    QList<Alert> shown_;
};

}  // namespace veltrane
