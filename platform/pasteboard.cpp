// SPDX-License-Identifier: GPL-3.0-or-later
#include "pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace veltrane {

// Writes and reads plain text on the application's QClipboard, naming Clipboard mode each time, so
// the separate mouse selection on X11 isn't touched.
void SystemPasteboard::setText(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear(QClipboard::Clipboard);
    clipboard->setText(text, QClipboard::Clipboard);
}

QString SystemPasteboard::text() const {
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

}  // namespace veltrane
