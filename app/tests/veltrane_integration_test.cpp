// SPDX-License-Identifier: GPL-3.0-or-later
// The `veltrane` executable against a private PipeWire daemon with
// WirePlumber: the route probe with and without a tone, a second instance,
// headless mode and the tray application with a profile, heard on the sink's
// monitor until SIGTERM gives the original back.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <signal.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "pipewire_fixture.h"
#include "veltrane_process.h"

namespace veltrane {
namespace {

using testing::Finished;
using testing::Levels;
using testing::PipeWireFixture;
using testing::Veltrane;
using namespace std::chrono_literals;

constexpr double kAmplitude = 0.2;
constexpr double kFrequency = 440;

double engineOutputRms(float gain) { return testing::engineOutputRms(gain, kAmplitude, kFrequency); }

// Amplification 200 % and every other effect off.
constexpr const char* kLoudProfile =
    R"({"id":"7D1F3B9C-2E4A-4C61-9B0E-5A8F6C2D1E3B","name":"Loud","eq":[0,0,0,0,0,0,0,0,0,0],)"
    R"("amplification":200,"room":0,"motion":false,"surround":false})";

bool near(double value, double expected, double tolerance = 0.05) {
    return std::fabs(value - expected) <= expected * tolerance;
}

class VeltraneIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        try {
            fixture = PipeWireFixture::start();
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
    }
    void TearDown() override { fixture.reset(); }

    // A profile file `name` in the fixture's directory holding `json`, at `path`.
    void writeProfile(const char* name, const char* json, QString& path) {
        path = QDir(QString::fromStdString(fixture->directory())).filePath(QString::fromLatin1(name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }

    std::unique_ptr<PipeWireFixture> fixture;
};

TEST_F(VeltraneIntegrationTest, RouteProbeWithATonePrintsTheThreeOutputsAndExitsZero) {
    auto tone = fixture->playTone(kFrequency, kAmplitude);
    auto recorder = fixture->recordMonitor();
    // Heard in full first: a window the tone only begins in reads lower.
    const double original = kAmplitude / M_SQRT2;
    const Levels before = recorder->waitFor([&](const Levels& l) { return near(l.rms, original); });
    ASSERT_TRUE(near(before.rms, original)) << before.rms;
    Veltrane probe({"--route-probe"});
    // The probe never changes what is heard: the tone stays on the sink
    // unprocessed while the probe starts, takes its tap and captures.
    const Levels during = recorder->measure(4000ms);
    EXPECT_TRUE(near(during.rms, original)) << during.rms;
    const Finished run = probe.finish();
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    std::printf("%s", run.out.toUtf8().constData());
    const QStringList lines = run.out.split('\n');
    ASSERT_EQ(lines.size(), 6) << run.out.toStdString();
    EXPECT_EQ(lines[0], "Output: Veltrane Test Sink");
    EXPECT_EQ(lines[1], "State: Monitoring · normal audio");
    EXPECT_TRUE(lines[2].startsWith("Detail: ")) << lines[2].toStdString();
    const QRegularExpression report(
        "^Rate: 48000\\.0 Channels: 2 Callbacks: ([0-9]+) Input peak: ([0-9.e-]+)$");
    const auto match = report.match(lines[3]);
    ASSERT_TRUE(match.hasMatch()) << lines[3].toStdString();
    EXPECT_GT(match.captured(1).toULongLong(), 0u);
    EXPECT_GT(match.captured(2).toDouble(), 0.0);
    EXPECT_NEAR(match.captured(2).toDouble(), kAmplitude, 0.02);
    EXPECT_EQ(lines[4],
              "Cleanup complete: true; Tap released; default output, device volume and device mute were not changed.");
    const Levels after = recorder->measure(500ms);
    EXPECT_TRUE(near(after.rms, original)) << after.rms;
}

TEST_F(VeltraneIntegrationTest, RouteProbeWithoutAToneExitsZeroOrTwoByItsCallbacks) {
    const Finished run = Veltrane({"--route-probe"}).finish();
    const QStringList lines = run.out.split('\n');
    ASSERT_EQ(lines.size(), 6) << run.out.toStdString() << run.err.toStdString();
    const QRegularExpression report("Callbacks: ([0-9]+) Input peak: ([0-9.e-]+)$");
    const auto match = report.match(lines[3]);
    ASSERT_TRUE(match.hasMatch()) << lines[3].toStdString();
    const auto callbacks = match.captured(1).toULongLong();
    EXPECT_EQ(match.captured(2), "0.0");
    EXPECT_TRUE(lines[4].startsWith("Cleanup complete: true; ")) << lines[4].toStdString();
    EXPECT_EQ(run.exitCode, callbacks > 0 ? 0 : 2) << run.out.toStdString();
}

TEST_F(VeltraneIntegrationTest, HeadlessWithAProfileReplacesTheToneByTheProcessedOneUntilSigterm) {
    QString profile;
    ASSERT_NO_FATAL_FAILURE(writeProfile("loud.json", kLoudProfile, profile));
    const double original = kAmplitude / M_SQRT2;
    const double processed = engineOutputRms(2.0f);
    ASSERT_GT(processed, original * 1.5);  // the two are told apart

    auto tone = fixture->playTone(kFrequency, kAmplitude);
    auto recorder = fixture->recordMonitor();
    ASSERT_TRUE(near(recorder->waitFor([&](const Levels& l) { return near(l.rms, original); }).rms, original));

    Veltrane headless({"--headless", "--profile", profile});
    ASSERT_TRUE(headless.waitForLine("status: Passthrough · effects active")) << headless.out().toStdString();
    // Only the processed tone: the original alone would read `original`, both
    // together `original + processed`.
    const Levels effected = recorder->waitFor([&](const Levels& l) { return near(l.rms, processed); });
    EXPECT_TRUE(near(effected.rms, processed)) << effected.rms << " expected " << processed;
    std::printf("[ measured ] monitor RMS %.4f, engine offline %.4f, original %.4f\n", effected.rms, processed,
                original);
    EXPECT_TRUE(near(recorder->measure(500ms).rms, processed));

    // A second instance leaves at once and silently, and changes nothing.
    const Finished second = Veltrane({"--route-probe"}).finish(10000);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err, "");

    headless.signal(SIGTERM);
    const Finished run = headless.finish();
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.endsWith("status: Stopping · cleanup requested\n"
                                 "status: Stopped · normal audio\n"
                                 "detail: Tap released; default output, device volume and device mute were not changed.\n"))
        << run.out.toStdString();
    const Levels back = recorder->waitFor([&](const Levels& l) { return near(l.rms, original); });
    EXPECT_TRUE(near(back.rms, original)) << back.rms;
    EXPECT_TRUE(near(recorder->measure(500ms).rms, original));
}

TEST_F(VeltraneIntegrationTest, TrayApplicationWithAProfileProcessesTheToneAndSigtermGivesTheOriginalBack) {
    QString profile;
    ASSERT_NO_FATAL_FAILURE(writeProfile("loud.json", kLoudProfile, profile));
    const double original = kAmplitude / M_SQRT2;
    const double processed = engineOutputRms(2.0f);
    auto tone = fixture->playTone(kFrequency, kAmplitude);
    auto recorder = fixture->recordMonitor();
    ASSERT_TRUE(near(recorder->waitFor([&](const Levels& l) { return near(l.rms, original); }).rms, original));

    // Without switches: the tray application (on the offscreen platform and
    // without a tray, so its studio window opens), effects started at launch.
    ASSERT_EQ(qgetenv("QT_QPA_PLATFORM"), "offscreen");
    Veltrane tray({"--profile", profile});
    const Levels effected = recorder->waitFor([&](const Levels& l) { return near(l.rms, processed); });
    EXPECT_TRUE(near(effected.rms, processed)) << effected.rms << " expected " << processed;

    tray.signal(SIGTERM);
    const Finished run = tray.finish();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "");
    const Levels back = recorder->waitFor([&](const Levels& l) { return near(l.rms, original); });
    EXPECT_TRUE(near(back.rms, original)) << back.rms;
    EXPECT_TRUE(near(recorder->measure(500ms).rms, original));
}

TEST_F(VeltraneIntegrationTest, HeadlessRefusesABadProfileNamingTheFileAndWhatIsWrong) {
    const QByteArray good = R"({"id":"7D1F3B9C-2E4A-4C61-9B0E-5A8F6C2D1E3B","name":"Wide","eq":[0,0,0,0,0,0,0,0,0,0],)"
                            R"("amplification":300,"room":0,"motion":false})";
    struct Case {
        const char* file;
        QByteArray contents;  // none: the file is not there
        const char* message;
    };
    const Case cases[] = {
        {"wide.json", QByteArray(good).replace("300", "301"),
         "This profile contains settings outside Veltrane’s range. %1: the amplification is outside 100 to 300 %."},
        {"text.json", "room = 2", "Couldn’t open this Veltrane profile. %1: it is not JSON."},
        {"nomotion.json", QByteArray(good).replace(R"(,"motion":false)", ""),
         "Couldn’t open this Veltrane profile. %1: “motion” is missing."},
        {"large.json", good + QByteArray(65536, ' '),
         "This file is too large for a sound profile. %1: it is larger than 65,536 bytes."},
        {"missing.json", QByteArray(), "Couldn’t open this Veltrane profile. %1: no such file or directory."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QString profile;
        ASSERT_NO_FATAL_FAILURE(writeProfile(c.file, c.contents.constData(), profile));
        if (c.contents.isEmpty()) QFile::remove(profile);
        const Finished run = Veltrane({"--headless", "--profile", profile}).finish();
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.endsWith(QString::fromUtf8(c.message).arg(profile) + "\n")) << run.err.toStdString();
    }
}

}  // namespace
}  // namespace veltrane
