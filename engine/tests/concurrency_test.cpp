// SPDX-License-Identifier: GPL-3.0-or-later
// The control side and the render side meet only in the instance's atomic
// fields: setters, snapshots and overload reports race a running render
// thread without losing a count or breaking an invariant. Run under the
// thread sanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#include "engine_test_support.h"

namespace veltrane::engine::testing {
namespace {

// Three threads share one enabled engine: one renders 256-frame split-stereo noise blocks until
// told to stop, one reports a fixed number of overloads, and the test's own thread cycles the
// setters and takes snapshots. Inside the loop only properties that hold at any instant are
// checked, such as counts that never fall. Exact totals are compared after both joins, when
// nothing else writes to the engine.
TEST(Concurrency, ControlCallsRaceTheRenderThreadWithoutLosingCountsOrBounds) {
    Engine engine = enabledEngine();
    VLEngine* e = engine.get();
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> rendered{0};
    std::atomic<bool> outOfBounds{false};

    std::thread renderer([&] {
        const std::vector<float> left = noise(256, 1, 0.9f, 31);
        const std::vector<float> right = noise(256, 1, 0.9f, 32);
        std::vector<float> outLeft(256), outRight(256);
        VLBufferList<2> in, out;
        in.mNumberBuffers = out.mNumberBuffers = 2;
        in.mBuffers[0] = {1, 256 * 4, const_cast<float*>(left.data())};
        in.mBuffers[1] = {1, 256 * 4, const_cast<float*>(right.data())};
        out.mBuffers[0] = {1, 256 * 4, outLeft.data()};
        out.mBuffers[1] = {1, 256 * 4, outRight.data()};
        while (!stop.load()) {
            VLCallback(0, nullptr, in.list(), nullptr, out.list(), nullptr, e);
            for (int i = 0; i < 256; ++i) {
                // The negated comparison also catches NaN: every comparison with NaN is false, so
                // a NaN sample sets the flag just as 0.99 does.
                if (!(std::fabs(outLeft[i]) <= 0.98f && std::fabs(outRight[i]) <= 0.98f)) outOfBounds = true;
            }
            rendered.fetch_add(1);
        }
    });
    constexpr int kOverloads = 20000;
    std::thread overloader([&] {
        for (int i = 0; i < kOverloads; ++i) VLOverload(e);
    });

    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    uint64_t lastCallbacks = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Both conditions must be met: 3000 rounds of setters and 200 rendered blocks, so a slow
    // renderer still overlaps with control calls.
    for (int i = 0; i < 3000 || rendered.load() < 200; ++i) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the render thread made no progress";
        VLSetAmplification(e, 1.0f + 3.0f * unit(random));
        // The arguments deliberately overshoot: band 10 does not exist, gains reach 7 dB either
        // way, amplification runs up to 4 and room 5 is out of range.
        VLSetEQBand(e, static_cast<uint32_t>(i % 11), 14.0f * unit(random) - 7.0f);
        VLSetEffects(e, static_cast<uint32_t>(i % 6), i % 3 == 0);
        VLSetSurround(e, i % 2 == 0);
        const VLStats s = VLSnapshot(e);
        EXPECT_GE(s.callbacks, lastCallbacks);
        lastCallbacks = s.callbacks;
        EXPECT_EQ(s.shortBuffers, 0u);
        EXPECT_TRUE(s.outputPeak >= 0.0f && s.outputPeak <= 0.98f);
        EXPECT_TRUE(std::isfinite(s.inputRMS) && std::isfinite(s.outputRMS));
    }
    overloader.join();
    // The renderer loops until this flag is set, so it has to come before the join.
    stop = true;
    renderer.join();
    const VLStats s = VLSnapshot(e);
    EXPECT_EQ(s.overloads, static_cast<uint64_t>(kOverloads));
    EXPECT_EQ(s.callbacks, rendered.load());
    EXPECT_EQ(s.invalidSamples, 0u);
    EXPECT_FALSE(outOfBounds.load());
    EXPECT_LE(e->room.load(), 4u);
    const float a = e->amplification.load();
    EXPECT_TRUE(a >= 1.0f && a <= 3.0f);
}

}  // namespace
}  // namespace veltrane::engine::testing
