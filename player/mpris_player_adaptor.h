// SPDX-License-Identifier: GPL-3.0-or-later
// The player as the desktop's media keys and media widgets see it
// (org.mpris.MediaPlayer2.Player). Every answer is read from the AudioPlayer
// when asked and every request goes through its own operations; changes are
// announced with PropertiesChanged, gathered once per turn of the event loop,
// and a seek with Seeked. Times on the bus are in microseconds.
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QString>
#include <QVariantMap>

namespace veltrane {

class AudioPlayer;
class PropertyAnnouncer;

class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)

public:
    // Announces on `bus` as the object at `path`.
    MprisPlayerAdaptor(QObject* object, AudioPlayer& player, QDBusConnection bus, QString path);

    // "Playing", "Paused" (loaded, not playing; also a finished item) or "Stopped".
    QString playbackStatus() const;
    double rate() const { return 1.0; }
    // Empty when nothing is loaded; the length only while there is one.
    QVariantMap metadata() const;
    double volume() const;
    qlonglong position() const;
    bool canGoNext() const;
    bool canGoPrevious() const;
    // Something is loaded, or the playlist has an entry to start.
    bool canPlay() const;
    bool canPause() const;
    bool canSeek() const;
    bool canControl() const { return true; }

    // The object path naming what is loaded: made from the playlist entry's id,
    // or for a station or stream from its address.
    QDBusObjectPath trackId() const;

public slots:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    // Resumes what is loaded, or starts the playlist's first entry.
    void Play();
    void Seek(qlonglong Offset);
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position);
    void OpenUri(const QString& Uri, const QDBusMessage& message);

signals:
    void Seeked(qlonglong Position);

private:
    // The properties that PropertiesChanged carries, as they read now.
    QVariantMap announcedProperties() const;

    AudioPlayer& player_;
    QDBusConnection bus_;
    const QString path_;
    PropertyAnnouncer* announcer_;  // a child
};

}  // namespace veltrane
