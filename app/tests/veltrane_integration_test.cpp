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

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "pipewire_fixture.h"
#include "sound_profile.h"
#include "sound_profile_library.h"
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

// MARK: following the output, and an audio server that comes late or restarts

constexpr const char* kSecondSink = "veltrane-second-sink";
constexpr int kRate = 48000;
constexpr uint64_t kWindow = kRate / 50;  // 20 ms

// RMS of each 20 ms window of a recording's frames [first, first + count).
std::vector<double> windowLevels(testing::MonitorRecorder& recorder, uint64_t first, uint64_t count) {
    const std::vector<float> samples = recorder.read(first, count);
    std::vector<double> levels;
    for (uint64_t start = 0; start + kWindow <= count; start += kWindow) {
        double sum = 0;
        for (uint64_t i = 2 * start; i < 2 * (start + kWindow); ++i) sum += double(samples[i]) * samples[i];
        levels.push_back(std::sqrt(sum / (2.0 * kWindow)));
    }
    return levels;
}

class FollowOutputTest : public VeltraneIntegrationTest {
protected:
    const double original = kAmplitude / M_SQRT2;

    // A profile of `percent` amplification, every other effect off, assigned to `sink`.
    void assign(double percent, const char* sink) {
        SoundProfileLibrary library;
        library.save(SoundProfile(QStringLiteral("At %1").arg(percent), QList<double>(10, 0.0), percent, 0, false, false));
        library.assign(library.profiles().last(), QString::fromLatin1(sink));
    }
    // Both sinks, the tone on the test sink, a recorder on each monitor.
    void playOnTwoSinks() {
        fixture->addSink(kSecondSink, "Second Sink");
        fixture->setDefaultSink(PipeWireFixture::kSinkName);
        tone = fixture->playTone(kFrequency, kAmplitude, "", std::chrono::seconds(90));  // longer than any test
        first = fixture->recordMonitor(PipeWireFixture::kSinkName, true);
        second = fixture->recordMonitor(kSecondSink, true);
    }
    testing::MonitorRecorder& recorderOf(const std::string& sink) {
        return sink == PipeWireFixture::kSinkName ? *first : *second;
    }

    std::unique_ptr<testing::Tone> tone;
    std::unique_ptr<testing::MonitorRecorder> first, second;
};

TEST_F(FollowOutputTest, WithTheSettingOffASwitchStopsTheRouteAndNothingStartsByItself) {
    playOnTwoSinks();
    Veltrane headless({"--headless"});
    ASSERT_GE(headless.waitForLineFrom(0, "status: Passthrough · effects active"), 0) << headless.out().toStdString();
    fixture->setDefaultSink(kSecondSink);
    const qsizetype stopped = headless.waitForLineFrom(0, "status: Stopped · Output or format changed", 5000);
    ASSERT_GE(stopped, 0) << headless.out().toStdString();
    EXPECT_TRUE(near(second->waitFor([&](const Levels& l) { return near(l.rms, original); }).rms, original));
    std::this_thread::sleep_for(3s);  // what would start by itself has had the time to
    EXPECT_EQ(headless.waitForLineFrom(stopped, "status: Starting unmuted capture…", 0), -1)
        << headless.out().toStdString();
    EXPECT_TRUE(near(second->measure(500ms).rms, original));
}

// Ten switches between two sinks, each with its own profile: the processed
// tone is back on the new sink within 2 s, never silent or doubled there
// once it arrived, and the sink it left carries nothing of ours.
TEST_F(FollowOutputTest, EachNewOutputCarriesTheProcessedToneWithItsAssignedProfileWithinTwoSeconds) {
    assign(150, PipeWireFixture::kSinkName);
    assign(250, kSecondSink);
    const std::map<std::string, double> processed = {{PipeWireFixture::kSinkName, engineOutputRms(1.5f)},
                                                     {kSecondSink, engineOutputRms(2.5f)}};
    playOnTwoSinks();
    Veltrane headless({"--headless", "--follow-output"});
    ASSERT_GE(headless.waitForLineFrom(0, "status: Passthrough · effects active"), 0) << headless.out().toStdString();
    ASSERT_TRUE(near(first->waitFor([&](const Levels& l) { return near(l.rms, processed.at(PipeWireFixture::kSinkName)); }).rms,
                     processed.at(PipeWireFixture::kSinkName)));

    double slowest = 0;
    std::string from = PipeWireFixture::kSinkName;
    for (int change = 0; change < 10; ++change) {
        SCOPED_TRACE("switch " + std::to_string(change + 1));
        const std::string to = from == PipeWireFixture::kSinkName ? kSecondSink : PipeWireFixture::kSinkName;
        const double target = processed.at(to);
        testing::MonitorRecorder& now = recorderOf(to);
        const uint64_t switched = now.framesRecorded();
        fixture->setDefaultSink(to);
        const Levels reached = now.waitFor([&](const Levels& l) { return near(l.rms, target); }, 5000ms, 100ms);
        ASSERT_TRUE(near(reached.rms, target)) << reached.rms << " expected " << target << "\n"
                                               << headless.out().toStdString();
        const uint64_t end = now.framesRecorded() + kRate / 2;
        const std::vector<double> windows = windowLevels(now, switched, end - switched);
        // The tone arrives (the switch itself), then plays on: as it was, then processed.
        size_t arrived = 0;
        while (arrived < windows.size() && windows[arrived] < 0.5 * original) ++arrived;
        ASSERT_LT(arrived, windows.size());
        size_t processedAt = windows.size();
        for (size_t w = arrived; w < windows.size(); ++w) {
            EXPECT_GE(windows[w], 0.5 * original) << "silent at " << w * 20 << " ms";
            EXPECT_LE(windows[w], 1.15 * target) << "doubled at " << w * 20 << " ms";
            if (processedAt == windows.size() && near(windows[w], target, 0.1)) processedAt = w;
        }
        const double took = double(processedAt) * kWindow / kRate;
        slowest = std::max(slowest, took);
        EXPECT_LE(took, 2.0) << "processed " << took << " s after the switch";
        // The sink left behind carries nothing of ours (nothing plays there).
        EXPECT_LT(recorderOf(from).measure(100ms).rms, 0.01 * original);
        // Kept for a while, as a user does: an output that flaps is followed less
        // often. Steady is 2 s as the watchdog saw it, and it looks about once a
        // second and a quarter: 3.6 s in all from the processed tone.
        EXPECT_TRUE(near(now.measure(3000ms).rms, target));
        from = to;
    }
    std::printf("[ measured ] switch to processed tone on the new output: slowest of 10 %.3f s\n", slowest);
    EXPECT_TRUE(headless.running());
}

// A sink that is removed while live, and one that comes and goes six times
// within ten seconds. WirePlumber 0.4.13 may itself crash some seconds after
// such flapping: nothing here waits on it.
TEST_F(FollowOutputTest, AFlappingOutputMakesAtMostFiveStartsAMinuteAndTheLastStateIsStated) {
    tone = fixture->playTone(kFrequency, kAmplitude);
    Veltrane headless({"--headless", "--follow-output"});
    const qsizetype live = headless.waitForLineFrom(0, "status: Passthrough · effects active");
    ASSERT_GE(live, 0) << headless.out().toStdString();
    // The default whenever it is there, as a user's chosen headphones.
    fixture->configureDefaultSink("veltrane-flapping-sink");
    const auto began = std::chrono::steady_clock::now();
    for (int flap = 0; flap < 6; ++flap) {
        fixture->addSink("veltrane-flapping-sink", "Flapping Sink", 1000, {"FL", "FR"}, false);
        std::this_thread::sleep_for(800ms);
        fixture->removeSink("veltrane-flapping-sink");
        std::this_thread::sleep_for(800ms);
    }
    EXPECT_LE(std::chrono::steady_clock::now() - began, 10s);
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(headless.running()) << headless.out().toStdString();
    const QStringList lines = headless.lines();
    const qsizetype starts =
        std::count(lines.begin() + live, lines.end(), QStringLiteral("status: Starting unmuted capture…"));
    EXPECT_GE(starts, 1) << headless.out().toStdString();
    EXPECT_LE(starts, 5) << headless.out().toStdString();
    QString last;
    for (const QString& line : lines)
        if (line.startsWith("status: ")) last = line;
    std::printf("[ measured ] flapping: %lld automatic starts; last %s\n", static_cast<long long>(starts),
                last.toUtf8().constData());
    EXPECT_TRUE(last.startsWith("status: Stopped · ") || last == "status: Waiting for audio" ||
                last == "status: Passthrough · effects active")
        << last.toStdString();
    headless.signal(SIGTERM);
    EXPECT_EQ(headless.finish().exitCode, 0);
}

// Launched while no daemon runs: it waits for the server's socket and
// processes the tone soon after the server's first answer, in the tray
// application as in --headless.
class LateServer : public FollowOutputTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LateServer, ProcessedSoundWithinTwoSecondsOfTheServersFirstAnswer) {
    const bool headless = GetParam();
    const double loud = engineOutputRms(2.0f);
    QString profile;
    ASSERT_NO_FATAL_FAILURE(writeProfile("loud.json", kLoudProfile, profile));
    fixture->stopDaemon();
    Veltrane veltrane(headless ? QStringList{"--headless", "--profile", profile} : QStringList{"--profile", profile});
    if (headless) {
        EXPECT_GE(veltrane.waitForLineFrom(0, "detail: Waiting for the PipeWire server…"), 0) << veltrane.out().toStdString();
        const QStringList lines = veltrane.lines();
        EXPECT_TRUE(lines.contains("status: Stopped · route unavailable")) << veltrane.out().toStdString();
    }
    std::this_thread::sleep_for(5s);
    fixture->restartDaemon();
    const auto answered = fixture->daemonAnsweredAt();
    tone = fixture->playTone(kFrequency, kAmplitude);
    const auto playing = std::chrono::steady_clock::now();
    auto recorder = fixture->recordMonitor();
    const Levels levels = recorder->waitFor([&](const Levels& l) { return near(l.rms, loud); }, 5000ms, 50ms);
    const auto heard = std::chrono::steady_clock::now();
    ASSERT_TRUE(near(levels.rms, loud)) << levels.rms << "\n" << veltrane.out().toStdString();
    using Seconds = std::chrono::duration<double>;
    const double fromAnswer = Seconds(heard - answered).count();
    std::printf("[ measured ] %s: the server's first answer to processed sound %.3f s (the tone played from %.3f s)\n",
                headless ? "--headless" : "tray application", fromAnswer, Seconds(playing - answered).count());
    // The tone itself starts only once the server is there.
    EXPECT_LE(Seconds(heard - std::max(answered, playing)).count(), 2.0);
}

INSTANTIATE_TEST_SUITE_P(FollowOutput, LateServer, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Headless" : "TrayApplication"; });

// The daemon killed while effects run, then started again.
class KilledServer : public FollowOutputTest, public ::testing::WithParamInterface<bool> {};

TEST_P(KilledServer, StartsAgainWhenBackOnlyWithTheSetting) {
    const bool follow = GetParam();
    const double loud = engineOutputRms(2.0f);
    QString profile;
    ASSERT_NO_FATAL_FAILURE(writeProfile("loud.json", kLoudProfile, profile));
    tone = fixture->playTone(kFrequency, kAmplitude);
    QStringList arguments{"--headless", "--profile", profile};
    if (follow) arguments << "--follow-output";
    Veltrane headless(arguments);
    ASSERT_GE(headless.waitForLineFrom(0, "status: Passthrough · effects active"), 0) << headless.out().toStdString();
    tone.reset();
    ::kill(fixture->daemonPid(), SIGKILL);
    const qsizetype stopped = headless.waitForLineFrom(0, "status: Stopped · Output unavailable", 8000);
    ASSERT_GE(stopped, 0) << headless.out().toStdString();
    fixture->restartDaemon();
    const auto answered = fixture->daemonAnsweredAt();
    tone = fixture->playTone(kFrequency, kAmplitude);
    auto recorder = fixture->recordMonitor();
    if (!follow) {
        std::this_thread::sleep_for(3s);
        EXPECT_EQ(headless.waitForLineFrom(stopped, "status: Starting unmuted capture…", 0), -1)
            << headless.out().toStdString();
        EXPECT_TRUE(near(recorder->measure(500ms).rms, original));
        return;
    }
    EXPECT_GE(headless.waitForLineFrom(stopped, "detail: Waiting for the PipeWire server…", 0), 0)
        << headless.out().toStdString();
    const Levels levels = recorder->waitFor([&](const Levels& l) { return near(l.rms, loud); }, 5000ms, 50ms);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - answered).count();
    ASSERT_TRUE(near(levels.rms, loud)) << levels.rms << "\n" << headless.out().toStdString();
    std::printf("[ measured ] daemon killed and restarted: its first answer to processed sound %.3f s\n", took);
    EXPECT_LE(took, 2.0);
}

INSTANTIATE_TEST_SUITE_P(FollowOutput, KilledServer, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "SettingOn" : "SettingOff"; });

}  // namespace
}  // namespace veltrane
