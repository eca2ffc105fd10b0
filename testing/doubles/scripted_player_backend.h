// SPDX-License-Identifier: GPL-3.0-or-later
// A player backend for tests: records every call and changes state only when
// told to, raising the same events as a real player would.
#pragma once

#include "player_backend.h"

#include <QStringList>

#include <cmath>
#include <deque>
#include <functional>
#include <limits>

namespace veltrane {

class ScriptedPlayerBackend final : public PlayerBackend {
    Q_OBJECT

public:
    using PlayerBackend::PlayerBackend;

    Item load(const QUrl& url) override;
    void unload() override;
    Item currentItem() const override { return item_; }
    void play() override;
    void pause() override;
    void seek(double seconds, std::function<void(bool finished)> done = {}) override;
    double currentTime() const override { return time_; }
    double duration() const override { return duration_; }
    ItemStatus itemStatus() const override { return status_; }
    TimeControl timeControl() const override;

    // What happened, in order: "load URL", "unload", "play", "pause", "seek S".
    QStringList calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }
    QUrl url() const { return url_; }
    // Play was asked for and not paused since.
    bool rate() const { return rate_; }

    // The current item becomes ready or fails to open.
    void setItemStatus(ItemStatus status);
    // While asked to play a ready item: waiting for data (true) or playing.
    void setStalled(bool stalled);
    void setCurrentTime(double seconds) { time_ = seconds; }
    void setDuration(double seconds) { duration_ = seconds; }
    // Half a second of playback went by.
    void tick() { emit periodicTime(); }
    // The current item plays to its end: playback stops, then the end event.
    void finishItem();
    // The current item drops out while playing.
    void failItem();
    // Events about any item, current or not.
    void emitEnded(Item item) { emit itemEnded(item); }
    void emitFailed(Item item) { emit itemFailed(item); }

    int pendingSeeks() const { return int(seeks_.size()); }
    // Answers the oldest seek still waiting for its completion.
    void completeSeek(bool finished = true);

private:
    void transport(const std::function<void()>& change);

    Item item_ = 0;
    Item last_ = 0;
    QUrl url_;
    ItemStatus status_ = ItemStatus::Pending;
    bool rate_ = false;
    bool stalled_ = false;
    double time_ = 0;
    double duration_ = std::numeric_limits<double>::quiet_NaN();
    QStringList calls_;
    std::deque<std::function<void(bool)>> seeks_;
};

}  // namespace veltrane
