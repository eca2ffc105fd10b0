// SPDX-License-Identifier: GPL-3.0-or-later
// route_cost: what the live route costs, on a private PipeWire daemon with
// WirePlumber, at a forced quantum with every effect on, beside pw-cat playing
// the tone it processes. A measurement to run by hand, not a test.
//
//   route_cost [--seconds N] [--quantum FRAMES] [--veltrane PATH] [--idle | --sigstop]
//
// Without --veltrane the route controller and the PipeWire layer run in this
// process, and the realtime thread's time is split into the process cycle
// (the layer's callback, the engine and the cancellation) and the rest, and
// set beside the engine alone at the same block size. With --veltrane the
// application runs as `veltrane --headless --profile <every effect>` and is
// measured from outside. --idle measures with nothing playing instead.
// --sigstop (with --veltrane) stops the application with SIGSTOP for the
// given seconds and tells what reached the device meanwhile.
#include <signal.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pipewire_fixture.h"
#include "pipewire_hardware.h"
#include "route_controller.h"
#include "veltrane_buffers.h"
#include "veltrane_engine.h"

namespace {

using namespace std::chrono_literals;
using veltrane::testing::PipeWireFixture;
using Steady = std::chrono::steady_clock;

// The kernel's counters run from the start of the thread, so one sample means little alone: Window
// works with the difference between two. The switches are the voluntary ones, where the thread
// gave up the core to wait, which is why they stand for wake-ups later on.
struct ThreadSample {
    std::string name;
    uint64_t cpuNanos = 0;
    uint64_t switches = 0;
};

// tid → what the kernel has counted for the thread so far.
std::map<pid_t, ThreadSample> sample(pid_t pid) {
    std::map<pid_t, ThreadSample> threads;
    // With an error code, a process that is already gone yields an empty map when its directory is
    // opened, instead of an exception.
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        pid_t tid = std::atoi(task.path().filename().c_str());
        ThreadSample& thread = threads[tid];
        std::ifstream comm(task.path() / "comm");
        std::getline(comm, thread.name);
        // The first field of schedstat is the time spent on a core in nanoseconds; the fields
        // after it are not read.
        std::ifstream schedstat(task.path() / "schedstat");
        schedstat >> thread.cpuNanos;
        std::ifstream status(task.path() / "status");
        // The match must begin at position 0, or the nonvoluntary_ctxt_switches line, which
        // contains the same words, would be counted too. The number parser skips the blank after
        // the colon.
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                thread.switches += std::stoull(line.substr(line.find(':') + 1));
    }
    return threads;
}

// Sums over all the threads that were counted, so the CPU share can pass 100 when several cores
// are busy.
struct Usage {
    double cpuPercent = 0;      // of one core
    double wakeUpsPerSecond = 0;
};

// Two samples of one process and the time between them. The seconds must be set before of() or
// print() is called, as both divide by them. A thread that gained 50,000,000 ns over 10 s comes to
// 100 × 5e7 / 1e10 = 0.5 % of a core.
struct Window {
    std::map<pid_t, ThreadSample> before, after;
    double seconds = 0;
    // Adds up the threads the predicate picks. One that is missing from the first sample began
    // inside the window, so its whole count belongs to it; one that ended before the second sample
    // is not seen at all.
    Usage of(const std::function<bool(pid_t, const ThreadSample&)>& counted) const {
        Usage usage;
        for (const auto& [tid, now] : after) {
            if (!counted(tid, now)) continue;
            auto was = before.find(tid);
            uint64_t cpu = now.cpuNanos - (was == before.end() ? 0 : was->second.cpuNanos);
            uint64_t switches = now.switches - (was == before.end() ? 0 : was->second.switches);
            usage.cpuPercent += 100.0 * double(cpu) / (seconds * 1e9);
            usage.wakeUpsPerSecond += double(switches) / seconds;
        }
        return usage;
    }
    // Threads that began inside the window are left out here though of() counts them, so the
    // printed lines can add up to less than the totals.
    void print(const char* who) const {
        for (const auto& [tid, now] : after) {
            auto was = before.find(tid);
            if (was == before.end()) continue;
            std::printf("    %-10s thread %-16s CPU %6.3f %%  wake-ups %6.1f/s\n", who, now.name.c_str(),
                        100.0 * double(now.cpuNanos - was->second.cpuNanos) / (seconds * 1e9),
                        double(now.switches - was->second.switches) / seconds);
        }
    }
};

// The process cycle, timed from the layer's probe on the data thread.
std::atomic<uint64_t> cycleNanos{0}, cycles{0};
// Per thread, so the probe's two halves pair up only when enter and leave run on the same thread.
thread_local int64_t enteredAt = 0;
// The monotonic clock does not jump when the wall clock is set, so the difference of two readings
// is a true duration.
int64_t monotonic() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}
void enter(void*) { enteredAt = monotonic(); }
// Relaxed order is enough: the two counters only add up, and no other data is published through
// them. The main thread loads them one after the other, so a cycle ending in between may be in one
// and not yet in the other.
void leave(void*) {
    cycleNanos.fetch_add(uint64_t(monotonic() - enteredAt), std::memory_order_relaxed);
    cycles.fetch_add(1, std::memory_order_relaxed);
}

// Used for the live route and for the engine alone, so that both do the same work. The profile
// main writes for the headless application repeats these values, with 300 for the amplification of
// 3.0, and has to change with them.
void everyEffect(VLEngine* engine) {
    const float bands[10] = {4, -3, 5, -2, 6, -4, 3, -5, 2, 6};
    for (uint32_t band = 0; band < 10; ++band) VLSetEQBand(engine, band, bands[band]);
    VLSetAmplification(engine, 3.0f);
    VLSetEffects(engine, 3, true);  // Hall, motion
    VLSetSurround(engine, true);
}

// How the engine alone is run between its timed blocks.
enum class Between {
    Nothing,  // back to back, warm
    Sweep,    // the data caches swept, as the other processes of a cycle do
    Sleep,    // a block a period, asleep in between, as the live route runs
};

// The engine alone over split stereo blocks of `frames`, as many frames as `total`.
double engineNanosPerFrame(uint32_t frames, uint64_t total, Between between = Between::Nothing) {
    // 32 MiB, static so that it is allocated and filled once and not on every call.
    static std::vector<char> sweep(32 << 20);
    VLEngine* engine = VLCreate();
    VLConfigureRate(engine, 48000);
    VLEnable(engine, true);
    everyEffect(engine);
    std::vector<float> in[2], out[2];
    for (int side = 0; side < 2; ++side) {
        in[side].resize(frames);
        out[side].resize(frames);
        // The same 440 Hz at amplitude 0.1 that main plays through the live route. Adding the side
        // shifts the second channel by one radian, so the two channels differ.
        for (uint32_t i = 0; i < frames; ++i) in[side][i] = 0.1f * std::sin(2 * M_PI * 440 * i / 48000.0 + side);
    }
    VLBufferList<2> input, output;
    input.mNumberBuffers = output.mNumberBuffers = 2;
    for (int side = 0; side < 2; ++side) {
        // Split stereo is two buffers of one channel each, with the size in bytes: 1024 frames of
        // four-byte floats make 4096.
        input.mBuffers[side] = {1, frames * 4, in[side].data()};
        output.mBuffers[side] = {1, frames * 4, out[side].data()};
    }
    AudioTimeStamp now{};
    // Fifty untimed blocks go first, so that what the engine spends on its first blocks stays out
    // of the figure.
    for (int warm = 0; warm < 50; ++warm) VLCallback(0, &now, input.list(), &now, output.list(), &now, engine);
    // Rounds down, and the mean below divides by the frames really run: 960,000 over blocks of
    // 1024 gives 937 blocks, or 959,488 frames. The smallest total main asks for, 96,000, still
    // gives 11 blocks at the largest quantum of 8192, so the divisor is not zero.
    uint64_t blocks = total / frames;
    double nanos = 0;
    for (uint64_t b = 0; b < blocks; ++b) {
        // One write in every 64 bytes is enough to pull each cache line in and push the engine's
        // data out. It happens before the clock is read, so the sweep itself is not counted.
        if (between == Between::Sweep)
            for (size_t i = 0; i < sweep.size(); i += 64) sweep[i] = char(sweep[i] + 1);
        // One period of the block, 21.3 ms for 1024 frames, also outside the timed part.
        if (between == Between::Sleep) std::this_thread::sleep_for(std::chrono::duration<double>(frames / 48000.0));
        int64_t from = monotonic();
        VLCallback(0, &now, input.list(), &now, output.list(), &now, engine);
        nanos += double(monotonic() - from);
    }
    VLFree(engine);
    return nanos / double(blocks * frames);
}

// Lets main refuse --sigstop without an application to stop. The measured process would then be
// this one, and it would stop itself with nobody left to continue it.
bool veltrane_empty(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--veltrane") == 0) return false;
    return true;
}

// What a stopped Veltrane does to the output: frames the monitor received
// while it was stopped, and the quietest stretch around it.
int measureStop(PipeWireFixture& fixture, pid_t app, double seconds) {
    auto recorder = fixture.recordMonitor();
    // The level before the stop is the reference for what counts as quiet below, so it has to be
    // taken while the application still processes.
    veltrane::testing::Levels processed = recorder->measure(500ms);
    uint64_t stoppedAt = recorder->framesRecorded();
    auto from = Steady::now();
    kill(app, SIGSTOP);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    // Read before SIGCONT, so that it holds only what arrived during the stop.
    uint64_t duringStop = recorder->framesRecorded() - stoppedAt;
    kill(app, SIGCONT);
    double stopped = std::chrono::duration<double>(Steady::now() - from).count();
    // One more second is recorded, so that a quiet stretch that reaches past SIGCONT is measured
    // to its end.
    std::this_thread::sleep_for(1s);
    uint64_t total = recorder->framesRecorded() - stoppedAt;
    auto samples = recorder->read(stoppedAt, total);
    // 240 frames are 5 ms at 48 kHz, so the longest stretch comes in steps of 5 ms. A rest shorter
    // than a window at the end is ignored.
    uint64_t longest = 0, run = 0, window = 240;
    for (uint64_t start = 0; start + window <= total; start += window) {
        double sum = 0;
        // The samples are interleaved stereo, hence two per frame in the bounds here and in the
        // means.
        for (uint64_t i = start * 2; i < (start + window) * 2; ++i) sum += double(samples[i]) * samples[i];
        // A tenth of the RMS is 20 dB down. A quiet window lengthens the run and a louder one sets
        // it back to zero: three quiet windows in a row make 720 frames, printed as 15.0 ms.
        run = std::sqrt(sum / double(2 * window)) < processed.rms / 10 ? run + window : 0;
        longest = std::max(longest, run);
    }
    double stopSum = 0;
    for (uint64_t i = 0; i < std::min(duringStop, total) * 2; ++i) stopSum += double(samples[i]) * samples[i];
    // When nothing arrived during the stop the level is given as 0, which avoids a division by
    // zero.
    double stopRms = duringStop > 0 ? std::sqrt(stopSum / double(2 * std::min(duringStop, total))) : 0;
    veltrane::testing::Levels after = recorder->measure(500ms);
    std::printf("route_cost: Veltrane stopped (SIGSTOP) for %.2f s while processing (RMS %.4f)\n", stopped,
                processed.rms);
    std::printf("  the monitor received %.2f s of sound meanwhile (%llu frames); the longest stretch 20 dB below the "
                "processed level in what it received: %.1f ms\n",
                double(duringStop) / 48000.0, (unsigned long long)duringStop, 1000.0 * double(longest) / 48000.0);
    // 0.0707 is the RMS of a sine of amplitude 0.1, that is 0.1 / √2. It holds for the tone main
    // plays and has to follow its amplitude.
    std::printf("  RMS of what it received while stopped %.4f (the original alone would be 0.0707); after SIGCONT %.4f\n",
                stopRms, after.rms);
    return 0;
}

int usage() {
    std::fprintf(stderr,
                 "usage: route_cost [--seconds N] [--quantum FRAMES] [--veltrane PATH] [--idle | --sigstop]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 10;
    int quantum = 1024;
    std::string veltrane;
    bool idle = false, sigstop = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option that comes last, without its value, fails this test and the ones like it, and
        // ends in the usage text.
        if (a == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (a == "--quantum" && i + 1 < argc) {
            quantum = std::atoi(argv[++i]);
        } else if (a == "--veltrane" && i + 1 < argc) {
            veltrane = argv[++i];
        } else if (a == "--idle") {
            idle = true;
        } else if (a == "--sigstop") {
            sigstop = true;
        } else {
            return usage();
        }
    }
    // Written as a negation so that NaN is refused along with zero and negative numbers. Text that
    // is not a number becomes 0 in atof and atoi and is refused here too.
    if (!(seconds > 0) || quantum < 16 || quantum > 8192 || (sigstop && (idle || veltrane_empty(argc, argv))))
        return usage();

    auto fixture = PipeWireFixture::start({.wireplumber = true});
    auto& metadata = fixture->spawn("pw-metadata", {"/usr/bin/pw-metadata", "-n", "settings", "0",
                                                    "clock.force-quantum", std::to_string(quantum)});
    // The quantum is in force only once pw-metadata has set it, so its exit is awaited before
    // anything plays. After 5 s the run goes on regardless.
    for (auto until = Steady::now() + 5s; metadata.running() && Steady::now() < until;)
        std::this_thread::sleep_for(10ms);
    std::unique_ptr<veltrane::testing::Tone> tone;
    if (!idle) tone = fixture->playTone(440, 0.1, "", std::chrono::seconds(120));

    VLEngine* engine = nullptr;
    std::shared_ptr<veltrane::PipeWireHardware> hardware;
    std::shared_ptr<veltrane::RouteController> controller;
    pid_t measured = getpid();
    // Static, because the layer is handed its address and calls through it from the data thread.
    static const veltrane::ProcessProbe probe{&enter, &leave, nullptr};
    if (veltrane.empty()) {
        engine = VLCreate();
        hardware = std::make_shared<veltrane::PipeWireHardware>();
        // The third argument runs the controller's work at once on the calling thread, as this
        // program has no main loop to post it to.
        controller = veltrane::RouteController::create(
            engine, hardware, [](std::function<void()> work) { work(); }, veltrane::systemClock());
        std::string failure;
        // Work on the controller goes through its queue. An exception is caught inside the job and
        // carried out as text; the drain makes it safe to read that string and ends the job's use
        // of the locals it captured by reference.
        controller->queue().async([&] {
            try {
                controller->start();
                if (!idle) {
                    // Passthrough as the application makes it.
                    controller->setMute(true);
                    VLEnable(engine, true);
                    everyEffect(engine);
                }
            } catch (const std::exception& error) {
                failure = error.what();
            }
        });
        controller->queue().drain();
        if (!failure.empty()) {
            std::fprintf(stderr, "route_cost: %s\n", failure.c_str());
            return 1;
        }
        // Installed only after a successful start. The probe counts from here on, so main later
        // works with differences and not with the totals.
        veltrane::PipeWireHardware::setProcessProbe(&probe);
    } else {
        std::string profile = fixture->directory() + "/every-effect.json";
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the application is started with it.
        std::ofstream(profile) << R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","name":"Every effect",)"
                               << R"("eq":[4,-3,5,-2,6,-4,3,-5,2,6],"amplification":300,"room":3,)"
                               << R"("motion":true,"surround":true})";
        auto& app = fixture->spawn("veltrane", {veltrane, "--headless", "--profile", profile});
        measured = app.pid();
        // The application is followed by the status lines in its log. With a tone it must have the
        // effects running before the measurement, and when idle it must have settled into waiting.
        const char* awaited = idle ? "status: Waiting for audio" : "status: Passthrough · effects active";
        auto until = Steady::now() + 15s;
        while (app.log().find(awaited) == std::string::npos) {
            // Ends the wait after 15 s, or at once if the application has exited, and shows its
            // log as the explanation.
            if (Steady::now() > until || !app.running()) {
                std::fprintf(stderr, "route_cost: Veltrane did not reach \"%s\":\n%s\n", awaited, app.log().c_str());
                return 1;
            }
            std::this_thread::sleep_for(20ms);
        }
    }
    std::this_thread::sleep_for(2s);  // past the start
    if (sigstop) return measureStop(*fixture, measured, seconds);

    Window self, player, daemon;
    uint64_t cyclesBefore = cycles.load(), nanosBefore = cycleNanos.load();
    // The three processes are sampled in the same order before and after, so that each one's
    // interval is nearly the same length.
    self.before = sample(measured);
    if (tone) player.before = sample(tone->pid());
    daemon.before = sample(fixture->daemonPid());
    auto from = Steady::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    self.after = sample(measured);
    if (tone) player.after = sample(tone->pid());
    daemon.after = sample(fixture->daemonPid());
    // The time that really passed, as a sleep can last longer than asked. The player gets it too
    // when idle; its maps are empty then and its sums stay 0.
    self.seconds = player.seconds = daemon.seconds = std::chrono::duration<double>(Steady::now() - from).count();
    uint64_t probedCycles = cycles.load() - cyclesBefore;
    uint64_t probedNanos = cycleNanos.load() - nanosBefore;

    // The realtime thread: PipeWire's data loop, named after the process,
    // neither the main thread nor a named one of ours.
    const std::string processName = self.after.count(measured) ? self.after.at(measured).name : "";
    // No thread has the id 0, so if no candidate is found the realtime figures are zero and its
    // time is not taken out of the rest.
    pid_t realtime = 0;
    uint64_t most = 0;
    for (const auto& [tid, thread] : self.after) {
        if (tid == measured || thread.name != processName || !self.before.count(tid)) continue;
        uint64_t cpu = thread.cpuNanos - self.before.at(tid).cpuNanos;
        // Of the candidates the one that used most CPU is taken. With >= a thread that used none
        // can still be chosen, and a tie goes to the higher id.
        if (cpu >= most) most = cpu, realtime = tid;
    }
    // The fixture's own thread is never part of the route. In this process the main thread is left
    // out as well, since it does the measuring; the headless application's main thread is counted.
    auto outside = [&](pid_t tid, const ThreadSample& thread) {
        return tid != realtime && thread.name != "fixture-graph" && (veltrane.empty() ? tid != measured : true);
    };
    Usage rest = self.of(outside);
    Usage data = self.of([&](pid_t tid, const ThreadSample&) { return tid == realtime; });
    Usage played = player.of([](pid_t, const ThreadSample&) { return true; });
    Usage server = daemon.of([](pid_t, const ThreadSample&) { return true; });
    const double frames = 48000.0 * self.seconds;

    std::printf("route_cost: %s, quantum %d at 48 kHz, every effect on, %.1f s%s\n",
                veltrane.empty() ? "route in this process" : "veltrane --headless", quantum, self.seconds,
                idle ? ", nothing playing" : "");
    self.print(veltrane.empty() ? "route" : "veltrane");
    std::printf("outside the realtime thread: CPU %.3f %% of a core, %.1f wake-ups a second%s\n", rest.cpuPercent,
                rest.wakeUpsPerSecond, veltrane.empty() ? " (without the application's main thread)" : "");
    // The share is turned back into nanoseconds and spread over the frames of the window: 1 % over
    // 10 s is 1e8 ns over 480,000 frames, about 208 ns a frame.
    std::printf("realtime thread: CPU %.3f %%, %.1f wake-ups a second, %.1f ns a frame\n", data.cpuPercent,
                data.wakeUpsPerSecond, data.cpuPercent / 100.0 * self.seconds * 1e9 / frames);
    // With --veltrane the probe is not installed in this process, so there are no cycles and the
    // line is left out. Dividing by the quantum relies on it being forced: each cycle is taken to
    // hold that many frames.
    if (probedCycles > 0)
        std::printf("  of which the process cycle (buffers, engine, cancellation): %.1f ns a frame over %llu cycles\n",
                    double(probedNanos) / (double(probedCycles) * quantum), (unsigned long long)probedCycles);
    // The runs cover 20, 2 and 3 seconds of sound, and the last takes at least as long in real
    // time because it sleeps. Each has an engine of its own, so the order in which the arguments
    // are evaluated does not matter.
    std::printf("  the engine alone, blocks of %d: %.1f ns a frame with warm caches, %.1f with cold ones, %.1f at one "
                "block a period (asleep in between, as live)\n",
                quantum, engineNanosPerFrame(uint32_t(quantum), 48000ull * 20),
                engineNanosPerFrame(uint32_t(quantum), 48000ull * 2, Between::Sweep),
                engineNanosPerFrame(uint32_t(quantum), 48000ull * 3, Between::Sleep));
    if (tone)
        std::printf("pw-cat playing the tone: CPU %.3f %% of a core, %.1f wake-ups a second\n", played.cpuPercent,
                    played.wakeUpsPerSecond);
    std::printf("the PipeWire daemon: CPU %.3f %% of a core, %.1f wake-ups a second; the sink is %s\n",
                server.cpuPercent, server.wakeUpsPerSecond,
                fixture->nodeState(PipeWireFixture::kSinkName).value_or("?").c_str());

    if (controller) {
        // The probe goes first, then the controller is stopped on its own queue, as it was
        // started. Controller and hardware are let go before the engine is freed, because the
        // controller was created with a plain pointer to it.
        veltrane::PipeWireHardware::setProcessProbe(nullptr);
        controller->queue().async([&] { controller->stop(); });
        controller->queue().drain();
        controller.reset();
        hardware.reset();
        VLFree(engine);
    }
    return 0;
}
