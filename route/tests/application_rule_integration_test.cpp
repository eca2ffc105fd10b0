// SPDX-License-Identifier: GPL-3.0-or-later
// Which applications the route processes, against a private daemon with
// WirePlumber: tone players of different identities, each at its own
// frequency, a route that doubles what it takes in, and the level of each
// tone on the sink's monitor measured on its own, 20 ms window by window.
#include <gtest/gtest.h>

#include <errno.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pipewire_fixture.h"
#include "pipewire_hardware.h"
#include "queue_test_support.h"
#include "route_controller.h"
#include "tone_levels.h"

#if defined(__SANITIZE_ADDRESS__)
#define VELTRANE_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELTRANE_SANITIZED_BUILD 1
#endif
#endif

namespace veltrane {
namespace {

using namespace std::chrono_literals;
using testing::PipeWireFixture;
using Steady = std::chrono::steady_clock;

constexpr int kRate = 48000;
constexpr uint64_t kWindow = kRate / 50;  // 20 ms: a whole number of periods of every tone below
constexpr double kAmplitude = 0.05;       // three doubled tones stay well below the limiter
constexpr double kOriginal = kAmplitude / M_SQRT2;

struct Player {
    std::string identity;
    double frequency;
};

// Far apart: a tone switched inside a window spills little into the others' measures.
const Player kMusic{"tone-music", 300};
const Player kCall{"tone-call", 1500};
const Player kGame{"tone-game", 3700};

testing::ToneOptions as(const Player& player) {
    testing::ToneOptions options;
    options.properties["application.process.binary"] = "\"" + player.identity + "\"";
    options.properties["application.name"] = "\"" + player.identity + " player\"";
    return options;
}

bool within(double value, double expected, double tolerance) {
    return std::fabs(value - expected) <= expected * tolerance;
}

// Within 0.5 %; a tone that must not sound at all, below 0.5 % of a tone's level.
bool near(double value, double expected) {
    return expected > 0 ? within(value, expected, 0.005) : value < 0.005 * kOriginal;
}

ApplicationRule except(std::set<std::string> excluded) {
    ApplicationRule rule;
    rule.excluded = std::move(excluded);
    return rule;
}

class ApplicationRuleIntegrationTest : public ::testing::Test {
protected:
    virtual testing::PipeWireFixtureOptions options() const { return {.wireplumber = true}; }

    void SetUp() override {
        fixture = PipeWireFixture::start(options());
        engine = VLCreate();
        ASSERT_NE(engine, nullptr);
        hardware = std::make_shared<PipeWireHardware>();
        controller = RouteController::create(
            engine, hardware, [](std::function<void()> work) { work(); }, systemClock());
        controller->setReport([](const std::string&, const std::string&, bool) {});
    }

    void TearDown() override {
        if (watch) hardware->stopWatchingApplications(watch);
        if (controller) {
            const auto failures = testing::runOnQueue(controller->queue(), [&] { return controller->stop(); });
            EXPECT_TRUE(failures.empty()) << failures.front();
            controller.reset();
        }
        hardware.reset();
        if (engine) VLFree(engine);
        if (HasFailure() && fixture) std::cerr << fixture->logs();
        fixture.reset();
    }

    std::unique_ptr<testing::Tone> play(const Player& player) {
        return fixture->playTone(player.frequency, kAmplitude, as(player));
    }

    // Starts the route and doubles what it takes in, every other effect off.
    void startDoubling() {
        ASSERT_EQ(testing::failureOnQueue(controller->queue(), [&] { controller->start(); }), "");
        ASSERT_EQ(testing::failureOnQueue(controller->queue(),
                                          [&] {
                                              for (uint32_t band = 0; band < 10; ++band) VLSetEQBand(engine, band, 0);
                                              VLSetEffects(engine, 0, false);
                                              VLSetSurround(engine, false);
                                              VLSetAmplification(engine, 2.0f);
                                              controller->setMute(true);
                                              VLEnable(engine, true);
                                          }),
                  "");
    }

    // Each tone's level over the next `span`.
    std::map<double, double> levels(std::chrono::milliseconds span) {
        const uint64_t count = static_cast<uint64_t>(span.count()) * kRate / 1000 / kWindow * kWindow;
        const auto samples = recorder->read(recorder->framesRecorded(), count);
        std::map<double, double> found;
        for (const Player* player : {&kMusic, &kCall, &kGame})
            found[player->frequency] = testing::toneRms(samples, 0, count, player->frequency, kRate);
        return found;
    }

    // Waits until every tone of `expected` (frequency → RMS) holds its level
    // within 0.5 % over 200 ms, then measures 500 ms more and checks them.
    void expectLevels(const std::map<double, double>& expected, const char* what) {
        auto holds = [&](const std::map<double, double>& measured) {
            for (const auto& [frequency, rms] : expected)
                if (!near(measured.at(frequency), rms)) return false;
            return true;
        };
        const auto deadline = Steady::now() + 5s;
        while (Steady::now() < deadline && !holds(levels(200ms))) {
        }
        const auto measured = levels(500ms);
        for (const auto& [frequency, rms] : expected) {
            std::printf("%s: %.0f Hz at %.5f (%.4f of its own level; expected %.4f)\n", what, frequency,
                        measured.at(frequency), measured.at(frequency) / kOriginal, rms / kOriginal);
            EXPECT_TRUE(near(measured.at(frequency), rms))
                << what << ": " << frequency << " Hz at " << measured.at(frequency) << ", expected " << rms;
        }
    }

    // Switches to `rule` and answers how long the tone took to go from
    // `before` halfway to `after`: 10 ms windows every millisecond of the
    // recording from the frame recorded when the switch was asked. The
    // recorder writes a little behind the graph, so this is at most the
    // time the sound took to change.
    double switchMilliseconds(const ApplicationRule& rule, const Player& player, double before, double after) {
        const uint64_t from = recorder->framesRecorded();
        EXPECT_EQ(hardware->setApplicationRule(rule), 0);
        const auto samples = recorder->read(from, kRate / 2);
        const auto byWindow = testing::toneRmsByWindow(samples, kRate / 100, player.frequency, kRate, kRate / 1000);
        const double halfway = (before + after) / 2;
        for (size_t i = 0; i < byWindow.size(); ++i)
            if ((byWindow[i] - halfway) * (after - before) > 0) return static_cast<double>(i) + 5;
        ADD_FAILURE() << player.identity << " did not change within 500 ms";
        return 500;
    }

    void watchApplications() {
        ASSERT_EQ(hardware->watchApplications([](std::function<void()> work) { work(); },
                                              [this](const PlayingApplications& now) {
                                                  std::lock_guard guard(lock);
                                                  playing = now;
                                              },
                                              watch),
                  0);
    }

    // Waits until what the layer last told holds `condition`.
    ::testing::AssertionResult waitForApplications(const std::function<bool(const PlayingApplications&)>& condition) {
        const auto deadline = Steady::now() + 5s;
        while (Steady::now() < deadline) {
            {
                std::lock_guard guard(lock);
                if (condition(playing)) return ::testing::AssertionSuccess();
            }
            std::this_thread::sleep_for(5ms);
        }
        std::lock_guard guard(lock);
        auto failure = ::testing::AssertionFailure() << "the layer last told:";
        for (const auto& application : playing)
            failure << " [" << application.identity << " \"" << application.name << "\" " << application.streams
                    << (application.processed ? " processed]" : " excluded]");
        return failure;
    }

    std::unique_ptr<PipeWireFixture> fixture;
    std::unique_ptr<testing::MonitorRecorder> recorder;
    VLEngine* engine = nullptr;
    std::shared_ptr<PipeWireHardware> hardware;
    std::shared_ptr<RouteController> controller;
    ListenerId watch = 0;
    std::mutex lock;
    PlayingApplications playing;
};

const PlayingApplication* entry(const PlayingApplications& list, const std::string& identity) {
    auto found = std::find_if(list.begin(), list.end(), [&](const auto& a) { return a.identity == identity; });
    return found == list.end() ? nullptr : &*found;
}

TEST_F(ApplicationRuleIntegrationTest, AnExcludedApplicationPlaysAtItsOwnLevelAndSwitchesNeverSilenceOrDoubleATone) {
    auto music = play(kMusic);
    auto call = play(kCall);
    auto game = play(kGame);
    recorder = fixture->recordMonitor();
    startDoubling();
    expectLevels({{kMusic.frequency, 2 * kOriginal}, {kCall.frequency, 2 * kOriginal}, {kGame.frequency, 2 * kOriginal}}, "all processed");

    const double off = switchMilliseconds(except({kCall.identity}), kCall, 2 * kOriginal, kOriginal);
    expectLevels({{kMusic.frequency, 2 * kOriginal}, {kCall.frequency, kOriginal}, {kGame.frequency, 2 * kOriginal}}, "call excluded");
    const double on = switchMilliseconds(except({}), kCall, kOriginal, 2 * kOriginal);
    expectLevels({{kMusic.frequency, 2 * kOriginal}, {kCall.frequency, 2 * kOriginal}, {kGame.frequency, 2 * kOriginal}}, "call included again");
    std::printf("switch latency, heard: excluded after at most %.0f ms, included after at most %.0f ms\n", off, on);
    EXPECT_LT(off, 100);
    EXPECT_LT(on, 100);

    // Fifty quick switches, every 40 ms, heard window by window.
    const uint64_t first = recorder->framesRecorded();
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(hardware->setApplicationRule(except(i % 2 == 0 ? std::set<std::string>{kCall.identity}
                                                                 : std::set<std::string>{})),
                  0);
        std::this_thread::sleep_for(40ms);
    }
    std::this_thread::sleep_for(300ms);
    const uint64_t last = recorder->framesRecorded();
    const auto samples = recorder->read(first, (last - first) / kWindow * kWindow);
    int silent = 0, doubled = 0, outside = 0;
    size_t windows = 0;
    for (const Player* player : {&kMusic, &kCall, &kGame}) {
        // Overlapping by half: every moment lies in the middle of a window.
        const auto byWindow = testing::toneRmsByWindow(samples, kWindow, player->frequency, kRate, kWindow / 2);
        windows = byWindow.size();
        // Processed is twice the tone; in a switch's window it lies between the two.
        const double low = (player == &kCall ? 1.0 : 2.0) * kOriginal * 0.97;
        const double high = 2 * kOriginal * 1.03;
        for (size_t i = 0; i < byWindow.size(); ++i) {
            const double level = byWindow[i];
            if (level < 0.5 * kOriginal) ++silent;
            if (level > 2.5 * kOriginal) ++doubled;
            if (level < low || level > high) {
                ++outside;
                std::printf("  %.0f Hz, window at %zu ms: %.4f of its own level\n", player->frequency, i * 10,
                            level / kOriginal);
            }
        }
    }
    std::printf("50 switches: %zu windows of 20 ms per tone, %d silent, %d doubled, %d outside its levels\n",
                windows, silent, doubled, outside);
    EXPECT_GT(windows, 100u);
    EXPECT_EQ(silent, 0);
    EXPECT_EQ(doubled, 0);
#if defined(VELTRANE_SANITIZED_BUILD)
    // Slowed several times by the address sanitizer on a loaded machine, the
    // route sometimes misses one tone's input for one cycle (42.7 ms, five
    // half-overlapping windows) while another's links change: that tone plays
    // as it is for the cycle, never silent or doubled. The release tree
    // holds every window.
    EXPECT_LE(outside, 5);
#else
    EXPECT_EQ(outside, 0);
#endif
}

TEST_F(ApplicationRuleIntegrationTest, OnlyTheChosenApplicationIsProcessedAndOneStartedLaterPlaysAsItIs) {
    ApplicationRule only;
    only.mode = ProcessingMode::Only;
    only.included = {kMusic.identity};
    ASSERT_EQ(hardware->setApplicationRule(only), 0);
    auto music = play(kMusic);
    auto call = play(kCall);
    recorder = fixture->recordMonitor();
    startDoubling();
    expectLevels({{kMusic.frequency, 2 * kOriginal}, {kCall.frequency, kOriginal}, {kGame.frequency, 0}}, "only music");

    // Windows from before the game starts until it has played a while.
    const uint64_t first = recorder->framesRecorded();
    auto game = play(kGame);
    std::this_thread::sleep_for(500ms);
    const auto samples = recorder->read(first, (recorder->framesRecorded() - first) / kWindow * kWindow);
    const auto byWindow = testing::toneRmsByWindow(samples, kWindow, kGame.frequency, kRate, kWindow / 2);
    double loudest = 0;
    for (double level : byWindow) loudest = std::max(loudest, level);
    std::printf("game started later: loudest 20 ms window %.4f of its own level\n", loudest / kOriginal);
    EXPECT_LE(loudest, 1.02 * kOriginal);
    expectLevels({{kMusic.frequency, 2 * kOriginal}, {kCall.frequency, kOriginal}, {kGame.frequency, kOriginal}}, "only music, game started later");
}

TEST_F(ApplicationRuleIntegrationTest, WhatPlaysIsToldAsPlayersComeAndGoWithWhetherEachIsProcessed) {
    ASSERT_EQ(hardware->setApplicationRule(except({kCall.identity})), 0);
    watchApplications();
    auto music = play(kMusic);
    auto call = play(kCall);
    // One that says it is this program, as Veltrane's own player would: never listed.
    auto own = play({program_invocation_short_name, kGame.frequency});
    ASSERT_TRUE(waitForApplications([](const PlayingApplications& now) {
        const auto* m = entry(now, kMusic.identity);
        const auto* c = entry(now, kCall.identity);
        return now.size() == 2 && m && c && m->processed && !c->processed && m->streams == 1 &&
               m->name == "tone-music player";
    }));
    call->stop();
    ASSERT_TRUE(waitForApplications([](const PlayingApplications& now) {
        return now.size() == 1 && entry(now, kMusic.identity);
    }));
    PlayingApplications asked;
    ASSERT_EQ(hardware->playingApplications(asked), 0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].identity, kMusic.identity);
}

class PulseApplicationRuleIntegrationTest : public ApplicationRuleIntegrationTest {
protected:
    testing::PipeWireFixtureOptions options() const override { return {.wireplumber = true, .pulse = true}; }
};

TEST_F(PulseApplicationRuleIntegrationTest, APulseClientAndANativeOneAreToldApartAndTwoStreamsOfOneAreOneEntry) {
    watchApplications();
    auto music = play(kMusic);
    // paplay is known by its binary, pacat, whatever name it is given.
    auto call = fixture->playToneThroughPulse(kCall.frequency, kAmplitude);
    char file[64];
    std::snprintf(file, sizeof file, "/tone-%.3f-%.5f-30.wav", kCall.frequency, kAmplitude);
    fixture->spawn("paplay", {"/usr/bin/paplay", fixture->directory() + file}, {{"PULSE_PROP", "application.name=Call"}});
    ASSERT_TRUE(waitForApplications([](const PlayingApplications& now) {
        const auto* pulse = entry(now, "pacat");
        return now.size() == 2 && pulse && pulse->streams == 2 && pulse->processed && entry(now, kMusic.identity);
    }));
    recorder = fixture->recordMonitor();
    const double both = levels(500ms).at(kCall.frequency);  // the two streams' sum, whatever their phases
    ASSERT_EQ(hardware->setApplicationRule(except({"pacat"})), 0);
    startDoubling();
    expectLevels({{kMusic.frequency, 2 * kOriginal}, {kCall.frequency, both}}, "pulse client excluded");
    ASSERT_TRUE(waitForApplications([](const PlayingApplications& now) {
        const auto* pulse = entry(now, "pacat");
        return pulse && !pulse->processed && entry(now, kMusic.identity)->processed;
    }));
}

}  // namespace
}  // namespace veltrane
