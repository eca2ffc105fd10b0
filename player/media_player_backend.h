// SPDX-License-Identifier: GPL-3.0-or-later
// The player backend over Qt Multimedia: a QMediaPlayer playing at half
// volume on the default output, so its sound goes straight to the output as
// a stream of this process. A timer marks every 0.5 s while it plays.
//
// Qt's GStreamer player blocks for a second when a pipeline that failed is
// stopped or given a new source; an item that failed is therefore dropped
// with its player, and a fresh player takes over. It may also stall when a
// pipeline that played to its end is sought and played again, so an ended
// item is sought by loading its source afresh.
//
// Qt's GStreamer backend is chosen explicitly (QT_MEDIA_BACKEND), unless the
// environment names one. A network address is first followed through its
// redirects by StreamResolver, each hop held to the stream address rule and
// its certificate verified, and GStreamer's sources then open the final
// address with no redirects of their own and strict certificate checks.
// Under any other backend, whose checks cannot be held, no network address
// plays: the item fails as an unreachable one does.
#pragma once

#include "player_backend.h"
#include "stream_resolver.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QTimer>

#include <optional>

namespace veltrane {

class MediaPlayerBackend final : public PlayerBackend {
    Q_OBJECT

public:
    explicit MediaPlayerBackend(QObject* parent = nullptr);
    ~MediaPlayerBackend() override;

    Item load(const QUrl& url) override;
    void unload() override;
    Item currentItem() const override { return item_; }
    void play() override;
    void pause() override;
    void seek(double seconds, std::function<void(bool finished)> done = {}) override;
    double currentTime() const override;
    double duration() const override;
    ItemStatus itemStatus() const override;
    TimeControl timeControl() const override;

    // How Qt's states read: BufferingMedia has enough data to go on playing,
    // StalledMedia waits for it; a failed item never waits.
    static TimeControl timeControlFor(QMediaPlayer::PlaybackState state,
                                      QMediaPlayer::MediaStatus status, bool failed);

    // The backend Qt Multimedia loads: "gstreamer" unless QT_MEDIA_BACKEND names another.
    static QString mediaBackend();
    // Network addresses play only where their every hop can be held to HTTPS.
    bool networkAllowed() const { return networkAllowed_; }

    // For diagnostics and tests.
    float volume() const { return output_->volume(); }
    const QMediaPlayer& mediaPlayer() const { return *player_; }

private:
    void makePlayer();
    // Drops the current player without stopping it first.
    void replacePlayer();
    bool failed() const;
    void reloadAt(qint64 milliseconds);
    void mediaStatusChanged(QMediaPlayer::MediaStatus status);
    void errorOccurred(QMediaPlayer::Error error);
    // Emits the change events for whatever the last step changed.
    void publish();
    void openFailed();

    QMediaPlayer* player_ = nullptr;  // a child, as is its output
    QAudioOutput* output_ = nullptr;
    QTimer periodic_;
    StreamResolver resolver_;
    bool networkAllowed_ = false;
    bool wantsPlay_ = false;  // play() came while the address was being resolved
    Item item_ = 0;
    Item last_ = 0;
    bool ready_ = false;         // the item has been ready since it was loaded
    bool openFailed_ = false;    // the item failed before it was ready
    bool playFailed_ = false;    // it failed later; reported once
    quint64 seeks_ = 0;
    // While an ended source loads again: where to go once it buffers, and its length.
    std::optional<qint64> pendingPosition_;
    qint64 reloadedDuration_ = 0;
    ItemStatus publishedStatus_ = ItemStatus::Pending;
    TimeControl publishedControl_ = TimeControl::Paused;
};

}  // namespace veltrane
