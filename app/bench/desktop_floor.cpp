// SPDX-License-Identifier: GPL-3.0-or-later
// veltrane-desktop-floor: the least a Qt tray application with Qt Quick
// windows costs here, to tell Qt's share of veltrane's figures from ours.
// veltrane-desktop-bench drives it as it drives veltrane: a tray item whose
// activation toggles a panel titled "Veltrane Controls", and a menu whose
// "Open Studio" opens a window titled "Veltrane". Each window is a few Fusion
// controls on the studio's mint; no audio route, no models, no fonts of our
// own. With FLOOR_WIDGETS_ONLY=1 in the environment the panel and the studio
// are plain widgets, so Qt Quick is linked but never used;
// veltrane-desktop-floor-widgets is the same without Qt Quick linked at all.
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#ifndef FLOOR_WIDGETS_ONLY
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#endif
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QWindow>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#ifndef FLOOR_WIDGETS_ONLY
#include "quick_renderer.h"
#endif

namespace {

int quitPipe[2];

[[maybe_unused]] constexpr const char* kScene = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
Rectangle {
    implicitWidth: 340
    implicitHeight: 420
    color: "#6bebc7"
    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        Label { text: "Veltrane" }
        Switch { text: "Effects" }
        Slider { Layout.fillWidth: true; value: 0.5 }
        ComboBox { model: ["Flat", "Rock"] }
        Button { text: "Open Studio" }
    }
}
)";

QWindow* makeWindow(bool quick, const QString& title, QSize size, Qt::WindowFlags flags = {}) {
    if (!quick) {
        // A widget's native window: what the tray's own widgets cost, nothing more.
        auto* label = new QLabel(title, nullptr, flags);
        label->setAutoFillBackground(true);
        label->setPalette(QPalette(QColor(0x6b, 0xeb, 0xc7)));
        label->resize(size);
        label->setWindowTitle(title);
        label->winId();
        return label->windowHandle();
    }
#ifdef FLOOR_WIDGETS_ONLY
    return nullptr;
#else
    static QQmlEngine* engine = [] {
        if (QQuickStyle::name().isEmpty()) QQuickStyle::setStyle(QStringLiteral("Fusion"));
        veltrane::chooseQuickRenderer();
        return new QQmlEngine;
    }();
    auto* view = new QQuickView(engine, nullptr);
    if (flags) view->setFlags(flags);
    view->setTitle(title);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    auto* component = new QQmlComponent(engine, view);
    component->setData(kScene, QUrl(QStringLiteral("floor.qml")));
    if (auto* root = qobject_cast<QQuickItem*>(component->create())) view->setContent(QUrl(), component, root);
    else qWarning("%s", qPrintable(component->errorString()));
    view->resize(size);
    return view;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
#ifdef FLOOR_WIDGETS_ONLY
    const bool quick = false;
#else
    const bool quick = qEnvironmentVariableIsEmpty("FLOOR_WIDGETS_ONLY");
#endif

    ::socketpair(AF_UNIX, SOCK_STREAM, 0, quitPipe);
    ::signal(SIGTERM, [](int) { [[maybe_unused]] ssize_t n = ::write(quitPipe[0], "q", 1); });
    QSocketNotifier quitNotifier(quitPipe[1], QSocketNotifier::Read);
    QObject::connect(&quitNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    QWindow* panel = nullptr;
    QWindow* studio = nullptr;
    QMenu menu;
    menu.addAction(QStringLiteral("Open Studio"), [&] {
        if (!studio) studio = makeWindow(quick, QStringLiteral("Veltrane"), QSize(960, 700));
        studio->show();
        studio->requestActivate();
    });
    menu.addAction(QStringLiteral("Quit"), &app, &QCoreApplication::quit);
    QPixmap icon(22, 22);
    icon.fill(QColor(0x6b, 0xeb, 0xc7));
    QSystemTrayIcon tray{QIcon(icon)};
    tray.setContextMenu(&menu);
    QObject::connect(&tray, &QSystemTrayIcon::activated, [&](QSystemTrayIcon::ActivationReason reason) {
        if (reason != QSystemTrayIcon::Trigger) return;
        if (!panel)
            panel = makeWindow(quick, QStringLiteral("Veltrane Controls"), QSize(340, 420),
                               Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        if (panel->isVisible()) {
            panel->hide();
            return;
        }
        panel->setPosition(panel->screen()->availableGeometry().topRight() - QPoint(340 + 6, -6));
        panel->show();
        panel->raise();
        panel->requestActivate();
    });
    tray.show();
    return app.exec();
}
