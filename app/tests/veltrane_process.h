// SPDX-License-Identifier: GPL-3.0-or-later
// The `veltrane` executable run by integration tests: a process whose
// standard output is read line by line, and what the engine makes of a test
// tone, to tell the processed sound at the sink's monitor from the original.
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "veltrane_buffers.h"
#include "veltrane_engine.h"

namespace veltrane::testing {

struct Finished {
    int exitCode = -1;
    QString out;
    QString err;
};

// This process's environment, which a PipeWire fixture points at its daemon,
// never with the desktop's own session bus: the tray application would show
// its player there.
inline QProcessEnvironment veltraneEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/veltrane-test-session-bus");
    return environment;
}

class Veltrane {
public:
    explicit Veltrane(const QStringList& arguments, const QProcessEnvironment& environment = veltraneEnvironment()) {
        process_.setProcessEnvironment(environment);
        process_.start(QStringLiteral(VELTRANE_EXECUTABLE), arguments);
        EXPECT_TRUE(process_.waitForStarted(10000));
    }
    ~Veltrane() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    // Waits for a line of standard output; false at the deadline.
    bool waitForLine(const QString& line, int ms = 15000) {
        QElapsedTimer timer;
        timer.start();
        while (!out_.split('\n').contains(line)) {
            if (timer.elapsed() > ms || process_.state() == QProcess::NotRunning) return false;
            process_.waitForReadyRead(100);
            out_ += QString::fromUtf8(process_.readAllStandardOutput());
        }
        return true;
    }
    // The same, for a line after the one the last such wait found.
    bool waitForNextLine(const QString& line, int ms = 15000) {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            out_ += QString::fromUtf8(process_.readAllStandardOutput());
            const QStringList lines = out_.mid(consumed_).split('\n');
            qsizetype offset = consumed_;
            for (qsizetype i = 0; i + 1 < lines.size(); ++i) {  // whole lines only
                offset += lines[i].size() + 1;
                if (lines[i] == line) {
                    consumed_ = offset;
                    return true;
                }
            }
            if (timer.elapsed() > ms || process_.state() == QProcess::NotRunning) return false;
            process_.waitForReadyRead(100);
        }
    }
    // Waits for `line` at or after line `from` of standard output; its index, or -1 at the deadline.
    qsizetype waitForLineFrom(qsizetype from, const QString& line, int ms = 15000) {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            const QStringList lines = out_.split('\n');
            for (qsizetype i = from; i < lines.size(); ++i)
                if (lines[i] == line) return i;
            if (timer.elapsed() > ms || process_.state() == QProcess::NotRunning) return -1;
            process_.waitForReadyRead(20);
            out_ += QString::fromUtf8(process_.readAllStandardOutput());
        }
    }
    // Every line so far (what arrives within 100 ms of the last).
    QStringList lines() {
        do out_ += QString::fromUtf8(process_.readAllStandardOutput());
        while (process_.waitForReadyRead(100));
        return out_.split('\n');
    }
    void signal(int number) { ::kill(static_cast<pid_t>(process_.processId()), number); }
    Finished finish(int ms = 30000) {
        // Qt's wait answers false for a process that has already ended.
        if (process_.state() != QProcess::NotRunning) {
            EXPECT_TRUE(process_.waitForFinished(ms));
        }
        out_ += QString::fromUtf8(process_.readAllStandardOutput());
        const int code = process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
        return {code, out_, QString::fromUtf8(process_.readAllStandardError())};
    }
    bool running() const { return process_.state() != QProcess::NotRunning; }
    const QString& out() const { return out_; }

private:
    QProcess process_;
    QString out_;
    qsizetype consumed_ = 0;
};

// What the engine makes of a sine tone with the given amplification and every
// other effect off, measured as the monitor measures it (RMS of both
// channels once the gain has glided to its target).
inline double engineOutputRms(float gain, double amplitude, double frequency) {
    VLEngine* engine = VLCreate();
    VLConfigureRate(engine, 48000);
    VLEnable(engine, true);
    VLSetAmplification(engine, gain);
    for (uint32_t band = 0; band < 10; ++band) VLSetEQBand(engine, band, 0);
    VLSetEffects(engine, 0, false);
    VLSetSurround(engine, false);
    constexpr uint32_t frames = 1024;
    std::vector<float> inL(frames), inR(frames), outL(frames), outR(frames);
    VLBufferList<2> input, output;
    input.mNumberBuffers = output.mNumberBuffers = 2;
    double sum = 0;
    uint64_t counted = 0, phase = 0;
    for (uint32_t block = 0; block < 48000 * 3 / frames; ++block) {
        for (uint32_t i = 0; i < frames; ++i, ++phase)
            inL[i] = inR[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * frequency * phase / 48000.0));
        float* in[2] = {inL.data(), inR.data()};
        float* out[2] = {outL.data(), outR.data()};
        for (int c = 0; c < 2; ++c) {
            input.mBuffers[c] = {1, frames * 4, in[c]};
            output.mBuffers[c] = {1, frames * 4, out[c]};
        }
        VLCallback(0, nullptr, input.list(), nullptr, output.list(), nullptr, engine);
        if (block >= 48000 * 2 / frames) {
            for (uint32_t i = 0; i < frames; ++i) sum += double(outL[i]) * outL[i] + double(outR[i]) * outR[i];
            counted += 2 * frames;
        }
    }
    VLFree(engine);
    return std::sqrt(sum / static_cast<double>(counted));
}

}  // namespace veltrane::testing
