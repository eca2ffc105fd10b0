// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's clipboard, for plain text.
#pragma once

#include <QString>

namespace veltrane {

class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    // Clears the clipboard, then puts `text` on it as plain text.
    virtual void setText(const QString& text) = 0;
    virtual QString text() const = 0;
};

// QClipboard's clipboard mode (what Ctrl+V pastes, not the X11 selection).
class SystemPasteboard : public Pasteboard {
public:
    void setText(const QString& text) override;
    QString text() const override;
};

}  // namespace veltrane
