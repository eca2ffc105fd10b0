// SPDX-License-Identifier: GPL-3.0-or-later
// The application's own player for playlist files, directory stations and
// typed HTTPS streams. It publishes what is loaded, a one-line status, whether
// it plays and the position; its sound goes straight to the output. The
// playlist persists in the preferences and is written at every change.
// Main thread only.
#pragma once

#include "audio_entry.h"
#include "directory_station.h"
#include "file_dialogs.h"
#include "player_backend.h"
#include "playlist_model.h"
#include "preferences.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QVariant>

#include <memory>
#include <optional>

namespace veltrane {

class AudioPlayer : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<veltrane::AudioEntry> playlist READ playlist NOTIFY playlistChanged)
    // The same list for views.
    Q_PROPERTY(veltrane::PlaylistModel* playlistModel READ playlistModel CONSTANT)
    // The loaded playlist entry's id text; null when no entry is loaded (a
    // station, a stream, stopped). Any id counts, the nil UUID too.
    Q_PROPERTY(QVariant currentTrack READ currentTrackValue NOTIFY currentTrackChanged)
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY addressChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    // What became of the stored playlist: a save that failed, entries that could not be read.
    Q_PROPERTY(QString playlistMessage READ playlistMessage NOTIFY playlistMessageChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(double elapsed READ elapsed NOTIFY elapsedChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    // The address of what is loaded; empty when nothing is.
    Q_PROPERTY(QUrl source READ source NOTIFY sourceChanged)

public:
    // Plays through Qt Multimedia and asks for files with the desktop's dialogs.
    explicit AudioPlayer(QObject* parent = nullptr);
    AudioPlayer(std::unique_ptr<PlayerBackend> backend, std::shared_ptr<FileDialogs> dialogs,
                QObject* parent = nullptr);
    ~AudioPlayer() override;

    // Preference key of the playlist record.
    static QString key();

    QList<AudioEntry> playlist() const { return playlist_; }
    PlaylistModel* playlistModel() const { return model_; }
    std::optional<QUuid> currentTrack() const { return currentTrack_; }
    QVariant currentTrackValue() const;
    QString address() const { return address_; }
    void setAddress(const QString& address);
    QString title() const { return title_; }
    QString status() const { return status_; }
    QString playlistMessage() const { return playlistMessage_; }
    bool playing() const { return playing_; }
    bool loaded() const { return loaded_; }
    double elapsed() const { return elapsed_; }
    double duration() const { return duration_; }
    QUrl source() const { return source_; }

    Q_INVOKABLE void play(const veltrane::AudioEntry& entry);
    // Plays the station's accepted stream address; nothing at all without one.
    Q_INVOKABLE void playDirectoryStation(const veltrane::DirectoryStation& station);
    // Plays a typed HTTPS address (trimmed); otherwise only shows the hint.
    Q_INVOKABLE void openStream(const QString& text);
    // Pauses, resumes, or restarts a finished item from the beginning.
    Q_INVOKABLE void togglePlayback();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void seek(double seconds);

    // Asks for audio files and appends those not in the playlist yet.
    Q_INVOKABLE void chooseFile();
    // Removes the entry (stopping first when it is playing).
    Q_INVOKABLE void remove(const veltrane::AudioEntry& entry);
    // Swaps the entry with the one `offset` places away, if there is one.
    Q_INVOKABLE void move(const veltrane::AudioEntry& entry, int offset);
    // The entry `offset` places from the current track, if any.
    std::optional<AudioEntry> adjacentTrack(int offset) const;
    // The same for views: null when there is none.
    Q_INVOKABLE QVariant adjacentTrackValue(int offset) const;

    PlayerBackend& backend() const { return *backend_; }

signals:
    void playlistChanged();
    void currentTrackChanged();
    void addressChanged();
    void titleChanged();
    void statusChanged();
    void playlistMessageChanged();
    void playingChanged();
    void loadedChanged();
    void elapsedChanged();
    void durationChanged();
    void sourceChanged();
    // The position was moved to `seconds` by a seek or a restart, not by playing.
    void seeked(double seconds);

private:
    void loadPlaylist();
    void setPlaylist(QList<AudioEntry> playlist);
    void addChosenFiles(const QStringList& paths);

    void load(const QUrl& url, const QString& title, std::optional<QUuid> track);
    void refresh();
    void itemEnded(PlayerBackend::Item item);
    void itemFailed(PlayerBackend::Item item);

    void setCurrentTrack(std::optional<QUuid> track);
    void setTitle(const QString& title);
    void setStatus(const QString& status);
    void setPlaylistMessage(const QString& message);
    bool setAside(const QString& what);
    void setPlaying(bool playing);
    void setLoaded(bool loaded);
    void setElapsed(double elapsed);
    void setDuration(double duration);
    void setSource(const QUrl& source);

    Preferences preferences_;
    std::unique_ptr<PlayerBackend> backend_;
    std::shared_ptr<FileDialogs> dialogs_;
    PlaylistModel* model_;

    QList<AudioEntry> playlist_;
    std::optional<QUuid> currentTrack_;
    QString address_;
    QString title_;
    QString status_;
    QString playlistMessage_;
    QString saveFailure_;
    bool unsafeToReplace_ = false;  // the stored record has no copy aside yet
    bool playing_ = false;
    bool loaded_ = false;
    double elapsed_ = 0;
    double duration_ = 0;
    QUrl source_;
    // The last item played to its end and nothing followed it.
    bool finished_ = false;
};

}  // namespace veltrane
