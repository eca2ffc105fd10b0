// SPDX-License-Identifier: GPL-3.0-or-later
#include "media_player_backend.h"

#include "gstreamer_sources.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace veltrane {

// Plays one item at a time through a QMediaPlayer and translates its states into those of
// PlayerBackend. load numbers each item, and delayed callbacks compare that number with item_ to
// notice that they are out of date; seeks are numbered in the same way. Qt's signals arrive in
// mediaStatusChanged and errorOccurred, which set the ready and failure flags and call publish,
// which emits only what differs from the last published values. The constructor must call
// mediaBackend before makePlayer, because the variable has no effect once a backend is loaded.
QString MediaPlayerBackend::mediaBackend() {
    // Before Qt Multimedia loads a backend: Qt's default changes between
    // versions (FFmpeg from 6.5), and only GStreamer's sources can be held.
    static const QString backend = [] {
        // A variable that is set but empty counts as unset. The static initialiser runs once, so
        // later changes to the environment are not seen.
        if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "gstreamer");
        return qEnvironmentVariable("QT_MEDIA_BACKEND");
    }();
    return backend;
}

MediaPlayerBackend::MediaPlayerBackend(QObject* parent) : PlayerBackend(parent) {
    periodic_.setInterval(500);
    connect(&periodic_, &QTimer::timeout, this, &PlayerBackend::periodicTime);
    const bool gstreamer = mediaBackend() == QLatin1String("gstreamer");
    makePlayer();
    // Has to follow makePlayer: the hook can only be installed once creating a player has loaded
    // GStreamer. With another backend the hook is not tried at all.
    networkAllowed_ = gstreamer && holdGStreamerSources();
}

MediaPlayerBackend::~MediaPlayerBackend() {
    // Nothing may reach listeners while the player takes its pipeline down.
    player_->disconnect(this);
    periodic_.stop();
}

void MediaPlayerBackend::makePlayer() {
    player_ = new QMediaPlayer(this);
    // Owned by the player, so replacePlayer disposes of both with one deleteLater.
    output_ = new QAudioOutput(player_);
    output_->setVolume(kVolume);
    player_->setAudioOutput(output_);
    connect(player_, &QMediaPlayer::mediaStatusChanged, this,
            &MediaPlayerBackend::mediaStatusChanged);
    connect(player_, &QMediaPlayer::errorOccurred, this, &MediaPlayerBackend::errorOccurred);
    connect(player_, &QMediaPlayer::playbackStateChanged, this,
            [this](QMediaPlayer::PlaybackState state) {
                if (state == QMediaPlayer::PlayingState) {
                    periodic_.start();
                } else {
                    periodic_.stop();
                }
                publish();
            });
}

void MediaPlayerBackend::replacePlayer() {
    // Disconnected first, so late signals of the old player are not taken for the next item's.
    // deleteLater keeps the object alive until the event loop runs again, in case one of its own
    // signals led here.
    player_->disconnect(this);
    player_->deleteLater();
    // The timer is otherwise stopped by a signal that has just been disconnected, so it must be
    // stopped by hand.
    periodic_.stop();
    makePlayer();
}

bool MediaPlayerBackend::failed() const {
    return openFailed_ || playFailed_ || player_->mediaStatus() == QMediaPlayer::InvalidMedia;
}

PlayerBackend::Item MediaPlayerBackend::load(const QUrl& url) {
    // Must come before the flags are cleared, since failed() reads them.
    if (failed()) replacePlayer();
    item_ = ++last_;
    ready_ = false;
    openFailed_ = false;
    playFailed_ = false;
    // Outdates seeks that still wait for their answer: their callbacks get false, and no time mark
    // is sent for them.
    ++seeks_;
    pendingPosition_.reset();
    reloadedDuration_ = 0;
    resolver_.cancel();
    wantsPlay_ = false;
    if (url.isLocalFile() || url.isRelative()) {
        player_->setSource(url);
    } else {
        // Drops the previous item's source, so that play() during resolving finds an empty source
        // and only records the wish.
        player_->setSource(QUrl());
        if (!networkAllowed_) {
            // Queued, so the caller holds the returned item number before the failure is
            // announced. The captured number discards the failure if another item was loaded in
            // between.
            QMetaObject::invokeMethod(this, [this, item = item_] {
                if (item == item_) openFailed();
            }, Qt::QueuedConnection);
        } else {
            resolver_.resolve(url, [this, item = item_](std::optional<QUrl> resolved) {
                if (item != item_) return;
                if (!resolved) {
                    openFailed();
                    return;
                }
                player_->setSource(*resolved);
                // Asked to play while the address was resolved.
                if (wantsPlay_) player_->play();
            });
        }
    }
    publish();
    return item_;
}

void MediaPlayerBackend::openFailed() {
    openFailed_ = true;
    publish();
}

void MediaPlayerBackend::unload() {
    resolver_.cancel();
    wantsPlay_ = false;
    if (failed()) {
        replacePlayer();
    } else {
        player_->stop();
        player_->setSource(QUrl());
    }
    // Zero stands for no item: times read 0, the time control reads Paused and Qt's signals are
    // ignored. last_ is not reset, so an old number does not come back for a new item.
    item_ = 0;
    ready_ = false;
    openFailed_ = false;
    playFailed_ = false;
    ++seeks_;
    pendingPosition_.reset();
    reloadedDuration_ = 0;
    publish();
}

void MediaPlayerBackend::play() {
    if (item_ == 0) return;
    wantsPlay_ = true;
    // The source is empty while a network address is being resolved; load's callback then reads
    // wantsPlay_ and starts playback itself.
    if (!player_->source().isEmpty()) player_->play();
}

void MediaPlayerBackend::pause() {
    wantsPlay_ = false;
    // A pipeline that failed would block; it is dropped on unload instead.
    if (item_ == 0 || failed() || player_->source().isEmpty()) return;
    player_->pause();
}

void MediaPlayerBackend::seek(double seconds, std::function<void(bool finished)> done) {
    // Only the newest seek is current: of two made in one turn, numbered 4 and 5, the first
    // answers false and the second true.
    const quint64 seek = ++seeks_;
    const bool moves = item_ != 0 && std::isfinite(seconds);
    if (moves) {
        // Negative targets become the start, and 12.3456 s becomes 12346 ms.
        const auto milliseconds = static_cast<qint64>(std::llround(std::max(seconds, 0.0) * 1000.0));
        if (player_->mediaStatus() == QMediaPlayer::EndOfMedia) {
            reloadAt(milliseconds);
        } else if (pendingPosition_) {
            pendingPosition_ = milliseconds;  // still reloading
        } else {
            player_->setPosition(milliseconds);
        }
    }
    if (!moves && !done) return;
    // The position is set at once; the jump is announced and the answer comes
    // later, as promised. The periodic mark runs only while playing, so without
    // the announcement a paused item would go on showing where it was.
    QMetaObject::invokeMethod(
        this,
        [this, seek, moves, done = std::move(done)] {
            const bool current = seek == seeks_;
            if (moves && current) emit periodicTime();
            if (done) done(current);
        },
        Qt::QueuedConnection);
}

void MediaPlayerBackend::reloadAt(qint64 milliseconds) {
    const QUrl source = player_->source();
    // The length stays known while the source loads again.
    reloadedDuration_ = player_->duration();
    // Emptied in between because QMediaPlayer ignores a source equal to the one it already has.
    player_->setSource(QUrl());
    player_->setSource(source);
    pendingPosition_ = milliseconds;
}

double MediaPlayerBackend::currentTime() const {
    if (item_ == 0) return 0.0;
    // While a source reloads, the target stands in for the player's position: a pending 90000 ms
    // reads as 90.0 s instead of falling back to the start.
    return static_cast<double>(pendingPosition_.value_or(player_->position())) / 1000.0;
}

double MediaPlayerBackend::duration() const {
    if (item_ == 0) return 0.0;
    const qint64 duration = player_->duration();
    return static_cast<double>(duration > 0 ? duration : reloadedDuration_) / 1000.0;
}

PlayerBackend::ItemStatus MediaPlayerBackend::itemStatus() const {
    // Asked first, so an item that fails after it was ready stays Ready; that failure is told by
    // itemFailed instead.
    if (ready_) return ItemStatus::Ready;
    if (openFailed_) return ItemStatus::Failed;
    return ItemStatus::Pending;
}

PlayerBackend::TimeControl MediaPlayerBackend::timeControl() const {
    if (item_ == 0) return TimeControl::Paused;
    return timeControlFor(player_->playbackState(), player_->mediaStatus(),
                          openFailed_ || playFailed_);
}

PlayerBackend::TimeControl MediaPlayerBackend::timeControlFor(QMediaPlayer::PlaybackState state,
                                                              QMediaPlayer::MediaStatus status,
                                                              bool failed) {
    if (state != QMediaPlayer::PlayingState) return TimeControl::Paused;
    switch (status) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferedMedia:
        return TimeControl::Playing;
    case QMediaPlayer::BufferingMedia:
        return failed ? TimeControl::Paused : TimeControl::Playing;
    case QMediaPlayer::LoadingMedia:
    case QMediaPlayer::StalledMedia:
        return failed ? TimeControl::Paused : TimeControl::Waiting;
    case QMediaPlayer::NoMedia:
    case QMediaPlayer::EndOfMedia:
    case QMediaPlayer::InvalidMedia:
        return TimeControl::Paused;
    }
    // Reached only by a status outside the listed values. Without a default case, the compiler can
    // warn when Qt adds one.
    return TimeControl::Paused;
}

void MediaPlayerBackend::mediaStatusChanged(QMediaPlayer::MediaStatus status) {
    if (item_ == 0) return;
    switch (status) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::BufferedMedia:
    case QMediaPlayer::StalledMedia:
        // After a failed opening, a late good status must not make the item ready.
        if (!openFailed_) ready_ = true;
        // Positions set before the pipeline buffers are lost.
        if (pendingPosition_ && status == QMediaPlayer::BufferedMedia)
            player_->setPosition(*std::exchange(pendingPosition_, std::nullopt));
        publish();
        break;
    case QMediaPlayer::EndOfMedia:
        if (!openFailed_) ready_ = true;
        publish();
        // An item that already failed while playing is not also reported as ended.
        if (!playFailed_) emit itemEnded(item_);
        break;
    case QMediaPlayer::InvalidMedia:
        // The same split as in errorOccurred: before the item is ready a failure shows as its
        // status, afterwards as a single itemFailed. Qt may report one failure through both
        // signals; whichever comes first sets playFailed_ and the other stays quiet.
        if (ready_) {
            publish();
            if (!playFailed_) {
                playFailed_ = true;
                emit itemFailed(item_);
            }
        } else {
            openFailed_ = true;
            publish();
        }
        break;
    case QMediaPlayer::NoMedia:
    case QMediaPlayer::LoadingMedia:
        publish();
        break;
    }
}

void MediaPlayerBackend::errorOccurred(QMediaPlayer::Error error) {
    if (item_ == 0 || error == QMediaPlayer::NoError) return;
    if (!ready_) {
        openFailed_ = true;
        publish();
        return;
    }
    if (playFailed_) return;
    playFailed_ = true;
    publish();
    emit itemFailed(item_);
}

void MediaPlayerBackend::publish() {
    const ItemStatus status = itemStatus();
    const TimeControl control = timeControl();
    if (status != publishedStatus_) {
        // Stored before the signal goes out, so a listener that loads or unloads in response, and
        // so enters publish again, is compared with the new value.
        publishedStatus_ = status;
        emit itemStatusChanged();
    }
    if (control != publishedControl_) {
        publishedControl_ = control;
        emit timeControlChanged();
    }
}

}  // namespace veltrane
