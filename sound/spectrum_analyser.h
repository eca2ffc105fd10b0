// SPDX-License-Identifier: GPL-3.0-or-later
// The live spectrum of the processed output. The audio layer copies each
// cycle's output into `ring()`; while someone looks (a view that is shown in a
// visible window) and effects run, a worker thread of its own drains the ring
// thirty times a second, analyses it (SpectrumBands) and publishes the band
// levels on the main thread. Otherwise there is no worker, no timer and no
// copy on the realtime thread.
#pragma once

#include <QList>
#include <QObject>
#include <QSet>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "output_ring.h"

namespace veltrane {

class SpectrumAnalyser : public QObject {
    Q_OBJECT
    // Band centres in Hz; levels in dBFS, one per band, empty while stopped.
    Q_PROPERTY(QList<double> frequencies READ frequencies NOTIFY frequenciesChanged)
    Q_PROPERTY(QList<double> levels READ levels NOTIFY levelsChanged)
    // Whether the worker runs.
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)

public:
    static constexpr int kFramesPerSecond = 30;

    explicit SpectrumAnalyser(QObject* parent = nullptr);
    ~SpectrumAnalyser() override;

    OutputRing& ring() { return ring_; }
    QList<double> frequencies() const { return frequencies_; }
    QList<double> levels() const { return levels_; }
    bool active() const { return worker_.joinable(); }

    // Effects run: processed sound reaches the ring.
    void setEffectsRunning(bool running);
    void setSampleRate(double rate);
    // A view that shows the spectrum says whether it can be seen.
    void setViewed(const void* viewer, bool viewed);

    // The worker's wake-ups so far (for tests: none while it is stopped).
    uint64_t wakeUps() const { return wakeUps_.load(); }
    // Levels published so far.
    uint64_t published() const { return published_; }

    // Analyses `samples` at once, without the worker, and publishes the
    // result: a fixed signal for pictures and tests.
    void analyse(const std::vector<float>& samples);

signals:
    void frequenciesChanged();
    void levelsChanged();
    void activeChanged();

private:
    void update();
    void start();
    void stop();
    void run(double rate);
    void publish(QList<double> levels);

    OutputRing ring_;
    bool effectsRunning_ = false;
    double rate_ = 48000.0;
    QSet<const void*> viewers_;
    QList<double> frequencies_;
    QList<double> levels_;
    uint64_t published_ = 0;

    std::thread worker_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;  // under lock_
    std::atomic<uint64_t> wakeUps_{0};
};

}  // namespace veltrane
