// SPDX-License-Identifier: GPL-3.0-or-later
#include "alerts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

namespace veltrane {

namespace {

void setIcon(QMessageBox& box, AlertIcon icon) {
    switch (icon) {
    case AlertIcon::Application: {
        const QIcon appIcon = QApplication::windowIcon();
        if (appIcon.isNull()) {
            box.setIcon(QMessageBox::Information);
        } else {
            const int size = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
            box.setIconPixmap(appIcon.pixmap(size, size));
        }
        break;
    }
    case AlertIcon::Information: box.setIcon(QMessageBox::Information); break;
    case AlertIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case AlertIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    }
}

void bringToFront(QMessageBox& box) {
    box.raise();
    box.activateWindow();
}

}  // namespace

int SystemAlerts::run(const Alert& alert) {
    QMessageBox box;
    box.setWindowTitle(QApplication::applicationDisplayName());
    box.setWindowModality(Qt::ApplicationModal);
    // Often the only window of a tray application: closing it must not quit.
    box.setAttribute(Qt::WA_QuitOnClose, false);
    // Texts may come from the network: never let them render as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(alert.message);
    box.setInformativeText(alert.informativeText);
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    setIcon(box, alert.icon);

    QList<QAbstractButton*> buttons;
    if (alert.buttons.isEmpty()) {
        buttons.append(box.addButton(QMessageBox::Ok));
    } else {
        // One role for all keeps the buttons in the order given.
        for (const QString& title : alert.buttons)
            buttons.append(box.addButton(title, QMessageBox::ActionRole));
    }
    box.setDefaultButton(static_cast<QPushButton*>(buttons.first()));
    box.setEscapeButton(buttons.last());

    // A window manager may refuse to raise a window that is not yet mapped:
    // raise it again once the modal loop runs.
    QTimer::singleShot(0, &box, [&box] { bringToFront(box); });
    box.show();
    bringToFront(box);
    box.exec();

    const qsizetype chosen = buttons.indexOf(box.clickedButton());
    return chosen >= 0 ? int(chosen) : int(buttons.size() - 1);
}

}  // namespace veltrane
