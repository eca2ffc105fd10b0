// SPDX-License-Identifier: GPL-3.0-or-later
// A private PipeWire daemon for integration tests: a fresh runtime directory,
// a null sink as the default output, optionally WirePlumber (without D-Bus) and
// pipewire-pulse, tones played by separate processes, and a recorder on a
// sink's monitor that measures levels. Every process it starts is stopped by
// its process id when the fixture goes away, and dies with the test process
// (PR_SET_PDEATHSIG) if the test crashes.
//
// Create and destroy the fixture on the same thread (the test's main thread):
// the children's death signal follows the thread that started them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veltrane::testing {

using Milliseconds = std::chrono::milliseconds;

struct PipeWireFixtureOptions {
    bool wireplumber = true;  // a session manager that links streams and publishes defaults
    bool pulse = false;       // pipewire-pulse, for Qt Multimedia and other PulseAudio clients
    int rate = 48000;
    // WirePlumber suspends an idle test sink after this long (0: its own default, 5 s).
    int suspendSeconds = 0;
};

// How a tone's stream presents itself beyond the usual stereo FL,FR.
struct ToneOptions {
    std::string channelMap;                        // pw-cat --channel-map, e.g. "AUX0,AUX1"
    std::map<std::string, std::string> properties;  // extra stream properties
    std::string latency;                            // pw-cat --latency, e.g. "256" (frames)
};

// Levels of a stretch of a stereo recording. Full scale is 1.0.
struct Levels {
    double rms = 0;       // both channels together
    double peak = 0;
    double rmsLeft = 0;
    double rmsRight = 0;
    uint64_t frames = 0;
};

// One child process started by the fixture. Stopping is by process id only,
// and never after the process has been reaped (so a reused id is safe).
class ChildProcess {
public:
    struct State;
    explicit ChildProcess(std::shared_ptr<State> state);
    ~ChildProcess();  // stop()
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const;
    const std::string& name() const;
    const std::string& logPath() const;
    bool running();
    // SIGTERM, then SIGKILL if it has not exited within `grace`; reaps it.
    void stop(Milliseconds grace = Milliseconds(2000));
    void kill();  // SIGKILL and reap
    std::string log() const;
    // Exit status as waitpid() reported it, once reaped.
    std::optional<int> status() const;

private:
    std::shared_ptr<State> state_;
};

// A tone played by pw-cat in its own process.
class Tone {
public:
    Tone(std::unique_ptr<ChildProcess> process, std::string nodeName);
    pid_t pid() const { return process_->pid(); }
    const std::string& nodeName() const { return nodeName_; }
    void stop() { process_->stop(); }
    void kill() { process_->kill(); }
    bool running() { return process_->running(); }

private:
    std::unique_ptr<ChildProcess> process_;
    std::string nodeName_;
};

// pw-record on a sink's monitor, writing a float WAV file that grows while it runs.
class MonitorRecorder {
public:
    MonitorRecorder(std::unique_ptr<ChildProcess> process, std::string path, int rate);
    // Levels of the next `window` of sound recorded from now on (waits for it).
    Levels measure(Milliseconds window = Milliseconds(250));
    // Measures windows one after another until `accept` holds or `timeout` has
    // passed; returns the last levels (check them with the same condition).
    Levels waitFor(const std::function<bool(const Levels&)>& accept,
                   Milliseconds timeout = Milliseconds(5000),
                   Milliseconds window = Milliseconds(250));
    uint64_t framesRecorded();
    // Interleaved stereo samples of frames [first, first + count), waiting until recorded.
    std::vector<float> read(uint64_t first, uint64_t count);
    void stop() { process_->stop(); }

private:
    bool readHeader();
    std::unique_ptr<ChildProcess> process_;
    std::string path_;
    int rate_;
    int64_t dataOffset_ = -1;
};

class PipeWireFixture {
public:
    // Starts the daemon (then WirePlumber, then pipewire-pulse), points this
    // process's XDG_RUNTIME_DIR, PIPEWIRE_RUNTIME_DIR and PULSE_SERVER at the
    // new runtime directory and waits until the test sink is the default output.
    // Throws std::runtime_error with the daemons' logs when that fails.
    static std::unique_ptr<PipeWireFixture> start(PipeWireFixtureOptions options = {});
    ~PipeWireFixture();  // stops every child, the daemon last; restores the environment
    PipeWireFixture(const PipeWireFixture&) = delete;
    PipeWireFixture& operator=(const PipeWireFixture&) = delete;

    const PipeWireFixtureOptions& options() const { return options_; }
    bool hasSessionManager() const { return options_.wireplumber; }
    const std::string& runtimeDir() const { return runtimeDir_; }
    const std::string& directory() const { return directory_; }  // scratch space of the fixture
    // Where the session manager keeps its state (restore-stream and the like).
    const std::string& stateDirectory() const { return stateDir_; }
    // The sink the daemon starts with: node.name and node.description.
    static constexpr const char* kSinkName = "veltrane-test-sink";
    static constexpr const char* kSinkDescription = "Veltrane Test Sink";

    // The node.name of the default output in the "default" metadata, if any.
    std::optional<std::string> defaultSink();
    // Makes `name` the default output (the configured default with a session
    // manager) and waits until the metadata shows it.
    void setDefaultSink(const std::string& name);
    bool waitForDefaultSink(const std::string& name, Milliseconds timeout = Milliseconds(5000));
    // With a session manager: the default it is to choose whenever `name` is
    // there, also one that comes later; returns at once.
    void configureDefaultSink(const std::string& name);
    // Adds a null sink that lives until removeSink() or the end of the daemon.
    // With a session manager and `waitForDefault`, returns once it has
    // published a default output again (it takes the default away while it
    // weighs a new sink); throws if it exits meanwhile, naming its status.
    void addSink(const std::string& name, const std::string& description, int prioritySession = 1000,
                 const std::vector<std::string>& channels = {"FL", "FR"}, bool waitForDefault = true);
    void removeSink(const std::string& name);

    // Plays a sine on both channels from a pw-cat process and returns once its
    // stream is linked to `sink`. When empty, the tone names no target, as most
    // applications: then to the default output, or with a session manager to
    // the sink it chooses (which may be one it restores for such streams).
    std::unique_ptr<Tone> playTone(double frequency, double amplitude, const std::string& sink = "",
                                   std::chrono::seconds duration = std::chrono::seconds(30));
    // The same, to the sink the session manager chooses, with other channels or properties.
    std::unique_ptr<Tone> playTone(double frequency, double amplitude, const ToneOptions& tone);
    // Plays the same sine from a paplay process through pipewire-pulse (the
    // fixture needs `pulse`), to the sink the session manager chooses, with
    // the given extra stream properties; returns once the stream is linked.
    std::unique_ptr<Tone> playToneThroughPulse(double frequency, double amplitude,
                                               const std::map<std::string, std::string>& properties = {});
    // Starts pw-record on the monitor of `sink` (the test sink when empty) and
    // returns once it records. WirePlumber makes a recorder of the default
    // output follow the default, as PulseAudio does; a `pinned` one stays.
    std::unique_ptr<MonitorRecorder> recordMonitor(const std::string& sink = "", bool pinned = false);
    // Without a session manager, links an existing stream's outputs to the
    // sink as a session manager would; with one, waits until it is linked.
    void routeStreamToSink(const std::string& nodeName, const std::string& sink = "");

    // Graph facts, read through the fixture's own connection.
    bool hasNode(const std::string& nodeName);
    std::optional<uint32_t> nodeId(const std::string& nodeName);
    std::optional<uint64_t> nodeSerial(const std::string& nodeName);
    // node.name of every node the playback ports of `nodeName` link to.
    std::vector<std::string> playbackTargets(const std::string& nodeName);
    std::vector<std::string> nodeNames(const std::string& mediaClass);
    // The state the node last reported ("suspended", "idle", "running", …), if any.
    std::optional<std::string> nodeState(const std::string& nodeName);
    // The value of `key` in the "default" metadata on the node `nodeName`, if any.
    std::optional<std::string> nodeMetadata(const std::string& nodeName, const std::string& key);
    // Every entry of the "default" metadata: (subject id, key) → value.
    std::map<std::pair<uint32_t, std::string>, std::string> defaultMetadataEntries();
    // Polls `condition` under the graph's lock until it holds or `timeout` passes.
    bool waitUntil(const std::function<bool()>& condition, Milliseconds timeout = Milliseconds(5000));

    // "exited with status N" or "killed by signal N (NAME)" once the session
    // manager has ended; empty while it runs or when there is none.
    std::string sessionManagerEnded();
    // The daemon's process id, for tests of a server that stops answering (SIGSTOP).
    pid_t daemonPid() const;
    // Stops the daemon and the session manager (for tests of a vanished server).
    void stopDaemon();
    // Stops them if they run and starts them afresh, as at start().
    void restartDaemon();
    // When the daemon last (re)started answered its first round trip.
    std::chrono::steady_clock::time_point daemonAnsweredAt() const { return daemonAnsweredAt_; }
    // Starts a child with this fixture's environment; stopped with the fixture.
    ChildProcess& spawn(const std::string& name, const std::vector<std::string>& argv,
                        const std::map<std::string, std::string>& extraEnvironment = {});
    // The logs of the daemons and helpers, for failure messages.
    std::string logs() const;

    class Graph;

private:
    explicit PipeWireFixture(PipeWireFixtureOptions options);
    void launch();
    void startDaemons();
    void writeConfiguration();
    std::unique_ptr<ChildProcess> startChild(const std::string& name, const std::vector<std::string>& argv,
                                             const std::map<std::string, std::string>& extraEnvironment);
    std::string toneFile(double frequency, double amplitude, std::chrono::seconds duration);
    std::string sinkOrDefault(const std::string& sink);
    // Waits until a stream has been linked to some sink, of any kind (the session manager chooses).
    void waitUntilOnSomeSink(const std::string& nodeName);
    // With a session manager: until the default output has stayed `name` for a moment.
    void waitForSteadyDefault(const std::string& name);

    PipeWireFixtureOptions options_;
    std::string directory_;
    std::string runtimeDir_;
    std::string configDir_;
    std::string wireplumberDir_;
    std::string stateDir_;
    std::map<std::string, std::optional<std::string>> savedEnvironment_;
    std::unique_ptr<ChildProcess> daemon_;
    std::unique_ptr<ChildProcess> sessionManager_;
    std::unique_ptr<ChildProcess> pulse_;
    std::vector<std::unique_ptr<ChildProcess>> helpers_;
    // Every child ever started, tones and recorders included, stopped at the end.
    std::vector<std::shared_ptr<ChildProcess::State>> children_;
    std::unique_ptr<Graph> graph_;
    std::chrono::steady_clock::time_point daemonAnsweredAt_{};
    int counter_ = 0;
};

}  // namespace veltrane::testing
