// SPDX-License-Identifier: GPL-3.0-or-later
// A player backend that makes the real one (Qt Multimedia over GStreamer)
// only when the first item is loaded: until the user plays something, the
// tray application loads no media framework at all (about 13 MB resident).
// Before then it answers as a backend with no item does.
#pragma once

#include <functional>
#include <memory>

#include "player_backend.h"

namespace veltrane {

class LazyPlayerBackend final : public PlayerBackend {
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<PlayerBackend>()>;

    explicit LazyPlayerBackend(Factory make, QObject* parent = nullptr);
    ~LazyPlayerBackend() override;

    // Whether the real backend exists yet.
    bool made() const { return inner_ != nullptr; }

    Item load(const QUrl& url) override;
    void unload() override;
    Item currentItem() const override;
    void play() override;
    void pause() override;
    void seek(double seconds, std::function<void(bool finished)> done = {}) override;
    double currentTime() const override;
    double duration() const override;
    ItemStatus itemStatus() const override;
    TimeControl timeControl() const override;

private:
    PlayerBackend& inner();

    Factory make_;
    std::unique_ptr<PlayerBackend> inner_;
};

}  // namespace veltrane
