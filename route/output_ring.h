// SPDX-License-Identifier: GPL-3.0-or-later
// The processed output on its way from the realtime callback to the spectrum:
// one writer (the audio layer's realtime thread), one reader (the analyser's
// worker), a fixed array and two indices. The writer neither allocates, locks
// nor calls the system; while no reader is attached it only reads a flag.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>

namespace veltrane {

class OutputRing {
public:
    // About 0.7 s at 48 kHz, twenty times the reader's period.
    static constexpr uint32_t kCapacity = 32768;

    OutputRing() : samples_(new float[kCapacity]()) {}
    OutputRing(const OutputRing&) = delete;
    OutputRing& operator=(const OutputRing&) = delete;

    // Writer: one cycle's two channels as their mono sum. What does not fit
    // (a reader that fell behind) is dropped and counted.
    void write(const float* left, const float* right, uint32_t frames) noexcept {
        if (!reading_.load(std::memory_order_acquire)) return;
        const uint64_t written = written_.load(std::memory_order_relaxed);
        const uint64_t read = read_.load(std::memory_order_acquire);
        const uint32_t space = kCapacity - static_cast<uint32_t>(written - read);
        const uint32_t count = std::min(frames, space);
        float* samples = samples_.get();
        for (uint32_t i = 0; i < count; ++i)
            samples[(written + i) & kMask] = 0.5f * (left[i] + right[i]);
        written_.store(written + count, std::memory_order_release);
        if (count < frames) dropped_.fetch_add(frames - count, std::memory_order_relaxed);
    }

    // Reader: attaches from the newest sample on, or detaches (the writer
    // then copies nothing).
    void setReading(bool reading) {
        if (reading) read_.store(written_.load(std::memory_order_acquire), std::memory_order_release);
        reading_.store(reading, std::memory_order_release);
    }
    bool reading() const { return reading_.load(std::memory_order_acquire); }

    // Reader: moves up to `capacity` samples, oldest first, into `out`.
    uint32_t read(float* out, uint32_t capacity) {
        const uint64_t read = read_.load(std::memory_order_relaxed);
        const uint64_t written = written_.load(std::memory_order_acquire);
        const uint32_t count = std::min(static_cast<uint32_t>(written - read), capacity);
        const float* samples = samples_.get();
        for (uint32_t i = 0; i < count; ++i) out[i] = samples[(read + i) & kMask];
        read_.store(read + count, std::memory_order_release);
        return count;
    }

    uint64_t written() const { return written_.load(std::memory_order_acquire); }
    uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

private:
    static constexpr uint32_t kMask = kCapacity - 1;
    std::unique_ptr<float[]> samples_;
    std::atomic<bool> reading_{false};
    alignas(64) std::atomic<uint64_t> written_{0};
    alignas(64) std::atomic<uint64_t> read_{0};
    std::atomic<uint64_t> dropped_{0};
};

static_assert(std::atomic<uint64_t>::is_always_lock_free);

}  // namespace veltrane
