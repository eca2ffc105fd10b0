// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio_player.h"

#include "media_player_backend.h"
#include "playlist_record.h"
#include "stream_address.h"

#include <QMimeDatabase>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <utility>

namespace veltrane {

namespace {

const QString kIdleTitle = QStringLiteral(QT_TRANSLATE_NOOP("AudioPlayer", "Choose a file or enter a stream URL"));
const QString kReady = QStringLiteral(QT_TRANSLATE_NOOP("AudioPlayer", "Ready"));
const QString kOpening = QStringLiteral(QT_TRANSLATE_NOOP("AudioPlayer", "Opening audio\u2026"));
const QString kBuffering = QStringLiteral(QT_TRANSLATE_NOOP("AudioPlayer", "Buffering\u2026"));
const QString kPlaying = QStringLiteral(QT_TRANSLATE_NOOP("AudioPlayer", "Playing"));
const QString kPaused = QStringLiteral(QT_TRANSLATE_NOOP("AudioPlayer", "Paused"));
const QString kFinished = QStringLiteral(QT_TRANSLATE_NOOP("AudioPlayer", "Finished"));
const QString kUnplayable =
    QStringLiteral(QT_TRANSLATE_NOOP("AudioPlayer", "Unable to play this source. Check the format or stream URL."));
const QString kDropped = QStringLiteral(QT_TRANSLATE_NOOP("AudioPlayer", "Playback ended because the source became unavailable."));
const QString kAddressHint = QStringLiteral(QT_TRANSLATE_NOOP("AudioPlayer", "Enter a direct HTTPS audio or HLS stream URL."));

double seconds(double value) {
    return std::isfinite(value) && value >= 0 ? value : 0.0;
}

// Every file pattern of the desktop's audio types. Playlists and download
// descriptions carry audio/ names too but hold no sound.
QString audioNameFilter() {
    static const QStringList notSound = {
        QStringLiteral("audio/x-mpegurl"), QStringLiteral("audio/mpegurl"),
        QStringLiteral("audio/x-scpls"),   QStringLiteral("audio/x-ms-asx"),
        QStringLiteral("audio/x-iriver-pla"), QStringLiteral("audio/x-amzxml")};
    QStringList patterns;
    const QMimeDatabase mimeTypes;
    for (const QMimeType& type : mimeTypes.allMimeTypes()) {
        if (!type.name().startsWith(QLatin1String("audio/"))) continue;
        if (notSound.contains(type.name()) || type.inherits(QStringLiteral("text/plain"))) continue;
        patterns.append(type.globPatterns());
    }
    if (patterns.isEmpty()) {
        patterns = {QStringLiteral("*.aac"),  QStringLiteral("*.aif"),  QStringLiteral("*.aiff"),
                    QStringLiteral("*.flac"), QStringLiteral("*.m4a"),  QStringLiteral("*.mp3"),
                    QStringLiteral("*.oga"),  QStringLiteral("*.ogg"),  QStringLiteral("*.opus"),
                    QStringLiteral("*.wav")};
    }
    patterns.sort();
    patterns.removeDuplicates();
    return QStringLiteral("Audio files (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

}  // namespace

AudioPlayer::AudioPlayer(QObject* parent)
    : AudioPlayer(std::make_unique<MediaPlayerBackend>(), std::make_shared<SystemFileDialogs>(),
                  parent) {}

AudioPlayer::AudioPlayer(std::unique_ptr<PlayerBackend> backend,
                         std::shared_ptr<FileDialogs> dialogs, QObject* parent)
    : QObject(parent),
      backend_(std::move(backend)),
      dialogs_(std::move(dialogs)),
      model_(new PlaylistModel(this)),
      title_(kIdleTitle),
      status_(kReady) {
    loadPlaylist();
    // State changes are picked up from the event loop, never inside the
    // backend's own signal, so a refresh may unload the item that raised it.
    connect(backend_.get(), &PlayerBackend::itemStatusChanged, this, &AudioPlayer::refresh,
            Qt::QueuedConnection);
    connect(backend_.get(), &PlayerBackend::timeControlChanged, this, &AudioPlayer::refresh,
            Qt::QueuedConnection);
    connect(backend_.get(), &PlayerBackend::periodicTime, this, &AudioPlayer::refresh);
    connect(backend_.get(), &PlayerBackend::itemEnded, this, &AudioPlayer::itemEnded,
            Qt::QueuedConnection);
    connect(backend_.get(), &PlayerBackend::itemFailed, this, &AudioPlayer::itemFailed,
            Qt::QueuedConnection);
}

AudioPlayer::~AudioPlayer() {
    backend_->disconnect(this);
}

QString AudioPlayer::key() {
    return QStringLiteral("Veltrane.playlist.v1");
}

QVariant AudioPlayer::currentTrackValue() const {
    if (!currentTrack_) return {};
    return currentTrack_->toString(QUuid::WithoutBraces).toUpper();
}

// Playlist

void AudioPlayer::loadPlaylist() {
    const std::optional<QByteArray> stored = preferences_.data(key());
    if (!stored) {
        if (preferences_.contains(key())) setAside(QStringLiteral("The saved playlist could not be read."));
        return;
    }
    PlaylistRead read = readPlaylist(*stored);
    if (!read.entries) {
        // Left as it is; the next change replaces it, so a copy is kept first.
        setAside(QStringLiteral("The saved playlist could not be read."));
        return;
    }
    if (!read.skipped.isEmpty()) {
        const QString skipped = QStringLiteral("Skipped %1 saved playlist entr%2 that could not be read: %3.")
                                    .arg(read.skipped.size())
                                    .arg(read.skipped.size() == 1 ? QStringLiteral("y") : QStringLiteral("ies"),
                                         read.skipped.join(QStringLiteral(", ")));
        if (!setAside(skipped)) return;  // not written back over the only copy
    }
    QList<AudioEntry> files;
    for (AudioEntry& entry : *read.entries)
        if (entry.url.isLocalFile()) files.append(std::move(entry));
    // Written back at once, so entries that were dropped leave the record.
    setPlaylist(std::move(files));
}

bool AudioPlayer::setAside(const QString& what) {
    const Preferences::AsideCopy copy = preferences_.keepAside(key());
    if (copy.outcome) {
        setPlaylistMessage(what + QStringLiteral(" A copy of it is in ") + copy.path + QStringLiteral("."));
        return true;
    }
    unsafeToReplace_ = true;
    setPlaylistMessage(what + QStringLiteral(" It is kept as it is until a copy can be made: ") +
                       copy.outcome.reason() + QStringLiteral("."));
    return false;
}

void AudioPlayer::setPlaylist(QList<AudioEntry> playlist) {
    playlist_ = std::move(playlist);
    model_->setEntries(playlist_);
    WriteOutcome outcome;
    if (unsafeToReplace_) {
        const Preferences::AsideCopy copy = preferences_.keepAside(key());
        outcome = copy.outcome;
        if (outcome) unsafeToReplace_ = false;
    }
    if (outcome) outcome = preferences_.setData(key(), encodePlaylist(playlist_));
    if (!outcome) {
        // The list stays as it is here; the preferences write it with the next change or at quit.
        saveFailure_ = QStringLiteral("Couldn’t save the playlist: ") + outcome.reason() + QStringLiteral(".");
        setPlaylistMessage(saveFailure_);
    } else if (!saveFailure_.isEmpty()) {
        if (playlistMessage_ == saveFailure_) setPlaylistMessage(QString());
        saveFailure_.clear();
    }
    emit playlistChanged();
}

void AudioPlayer::setPlaylistMessage(const QString& message) {
    playlistMessage_ = message;
    emit playlistMessageChanged();
}

void AudioPlayer::chooseFile() {
    if (!dialogs_) return;
    OpenFilesRequest request;
    request.nameFilters = {audioNameFilter()};
    request.multiple = true;
    request.acceptLabel = QStringLiteral("Add to Playlist");
    QPointer<AudioPlayer> self(this);
    dialogs_->chooseFilesToOpen(request, [self](QStringList paths) {
        if (!self || paths.isEmpty()) return;
        self->addChosenFiles(paths);
    });
}

void AudioPlayer::addChosenFiles(const QStringList& paths) {
    QSet<QUrl> known;
    for (const AudioEntry& entry : std::as_const(playlist_)) known.insert(entry.url);
    QList<AudioEntry> playlist = playlist_;
    for (const QString& path : paths) {
        AudioEntry entry = AudioEntry::forFile(path);
        if (known.contains(entry.url)) continue;
        playlist.append(std::move(entry));
    }
    setPlaylist(std::move(playlist));
}

void AudioPlayer::remove(const AudioEntry& entry) {
    if (currentTrack_ == entry.id) stop();
    QList<AudioEntry> playlist = playlist_;
    playlist.removeIf([&](const AudioEntry& e) { return e.id == entry.id; });
    setPlaylist(std::move(playlist));
}

void AudioPlayer::move(const AudioEntry& entry, int offset) {
    const auto found = std::find_if(playlist_.cbegin(), playlist_.cend(),
                                    [&](const AudioEntry& e) { return e.id == entry.id; });
    if (found == playlist_.cend()) return;
    const qsizetype i = found - playlist_.cbegin();
    const qsizetype j = i + offset;
    if (j < 0 || j >= playlist_.size()) return;
    QList<AudioEntry> playlist = playlist_;
    playlist.swapItemsAt(i, j);
    setPlaylist(std::move(playlist));
}

std::optional<AudioEntry> AudioPlayer::adjacentTrack(int offset) const {
    if (!currentTrack_) return std::nullopt;
    const auto found = std::find_if(playlist_.cbegin(), playlist_.cend(),
                                    [&](const AudioEntry& e) { return e.id == *currentTrack_; });
    if (found == playlist_.cend()) return std::nullopt;
    const qsizetype j = (found - playlist_.cbegin()) + offset;
    if (j < 0 || j >= playlist_.size()) return std::nullopt;
    return playlist_.at(j);
}

QVariant AudioPlayer::adjacentTrackValue(int offset) const {
    const std::optional<AudioEntry> entry = adjacentTrack(offset);
    return entry ? QVariant::fromValue(*entry) : QVariant();
}

// Playback

void AudioPlayer::play(const AudioEntry& entry) {
    load(entry.url, entry.title, entry.id);
}

void AudioPlayer::playDirectoryStation(const DirectoryStation& station) {
    const std::optional<QUrl> url = station.url();
    if (!url) return;
    load(*url, station.name, std::nullopt);
}

void AudioPlayer::openStream(const QString& text) {
    const std::optional<QUrl> url = playableStreamAddress(text.trimmed());
    if (!url) {
        setStatus(kAddressHint);
        return;
    }
    load(*url, readableHost(*url), std::nullopt);
}

void AudioPlayer::load(const QUrl& url, const QString& title, std::optional<QUuid> track) {
    stop();
    setCurrentTrack(track);
    setSource(url);
    setTitle(title);
    setStatus(kOpening);
    setLoaded(true);
    backend_->load(url);
    backend_->play();
}

void AudioPlayer::togglePlayback() {
    if (backend_->currentItem() == 0) return;
    if (playing_) {
        backend_->pause();
    } else if (finished_) {
        finished_ = false;
        const PlayerBackend::Item item = backend_->currentItem();
        QPointer<AudioPlayer> self(this);
        backend_->seek(0, [self, item](bool done) {
            if (!done || !self || self->backend_->currentItem() != item) return;
            self->backend_->play();
            emit self->seeked(0);
        });
    } else {
        backend_->play();
    }
    refresh();
}

void AudioPlayer::stop() {
    backend_->pause();
    backend_->unload();
    setCurrentTrack(std::nullopt);
    setSource(QUrl());
    setTitle(kIdleTitle);
    setStatus(kReady);
    setElapsed(0);
    setDuration(0);
    finished_ = false;
    setLoaded(false);
    setPlaying(false);
}

void AudioPlayer::seek(double target) {
    if (!(duration_ > 0) || !std::isfinite(target)) return;
    finished_ = false;
    const double position = std::clamp(target, 0.0, duration_);
    backend_->seek(position);
    emit seeked(position);
}

void AudioPlayer::refresh() {
    if (backend_->currentItem() == 0) return;
    const PlayerBackend::ItemStatus item = backend_->itemStatus();
    if (item == PlayerBackend::ItemStatus::Failed) {
        stop();
        setStatus(kUnplayable);
        return;
    }
    const PlayerBackend::TimeControl control = backend_->timeControl();
    setElapsed(seconds(backend_->currentTime()));
    setDuration(seconds(backend_->duration()));
    setPlaying(control != PlayerBackend::TimeControl::Paused && !finished_);
    if (finished_) {
        setStatus(kFinished);
    } else if (item != PlayerBackend::ItemStatus::Ready) {
        setStatus(kOpening);
    } else if (control == PlayerBackend::TimeControl::Waiting) {
        setStatus(kBuffering);
    } else {
        setStatus(playing_ ? kPlaying : kPaused);
    }
}

void AudioPlayer::itemEnded(PlayerBackend::Item item) {
    if (item == 0 || item != backend_->currentItem()) return;
    if (const std::optional<AudioEntry> next = adjacentTrack(1)) {
        play(*next);
        return;
    }
    finished_ = true;
    refresh();
}

void AudioPlayer::itemFailed(PlayerBackend::Item item) {
    if (item == 0 || item != backend_->currentItem()) return;
    stop();
    setStatus(kDropped);
}

// Published properties: every assignment is announced, as views expect.

void AudioPlayer::setCurrentTrack(std::optional<QUuid> track) {
    currentTrack_ = track;
    model_->setCurrentTrack(track);
    emit currentTrackChanged();
}

void AudioPlayer::setAddress(const QString& address) {
    address_ = address;
    emit addressChanged();
}

void AudioPlayer::setTitle(const QString& title) {
    title_ = title;
    emit titleChanged();
}

void AudioPlayer::setStatus(const QString& status) {
    status_ = status;
    emit statusChanged();
}

void AudioPlayer::setPlaying(bool playing) {
    playing_ = playing;
    emit playingChanged();
}

void AudioPlayer::setLoaded(bool loaded) {
    loaded_ = loaded;
    emit loadedChanged();
}

void AudioPlayer::setElapsed(double elapsed) {
    elapsed_ = elapsed;
    emit elapsedChanged();
}

void AudioPlayer::setDuration(double duration) {
    duration_ = duration;
    emit durationChanged();
}

void AudioPlayer::setSource(const QUrl& source) {
    source_ = source;
    emit sourceChanged();
}

}  // namespace veltrane
