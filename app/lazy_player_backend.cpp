// SPDX-License-Identifier: GPL-3.0-or-later
#include "lazy_player_backend.h"

namespace veltrane {

// Stands in for a real player backend and creates it on the first load. From then on calls are
// forwarded to it and its signals are re-emitted as this object's own, so users connect once and
// need not know when it appeared. Before that, controls do nothing and queries give fixed idle
// values.
LazyPlayerBackend::LazyPlayerBackend(Factory make, QObject* parent) : PlayerBackend(parent), make_(std::move(make)) {}

LazyPlayerBackend::~LazyPlayerBackend() = default;

// Only load comes through here; the other methods test inner_ themselves, so asking for the time
// or pausing never creates the backend. The signals are connected before the first load, so none
// it emits is missed.
PlayerBackend& LazyPlayerBackend::inner() {
    if (!inner_) {
        inner_ = make_();
        connect(inner_.get(), &PlayerBackend::itemStatusChanged, this, &PlayerBackend::itemStatusChanged);
        connect(inner_.get(), &PlayerBackend::timeControlChanged, this, &PlayerBackend::timeControlChanged);
        connect(inner_.get(), &PlayerBackend::periodicTime, this, &PlayerBackend::periodicTime);
        connect(inner_.get(), &PlayerBackend::itemEnded, this, &PlayerBackend::itemEnded);
        connect(inner_.get(), &PlayerBackend::itemFailed, this, &PlayerBackend::itemFailed);
    }
    return *inner_;
}

PlayerBackend::Item LazyPlayerBackend::load(const QUrl& url) { return inner().load(url); }

// The inner backend is kept after an unload, and the next load uses it again.
void LazyPlayerBackend::unload() {
    if (inner_) inner_->unload();
}

PlayerBackend::Item LazyPlayerBackend::currentItem() const { return inner_ ? inner_->currentItem() : 0; }

void LazyPlayerBackend::play() {
    if (inner_) inner_->play();
}

void LazyPlayerBackend::pause() {
    if (inner_) inner_->pause();
}

void LazyPlayerBackend::seek(double seconds, std::function<void(bool finished)> done) {
    if (inner_) {
        inner_->seek(seconds, std::move(done));
        return;
    }
    // Nothing to move; the answer still comes later, as promised.
    if (done) QMetaObject::invokeMethod(this, [done = std::move(done)] { done(true); }, Qt::QueuedConnection);
}

double LazyPlayerBackend::currentTime() const { return inner_ ? inner_->currentTime() : 0.0; }

double LazyPlayerBackend::duration() const { return inner_ ? inner_->duration() : 0.0; }

// Pending, like item 0 and the zero times, is the answer while no backend exists.
PlayerBackend::ItemStatus LazyPlayerBackend::itemStatus() const {
    return inner_ ? inner_->itemStatus() : ItemStatus::Pending;
}

PlayerBackend::TimeControl LazyPlayerBackend::timeControl() const {
    return inner_ ? inner_->timeControl() : TimeControl::Paused;
}

}  // namespace veltrane
