// SPDX-License-Identifier: GPL-3.0-or-later
// Which applications `veltrane` processes, against a private PipeWire daemon
// with WirePlumber: the command line changes the stored choice beside a
// running headless instance, which applies it at once; the choice holds
// across a restart; a stream of an excluded application started while
// effects run is never processed. Each tone's level is measured on its own.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <signal.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>

#include "application_choices.h"
#include "pipewire_fixture.h"
#include "preferences.h"
#include "tone_levels.h"

namespace veltrane {
namespace {

using testing::PipeWireFixture;
using namespace std::chrono_literals;

// A 20 ms window is kRate / 50 = 960 frames and holds a whole number of cycles of each test tone:
// 6 at 300 Hz, 30 at 1500 Hz, 74 at 3700 Hz. A new frequency should keep to multiples of 50 Hz, or
// the tones leak into one another's measured level.
constexpr int kRate = 48000;
constexpr double kAmplitude = 0.05;
// The RMS of a sine with this peak, about 0.0354. Expected levels are multiples of it: 1 for an
// unprocessed stream, 2 for one amplified by 200 %.
constexpr double kOriginal = kAmplitude / M_SQRT2;
constexpr double kMusic = 300, kCall = 1500, kLaterCall = 3700;

// Amplification 200 % and every other effect off.
constexpr const char* kLoudProfile =
    R"({"id":"7D1F3B9C-2E4A-4C61-9B0E-5A8F6C2D1E3B","name":"Loud","eq":[0,0,0,0,0,0,0,0,0,0],)"
    R"("amplification":200,"room":0,"motion":false,"surround":false})";

// The exit code stays -1 when the process did not end by itself, so a crash cannot pass for a
// regular status.
struct Finished {
    int exitCode = -1;
    QString out, err;
};

// One run of the executable as a child process. Standard output collects in out_ across
// waitForLine() and finish(), so the final result still holds lines that were consumed while
// waiting.
class Program {
public:
    explicit Program(const QStringList& arguments, const QMap<QString, QString>& environment = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // An address where no bus listens keeps the child away from the desktop session's bus. The
        // caller's variables are inserted afterwards and so win over both this one and the
        // inherited ones.
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/veltrane-test-session-bus");
        for (auto it = environment.cbegin(); it != environment.cend(); ++it) env.insert(it.key(), it.value());
        process_.setProcessEnvironment(env);
        process_.start(QStringLiteral(VELTRANE_EXECUTABLE), arguments);
        EXPECT_TRUE(process_.waitForStarted(10000));
    }
    // A test that stops early still leaves no child behind: one that is running is killed and
    // given up to 5 s to go.
    ~Program() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        process_.waitForFinished(5000);
    }
    // Matches a whole line anywhere in the output so far, so one that arrived earlier succeeds at
    // once. An exit of the child ends the wait early, but output read in the last round is still
    // searched first.
    bool waitForLine(const QString& line, int ms = 15000) {
        QElapsedTimer timer;
        timer.start();
        while (!out_.split('\n').contains(line)) {
            if (timer.elapsed() > ms || process_.state() == QProcess::NotRunning) return false;
            process_.waitForReadyRead(100);
            out_ += QString::fromUtf8(process_.readAllStandardOutput());
        }
        return true;
    }
    // Only for a running child: processId() is 0 once it has ended, and kill() with 0 addresses
    // the test's own process group.
    void signal(int number) { ::kill(static_cast<pid_t>(process_.processId()), number); }
    Finished finish() {
        EXPECT_TRUE(process_.waitForFinished(30000));
        out_ += QString::fromUtf8(process_.readAllStandardOutput());
        return {process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1, out_,
                QString::fromUtf8(process_.readAllStandardError())};
    }
    const QString& out() const { return out_; }

private:
    QProcess process_;
    QString out_;
};

// Runs one command to its end; finish() blocks for up to 30 s, so this suits commands that exit by
// themselves, not --headless.
Finished veltrane(const QStringList& arguments, const QMap<QString, QString>& environment = {}) {
    return Program(arguments, environment).finish();
}

// The binary becomes the identity that the command line options name, and the second property the
// display name: as("tone-call") is listed as "tone-call", then "tone-call player". Two streams
// with the same binary fall under one choice.
testing::ToneOptions as(const char* binary) {
    testing::ToneOptions options;
    options.properties["application.process.binary"] = std::string("\"") + binary + "\"";
    options.properties["application.name"] = std::string("\"") + binary + " player\"";
    return options;
}

class ApplicationsIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A choice left by an aborted run would otherwise decide what the first instance
        // processes.
        Preferences().remove(ApplicationChoices::key());
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to use
        // a null fixture.
        try {
            fixture = PipeWireFixture::start();
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
    }
    void TearDown() override {
        fixture.reset();
        Preferences().remove(ApplicationChoices::key());
    }

    // Measures each tone over audio recorded from the call on, leaving out anything heard before a
    // change. The span is cut to whole 20 ms windows: 200 ms gives 9600 frames, or 10 windows,
    // while 50 ms gives 2400 and is cut to 1920.
    std::map<double, double> levels(std::chrono::milliseconds span) {
        const uint64_t window = kRate / 50;
        const uint64_t count = static_cast<uint64_t>(span.count()) * kRate / 1000 / window * window;
        const auto samples = recorder->read(recorder->framesRecorded(), count);
        std::map<double, double> found;
        for (double frequency : {kMusic, kCall, kLaterCall})
            found[frequency] = testing::toneRms(samples, 0, count, frequency, kRate);
        return found;
    }

    // Every tone of `expected` within 0.5 % over 200 ms within `timeout`,
    // then checked over 500 ms more.
    void expectLevels(const std::map<double, double>& expected, const char* what, std::chrono::milliseconds timeout = 5s) {
        // Only the tones named in the expectation are compared, and the tolerance is relative:
        // about 0.00018 around an expected 0.0354. A frequency that levels() does not measure
        // makes at() throw.
        auto holds = [&](const std::map<double, double>& measured) {
            for (const auto& [frequency, rms] : expected)
                if (std::fabs(measured.at(frequency) - rms) > 0.005 * rms) return false;
            return true;
        };
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // Running out of time is not a failure in itself; the longer measurement below decides. It
        // also catches a level that merely passed through the expected value.
        while (std::chrono::steady_clock::now() < deadline && !holds(levels(200ms))) {
        }
        const auto measured = levels(500ms);
        for (const auto& [frequency, rms] : expected) {
            std::printf("[ measured ] %s: %.0f Hz at %.4f of its own level (expected %.4f)\n", what, frequency,
                        measured.at(frequency) / kOriginal, rms / kOriginal);
            EXPECT_LE(std::fabs(measured.at(frequency) - rms), 0.005 * rms)
                << what << ": " << frequency << " Hz at " << measured.at(frequency) << ", expected " << rms;
        }
    }

    // Needs writeProfile() first, since the profile path is empty until then. Waiting for the
    // status line keeps level checks from starting before effects are active.
    std::unique_ptr<Program> startHeadless() {
        auto headless = std::make_unique<Program>(QStringList{"--headless", "--profile", profile});
        EXPECT_TRUE(headless->waitForLine("status: Passthrough · effects active")) << headless->out().toStdString();
        return headless;
    }

    // The assertion returns from this helper alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    // The file is closed on return, before an instance reads it.
    void writeProfile() {
        profile = QDir(QString::fromStdString(fixture->directory())).filePath("loud.json");
        QFile file(profile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kLoudProfile);
    }

    std::unique_ptr<PipeWireFixture> fixture;
    std::unique_ptr<testing::MonitorRecorder> recorder;
    QString profile;
};

TEST_F(ApplicationsIntegrationTest, TheCommandLineSwitchesARunningInstanceAndTheExclusionHoldsAcrossARestart) {
    ASSERT_NO_FATAL_FAILURE(writeProfile());
    // Stored while no instance runs, so the first one has to find the exclusion at its start.
    EXPECT_EQ(veltrane({"--exclude-application", "tone-call"}).exitCode, 0);
    auto music = fixture->playTone(kMusic, kAmplitude, as("tone-music"));
    auto call = fixture->playTone(kCall, kAmplitude, as("tone-call"));
    recorder = fixture->recordMonitor();

    auto headless = startHeadless();
    expectLevels({{kMusic, 2 * kOriginal}, {kCall, kOriginal}}, "call excluded at start");

    const Finished list = veltrane({"--list-applications"});
    EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
    // The music stream started first, yet the call is listed first: the order does not follow the
    // start of the streams.
    EXPECT_EQ(list.out, "tone-call\ttone-call player\texcluded\ntone-music\ttone-music player\tprocessed\n");

    EXPECT_EQ(veltrane({"--include-application", "tone-call"}).exitCode, 0);
    // The headless process is not restarted between these steps, so a level can change only if it
    // takes up the new choice itself, here within 2 s.
    expectLevels({{kMusic, 2 * kOriginal}, {kCall, 2 * kOriginal}}, "call included from the command line", 2s);
    EXPECT_EQ(veltrane({"--exclude-application", "tone-call"}).exitCode, 0);
    expectLevels({{kMusic, 2 * kOriginal}, {kCall, kOriginal}}, "call excluded again", 2s);
    // In this mode the call stays unprocessed because it is not among the included applications.
    // The levels equal those of the step before, so neither tone may settle anywhere else.
    EXPECT_EQ(veltrane({"--processing-mode", "only", "--include-application", "tone-music"}).exitCode, 0);
    expectLevels({{kMusic, 2 * kOriginal}, {kCall, kOriginal}}, "only music", 2s);
    EXPECT_EQ(veltrane({"--list-applications"}).out,
              "tone-call\ttone-call player\texcluded\ntone-music\ttone-music player\tprocessed\n");

    // finish() waits for the exit before the next start, so the two instances do not overlap. The
    // restart names no application, which leaves the stored choice as the source of the levels.
    headless->signal(SIGTERM);
    EXPECT_EQ(headless->finish().exitCode, 0);
    headless = startHeadless();
    expectLevels({{kMusic, 2 * kOriginal}, {kCall, kOriginal}}, "after a restart");

    // Another stream of the excluded application, started while effects
    // run: at its own level in every window from its first on.
    const uint64_t first = recorder->framesRecorded();
    auto later = fixture->playTone(kLaterCall, kAmplitude, as("tone-call"));
    std::this_thread::sleep_for(500ms);
    const uint64_t window = kRate / 50;
    // Reads from the frame noted before the stream began, cut to whole windows, so even a short
    // processed burst at the start is covered.
    const auto samples = recorder->read(first, (recorder->framesRecorded() - first) / window * window);
    const auto byWindow = testing::toneRmsByWindow(samples, window, kLaterCall, kRate, window / 2);
    double loudest = 0;
    for (double level : byWindow) loudest = std::max(loudest, level);
    std::printf("[ measured ] excluded stream started later: loudest of %zu windows at %.4f of its own level\n",
                byWindow.size(), loudest / kOriginal);
    // Only an upper bound, because windows from before the tone sounds are near zero. Processing
    // would show as about 2, far above 1.02; that the tone is present at all is checked by the
    // next line.
    EXPECT_LE(loudest, 1.02 * kOriginal);
    expectLevels({{kMusic, 2 * kOriginal}, {kCall, kOriginal}, {kLaterCall, kOriginal}}, "later stream");
}

TEST_F(ApplicationsIntegrationTest, ListingWithoutPipeWireExitsTwoWithTheReason) {
    // An empty directory for both variables hides the fixture's daemon, which is running, from the
    // child.
    QTemporaryDir nowhere;
    const Finished run = veltrane({"--list-applications"},
                             {{"XDG_RUNTIME_DIR", nowhere.path()}, {"PIPEWIRE_RUNTIME_DIR", nowhere.path()}});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    // Only the beginning is compared; the reason in the parentheses may vary.
    EXPECT_TRUE(run.err.startsWith("veltrane: cannot list the applications: PipeWire cannot be reached (")) << run.err.toStdString();
}

}  // namespace
}  // namespace veltrane
