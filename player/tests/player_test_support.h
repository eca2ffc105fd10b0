// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the player's tests.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <QString>
#include <QUrl>

#include <functional>
#include <ostream>

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QUrl& url, std::ostream* out) { *out << url.toString().toStdString(); }

namespace veltrane::testing {

// Delivers everything already posted, as the event loop would next.
inline void settle() {
    for (int i = 0; i < 10; ++i) QCoreApplication::sendPostedEvents();
}

// Runs the event loop until `condition` holds or `milliseconds` have passed.
inline bool waitUntil(const std::function<bool()>& condition, int milliseconds = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > milliseconds) return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

}  // namespace veltrane::testing
