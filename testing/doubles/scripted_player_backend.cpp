// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripted_player_backend.h"

namespace veltrane {

// Plays nothing: tests set the player's state by hand and complete seeks themselves. Whether it is
// paused, waiting or playing is not stored but worked out by timeControl(), so changes to its
// inputs run through transport(), which signals only when the result differs.
void ScriptedPlayerBackend::transport(const std::function<void()>& change) {
    const TimeControl before = timeControl();
    change();
    if (timeControl() != before) emit timeControlChanged();
}

PlayerBackend::Item ScriptedPlayerBackend::load(const QUrl& url) {
    calls_.append(QStringLiteral("load ") + url.toString());
    transport([&] {
        // Numbers count up from load to load, so a late signal for an earlier item can be told
        // apart; 0 stands for no item.
        item_ = ++last_;
        url_ = url;
        status_ = ItemStatus::Pending;
        stalled_ = false;
        time_ = 0;
        duration_ = std::numeric_limits<double>::quiet_NaN();
    });
    return item_;
}

void ScriptedPlayerBackend::unload() {
    calls_.append(QStringLiteral("unload"));
    transport([&] {
        item_ = 0;
        url_ = QUrl();
        status_ = ItemStatus::Pending;
        time_ = 0;
        duration_ = std::numeric_limits<double>::quiet_NaN();
    });
}

void ScriptedPlayerBackend::play() {
    calls_.append(QStringLiteral("play"));
    transport([&] { rate_ = true; });
}

void ScriptedPlayerBackend::pause() {
    calls_.append(QStringLiteral("pause"));
    transport([&] { rate_ = false; });
}

void ScriptedPlayerBackend::seek(double seconds, std::function<void(bool finished)> done) {
    calls_.append(QStringLiteral("seek ") + QString::number(seconds));
    // The position jumps at once, while `done` waits for completeSeek().
    time_ = seconds;
    if (done) seeks_.push_back(std::move(done));
}

void ScriptedPlayerBackend::completeSeek(bool finished) {
    if (seeks_.empty()) return;
    // Taken off the queue before it runs, so the callback may start another seek.
    std::function<void(bool)> done = std::move(seeks_.front());
    seeks_.pop_front();
    done(finished);
}

PlayerBackend::TimeControl ScriptedPlayerBackend::timeControl() const {
    // Pause comes first: a stalled item with rate_ off is Paused, not Waiting.
    if (!rate_) return TimeControl::Paused;
    if (item_ == 0 || status_ != ItemStatus::Ready || stalled_) return TimeControl::Waiting;
    return TimeControl::Playing;
}

void ScriptedPlayerBackend::setItemStatus(ItemStatus status) {
    if (item_ == 0) return;
    const bool changed = status != status_;
    // With rate_ on and no stall, Pending to Ready turns Waiting into Playing, and that signal
    // goes out before itemStatusChanged.
    transport([&] { status_ = status; });
    if (changed) emit itemStatusChanged();
}

void ScriptedPlayerBackend::setStalled(bool stalled) {
    transport([&] { stalled_ = stalled; });
}

void ScriptedPlayerBackend::finishItem() {
    // Remembered first, because a slot run by transport() may load another item, and the signal
    // must name the one that ended.
    const Item item = item_;
    transport([&] { rate_ = false; });
    emit itemEnded(item);
}

void ScriptedPlayerBackend::failItem() {
    // Kept for the same reason as in finishItem().
    const Item item = item_;
    transport([&] { rate_ = false; });
    emit itemFailed(item);
}

}  // namespace veltrane
