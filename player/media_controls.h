// SPDX-License-Identifier: GPL-3.0-or-later
// The player on the desktop's media keys and media widgets: an MPRIS 2 player
// on the session bus, named org.mpris.MediaPlayer2.veltrane, at
// /org/mpris/MediaPlayer2. It keeps nothing of the player's: every answer is
// read from the AudioPlayer and every request goes through its operations.
// "Raise" and "Quit" are the application's to carry out. Without a session
// bus, or when the name is taken, it does nothing and says so once on
// standard error. Main thread only; the player must outlive it.
#pragma once

#include <QDBusConnection>
#include <QObject>

#include <functional>

namespace veltrane {

class AudioPlayer;

class MediaControls : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kServiceName = "org.mpris.MediaPlayer2.veltrane";
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";

    // `raise` shows the player's window; `quit` asks the application to end.
    MediaControls(AudioPlayer& player, std::function<void()> raise, std::function<void()> quit,
                  QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~MediaControls() override;

    // True while the name and the object are on the bus.
    bool registered() const { return registered_; }

private:
    QDBusConnection bus_;
    bool registered_ = false;
};

}  // namespace veltrane
