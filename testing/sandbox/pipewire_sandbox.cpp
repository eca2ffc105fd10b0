// SPDX-License-Identifier: GPL-3.0-or-later
// pipewire-sandbox: runs one command against a private PipeWire daemon (with
// WirePlumber and a null sink as the output) while another process plays a
// tone, and prints the level reaching the sink once a second. For trying
// Veltrane on a machine without an audio server of its own.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "pipewire_fixture.h"

namespace {

// Plays a tone into a private audio graph, records the sink's monitor and runs the given command
// beside them, printing levels until it ends. The fixture, tone and recorder are set up before the
// fork, so the command finds them already running. A signal only sets the flag below; the polling
// loop in main sees it and passes a SIGTERM on to the child. The command's own exit status becomes
// this program's.
volatile sig_atomic_t interrupted = 0;

void onSignal(int) { interrupted = 1; }

int usage() {
    std::fprintf(stderr,
                 "usage: pipewire-sandbox [--no-tone] [--stop-after SECONDS] -- COMMAND [ARGS...]\n"
                 "Runs COMMAND against a private PipeWire daemon while a 440 Hz tone plays.\n"
                 "With --stop-after, COMMAND receives SIGTERM after that many seconds.\n");
    return 2;
}

// Full scale is 0 dBFS: a level of 0.5 gives about -6.0, and zero or less gives minus infinity
// without calling log10.
double decibels(double level) { return level > 0 ? 20 * std::log10(level) : -INFINITY; }

}  // namespace

int main(int argc, char** argv) {
    bool tone = true;
    double stopAfter = 0;
    int first = -1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            first = i + 1;
            break;
        } else if (std::strcmp(argv[i], "--no-tone") == 0) {
            tone = false;
        } else if (std::strcmp(argv[i], "--stop-after") == 0 && i + 1 < argc) {
            char* end = nullptr;
            stopAfter = std::strtod(argv[++i], &end);
            // Trailing text such as "5s" leaves end short of the terminator. The negated
            // comparison rejects NaN as well as zero and negatives.
            if (*end != '\0' || !(stopAfter > 0)) return usage();
        } else {
            return usage();
        }
    }
    if (first < 0 || first >= argc) return usage();

    try {
        auto fixture = veltrane::testing::PipeWireFixture::start({});
        std::printf("sandbox: private PipeWire in %s, output \"%s\"\n", fixture->runtimeDir().c_str(),
                    veltrane::testing::PipeWireFixture::kSinkDescription);
        std::unique_ptr<veltrane::testing::Tone> player;
        if (tone) {
            player = fixture->playTone(440, 0.25, "", std::chrono::seconds(600));
            std::printf("sandbox: another process plays a 440 Hz tone at amplitude 0.25\n");
        }
        auto recorder = fixture->recordMonitor();
        // Flushed so that these lines come out ahead of the command's own output when stdout is a
        // pipe or file.
        std::fflush(stdout);

        signal(SIGINT, onSignal);
        signal(SIGTERM, onSignal);
        const pid_t child = fork();
        if (child == 0) {
            // Until exec, the inherited handler would only set the child's copy of the flag, and
            // the signal would be lost.
            signal(SIGINT, SIG_DFL);
            signal(SIGTERM, SIG_DFL);
            execvp(argv[first], argv + first);
            std::fprintf(stderr, "sandbox: cannot run %s: %s\n", argv[first], std::strerror(errno));
            // Skips the destructors and exit handlers copied from the parent, which still uses the
            // fixture. 127 is the shell's status for a command not found.
            _exit(127);
        }
        const auto began = std::chrono::steady_clock::now();
        bool asked = false;
        int status = 0;
        for (;;) {
            const pid_t done = waitpid(child, &status, WNOHANG);
            if (done == child) break;
            const double elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            // Tested once per pass, so with passes about a second apart a limit of 2.5 is acted on
            // at about 3 s. SIGTERM goes out once; the loop then runs until the child exits.
            if (!asked && (interrupted || (stopAfter > 0 && elapsed >= stopAfter))) {
                kill(child, SIGTERM);
                asked = true;
            }
            const auto levels = recorder->measure(std::chrono::milliseconds(1000));
            std::printf("sandbox: level at the output: RMS %.3f (%.1f dBFS), peak %.3f\n", levels.rms,
                        decibels(levels.rms), levels.peak);
            std::fflush(stdout);
        }
        const auto levels = recorder->measure(std::chrono::milliseconds(500));
        std::printf("sandbox: after the command: RMS %.3f, peak %.3f\n", levels.rms, levels.peak);
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        // Follows the shell's convention: a command ended by SIGTERM (15) gives 143.
        return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "sandbox: %s\n", error.what());
        return 1;
    }
}
