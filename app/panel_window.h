// SPDX-License-Identifier: GPL-3.0-or-later
// The tray panel: a frameless window 340 wide showing RouteMenu, opened under
// the tray icon and closed when it loses focus. Its scene is made on the
// first opening and kept, so later openings only map the window.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRegion>

#include <memory>

class QQuickView;
class QScreen;

namespace veltrane {

class AppDelegate;

class PanelWindow : public QObject {
    Q_OBJECT
public:
    static constexpr int kWidth = 340;
    // Gap between the panel and the icon or the screen's edge.
    static constexpr int kMargin = 6;

    explicit PanelWindow(AppDelegate& delegate, QObject* parent = nullptr);
    ~PanelWindow() override;

    // Opens the panel next to `anchor` (the tray icon's geometry; empty when
    // the desktop does not tell it) and gives it the focus.
    void open(const QRect& anchor = {});
    void close();
    // What a click on the tray icon does: open, or close when open. A click
    // that itself took the focus away from the open panel also closes it.
    void toggle(const QRect& anchor = {});
    bool isOpen() const;

    // Made on the first opening (or by `prepare`); null before.
    QQuickView* window() const { return window_; }
    // Makes the scene without showing it.
    void prepare();

    // Top-left corner of a panel of `size` for the icon at `anchor` on a
    // screen whose available area is `available`: under the icon (above it
    // when the icon is in the lower half), kept inside the area; the area's
    // top-right corner when the icon's place is unknown.
    static QPoint placement(const QRect& anchor, const QSize& size, const QRect& available);
    // The panel's rounded outline, as the window's mask: the corners cut
    // even where no compositor draws transparency.
    static constexpr int kCornerRadius = 10;
    static QRegion shape(const QSize& size);

signals:
    void openChanged(bool open);

private:
    void focusChanged();
    QScreen* screenFor(const QRect& anchor) const;

    AppDelegate& delegate_;
    QQuickView* window_ = nullptr;  // owned; deleted with this object
    QElapsedTimer closedByFocus_;
};

}  // namespace veltrane
