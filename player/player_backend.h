// SPDX-License-Identifier: GPL-3.0-or-later
// What the player needs of a media player: one current item loaded by URL,
// play, pause, seek, position, length, the item's readiness, whether playback
// waits for data, and events for an item ending or failing while it plays.
// Events carry the item they are about, so a listener can ignore one for an
// item that is no longer current. Main thread only.
#pragma once

#include <QObject>
#include <QUrl>

#include <functional>

namespace veltrane {

class PlayerBackend : public QObject {
    Q_OBJECT

public:
    // Identity of a loaded item; 0 stands for none.
    using Item = quint64;

    enum class ItemStatus { Pending, Ready, Failed };
    // Paused also covers "nothing to play"; Waiting means asked to play but
    // held up, by opening or buffering.
    enum class TimeControl { Paused, Waiting, Playing };

    // The player's own level, set once at creation and never changed.
    static constexpr float kVolume = 0.5f;

    using QObject::QObject;

    // Makes an item for `url` the current one (paused) and returns it.
    virtual Item load(const QUrl& url) = 0;
    // Leaves no current item.
    virtual void unload() = 0;
    virtual Item currentItem() const = 0;

    virtual void play() = 0;
    virtual void pause() = 0;
    // Moves the position. `done` runs later on the main thread with true once
    // the move took effect, false when a later seek or load superseded it.
    virtual void seek(double seconds, std::function<void(bool finished)> done = {}) = 0;

    // Seconds; any value may be non-finite or negative when unknown, and a
    // live stream's length is 0 or infinite.
    virtual double currentTime() const = 0;
    virtual double duration() const = 0;

    virtual ItemStatus itemStatus() const = 0;
    virtual TimeControl timeControl() const = 0;

signals:
    void itemStatusChanged();
    void timeControlChanged();
    // Every 0.5 s of playback, and after a seek moved the position.
    void periodicTime();
    void itemEnded(veltrane::PlayerBackend::Item item);
    // The item stopped playing before its end (a stream that dropped).
    void itemFailed(veltrane::PlayerBackend::Item item);
};

}  // namespace veltrane
