// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's view of the application on the session bus
// (org.mpris.MediaPlayer2): its name, its desktop file, and the two requests a
// media widget may make of it, to show its window and to quit.
#pragma once

#include <QDBusAbstractAdaptor>
#include <QString>
#include <QStringList>

#include <functional>

namespace veltrane {

class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(QString Identity READ identity CONSTANT)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry CONSTANT)
    Q_PROPERTY(bool CanRaise READ canRaise CONSTANT)
    Q_PROPERTY(bool CanQuit READ canQuit CONSTANT)
    Q_PROPERTY(bool HasTrackList READ hasTrackList CONSTANT)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes CONSTANT)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes CONSTANT)

public:
    // `raise` and `quit` run from the event loop, after the caller has its answer.
    MprisRootAdaptor(QObject* object, std::function<void()> raise, std::function<void()> quit);

    QString identity() const;
    // The desktop file's name without ".desktop": the application's identifier.
    QString desktopEntry() const { return desktopEntry_; }
    bool canRaise() const { return true; }
    bool canQuit() const { return true; }
    bool hasTrackList() const { return false; }
    // Nothing is opened on a bus client's word.
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public slots:
    void Raise();
    void Quit();

private:
    const QString desktopEntry_;
    std::function<void()> raise_;
    std::function<void()> quit_;
};

}  // namespace veltrane
