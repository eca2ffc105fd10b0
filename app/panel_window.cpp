// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel_window.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainterPath>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

#include "app_delegate.h"
#include "audio_player.h"
#include "release_services.h"

#include <cmath>

namespace veltrane {

namespace {

// A click on the tray icon first takes the focus from the open panel, which
// closes it, then arrives as an activation that would open it again.
constexpr qint64 kSameClickMs = 400;

// Escape closes the panel once nothing in it (an open menu) took the key.
class PanelView : public QQuickView {
public:
    using QQuickView::QQuickView;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        QQuickView::keyPressEvent(event);
        if (!event->isAccepted() && event->key() == Qt::Key_Escape) {
            event->accept();
            hide();
        }
    }
};

}  // namespace

PanelWindow::PanelWindow(AppDelegate& delegate, QObject* parent) : QObject(parent), delegate_(delegate) {}

PanelWindow::~PanelWindow() { delete window_; }

QRegion PanelWindow::shape(const QSize& size) {
    QPainterPath outline;
    outline.addRoundedRect(QRectF(QPointF(0, 0), size), kCornerRadius, kCornerRadius);
    return QRegion(outline.toFillPolygon().toPolygon());
}

void PanelWindow::prepare() {
    if (window_) return;
    window_ = new PanelView(&delegate_.viewEngine(), nullptr);
    window_->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window_->setTitle(tr("Veltrane Controls"));
    // The border's tone: what the rounded face leaves inside the mask reads as its edge.
    window_->setColor(QColor(0x3a, 0x43, 0x4e));
    window_->setResizeMode(QQuickView::SizeViewToRootObject);
    window_->setInitialProperties(
        {{QStringLiteral("route"), QVariant::fromValue<QObject*>(&delegate_.audioRoute())},
         {QStringLiteral("player"), QVariant::fromValue<QObject*>(delegate_.audioPlayer())},
         {QStringLiteral("services"), QVariant::fromValue<QObject*>(delegate_.releaseServices())}});
    window_->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Veltrane/RouteMenu.qml")));
    for (const QQmlError& error : window_->errors()) qWarning("%s", qPrintable(error.toString()));
    if (QQuickItem* root = window_->rootObject()) {
        // Wider than its own width only where a large font or a long
        // language needs it (the view says so by its implicit width).
        const auto fixWidth = [root] { root->setWidth(qMax(qreal(kWidth), std::ceil(root->implicitWidth()))); };
        fixWidth();
        // A window whose least and greatest sizes agree is one that tiling
        // compositors (sway and the other wlroots ones) float at its own size.
        const auto fixSize = [this, root] {
            const QSize size(qMax(1, int(root->width())), qMax(1, int(root->height())));
            window_->setMinimumSize(size);
            window_->setMaximumSize(size);
            window_->resize(size);
            window_->setMask(shape(size));
        };
        connect(root, &QQuickItem::implicitWidthChanged, window_, fixWidth);
        connect(root, &QQuickItem::widthChanged, window_, fixSize);
        connect(root, &QQuickItem::heightChanged, window_, fixSize);
        fixSize();
    }
    connect(window_, &QWindow::activeChanged, this, &PanelWindow::focusChanged);
    connect(window_, &QWindow::visibleChanged, this, [this](bool visible) { emit openChanged(visible); });
}

bool PanelWindow::isOpen() const { return window_ && window_->isVisible(); }

QScreen* PanelWindow::screenFor(const QRect& anchor) const {
    if (anchor.isValid()) {
        if (QScreen* screen = QGuiApplication::screenAt(anchor.center())) return screen;
    }
    return QGuiApplication::primaryScreen();
}

QPoint PanelWindow::placement(const QRect& anchor, const QSize& size, const QRect& available) {
    const int right = available.x() + available.width();
    const int bottom = available.y() + available.height();
    if (!anchor.isValid()) return {right - size.width() - kMargin, available.y() + kMargin};
    int x = anchor.center().x() - size.width() / 2;
    int y = anchor.center().y() < available.center().y() ? anchor.y() + anchor.height() + kMargin
                                                         : anchor.y() - size.height() - kMargin;
    x = std::clamp(x, available.x() + kMargin, std::max(available.x() + kMargin, right - size.width() - kMargin));
    y = std::clamp(y, available.y() + kMargin, std::max(available.y() + kMargin, bottom - size.height() - kMargin));
    return {x, y};
}

void PanelWindow::open(const QRect& anchor) {
    prepare();
    if (QScreen* screen = screenFor(anchor)) {
        window_->setScreen(screen);
        const QSize size = window_->rootObject() ? window_->rootObject()->size().toSize() : window_->size();
        window_->setPosition(placement(anchor, size, screen->availableGeometry()));
    }
    window_->show();
    window_->raise();
    window_->requestActivate();
    // Every opening starts at the first control, without the keyboard's
    // ring: what was focused when the panel last closed (Quit, say) must
    // not take the next Space.
    if (QQuickItem* first = window_->contentItem()->nextItemInFocusChain(true))
        first->forceActiveFocus(Qt::ActiveWindowFocusReason);
}

void PanelWindow::close() {
    if (window_) window_->hide();
}

void PanelWindow::toggle(const QRect& anchor) {
    if (isOpen()) {
        close();
        return;
    }
    if (closedByFocus_.isValid() && closedByFocus_.elapsed() < kSameClickMs) {
        closedByFocus_.invalidate();
        return;
    }
    open(anchor);
}

void PanelWindow::focusChanged() {
    if (!window_ || window_->isActive() || !window_->isVisible()) return;
    closedByFocus_.start();
    window_->hide();
}

}  // namespace veltrane
