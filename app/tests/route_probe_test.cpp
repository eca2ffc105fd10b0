// SPDX-License-Identifier: GPL-3.0-or-later
// The probe's report and exit status over the simulated audio layer, with
// shortened waits.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <limits>

#include "probe_support.h"
#include "route_probe.h"
#include "simulated_hardware.h"
#include "sleep_watcher.h"

namespace veltrane::testing {
namespace {

using Call = SimulatedHardware::Call;

// The f suffix matters: a float needs only enough digits to be told from other floats, while the
// same value taken as a double would need many more.
TEST(ShortestDecimal, WritesTheShortestRoundTripWithADecimalPoint) {
    EXPECT_EQ(shortestDecimal(48000.0), "48000.0");
    EXPECT_EQ(shortestDecimal(44100.0), "44100.0");
    EXPECT_EQ(shortestDecimal(0.0), "0.0");
    EXPECT_EQ(shortestDecimal(0.0f), "0.0");
    EXPECT_EQ(shortestDecimal(0.25f), "0.25");
    EXPECT_EQ(shortestDecimal(0.1f), "0.1");  // not 0.100000001
    EXPECT_EQ(shortestDecimal(1e-05f), "0.00001");  // never an exponent without a point
    EXPECT_EQ(shortestDecimal(0.0005f), "0.0005");
    EXPECT_EQ(shortestDecimal(1.0f), "1.0");
    EXPECT_EQ(shortestDecimal(1.5f), "1.5");
    // The smallest float is written as 1e-45 at its shortest: "0." and 44 zeros and a 1 make 47
    // characters.
    EXPECT_EQ(shortestDecimal(std::numeric_limits<float>::denorm_min()).size(), 47);
    // A whole number of 309 digits, so only the added ending is compared.
    EXPECT_EQ(shortestDecimal(std::numeric_limits<double>::max()).right(2), ".0");
}

class RouteProbeTest : public ::testing::Test {
protected:
    // Runs the whole probe and leaves its output in report, so a test has to prepare the hardware
    // before calling this.
    int probe() {
        AudioRoute::Dependencies deps;
        deps.hardware = hardware;
        deps.sleepWatcher = &sleep;
        // A temporary file vanishes when it is closed, so the report is read before fclose.
        out = std::tmpfile();
        // The first poll runs at once and the next a second later: capture a
        // little longer than that.
        const int status = runRouteProbe(deps, out, {Seconds(2.0), Seconds(1.4), Seconds(0.5)});
        report = contents(out);
        std::fclose(out);
        return status;
    }

    // The test keeps its own share, so the recorded calls can still be read after the run.
    std::shared_ptr<SimulatedHardware> hardware = std::make_shared<SimulatedHardware>();
    // The dependencies hold only a plain pointer to this, so it has to outlive the run.
    SleepWatcher sleep{SleepWatcher::Source::Scripted};
    std::FILE* out = nullptr;
    QString report;
};

TEST_F(RouteProbeTest, AudioFlowingAndCleanupDonePrintsTheThreeOutputsAndExitsZero) {
    ASSERT_EQ(probe(), 0) << report.toStdString();
    const QStringList lines = report.split('\n');
    ASSERT_EQ(lines.size(), 6) << report.toStdString();  // five lines and the final newline
    EXPECT_EQ(lines[0], "Output: Simulated Output");
    EXPECT_EQ(lines[1], "State: Monitoring · normal audio");
    EXPECT_EQ(lines[2], "Detail: Original playback stays audible. Enable passthrough after real input appears.");
    // The count must begin with 1 to 9, so zero callbacks cannot match, and the peak must stay
    // below 1.
    const QRegularExpression rate("^Rate: 48000\\.0 Channels: 2 Callbacks: ([1-9][0-9]*) Input peak: (0\\.[0-9]+)$");
    const auto match = rate.match(lines[3]);
    ASSERT_TRUE(match.hasMatch()) << lines[3].toStdString();
    EXPECT_GT(match.captured(2).toFloat(), 0.2f);
    EXPECT_EQ(lines[4],
              "Cleanup complete: true; Tap released; default output, device volume and device mute were not changed.");
    EXPECT_EQ(lines[5], "");
    EXPECT_TRUE(hardware->holdsNothing());
    // The probe never mutes what the user hears.
    for (const auto& call : hardware->calls(Call::UpdateCapture))
        EXPECT_FALSE(call.capture->muted);
}

TEST_F(RouteProbeTest, NoCallbackEverExitsTwo) {
    // Cleanup still completes here, so status 2 stands for the missing audio alone.
    hardware->setCallbacksNeverStart(true);
    EXPECT_EQ(probe(), 2) << report.toStdString();
    EXPECT_TRUE(report.contains(" Callbacks: 0 Input peak: 0.0\n")) << report.toStdString();
    EXPECT_TRUE(report.contains("Cleanup complete: true; ")) << report.toStdString();
}

TEST_F(RouteProbeTest, IncompleteCleanupExitsThreeWhateverTheCallbacks) {
    // The callbacks are left to run as usual, so the failed release alone turns the status from 0
    // into 3.
    hardware->failNext(Call::DestroyCapture, -16);
    EXPECT_EQ(probe(), 3) << report.toStdString();
    EXPECT_TRUE(report.contains("Cleanup complete: false; Release tap: -16\n")) << report.toStdString();
}

TEST_F(RouteProbeTest, AFailedStartIsReportedInTheStateLines) {
    // A failed start gives the same status 2 as missing callbacks; the state and detail lines tell
    // the two apart.
    hardware->setStatus(Call::CreateRoute, -22);
    EXPECT_EQ(probe(), 2) << report.toStdString();
    EXPECT_TRUE(report.contains("State: Stopped · route unavailable\nDetail: Create private route failed (-22). "))
        << report.toStdString();
}

}  // namespace
}  // namespace veltrane::testing
