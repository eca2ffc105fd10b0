// SPDX-License-Identifier: GPL-3.0-or-later
// veltrane-soak: Veltrane's route left running for a long time on a private
// PipeWire with WirePlumber, under the churn of a desktop.
//
// The route runs in a child process of its own (this program with --route):
// the application's AudioRoute over the PipeWire layer with effects on (150 %
// and the wide stereo image, the application's default), started again after
// every stop, printing each status with the monotonic time. This process is the desktop around it: other processes'
// tones start and stop every few seconds (two or three play at a time, each
// on its own frequency), the default output switches between two sinks every
// minute, and both sinks' monitors are recorded and measured every 100 ms.
//
// Each tone's level on the outputs must read as the original (1x) or the
// processed sound (the engine's own level for that tone, measured offline with
// the same settings), never missing while it plays (a silent stretch) and
// never both at once (doubled sound), except right after a switch, until the
// route is back in passthrough (or, at the start, reaches it). A level that
// is none of these for two windows running fails too (original and processed
// out of phase need not add up to more), and so do lone ones in more than 1
// in 50 of a tone's levels. (VELTRANE_SOAK_TRACE=1 prints every
// window's levels per sink on standard error.) The route's resident memory and
// open files must not grow, and the drivers' xrun counters (PipeWire's
// profiler) must not move. A line every minute gives the figures so far and
// the machine's load.
//
//   veltrane-soak [--minutes M] [--switch-seconds S] [--churn-seconds C]
// Exit status 0 when every check holds, 1 otherwise, 2 for bad options.
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <pipewire/extensions/profiler.h>
#include <pipewire/impl-module.h>
#include <pipewire/pipewire.h>
#include <spa/param/profiler.h>
#include <spa/pod/iter.h>
#include <spa/pod/parser.h>

#include "audio_layer.h"
#include "audio_route.h"
#include "pipewire_fixture.h"
#include "pipewire_profiler.h"
#include "sleep_watcher.h"
#include "veltrane_buffers.h"
#include "veltrane_engine.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using veltrane::testing::GraphProfiler;
using veltrane::testing::PipeWireFixture;

namespace {

double monotonicSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// What the route runs; the desktop measures the engine's level with the same.
constexpr double kRouteAmplification = 150;
constexpr bool kRouteSurround = true;

// MARK: the route (child process)

int runRoute() {
    int argc = 1;
    char name[] = "veltrane-soak-route";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    veltrane::SleepWatcher sleep(veltrane::SleepWatcher::Source::Scripted);
    veltrane::AudioRoute::Dependencies dependencies = veltrane::audioRouteDependencies();
    dependencies.sleepWatcher = &sleep;
    veltrane::AudioRoute route(std::move(dependencies));
    route.setAmplification(kRouteAmplification);
    route.setSurround(kRouteSurround);
    auto print = [&route](const char* what) {
        std::printf("%.3f %s %s\n", monotonicSeconds(), what, route.status().toUtf8().constData());
        std::fflush(stdout);
    };
    QObject::connect(&route, &veltrane::AudioRoute::statusChanged, &app, [&] {
        print("status");
        // Effects start again after every stop, as a user would start them.
        if (route.status().startsWith(QStringLiteral("Stopped")))
            QTimer::singleShot(200, &app, [&route] { route.startEffects(); });
    });
    QObject::connect(&route, &veltrane::AudioRoute::metricsChanged, &app, [&route] {
        std::printf("%.3f metrics overloads %llu callbacks %llu invalid %llu\n", monotonicSeconds(),
                    static_cast<unsigned long long>(route.overloads()),
                    static_cast<unsigned long long>(route.callbacks()),
                    static_cast<unsigned long long>(route.invalidSamples()));
        std::fflush(stdout);
    });
    // SIGTERM ends the run through the route's own stop.
    static int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return 1;
    struct sigaction action{};
    action.sa_handler = [](int) {
        const char byte = 1;
        [[maybe_unused]] ssize_t n = write(pipeFds[1], &byte, 1);
    };
    sigaction(SIGTERM, &action, nullptr);
    QSocketNotifier notifier(pipeFds[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        route.stop(QStringLiteral("Stopped · normal audio"), [&app](bool complete) { app.exit(complete ? 0 : 3); });
    });
    QTimer::singleShot(0, &app, [&route] { route.startEffects(); });
    return app.exec();
}

// MARK: the desktop (this process)

struct Options {
    double minutes = 60;
    double switchSeconds = 60;
    double churnSeconds = 3;
};

constexpr int kRate = 48000;
constexpr int kWindow = kRate / 10;  // 100 ms: every tone is a whole number of periods
constexpr double kAmplitude = 0.08;
const double kFrequencies[] = {330, 440, 550, 660, 770, 880};
constexpr int kTones = 6;

// A tone's amplitude in one window of interleaved stereo (both channels'
// mean), against a table of the tone's cosine and sine over one window.
struct ToneTable {
    std::vector<double> cosine, sine;
    explicit ToneTable(double frequency) : cosine(kWindow), sine(kWindow) {
        for (int i = 0; i < kWindow; ++i) {
            const double phase = 2 * M_PI * frequency * i / kRate;
            cosine[i] = std::cos(phase);
            sine[i] = std::sin(phase);
        }
    }
    double amplitude(const std::vector<float>& samples) const {
        double sum = 0;
        for (int channel = 0; channel < 2; ++channel) {
            double re = 0, im = 0;
            for (int i = 0; i < kWindow; ++i) {
                re += samples[2 * i + channel] * cosine[i];
                im += samples[2 * i + channel] * sine[i];
            }
            sum += 2 * std::hypot(re, im) / kWindow;
        }
        return sum / 2;
    }
};

// The processed level of a tone, in times the original: the engine run offline
// with the route's settings over two seconds of it (the wide image changes the
// level with frequency, differently on each channel).
double engineLevel(const ToneTable& table, double frequency) {
    VLEngine* engine = VLCreate();
    VLConfigureRate(engine, kRate);
    VLSetAmplification(engine, static_cast<float>(kRouteAmplification / 100));
    VLSetSurround(engine, kRouteSurround);
    VLEnable(engine, true);
    std::vector<float> input(2 * kWindow), output(2 * kWindow);
    double level = 0;
    for (int w = 0; w < 20; ++w) {
        for (int i = 0; i < kWindow; ++i) {
            const float v = static_cast<float>(kAmplitude * std::sin(2 * M_PI * frequency * (w * kWindow + i) / kRate));
            input[2 * i] = input[2 * i + 1] = v;
        }
        for (int first = 0; first < kWindow; first += 480) {
            VLBufferList<1> in, out;
            in.mNumberBuffers = out.mNumberBuffers = 1;
            in.mBuffers[0] = {2, 480 * 2 * sizeof(float), input.data() + 2 * first};
            out.mBuffers[0] = {2, 480 * 2 * sizeof(float), output.data() + 2 * first};
            VLCallback(0, nullptr, in.list(), nullptr, out.list(), nullptr, engine);
        }
        level = table.amplitude(output) / kAmplitude;
    }
    VLFree(engine);
    return level;
}

// When each tone certainly plays or certainly does not, with margins for the
// time a stream takes to be linked and unlinked.
struct ToneSpan {
    int tone;
    double start;  // linked
    double stop;   // asked to stop (infinity while it plays)
};

struct Timeline {
    std::mutex lock;
    std::vector<ToneSpan> spans;
    std::vector<double> switches;
    // The route's first start, allowed like a switch.
    double routeStart = INFINITY;
    // Times the route reached passthrough.
    std::vector<double> passthrough;
    // Certain state of `tone` at `t`: 1 plays, 0 silent, -1 unsure.
    int state(int tone, double t) {
        std::lock_guard guard(lock);
        bool unsure = false;
        for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
            if (it->tone != tone) continue;
            if (t >= it->start + 0.4 && t <= it->stop - 0.2) return 1;
            if (t >= it->start - 0.2 && t <= it->stop + 0.5) unsure = true;
            if (it->stop + 1.0 < t) break;
        }
        return unsure ? -1 : 0;
    }
    // Inside the allowance of a switch: from just before it until the route is
    // back in passthrough (at most 10 s later).
    bool nearSwitch(double t, double* switchTime = nullptr) {
        std::lock_guard guard(lock);
        std::vector<double> allowances = switches;
        allowances.insert(allowances.begin(), routeStart);
        for (double s : allowances) {
            if (t < s - 0.3) continue;
            double back = s + 10.0;
            for (double p : passthrough)
                if (p > s) {
                    back = std::min(back, p + 0.5);
                    break;
                }
            if (t <= back) {
                if (switchTime) *switchTime = s;
                return true;
            }
        }
        return false;
    }
};

struct Findings {
    std::mutex lock;
    uint64_t windows = 0;
    uint64_t silentWindows = 0;   // outside switches
    uint64_t doubledWindows = 0;  // outside switches
    uint64_t ghostWindows = 0;    // a stopped tone still heard, outside switches
    uint64_t unexplainedWindows = 0;  // a playing tone neither original nor processed, outside switches
    uint64_t settledLevels = 0;  // a playing tone's level in a window with no tone starting or stopping, outside switches
    uint64_t offLevels = 0;      // of them, neither original nor processed
    uint64_t processedWindows = 0;
    uint64_t originalWindows = 0;
    double processedLow = INFINITY, processedHigh = 0;  // a tone's processed level, x the engine's
    double longestSilenceAtSwitch = 0;
    double longestSilence = 0;  // outside switches
    double missedSeconds[2] = {};  // by each monitor's recorder, since the first window
    std::vector<std::string> notes;
};

// Reads both monitors window by window and judges each 100 ms of time.
class Analyser {
public:
    Analyser(std::vector<veltrane::testing::MonitorRecorder*> recorders, Timeline& timeline, Findings& findings)
        : recorders_(std::move(recorders)), timeline_(timeline), findings_(findings) {
        for (int i = 0; i < kTones; ++i) expected_[i] = engineLevel(tables_[i], kFrequencies[i]);
        thread_ = std::thread([this] { run(); });
    }
    ~Analyser() {
        stop_ = true;
        thread_.join();
    }
    double expected(int tone) const { return expected_[tone]; }

private:
    // Where a recorder stood when it was looked at.
    struct Look {
        double time;
        uint64_t frame;
    };

    void run() {
        // Windows start at a common time on both recorders.
        const double base = started_ + 0.5;
        // A recorder's file grows in bursts, and a cycle it misses is a gap in
        // it: each window is placed by where its recorder stood just after the
        // window, not by counting from the start (over an hour a recorder can
        // miss seconds, which would judge sound from the wrong time).
        std::vector<std::deque<Look>> seen(recorders_.size());
        auto look = [&] {
            const double now = monotonicSeconds();
            for (size_t r = 0; r < recorders_.size(); ++r) seen[r].push_back({now, recorders_[r]->framesRecorded()});
        };
        double firstOffset[2] = {}, missed[2] = {};
        double silenceStart = -1, silenceSwitch = -1;
        for (uint64_t k = 0; !stop_; ++k) {
            const double t = base + 0.1 * static_cast<double>(k);
            // Wait until both have recorded the window (the recorder reads block too).
            while (!stop_ && monotonicSeconds() < t + 0.6) {
                look();
                std::this_thread::sleep_for(20ms);
            }
            if (stop_) break;
            look();
            double amplitude[kTones] = {};
            double perSink[2][kTones] = {};
            for (size_t r = 0; r < recorders_.size(); ++r) {
                while (seen[r].size() > 1 && seen[r][1].time < t) seen[r].pop_front();
                // The least delayed look within 0.6 s after the window's start.
                double offset = -INFINITY;
                for (const Look& o : seen[r])
                    if (o.time >= t && (o.time <= t + 0.6 || offset == -INFINITY))
                        offset = std::max(offset, static_cast<double>(o.frame) - o.time * kRate);
                if (k == 0) firstOffset[r] = offset;
                missed[r] = std::max(0.0, (firstOffset[r] - offset) / kRate);
                const int64_t first = std::llround(t * kRate + offset);
                const std::vector<float> samples =
                    recorders_[r]->read(static_cast<uint64_t>(std::max<int64_t>(0, first)), kWindow);
                for (int i = 0; i < kTones; ++i) {
                    perSink[r][i] = tables_[i].amplitude(samples);
                    amplitude[i] += perSink[r][i];
                }
            }
            double switchTime = 0;
            const bool atSwitch = timeline_.nearSwitch(t, &switchTime);
            bool expected = false, heard = false, doubled = false, ghost = false, unexplained = false;
            int processed = 0, original = 0, settledNow = 0, offCount = 0;
            bool offNow[kTones] = {};
            // A tone that starts or stops within a window spills a few per cent
            // into its neighbours' levels: those are judged only in windows with
            // no tone starting or stopping, and only two such in a row count.
            bool settled = true;
            for (int i = 0; i < kTones; ++i) settled &= timeline_.state(i, t) != -1;
            for (int i = 0; i < kTones; ++i) {
                const double ratio = amplitude[i] / kAmplitude;
                const double relative = ratio / expected_[i];
                const int state = timeline_.state(i, t);
                if (state == 1) {
                    expected = true;
                    if (settled) ++settledNow;
                    if (ratio >= 0.3) heard = true;
                    if (ratio > 1.9) doubled = true;
                    if (std::abs(relative - 1) <= 0.05) {
                        ++processed;
                        if (!atSwitch) {
                            std::lock_guard guard(findings_.lock);
                            findings_.processedLow = std::min(findings_.processedLow, relative);
                            findings_.processedHigh = std::max(findings_.processedHigh, relative);
                        }
                    } else if (std::abs(ratio - 1) <= 0.08) {
                        ++original;
                    } else if (settled && ratio >= 0.3 && ratio <= 1.9) {
                        if (offLast_[i]) unexplained = true;
                        offNow[i] = true;
                        ++offCount;
                    }
                } else if (state == 0 && ratio > 0.3) {
                    ghost = true;
                }
            }
            std::copy(offNow, offNow + kTones, offLast_);
            const bool silent = expected && !heard;
            if (trace_) {
                std::fprintf(stderr, "%.1f%s", t - base, atSwitch ? " switch" : "");
                for (int r = 0; r < 2; ++r) {
                    std::fprintf(stderr, " |");
                    for (int i = 0; i < kTones; ++i) std::fprintf(stderr, " %.2f", perSink[r][i] / kAmplitude);
                }
                std::fprintf(stderr, "\n");
            }
            std::lock_guard guard(findings_.lock);
            ++findings_.windows;
            std::copy(missed, missed + 2, findings_.missedSeconds);
            if (processed > 0) ++findings_.processedWindows;
            if (original > 0 && processed == 0) ++findings_.originalWindows;
            if (silent) {
                if (silenceStart < 0) {
                    silenceStart = t;
                    silenceSwitch = atSwitch ? switchTime : -1;
                }
                const double length = t + 0.1 - silenceStart;
                if (silenceSwitch >= 0) {
                    findings_.longestSilenceAtSwitch = std::max(findings_.longestSilenceAtSwitch, length);
                } else {
                    findings_.longestSilence = std::max(findings_.longestSilence, length);
                }
            } else {
                silenceStart = -1;
            }
            if (!atSwitch) {
                if (silent) ++findings_.silentWindows;
                if (doubled) ++findings_.doubledWindows;
                if (ghost) ++findings_.ghostWindows;
                if (unexplained) ++findings_.unexplainedWindows;
                findings_.settledLevels += settledNow;
                findings_.offLevels += offCount;
                if ((silent || doubled || ghost || unexplained) && findings_.notes.size() < 20) {
                    char line[256];
                    std::snprintf(line, sizeof line, "at %.1f s: %s (%.2f %.2f %.2f %.2f %.2f %.2f)", t - base,
                                  silent    ? "silent"
                                  : doubled ? "doubled"
                                  : ghost   ? "a stopped tone heard"
                                            : "neither original nor processed",
                                  amplitude[0] / kAmplitude, amplitude[1] / kAmplitude, amplitude[2] / kAmplitude,
                                  amplitude[3] / kAmplitude, amplitude[4] / kAmplitude, amplitude[5] / kAmplitude);
                    findings_.notes.emplace_back(line);
                }
            }
        }
    }

    std::vector<veltrane::testing::MonitorRecorder*> recorders_;
    Timeline& timeline_;
    Findings& findings_;
    const double started_ = monotonicSeconds();
    std::vector<ToneTable> tables_ = [] {
        std::vector<ToneTable> tables;
        for (double f : kFrequencies) tables.emplace_back(f);
        return tables;
    }();
    double expected_[kTones] = {};
    bool offLast_[kTones] = {};  // neither original nor processed in the window before
    std::atomic<bool> stop_{false};
    // Every window's levels on standard error.
    const bool trace_ = std::getenv("VELTRANE_SOAK_TRACE") != nullptr;
    std::thread thread_;
};

struct Usage {
    double time;
    long rssKiB;
    int files;
};

std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    double one = 0, five = 0, fifteen = 0;
    file >> one >> five >> fifteen;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
    return text;
}

std::optional<Usage> usageOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    long rss = -1;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) rss = std::strtol(line.c_str() + 6, nullptr, 10);
    if (rss < 0) return std::nullopt;
    std::error_code error;
    int files = 0;
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error);
         !error && it != fs::directory_iterator(); it.increment(error))
        ++files;
    return Usage{monotonicSeconds(), rss, files};
}

int runDesktop(const Options& options, const char* self) {
    QTemporaryDir config;
    setenv("XDG_CONFIG_HOME", config.path().toUtf8().constData(), 1);
    setenv("XDG_CACHE_HOME", (config.path() + "/cache").toUtf8().constData(), 1);
    veltrane::testing::PipeWireFixtureOptions fixtureOptions;
    fixtureOptions.suspendSeconds = 1000000;
    auto fixture = PipeWireFixture::start(fixtureOptions);
    const std::string sinks[2] = {PipeWireFixture::kSinkName, "veltrane-soak-second-sink"};
    fixture->addSink(sinks[1], "Veltrane Soak Second Sink");
    fixture->setDefaultSink(sinks[0]);
    // Each recorder stays on its sink: a stream the user moved (a target in the
    // "default" metadata) does not follow the default output.
    std::set<std::string> streams;
    auto pin = [&](const std::string& sink) {
        for (const std::string& name : fixture->nodeNames("Stream/Input/Audio")) {
            if (!streams.insert(name).second) continue;
            const auto id = fixture->nodeId(name);
            const auto serial = fixture->nodeSerial(sink);
            if (!id || !serial) throw std::runtime_error("no recorder or sink to pin");
            const std::string command = "pw-metadata -n default " + std::to_string(*id) + " target.object " +
                                        std::to_string(*serial) + " >/dev/null";
            if (std::system(command.c_str()) != 0) throw std::runtime_error("pw-metadata failed");
        }
    };
    auto first = fixture->recordMonitor(sinks[0]);
    pin(sinks[0]);
    auto second = fixture->recordMonitor(sinks[1]);
    pin(sinks[1]);
    GraphProfiler profiler;

    Timeline timeline;
    Findings findings;
    {
        std::lock_guard guard(timeline.lock);
        timeline.routeStart = monotonicSeconds();
    }
    veltrane::testing::ChildProcess& route = fixture->spawn("veltrane-route", {self, "--route"});
    std::printf("route: process %d; load average %s on %u cores\n", route.pid(), loadAverage().c_str(),
                std::thread::hardware_concurrency());
    Analyser analyser({first.get(), second.get()}, timeline, findings);
    std::printf("the engine's level of each tone (x the original):");
    for (int i = 0; i < kTones; ++i) std::printf(" %.0f Hz %.3f", kFrequencies[i], analyser.expected(i));
    std::printf("\n");

    const double start = monotonicSeconds();
    const double end = start + options.minutes * 60;
    std::deque<std::pair<int, std::unique_ptr<veltrane::testing::Tone>>> playing;
    int nextTone = 0, current = 0;
    double nextChurn = start, nextSwitch = start + options.switchSeconds;
    std::vector<Usage> usage;
    double nextUsage = start + 5;
    double nextProgress = start + 60;
    size_t logRead = 0;
    std::string statusLog;
    std::map<std::string, long> xrunsBefore;
    bool haveBefore = false;
    double nextLog = start;
    uint64_t overloads = 0, callbacks = 0;
    int stops = 0, passthroughs = 0;
    std::vector<double> recoveries;
    double lastSwitch = -1;

    while (monotonicSeconds() < end) {
        const double now = monotonicSeconds();
        if (now >= nextChurn) {
            // Two or three tones at a time: the oldest stops, a new one starts.
            if (playing.size() >= 3) {
                const double stopTime = monotonicSeconds();
                {
                    std::lock_guard guard(timeline.lock);
                    for (auto& span : timeline.spans)
                        if (span.tone == playing.front().first && std::isinf(span.stop)) span.stop = stopTime;
                }
                playing.front().second->stop();
                playing.pop_front();
            }
            std::set<int> busy;
            for (auto& p : playing) busy.insert(p.first);
            while (busy.count(nextTone % kTones)) ++nextTone;
            const int tone = nextTone++ % kTones;
            auto player = fixture->playTone(kFrequencies[tone], kAmplitude, "", 30s);
            {
                std::lock_guard guard(timeline.lock);
                timeline.spans.push_back({tone, monotonicSeconds(), INFINITY});
            }
            playing.emplace_back(tone, std::move(player));
            nextChurn += options.churnSeconds;
        }
        if (now >= nextSwitch) {
            current = 1 - current;
            {
                std::lock_guard guard(timeline.lock);
                timeline.switches.push_back(monotonicSeconds());
            }
            lastSwitch = monotonicSeconds();
            fixture->setDefaultSink(sinks[current]);
            nextSwitch += options.switchSeconds;
        }
        if (!haveBefore && profiler.profiles() > 0) {
            xrunsBefore = profiler.driverXruns();
            haveBefore = true;
        }
        if (now >= nextUsage) {
            if (auto u = usageOf(route.pid())) usage.push_back(*u);
            nextUsage += 10;
        }
        // The figures so far, once a minute, so that a long run tells how it went.
        if (now >= nextProgress && !usage.empty()) {
            nextProgress += 60;
            long xruns = 0;
            for (const auto& [name, count] : profiler.driverXruns())
                xruns += count - (xrunsBefore.count(name) ? xrunsBefore.at(name) : 0);
            std::lock_guard guard(findings.lock);
            std::printf("minute %.0f: resident %ld KiB, open files %d; windows %llu, silent %llu, doubled %llu, "
                        "neither %llu; driver xruns %ld; recorders missed %.2f s and %.2f s; load %s\n",
                        (now - start) / 60, usage.back().rssKiB, usage.back().files,
                        static_cast<unsigned long long>(findings.windows),
                        static_cast<unsigned long long>(findings.silentWindows),
                        static_cast<unsigned long long>(findings.doubledWindows),
                        static_cast<unsigned long long>(findings.unexplainedWindows), xruns,
                        findings.missedSeconds[0], findings.missedSeconds[1], loadAverage().c_str());
        }
        // The route's lines, twice a second.
        if (now >= nextLog) {
            nextLog += 0.5;
            const std::string log = route.log();
            if (log.size() > logRead) {
            std::istringstream lines(log.substr(logRead));
            std::string line;
            while (std::getline(lines, line)) {
                double t = 0;
                char kind[32] = {};
                if (std::sscanf(line.c_str(), "%lf %31s", &t, kind) != 2) continue;
                if (std::strcmp(kind, "status") == 0) {
                    const std::string text = line.substr(line.find("status") + 7);
                    if (text.rfind("Passthrough", 0) == 0 || text.rfind("Bypass passthrough", 0) == 0) {
                        ++passthroughs;
                        std::lock_guard guard(timeline.lock);
                        timeline.passthrough.push_back(t);
                        if (lastSwitch > 0 && t > lastSwitch) {
                            recoveries.push_back(t - lastSwitch);
                            lastSwitch = -1;
                        }
                    }
                    if (text.rfind("Stopped", 0) == 0) ++stops;
                    if (statusLog.size() < 4000) statusLog += "  " + line + "\n";
                } else if (std::strcmp(kind, "metrics") == 0) {
                    unsigned long long o = 0, c = 0, inv = 0;
                    if (std::sscanf(line.c_str(), "%*f metrics overloads %llu callbacks %llu invalid %llu", &o, &c,
                                    &inv) == 3) {
                        overloads = std::max<uint64_t>(overloads, o);
                        callbacks = c;
                    }
                }
            }
            logRead = log.rfind('\n') + 1;
            }
            if (!route.running()) {
                std::printf("The route process ended early:\n%s\n", log.c_str());
                return 1;
            }
        }
        std::this_thread::sleep_for(50ms);
    }
    const std::map<std::string, long> xrunsAfter = profiler.driverXruns();
    const std::map<std::string, long> followers = profiler.followerErrors();
    route.stop(10000ms);
    playing.clear();

    // Figures.
    const double minutes = (monotonicSeconds() - start) / 60;
    bool ok = true;
    std::printf("\nSoak of %.1f minutes: %zu output switches, %d route stops, %d times in passthrough; load average "
                "at the end %s\n",
                minutes, timeline.switches.size(), stops, passthroughs, loadAverage().c_str());
    std::sort(recoveries.begin(), recoveries.end());
    if (!recoveries.empty())
        std::printf("back in passthrough after a switch: median %.2f s, longest %.2f s\n",
                    recoveries[recoveries.size() / 2], recoveries.back());
    {
        std::lock_guard guard(findings.lock);
        std::printf("100 ms windows judged: %llu; processed sound heard in %llu, only the original in %llu\n",
                    static_cast<unsigned long long>(findings.windows),
                    static_cast<unsigned long long>(findings.processedWindows),
                    static_cast<unsigned long long>(findings.originalWindows));
        if (findings.processedHigh > 0)
            std::printf("processed level of a tone: %.3f to %.3f times the engine's\n", findings.processedLow,
                        findings.processedHigh);
        std::printf("silent windows outside switches: %llu (longest %.1f s); longest silence at a switch %.1f s\n",
                    static_cast<unsigned long long>(findings.silentWindows), findings.longestSilence,
                    findings.longestSilenceAtSwitch);
        std::printf("doubled windows: %llu; a stopped tone heard: %llu; neither original nor processed: %llu\n",
                    static_cast<unsigned long long>(findings.doubledWindows),
                    static_cast<unsigned long long>(findings.ghostWindows),
                    static_cast<unsigned long long>(findings.unexplainedWindows));
        // A cycle the route misses on a busy machine plays the original alone
        // for a part of one window: a few lone levels off are allowed, not a
        // route whose output is often neither.
        std::printf("levels of a playing tone in settled windows: %llu, of them %llu neither original nor processed\n",
                    static_cast<unsigned long long>(findings.settledLevels),
                    static_cast<unsigned long long>(findings.offLevels));
        std::printf("the monitors' recorders missed %.2f s and %.2f s of their sinks (windows placed where they "
                    "stood)\n",
                    findings.missedSeconds[0], findings.missedSeconds[1]);
        for (const std::string& note : findings.notes) std::printf("  %s\n", note.c_str());
        ok &= findings.silentWindows == 0 && findings.doubledWindows == 0 && findings.ghostWindows == 0 &&
              findings.unexplainedWindows == 0;
        ok &= findings.settledLevels > 0 && findings.offLevels * 50 <= findings.settledLevels;
        ok &= findings.processedWindows > findings.windows / 2;
    }
    // Memory and files after the first minute against the end.
    const Usage* warm = nullptr;
    for (const Usage& u : usage)
        if (u.time >= start + std::min(60.0, options.minutes * 15)) {
            warm = &u;
            break;
        }
    if (warm && !usage.empty()) {
        long peak = 0;
        for (const Usage& u : usage) peak = std::max(peak, u.rssKiB);
        const Usage& last = usage.back();
        // Open files come and go with the streams linked at the moment (their
        // buffers' memory files): the most at once in each half after the warm-up.
        const size_t from = static_cast<size_t>(warm - usage.data());
        const size_t middle = from + (usage.size() - from) / 2;
        int firstHalf = 0, secondHalf = 0;
        for (size_t i = from; i < usage.size(); ++i) {
            int& most = i < middle ? firstHalf : secondHalf;
            most = std::max(most, usage[i].files);
        }
        if (middle == usage.size()) secondHalf = firstHalf;
        std::printf("route process: resident %ld KiB at %.0f s, %ld KiB at the end (peak %ld KiB); open files %d, then "
                    "%d (at most %d in the first half after it, %d in the second)\n",
                    warm->rssKiB, warm->time - start, last.rssKiB, peak, warm->files, last.files, firstHalf, secondHalf);
        ok &= last.rssKiB - warm->rssKiB <= 2048 && secondHalf <= firstHalf;
    } else {
        std::printf("route process: no usage samples\n");
        ok = false;
    }
    long routeMisses = 0, otherMisses = 0;
    size_t routeNodes = 0;
    for (const auto& [name, count] : followers) {
        const bool ours = name.find("veltrane") != std::string::npos && name.find("test-tone") == std::string::npos &&
                          name.find("sink") == std::string::npos && name.find("record") == std::string::npos;
        if (ours) {
            ++routeNodes;
            routeMisses += count;
        } else {
            otherMisses += count;
        }
    }
    for (const auto& [name, count] : followers)
        if (count > 0) std::printf("  %s: %ld cycles unfinished\n", name.c_str(), count);
    std::printf("profiler: %llu cycles seen; Veltrane's nodes (%zu names) unfinished at a cycle's end: %ld; other "
                "nodes: %ld\n",
                static_cast<unsigned long long>(profiler.profiles()), routeNodes, routeMisses, otherMisses);
    std::printf("engine overloads %llu over %llu callbacks\n", static_cast<unsigned long long>(overloads),
                static_cast<unsigned long long>(callbacks));
    long driverXruns = 0;
    for (const auto& [name, after] : xrunsAfter) {
        const long before = xrunsBefore.count(name) ? xrunsBefore.at(name) : 0;
        std::printf("driver %s: xruns %ld before, %ld after\n", name.c_str(), before, after);
        driverXruns += after - before;
    }
    // An xrun is the graph's: a driver cycle that began before the last one
    // was done. A follower sampled before it finished (tones as well as ours,
    // on a loaded machine) and the engine's overload count are figures.
    ok &= profiler.profiles() > 0 && driverXruns == 0;
    std::printf("route status lines (first ones):\n%s", statusLog.c_str());
    std::printf("%s\n", ok ? "soak: every check held" : "soak: FAILED");
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto number = [&](double& target) {
            if (i + 1 >= argc) return false;
            char* end = nullptr;
            target = std::strtod(argv[++i], &end);
            return *end == '\0' && target > 0;
        };
        if (arg == "--route") return runRoute();
        if ((arg == "--minutes" && number(options.minutes)) ||
            (arg == "--switch-seconds" && number(options.switchSeconds)) ||
            (arg == "--churn-seconds" && number(options.churnSeconds)))
            continue;
        std::fprintf(stderr,
                     "usage: veltrane-soak [--minutes M] [--switch-seconds S] [--churn-seconds C]\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
        return runDesktop(options, fs::canonical("/proc/self/exe").c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "veltrane-soak: %s\n", error.what());
        return 1;
    }
}
