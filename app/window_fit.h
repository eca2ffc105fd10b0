// SPDX-License-Identifier: GPL-3.0-or-later
// A new window's first size and place on its screen: its preferred size
// where the screen's free area holds it with the window manager's frame,
// never below its least size, and centred with that frame, so that a title
// bar never starts above the screen (1280 × 720, say, or 1920 × 1080 at
// 150 %) nor a bottom edge below it.
#pragma once

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWindow;

namespace veltrane {

class WindowFit : public QObject {
    Q_OBJECT
public:
    // The window's size for `available` (the screen's free area) with `frame` around it.
    static QSize size(const QSize& preferred, const QSize& least, const QRect& available, const QMargins& frame);
    // Where the frame's top-left goes for a window of `size` centred in `available`;
    // a frame larger than the area starts at its top-left corner.
    static QPoint framePosition(const QSize& size, const QRect& available, const QMargins& frame);

    // Sizes and places `window` (not shown yet) on its screen. The frame is
    // known only once the window manager has framed it: then, if the user
    // or the program has not resized it meanwhile, it is fitted once more.
    static void place(QWindow& window, const QSize& preferred);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowFit(QWindow& window, const QSize& preferred, const QSize& given);
    void fit(QWindow& window) const;

    QSize preferred_;
    QSize given_;
};

}  // namespace veltrane
