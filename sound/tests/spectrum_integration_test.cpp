// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum of the live route on a private PipeWire daemon: what another
// process plays comes through the route's realtime callback into the ring and
// out of the analyser in the right 1/6-octave bands.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cmath>
#include <functional>
#include <future>
#include <iostream>

#include "pipewire_fixture.h"
#include "pipewire_hardware.h"
#include "route_controller.h"
#include "spectrum_analyser.h"

namespace veltrane {
namespace {

using testing::PipeWireFixture;

// Checks the levels the analyser publishes while the route is live. The fixture hands the
// analyser's ring to the hardware, so the route fills the ring that the analyser reads, and
// starting and stopping the route goes through the controller's queue. Each test plays its tones,
// calls startEffects() and then spins the Qt event loop until the published levels fit or time
// runs out. Bands are addressed by index: a frequency maps to the centre nearest to it in octaves.
size_t bandOf(const QList<double>& centres, double frequency) {
    size_t best = 0;
    for (qsizetype b = 0; b < centres.size(); ++b)
        if (std::fabs(std::log2(centres[b] / frequency)) < std::fabs(std::log2(centres[best] / frequency)))
            best = size_t(b);
    return best;
}

// Index of the first maximum; an empty list gives 0, which is then no valid index.
size_t loudest(const QList<double>& levels) {
    return size_t(std::max_element(levels.begin(), levels.end()) - levels.begin());
}

class LiveSpectrum : public ::testing::Test {
protected:
    void SetUp() override {
        fixture_ = PipeWireFixture::start({.wireplumber = true});
        engine_ = VLCreate();
        ASSERT_NE(engine_, nullptr);
        hardware_ = std::make_shared<PipeWireHardware>();
        // The function passed here runs work on the spot, on the thread that hands it over, so no
        // event loop is needed for it.
        controller_ = RouteController::create(engine_, hardware_, [](std::function<void()> work) { work(); },
                                              systemClock());
        hardware_->setOutputRing(&analyser_.ring());
    }
    void TearDown() override {
        // The order matters: the route stops on its own queue first, then the ring is detached,
        // and the engine is freed after the controller that was given it.
        if (controller_) onQueue([&] { controller_->stop(); });
        hardware_->setOutputRing(nullptr);
        controller_.reset();
        hardware_.reset();
        if (engine_) VLFree(engine_);
        // The logs have to be read before the fixture is reset.
        if (HasFailure() && fixture_) std::cerr << fixture_->logs();
        fixture_.reset();
    }

    void onQueue(std::function<void()> work) {
        std::promise<void> done;
        // Capturing by reference works because the caller blocks below until the promise is set.
        controller_->queue().async([&] {
            try {
                work();
            } catch (const RouteFailure& failure) {
                // Turned into a test failure here so that set_value() is still reached and the
                // waiting thread goes on.
                ADD_FAILURE() << failure.message;
            }
            done.set_value();
        });
        done.get_future().wait();
    }

    // Processed sound flows: the route runs and the engine forwards.
    void startEffects() {
        onQueue([&] {
            controller_->start();
            VLEnable(engine_, true);
        });
        // onQueue() has waited for start(), so the rate read here is that of the started route.
        analyser_.setSampleRate(controller_->sampleRate());
        analyser_.setViewed(this, true);
        analyser_.setEffectsRunning(true);
        // A failed assertion leaves this helper only; the calling test carries on.
        ASSERT_TRUE(analyser_.active());
    }

    // Spins the event loop until `done` holds of the published levels.
    bool until(const std::function<bool(const QList<double>&)>& done, int milliseconds = 10000) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < milliseconds) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // A fresh copy each pass; empty ones are skipped, so `done` may index the bands.
            const QList<double> levels = analyser_.levels();
            if (!levels.isEmpty() && done(levels)) return true;
        }
        return false;
    }

    std::unique_ptr<PipeWireFixture> fixture_;
    VLEngine* engine_ = nullptr;
    std::shared_ptr<PipeWireHardware> hardware_;
    std::shared_ptr<RouteController> controller_;
    SpectrumAnalyser analyser_;
};

TEST_F(LiveSpectrum, AOneKilohertzTonePeaksInTheOneKilohertzBand) {
    auto tone = fixture_->playTone(1000, 0.2);
    startEffects();
    const size_t band = bandOf(analyser_.frequencies(), 1000.0);
    // Amplitude 0.2 is 20 * log10(0.2), about -14 dB, so the band has to reach about -17 dB.
    EXPECT_TRUE(until([&](const QList<double>& levels) {
        return loudest(levels) == band && levels[band] > 20 * std::log10(0.2) - 3;
    })) << "loudest band " << analyser_.frequencies().value(qsizetype(loudest(analyser_.levels())));
    const QList<double> levels = analyser_.levels();
    // Three bands are half an octave: about 1414 Hz here and 707 Hz below.
    EXPECT_LT(levels[qsizetype(band) + 3], levels[qsizetype(band)] - 30);
    EXPECT_LT(levels[qsizetype(band) - 3], levels[qsizetype(band)] - 30);
}

TEST_F(LiveSpectrum, TwoTonesAreToldApart) {
    auto low = fixture_->playTone(400, 0.15);
    auto high = fixture_->playTone(2500, 0.15);
    startEffects();
    const QList<double> centres = analyser_.frequencies();
    const qsizetype a = qsizetype(bandOf(centres, 400.0)), b = qsizetype(bandOf(centres, 2500.0));
    // 1 kHz is the geometric mean of 400 and 2500 Hz, so this band lies midway between the tones
    // on the octave scale.
    const qsizetype between = qsizetype(bandOf(centres, 1000.0));
    // Amplitude 0.15 is about -16.5 dB, which leaves some 8 dB above the -25 dB limit. All
    // conditions must hold in the same set of levels.
    EXPECT_TRUE(until([&](const QList<double>& levels) {
        return levels[a] > -25 && levels[b] > -25 && levels[between] < std::min(levels[a], levels[b]) - 30 &&
               levels[a] > levels[a - 1] && levels[a] > levels[a + 1] && levels[b] > levels[b - 1] &&
               levels[b] > levels[b + 1];
    })) << "levels at 400 Hz, 1 kHz, 2.5 kHz: " << analyser_.levels().value(a) << " "
        << analyser_.levels().value(between) << " " << analyser_.levels().value(b);
}

}  // namespace
}  // namespace veltrane
