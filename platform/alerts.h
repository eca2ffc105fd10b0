// SPDX-License-Identifier: GPL-3.0-or-later
// Modal alerts: a message, an informative text and a row of buttons. Showing
// one brings the application to the front, whatever else is active, and
// waits for the user's answer. All texts are plain text, never markup.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace veltrane {

enum class AlertIcon {
    Application,  // the application's own icon (the information icon when it has none)
    Information,
    Warning,
    Critical,
};

struct Alert {
    QString message;          // the bold first line
    QString informativeText;  // the sentence(s) under it
    // Titles from left to right; the first is the default (Return), the last
    // is the answer when the dialog is closed or Escape is pressed. Empty
    // means the single default button, "OK".
    QStringList buttons;
    AlertIcon icon = AlertIcon::Application;
};

class Alerts {
public:
    virtual ~Alerts() = default;
    // Shows `alert` modally on the GUI thread and returns the index of the
    // chosen button in `alert.buttons` (0 for the single default button).
    virtual int run(const Alert& alert) = 0;
};

// The desktop's dialogs (QMessageBox), raised and activated when shown.
class SystemAlerts : public Alerts {
public:
    int run(const Alert& alert) override;
};

}  // namespace veltrane
