// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's fonts as the views size their texts: the application font
// (which follows the user's font settings) and the desktop's small font, in
// points; and the family that draws the symbols, the system's Material Icons
// where fontconfig knows it, else the copy built into the module.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace veltrane {

class DesktopFonts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qreal pointSize READ pointSize NOTIFY fontsChanged)
    Q_PROPERTY(qreal smallPointSize READ smallPointSize NOTIFY fontsChanged)
    Q_PROPERTY(QString symbolFamily READ symbolFamily CONSTANT)

public:
    explicit DesktopFonts(QObject* parent = nullptr);

    qreal pointSize() const { return pointSize_; }
    qreal smallPointSize() const { return smallPointSize_; }
    QString symbolFamily() const { return symbolFamily_; }

    // The family of the symbols, loading the built-in copy when the system has none.
    static QString ensureSymbolFamily();

signals:
    void fontsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void read();

    qreal pointSize_ = 9.75;
    qreal smallPointSize_ = 8;
    QString symbolFamily_;
};

}  // namespace veltrane
