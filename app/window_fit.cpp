// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_fit.h"

#include <QEvent>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace veltrane {

namespace {

// Fits a window to its screen in two passes, because the frame's margins are usually unknown
// before the window is shown. place sizes and centres it with the margins known so far and
// installs a filter; the first Expose event with a real frame removes that filter and lets fit
// correct the result. Both passes share size and framePosition, which count the frame as part of
// the space needed.
QSize around(const QMargins& frame) { return {frame.left() + frame.right(), frame.top() + frame.bottom()}; }

}  // namespace

// The least size is applied last and so wins over the screen. On a free area of 1280 × 720 with a
// 30-pixel title bar, 1200 × 800 becomes 1200 × 690.
QSize WindowFit::size(const QSize& preferred, const QSize& least, const QRect& available, const QMargins& frame) {
    return preferred.boundedTo(available.size() - around(frame)).expandedTo(least);
}

QPoint WindowFit::framePosition(const QSize& size, const QRect& available, const QMargins& frame) {
    const QSize outer = size + around(frame);
    return {available.x() + std::max(0, (available.width() - outer.width()) / 2),
            available.y() + std::max(0, (available.height() - outer.height()) / 2)};
}

WindowFit::WindowFit(QWindow& window, const QSize& preferred, const QSize& given)
    : QObject(&window), preferred_(preferred), given_(given) {}

void WindowFit::place(QWindow& window, const QSize& preferred) {
    QScreen* screen = window.screen();
    if (!screen) {
        window.resize(preferred);
        return;
    }
    const QRect available = screen->availableGeometry();
    const QMargins frame = window.frameMargins();  // none yet on most platforms
    const QSize given = size(preferred, window.minimumSize(), available, frame);
    window.resize(given);
    // The frame's corner, not the content's: the window manager keeps the
    // title bar where it is asked to be.
    window.setFramePosition(framePosition(given, available, frame));
    // The window is the filter's parent, so the filter goes with it if no framed Expose ever
    // comes.
    window.installEventFilter(new WindowFit(window, preferred, given));
}

bool WindowFit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Expose) return false;
    auto* window = qobject_cast<QWindow*>(watched);
    // Expose is also sent when a window gets hidden, and may come before the frame is known; the
    // filter then stays for the next one.
    if (window && window->isExposed() && !window->frameMargins().isNull()) {
        // Once: later the window is the user's to move.
        window->removeEventFilter(this);
        // Deferred, because this object's own eventFilter is still running.
        deleteLater();
        if (window->size() == given_) fit(*window);
    }
    return false;
}

void WindowFit::fit(QWindow& window) const {
    QScreen* screen = window.screen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    if (available.contains(window.frameGeometry())) return;
    const QMargins frame = window.frameMargins();
    // Starts again from the preferred size, not from the size the first pass gave.
    const QSize fitted = size(preferred_, window.minimumSize(), available, frame);
    window.resize(fitted);
    window.setFramePosition(framePosition(fitted, available, frame));
}

}  // namespace veltrane
