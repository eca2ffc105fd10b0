// SPDX-License-Identifier: GPL-3.0-or-later
// AudioRoute over the simulated audio layer, with a manual clock and manual
// main-thread timers, so that every poll tick and the 15-second note happen
// exactly when a test moves time.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QStringList>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "audio_route.h"
#include "main_timers.h"
#include "preferences.h"
#include "route_controller.h"
#include "server_watch.h"
#include "simulated_hardware.h"
#include "sleep_watcher.h"
#include "sound_profile_library.h"

namespace veltrane::testing {

// A door that blocks whoever waits until a test opens it.
class Gate {
public:
    void wait() {
        std::unique_lock guard(lock_);
        waiting_ = true;
        changed_.notify_all();
        changed_.wait(guard, [this] { return open_; });
    }
    // Blocks until someone is waiting behind the gate.
    void awaitWaiter() {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [this] { return waiting_; });
    }
    void open() {
        std::lock_guard guard(lock_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = false;
    bool waiting_ = false;
};

// Counts the engine calls AudioRoute makes itself.
struct EngineCalls {
    int amplification = 0;
    int eqBands = 0;
    int effects = 0;
    int surround = 0;
    float lastAmplification = 0;
    QStringList sequence;  // every call with its arguments, in order
    int total() const { return amplification + eqBands + effects + surround; }
};

class AudioRouteTest : public ::testing::Test {
protected:
    void SetUp() override {
        Preferences prefs;
        prefs.remove(AudioRoute::lastSettingsKey());
        prefs.remove(AudioRoute::lastOutputKey());
        prefs.remove(AudioRoute::followOutputKey());
        prefs.remove(SoundProfileLibrary::key());
        prefs.remove(SoundProfileLibrary::outputsKey());
        hardware->setPacing(SimulatedHardware::Pacing::Manual);
    }

    void TearDown() override {
        // A route still running is torn down so the device thread ends quietly.
        if (route && route->controller()) {
            route->controller()->queue().async([c = route->controller().get()] { c->stop(); });
            route->controller()->queue().drain();
        }
        route.reset();
        QCoreApplication::sendPostedEvents();
    }

    EngineFunctions countingEngine() {
        EngineFunctions f;
        f.setAmplification = [this](VLEngine* e, float gain) {
            ++engineCalls.amplification;
            engineCalls.lastAmplification = gain;
            engineCalls.sequence << QStringLiteral("amplification %1").arg(gain);
            VLSetAmplification(e, gain);
        };
        f.setEQBand = [this](VLEngine* e, uint32_t band, float db) {
            ++engineCalls.eqBands;
            engineCalls.sequence << QStringLiteral("eq %1 %2").arg(band).arg(db);
            VLSetEQBand(e, band, db);
        };
        f.setEffects = [this](VLEngine* e, uint32_t room, bool motion) {
            ++engineCalls.effects;
            engineCalls.sequence << QStringLiteral("effects %1 %2").arg(room).arg(motion);
            VLSetEffects(e, room, motion);
        };
        f.setSurround = [this](VLEngine* e, bool on) {
            ++engineCalls.surround;
            engineCalls.sequence << QStringLiteral("surround %1").arg(on);
            VLSetSurround(e, on);
        };
        return f;
    }

    AudioRoute& make() { return make(countingEngine()); }
    AudioRoute& make(EngineFunctions engine) {
        AudioRoute::Dependencies deps;
        deps.hardware = hardware;
        deps.clock = clock;
        deps.timers = timers;
        deps.engine = std::move(engine);
        deps.sleepWatcher = &sleep;
        deps.serverWatch = serverWatch;
        deps.processCPUSeconds = [this]() -> std::optional<double> { return cpuSeconds; };
        route = std::make_unique<AudioRoute>(std::move(deps));
        QObject::connect(route.get(), &AudioRoute::statusChanged, [this] { statuses << route->status(); });
        QObject::connect(route.get(), &AudioRoute::lastSettingsSaved, [this] { ++saves; });
        return *route;
    }

    // Runs the controller's queued work and the continuations it posts back,
    // until both sides are idle.
    void settle() {
        for (int round = 0; round < 6; ++round) {
            if (route && route->controller()) route->controller()->queue().drain();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    }

    // `cycles` device cycles, then one second of time with its poll tick.
    void tick(uint64_t cycles = 8) {
        if (cycles) {
            ASSERT_TRUE(hardware->deliver(cycles));
        }
        timers->advance(Seconds(1.0));
        settle();
    }

    // Effects requested and passthrough reached over a clean signal.
    void reachPassthrough() {
        route->startEffects();
        settle();
        ASSERT_EQ(route->status(), "Waiting for audio");
        tick();
        ASSERT_TRUE(route->forwarding()) << route->status().toStdString();
    }

    bool tapMuted() const {
        for (ObjectId tap : hardware->captures()) {
            auto description = hardware->captureDescription(tap);
            if (description && description->muted) return true;
        }
        return false;
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ManualMainTimers> timers = std::make_shared<ManualMainTimers>(clock);
    std::shared_ptr<SimulatedHardware> hardware = std::make_shared<SimulatedHardware>();
    SleepWatcher sleep{SleepWatcher::Source::Scripted};
    std::shared_ptr<ServerWatch> serverWatch;  // none: the route retries once a second
    std::unique_ptr<AudioRoute> route;
    EngineCalls engineCalls;
    QStringList statuses;
    int saves = 0;
    std::optional<double> cpuSeconds = 0.0;  // empty: the usage query fails
};

}  // namespace veltrane::testing
