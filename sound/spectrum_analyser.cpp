// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrum_analyser.h"

#include <QMetaObject>

#include <pthread.h>

#include <chrono>

#include "spectrum_bands.h"

namespace veltrane {

namespace {

// Turns the samples in the ring into band levels on a worker thread that exists only while effects
// run and at least one viewer is registered. update() checks that condition after a change and
// calls start() or stop(). The worker drains the ring into its own SpectrumBands and posts the
// levels to this object's thread, where publish() stores and announces them. The two threads share
// the ring, the wake-up counter and stopping_, which is guarded by lock_.
QList<double> toList(const std::vector<double>& values) { return QList<double>(values.begin(), values.end()); }

}  // namespace

SpectrumAnalyser::SpectrumAnalyser(QObject* parent) : QObject(parent) {
    frequencies_ = toList(SpectrumBands(rate_).frequencies());
}

SpectrumAnalyser::~SpectrumAnalyser() { stop(); }

void SpectrumAnalyser::setEffectsRunning(bool running) {
    if (running == effectsRunning_) return;
    effectsRunning_ = running;
    update();
}

void SpectrumAnalyser::setSampleRate(double rate) {
    // Written as a negation so that NaN, which fails any comparison, is refused as well.
    if (!(rate >= 8000.0) || rate == rate_) return;
    rate_ = rate;
    const QList<double> frequencies = toList(SpectrumBands(rate_).frequencies());
    if (frequencies != frequencies_) {
        frequencies_ = frequencies;
        emit frequenciesChanged();
    }
    // A worker at the old rate starts again at the new one.
    if (active()) {
        stop();
        update();
    }
}

void SpectrumAnalyser::setViewed(const void* viewer, bool viewed) {
    if (viewed == viewers_.contains(viewer)) return;
    if (viewed)
        viewers_.insert(viewer);
    else
        viewers_.remove(viewer);
    update();
}

void SpectrumAnalyser::update() {
    const bool wanted = effectsRunning_ && !viewers_.isEmpty();
    if (wanted && !active()) start();
    if (!wanted && active()) stop();
}

void SpectrumAnalyser::start() {
    {
        std::lock_guard guard(lock_);
        // Left true by the previous stop(); a new worker would otherwise end at once.
        stopping_ = false;
    }
    ring_.setReading(true);
    const double rate = rate_;
    worker_ = std::thread([this, rate] { run(rate); });
    emit activeChanged();
}

void SpectrumAnalyser::stop() {
    if (!worker_.joinable()) return;
    ring_.setReading(false);
    {
        std::lock_guard guard(lock_);
        // Set under the lock, so the worker can't miss the wake-up between testing the flag and
        // falling asleep.
        stopping_ = true;
    }
    wake_.notify_all();
    // After the join active() is false, so levels the worker had already queued are dropped when
    // they arrive.
    worker_.join();
    emit activeChanged();
    // Nothing plays into the picture any more.
    if (!levels_.isEmpty()) {
        levels_.clear();
        emit levelsChanged();
    }
}

void SpectrumAnalyser::run(double rate) {
    // Linux allows 15 characters for a thread name, and this one uses them all.
    pthread_setname_np(pthread_self(), "veltrane-spectr");
    SpectrumBands bands(rate);
    std::vector<float> samples(OutputRing::kCapacity);
    const auto period = std::chrono::microseconds(1000000 / kFramesPerSecond);
    auto next = std::chrono::steady_clock::now() + period;
    std::unique_lock guard(lock_);
    while (!stopping_) {
        if (wake_.wait_until(guard, next, [this] { return stopping_; })) break;
        next += period;
        const auto now = std::chrono::steady_clock::now();
        if (next < now) next = now + period;  // no burst after a stall
        // Reading and analysing happen without the lock, so stop() can set its flag meanwhile.
        guard.unlock();
        wakeUps_.fetch_add(1);
        int windows = 0;
        while (const uint32_t count = ring_.read(samples.data(), OutputRing::kCapacity))
            windows += bands.push(samples.data(), count);
        // At most one publication per wake-up: thirty a second.
        if (windows > 0) {
            // Two windows in one wake-up give one list, the latest smoothed levels. At 48 kHz a
            // hop of 2048 samples lasts about 43 ms against a period of 33 ms, so some wake-ups
            // have nothing to publish.
            QList<double> levels = toList(bands.levels());
            QMetaObject::invokeMethod(
                this, [this, levels = std::move(levels)]() mutable {
                    if (active()) publish(std::move(levels));
                },
                Qt::QueuedConnection);
        }
        guard.lock();
    }
}

void SpectrumAnalyser::publish(QList<double> levels) {
    levels_ = std::move(levels);
    ++published_;
    emit levelsChanged();
}

void SpectrumAnalyser::analyse(const std::vector<float>& samples) {
    SpectrumBands bands(rate_);
    // Fewer than 4096 samples fill no window and publish nothing. The fresh SpectrumBands starts
    // from the floor, so earlier sound has no influence.
    if (bands.push(samples.data(), samples.size()) > 0) publish(toList(bands.levels()));
}

}  // namespace veltrane
