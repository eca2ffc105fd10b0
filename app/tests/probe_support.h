// SPDX-License-Identifier: GPL-3.0-or-later
// Shared helpers of the application's tests.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include <cstdio>
#include <functional>

namespace veltrane::testing {

// Everything written to a temporary stream so far.
inline QString contents(std::FILE* file) {
    std::fflush(file);
    const long end = std::ftell(file);
    std::rewind(file);
    QByteArray bytes(end, '\0');
    const size_t read = std::fread(bytes.data(), 1, static_cast<size_t>(end), file);
    bytes.resize(static_cast<qsizetype>(read));
    std::fseek(file, 0, SEEK_END);
    return QString::fromUtf8(bytes);
}

// Turns the event loop until `done` holds or the deadline passes.
inline bool waitUntil(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace veltrane::testing
