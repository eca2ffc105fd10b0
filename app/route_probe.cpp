// SPDX-License-Identifier: GPL-3.0-or-later
#include "route_probe.h"

#include <QEventLoop>
#include <QTimer>

#include <charconv>
#include <chrono>
#include <cmath>

namespace veltrane {

namespace {

// Fixed notation, so that the text always carries a decimal point: a quiet
// input peak reads 0.0005, not 5e-04.
template <typename T>
QString shortest(T value) {
    char buffer[400];  // the longest double in fixed notation has 325 characters
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
    // to_chars writes a whole number without a point, so 48000 arrives as "48000" and leaves as
    // "48000.0". Infinities and NaN keep their plain text.
    if (std::isfinite(value) && !text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
    return text;
}

void runFor(Seconds duration) {
    QEventLoop loop;
    // Events are still handled while this waits, which a plain sleep would prevent. The loop is
    // also the timer's context object, so the timer cannot fire into a loop that is gone.
    QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(duration), &loop, &QEventLoop::quit);
    loop.exec();
}

void print(std::FILE* out, const QString& text) {
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), out);
    // Flushed line by line, so that a reader behind a pipe sees each stage as it ends.
    std::fflush(out);
}

}  // namespace

QString shortestDecimal(double value) { return shortest(value); }
QString shortestDecimal(float value) { return shortest(value); }

// Blocks its caller through three waits: for the output, for the capture and for the cleanup. With
// the default times they add up to at most about 5 + 8 + 2 = 15 seconds.
int runRouteProbe(AudioRoute::Dependencies dependencies, std::FILE* out, RouteProbeTimes times) {
    AudioRoute route(std::move(dependencies));

    // inspect() answers later; wait for it so that the line names the output.
    {
        QEventLoop loop;
        QObject::connect(&route, &AudioRoute::outputChanged, &loop, &QEventLoop::quit);
        QObject::connect(&route, &AudioRoute::detailChanged, &loop, &QEventLoop::quit);
        QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(times.inspect), &loop,
                           &QEventLoop::quit);
        route.inspect();
        // Whichever comes first ends the wait: either signal or the timer. Without an engine there
        // is no wait, and the line below prints what output() holds already.
        if (route.engineAvailable()) loop.exec();
    }
    print(out, QStringLiteral("Output: ") + route.output());

    route.start();
    runFor(times.capture);

    // Read before stop(), so the report describes the route while it is still capturing.
    print(out, QStringLiteral("State: ") + route.status() + QStringLiteral("\nDetail: ") + route.detail() +
                   QStringLiteral("\nRate: ") + shortestDecimal(route.sampleRate()) +
                   QStringLiteral(" Channels: ") + QString::number(route.channels()) +
                   QStringLiteral(" Callbacks: ") + QString::number(route.callbacks()) +
                   QStringLiteral(" Input peak: ") + shortestDecimal(route.inputPeak()));

    route.stop();
    // Gives the work that stop() leaves to the event loop time to finish before cleanupComplete()
    // is read.
    runFor(times.cleanup);

    print(out, QStringLiteral("Cleanup complete: ") +
                   (route.cleanupComplete() ? QStringLiteral("true") : QStringLiteral("false")) +
                   QStringLiteral("; ") + route.detail());

    // Checked first, so a run with neither callbacks nor a complete cleanup returns 3, not 2.
    if (!route.cleanupComplete()) return 3;
    if (route.callbacks() == 0) return 2;
    return 0;
}

}  // namespace veltrane
