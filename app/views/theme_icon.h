// SPDX-License-Identifier: GPL-3.0-or-later
// An icon of the desktop's icon theme by name, drawn at the item's size;
// `available` is false when the theme has no such icon (the view then draws
// a symbol of its own).
#pragma once

#include <QIcon>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace veltrane {

class ThemeIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(bool available READ available NOTIFY nameChanged)

public:
    explicit ThemeIcon(QQuickItem* parent = nullptr);

    QString name() const { return name_; }
    void setName(const QString& name);
    bool available() const { return !icon_.isNull(); }

    void paint(QPainter* painter) override;

signals:
    void nameChanged();

private:
    QString name_;
    QIcon icon_;
};

}  // namespace veltrane
