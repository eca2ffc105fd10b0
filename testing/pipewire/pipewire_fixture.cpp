// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipewire_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "pipewire_fixture_graph.h"

// Runs a private PipeWire daemon for a test, with optional WirePlumber and PulseAudio layers, and
// plays and records sound on it. start() makes a temporary directory, points the process
// environment into it, writes the configurations and launches the daemons; a failure on the way
// becomes an exception that carries the logs. Players, recorders and daemons are child processes
// whose state is shared between the caller's handle and the fixture's list. addSink(),
// removeSink() and setDefaultSink() send a request and then wait until the graph shows the result.
// The destructor stops clients before daemons and then restores the environment.
extern char** environ;

namespace veltrane::testing {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Held by both the ChildProcess and the fixture's children_, so the fixture can still read the log
// after the handle is gone. Once `reaped` is true the pid may belong to another process, so the
// functions that send signals check it first.
struct ChildProcess::State {
    pid_t pid = -1;
    std::string name;
    std::string logPath;
    bool reaped = false;
    int status = 0;
};

namespace {

// A file that cannot be opened reads as an empty string; logs() counts on this for a child whose
// log was not created.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("Cannot write " + path);
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement that contains `from` is not
    // replaced again: with "a" to "aa", "aba" becomes "aabaa".
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

void patchFile(const std::string& path, const std::vector<std::pair<std::string, std::string>>& edits) {
    std::string text = readFile(path);
    for (const auto& [from, to] : edits) {
        // An edit whose text is absent has to fail: skipped silently, it would leave a hardware
        // monitor or D-Bus switched on, and the tests would depend on the machine. The file is
        // written only when all edits have matched.
        if (text.find(from) == std::string::npos)
            throw std::runtime_error("WirePlumber configuration changed: no \"" + from + "\" in " + path);
        replaceAll(text, from, to);
    }
    writeFile(path, text);
}

std::string findProgram(const std::string& name) {
    // Gives a full path because startChild() hands argv[0] to execve(), which does not search
    // PATH. Empty entries in PATH are skipped.
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::string candidate = dir + "/" + name;
        if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    throw std::runtime_error("Program not found: " + name);
}

bool reapChild(ChildProcess::State& state, Milliseconds within) {
    if (state.reaped) return true;
    // Polls every 5 ms instead of blocking, so the wait can have a limit. With a limit of 0 it
    // checks once, which is how running() asks.
    auto deadline = Clock::now() + within;
    for (;;) {
        int status = 0;
        pid_t done = waitpid(state.pid, &status, WNOHANG);
        // ECHILD means there is no such child left to wait for; it counts as ended, and the status
        // stays 0.
        if (done == state.pid || (done < 0 && errno == ECHILD)) {
            state.reaped = true;
            state.status = status;
            return true;
        }
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(Milliseconds(5));
    }
}

void stopChild(ChildProcess::State& state, Milliseconds grace) {
    if (state.reaped) return;
    ::kill(state.pid, SIGTERM);
    // A child that outlasts the grace period is killed and then given up to 10 s to be collected,
    // so the call can block for the sum of both.
    if (reapChild(state, grace)) return;
    ::kill(state.pid, SIGKILL);
    reapChild(state, Milliseconds(10000));
}

// A sink's playback ports, in the order FL, FR.
std::vector<uint32_t> portsOf(const PipeWireFixture::Graph& graph, uint32_t node, bool output, bool monitor) {
    std::vector<std::pair<std::string, uint32_t>> found;
    for (const auto& [id, port] : graph.ports())
        if (port.node == node && port.output == output && port.monitor == monitor) found.push_back({port.name, id});
    // Pairs sort by name first, so the order does not depend on the ids the ports happened to get:
    // playback_FL comes before playback_FR.
    std::sort(found.begin(), found.end());
    std::vector<uint32_t> ids;
    for (const auto& entry : found) ids.push_back(entry.second);
    return ids;
}

const PipeWireFixture::Graph::Port* portOnChannel(const PipeWireFixture::Graph& graph, uint32_t node, bool output,
                                                  bool monitor, const std::string& channel) {
    for (const auto& [id, port] : graph.ports())
        if (port.node == node && port.output == output && port.monitor == monitor && port.channel == channel)
            return &port;
    return nullptr;
}

bool linked(const PipeWireFixture::Graph& graph, uint32_t outputPort, uint32_t inputPort) {
    for (const auto& [id, link] : graph.links())
        if (link.outputPort == outputPort && link.inputPort == inputPort) return true;
    return false;
}

// Every output port of `from` (channel by channel) is linked into `to`.
bool streamLinked(const PipeWireFixture::Graph& graph, uint32_t from, uint32_t to, bool fromMonitor) {
    auto outputs = portsOf(graph, from, true, fromMonitor);
    // A node that has no ports yet must not count as linked; the loop below would pass with
    // nothing to check.
    if (outputs.empty()) return false;
    for (uint32_t out : outputs) {
        bool any = false;
        for (const auto& [id, link] : graph.links())
            if (link.outputPort == out && link.inputNode == to) any = true;
        if (!any) return false;
    }
    return true;
}

// Links the outputs of `from` to the inputs of `to` by channel, as a session
// manager would, each pair once (someone may take the links away again).
// Returns true when every pair is linked already.
bool linkByChannel(PipeWireFixture::Graph& graph, uint32_t from, uint32_t to, bool fromMonitor,
                   std::set<std::pair<uint32_t, uint32_t>>& requested) {
    auto outputs = portsOf(graph, from, true, fromMonitor);
    auto inputs = portsOf(graph, to, false, false);
    // Ports can appear later than their node. False makes the caller's wait try again.
    if (outputs.empty() || inputs.empty()) return false;
    bool all = true;
    for (uint32_t out : outputs) {
        const auto& port = graph.ports().at(out);
        std::vector<uint32_t> targets;
        // A MONO output feeds every input, so a mono stream reaches both sides of a stereo sink.
        // Any other channel goes to the input of the same channel; without one it gets no link and
        // does not hold back the result.
        if (port.channel == "MONO") {
            targets = inputs;
        } else if (const auto* in = portOnChannel(graph, to, false, false, port.channel)) {
            targets.push_back(in->id);
        }
        for (uint32_t in : targets) {
            if (linked(graph, out, in)) continue;
            all = false;
            // insert() tells whether the pair is new. This runs repeatedly inside a wait, and a
            // new link takes a while to show in the graph, so without the set each round would ask
            // for it again. The result stays false until a later call sees the links.
            if (requested.insert({out, in}).second) graph.createLingeringLink(out, in);
        }
    }
    return all;
}

std::string quote(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

// ---- ChildProcess

ChildProcess::ChildProcess(std::shared_ptr<State> state) : state_(std::move(state)) {}
ChildProcess::~ChildProcess() { stop(); }
pid_t ChildProcess::pid() const { return state_->pid; }
const std::string& ChildProcess::name() const { return state_->name; }
const std::string& ChildProcess::logPath() const { return state_->logPath; }

// Also collects a child that has ended, which is what makes status() available.
bool ChildProcess::running() { return !reapChild(*state_, Milliseconds(0)); }

void ChildProcess::stop(Milliseconds grace) { stopChild(*state_, grace); }

void ChildProcess::kill() {
    if (state_->reaped) return;
    ::kill(state_->pid, SIGKILL);
    reapChild(*state_, Milliseconds(10000));
}

std::string ChildProcess::log() const { return readFile(state_->logPath); }

std::optional<int> ChildProcess::status() const {
    // Empty until running(), stop() or kill() has collected the child, even if it ended long
    // before. The value is the raw wait status, to be read with WIFEXITED and its relatives.
    if (!state_->reaped) return std::nullopt;
    return state_->status;
}

// ---- Tone

Tone::Tone(std::unique_ptr<ChildProcess> process, std::string nodeName)
    : process_(std::move(process)), nodeName_(std::move(nodeName)) {}

// ---- MonitorRecorder

MonitorRecorder::MonitorRecorder(std::unique_ptr<ChildProcess> process, std::string path, int rate)
    : process_(std::move(process)), path_(std::move(path)), rate_(rate) {}

// The WAV header is written first; the data chunk grows behind it.
bool MonitorRecorder::readHeader() {
    // The offset is found once and kept. Each early return of false leaves it unset, so the caller
    // can try again while the recorder is still writing the header.
    if (dataOffset_ >= 0) return true;
    std::ifstream in(path_, std::ios::binary);
    char riff[12];
    if (!in.read(riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return false;
    int64_t at = 12;
    for (int chunks = 0; chunks < 16; ++chunks) {
        char head[8];
        if (!in.read(head, 8)) return false;
        uint32_t size = 0;
        std::memcpy(&size, head + 4, 4);
        if (std::memcmp(head, "data", 4) == 0) {
            // The size in this chunk's header is not used, because the file is still growing;
            // framesRecorded() goes by the file's length.
            dataOffset_ = at + 8;
            return true;
        }
        // Chunks are padded to an even length, hence size & 1. With a 16-byte format chunk first,
        // `at` moves from 12 to 36, and a data chunk there puts the samples at offset 44.
        at += 8 + size + (size & 1);
        in.seekg(at);
    }
    return false;
}

uint64_t MonitorRecorder::framesRecorded() {
    if (!readHeader()) return 0;
    std::error_code error;
    auto size = static_cast<int64_t>(fs::file_size(path_, error));
    if (error || size < dataOffset_) return 0;
    // A frame is two 32-bit floats, 8 bytes, and the division drops a frame that is half written.
    // With the samples at offset 44, a file of 844 bytes holds 100 frames.
    return static_cast<uint64_t>(size - dataOffset_) / 8;
}

std::vector<float> MonitorRecorder::read(uint64_t first, uint64_t count) {
    // The limit is the time the requested frames take to record plus 5 s: 48000 frames at 48 kHz
    // give 6 s. It does not allow for a `first` that lies far beyond the end of the recording.
    auto deadline = Clock::now() + Milliseconds(static_cast<int64_t>(count * 1000 / static_cast<uint64_t>(rate_))) +
                    Milliseconds(5000);
    while (framesRecorded() < first + count) {
        if (Clock::now() > deadline || !process_->running())
            throw std::runtime_error("The monitor recorder stopped recording: " + process_->log());
        std::this_thread::sleep_for(Milliseconds(5));
    }
    std::ifstream in(path_, std::ios::binary);
    in.seekg(dataOffset_ + static_cast<int64_t>(first) * 8);
    std::vector<float> samples(count * 2);
    in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
    return samples;
}

Levels MonitorRecorder::measure(Milliseconds window) {
    const uint64_t wanted = static_cast<uint64_t>(window.count()) * static_cast<uint64_t>(rate_) / 1000;
    // Starts at the present end of the recording, so the levels leave out what was written before
    // the call, and the call blocks for about the length of the window. At 48 kHz, 200 ms are 9600
    // frames or 19200 samples.
    const std::vector<float> samples = read(framesRecorded(), wanted);
    Levels levels;
    levels.frames = wanted;
    double left = 0, right = 0;
    for (uint64_t frame = 0; frame < wanted; ++frame) {
        double l = samples[frame * 2], r = samples[frame * 2 + 1];
        left += l * l;
        right += r * r;
        levels.peak = std::max({levels.peak, std::fabs(l), std::fabs(r)});
    }
    // A window of less than one frame keeps the initial levels; dividing by 0 would give NaN.
    if (wanted > 0) {
        levels.rmsLeft = std::sqrt(left / static_cast<double>(wanted));
        levels.rmsRight = std::sqrt(right / static_cast<double>(wanted));
        // Averages the energy of both channels, not their two levels: 0.2 on the left with a
        // silent right gives about 0.141, not 0.1.
        levels.rms = std::sqrt((left + right) / static_cast<double>(2 * wanted));
    }
    return levels;
}

Levels MonitorRecorder::waitFor(const std::function<bool(const Levels&)>& accept, Milliseconds timeout,
                                Milliseconds window) {
    auto deadline = Clock::now() + timeout;
    // Measures at least once, and each attempt listens to a fresh window. At the timeout the last
    // levels come back even though `accept` refused them, so the caller has to check them; the
    // last window may run past the deadline.
    Levels levels = measure(window);
    while (!accept(levels) && Clock::now() < deadline) levels = measure(window);
    return levels;
}

// ---- PipeWireFixture

PipeWireFixture::PipeWireFixture(PipeWireFixtureOptions options) : options_(options) {}

std::unique_ptr<PipeWireFixture> PipeWireFixture::start(PipeWireFixtureOptions options) {
    std::unique_ptr<PipeWireFixture> fixture(new PipeWireFixture(options));
    try {
        // The object is complete before launch() runs, so a failure halfway still goes through the
        // destructor, which stops the children started so far and restores the environment.
        fixture->launch();
    } catch (const std::exception& error) {
        // Read before reset(), because the destructor removes the directory that holds the logs.
        std::string logs = fixture->logs();
        fixture.reset();
        throw std::runtime_error(std::string(error.what()) + "\n" + logs);
    }
    return fixture;
}

void PipeWireFixture::launch() {
    std::string base = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    std::string pattern = base + "/veltrane-pipewire-XXXXXX";
    // mkdtemp() replaces the X characters in place, so it needs a writable copy that ends in a
    // null character.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) throw std::runtime_error("Cannot create a temporary directory in " + base);
    directory_ = buffer.data();
    runtimeDir_ = directory_ + "/run";
    configDir_ = directory_ + "/config";
    wireplumberDir_ = directory_ + "/wireplumber";
    stateDir_ = directory_ + "/state";
    // wireplumberDir_ is left out, since copying the system's configuration creates it.
    for (const auto& dir : {runtimeDir_, configDir_, stateDir_, directory_ + "/home-config"})
        if (mkdir(dir.c_str(), 0700) != 0) throw std::runtime_error("Cannot create " + dir);

    // Saved before the first setenv() so that the destructor can put the values back. nullopt
    // marks a variable that was not set, which is later unset again and not left empty.
    for (const char* name : {"XDG_RUNTIME_DIR", "PIPEWIRE_RUNTIME_DIR", "PULSE_SERVER", "PULSE_RUNTIME_PATH",
                             "PIPEWIRE_REMOTE", "PIPEWIRE_CONFIG_DIR", "PIPEWIRE_CONFIG_NAME"}) {
        const char* value = std::getenv(name);
        savedEnvironment_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    // Changes the whole process, so that the clients a test opens in it and the children started
    // from it reach this daemon and not the user's. setenv() must not race with other threads that
    // read the environment, so start the fixture before such threads run.
    setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
    setenv("PIPEWIRE_RUNTIME_DIR", runtimeDir_.c_str(), 1);
    setenv("PULSE_RUNTIME_PATH", (runtimeDir_ + "/pulse").c_str(), 1);
    setenv("PULSE_SERVER", ("unix:" + runtimeDir_ + "/pulse/native").c_str(), 1);
    unsetenv("PIPEWIRE_REMOTE");
    unsetenv("PIPEWIRE_CONFIG_DIR");
    unsetenv("PIPEWIRE_CONFIG_NAME");

    writeConfiguration();
    startDaemons();
}

void PipeWireFixture::startDaemons() {
    // Given to the child processes only. The state and configuration homes lie in the temporary
    // directory, so saved choices of the user have no influence and those made here do not leak
    // out.
    std::map<std::string, std::string> daemonEnvironment = {
        {"PIPEWIRE_CONFIG_DIR", configDir_},
        {"XDG_STATE_HOME", stateDir_},
        {"XDG_CONFIG_HOME", directory_ + "/home-config"},
    };
    daemon_ = startChild("pipewire", {findProgram("pipewire")}, daemonEnvironment);
    // The connection doubles as the sign that the daemon is ready. The session manager and the
    // PulseAudio layer are clients of the daemon, so they start after it has answered.
    graph_ = Graph::connect(Milliseconds(5000));
    if (!graph_) throw std::runtime_error("The PipeWire daemon did not answer.");
    daemonAnsweredAt_ = std::chrono::steady_clock::now();

    if (options_.wireplumber) {
        sessionManager_ = startChild("wireplumber", {findProgram("wireplumber")},
                                     {{"WIREPLUMBER_CONFIG_DIR", wireplumberDir_},
                                      {"XDG_STATE_HOME", stateDir_},
                                      {"XDG_CONFIG_HOME", directory_ + "/home-config"}});
    } else {
        // Without WirePlumber nobody chooses a default output, so the fixture writes it itself,
        // once the metadata object and the sink from pipewire.conf both exist.
        if (!graph_->waitUntil([&] { return graph_->hasDefaultMetadata() && graph_->nodeNamed(kSinkName); },
                               Milliseconds(5000)))
            throw std::runtime_error("The daemon made no \"default\" metadata or no test sink.");
        graph_->locked([&] {
            graph_->setDefaultMetadata(0, "default.audio.sink", "Spa:String:JSON",
                                       ("{\"name\":\"" + std::string(kSinkName) + "\"}").c_str());
        });
    }
    if (!waitForDefaultSink(kSinkName, Milliseconds(10000)))
        throw std::runtime_error("The test sink did not become the default output.");

    if (options_.pulse) {
        pulse_ = startChild("pipewire-pulse", {findProgram("pipewire-pulse")}, daemonEnvironment);
        std::string socketPath = runtimeDir_ + "/pulse/native";
        bool ready = graph_->waitUntil(
            [&] {
                // A connection that succeeds shows that the server is listening, which the socket
                // file alone would not. The probe is closed at once and repeated for up to 5 s.
                int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                struct sockaddr_un address {};
                address.sun_family = AF_UNIX;
                std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
                bool ok = ::connect(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) == 0;
                close(fd);
                return ok;
            },
            Milliseconds(5000));
        if (!ready) throw std::runtime_error("pipewire-pulse did not open its socket.");
    }
}

void PipeWireFixture::writeConfiguration() {
    std::string rate = std::to_string(options_.rate);
    // With a session manager the metadata comes from it; without one from the daemon.
    std::string metadataObject =
        options_.wireplumber ? "" : "    { factory = metadata args = { metadata.name = default } }\n";
    // Allowing a single clock rate keeps a stream of another rate from switching the graph. The
    // null sink needs no sound hardware; its port configuration gives one port per channel, and
    // monitor = true adds the monitor ports that recordMonitor() records from. The suspend
    // time-out is written only when it is above 0.
    writeFile(configDir_ + "/pipewire.conf",
              "context.properties = {\n"
              "    support.dbus = false\n"
              "    core.daemon = true\n"
              "    core.name = pipewire-0\n"
              "    link.max-buffers = 16\n"
              "    default.clock.rate = " + rate + "\n"
              "    default.clock.allowed-rates = [ " + rate + " ]\n"
              "    mem.warn-mlock = false\n"
              "    mem.allow-mlock = false\n"
              "    log.level = 2\n"
              "}\n"
              "context.spa-libs = {\n"
              "    audio.convert.* = audioconvert/libspa-audioconvert\n"
              "    support.* = support/libspa-support\n"
              "}\n"
              "context.modules = [\n"
              "    { name = libpipewire-module-protocol-native }\n"
              "    { name = libpipewire-module-access args = { } }\n"
              "    { name = libpipewire-module-profiler }\n"
              "    { name = libpipewire-module-metadata }\n"
              "    { name = libpipewire-module-spa-node-factory }\n"
              "    { name = libpipewire-module-client-node }\n"
              "    { name = libpipewire-module-adapter }\n"
              "    { name = libpipewire-module-link-factory }\n"
              "]\n"
              "context.objects = [\n" +
                  metadataObject +
                  "    { factory = adapter\n"
                  "        args = {\n"
                  "            factory.name = support.null-audio-sink\n"
                  "            node.name = \"" + kSinkName + "\"\n"
                  "            node.description = \"" + kSinkDescription + "\"\n"
                  "            media.class = \"Audio/Sink\"\n"
                  "            audio.position = [ FL FR ]\n"
                  "            audio.rate = " + rate + "\n"
                  "            priority.session = 1000\n"
                  "            priority.driver = 1000\n" +
                  (options_.suspendSeconds > 0
                       ? "            session.suspend-timeout-seconds = " + std::to_string(options_.suspendSeconds) + "\n"
                       : std::string()) +
                  "            adapter.auto-port-config = { mode = dsp monitor = true position = preserve }\n"
                  "        }\n"
                  "    }\n"
                  "]\n");
    // The PulseAudio layer is a process of its own and reads its own file from the same directory.
    // Its address is relative and becomes pulse/native below the runtime directory, the path that
    // startDaemons() tries.
    writeFile(configDir_ + "/pipewire-pulse.conf",
              "context.properties = {\n"
              "    support.dbus = false\n"
              "    mem.warn-mlock = false\n"
              "    mem.allow-mlock = false\n"
              "    log.level = 2\n"
              "}\n"
              "context.spa-libs = {\n"
              "    audio.convert.* = audioconvert/libspa-audioconvert\n"
              "    support.* = support/libspa-support\n"
              "}\n"
              "context.modules = [\n"
              "    { name = libpipewire-module-protocol-native }\n"
              "    { name = libpipewire-module-client-node }\n"
              "    { name = libpipewire-module-adapter }\n"
              "    { name = libpipewire-module-metadata }\n"
              "    { name = libpipewire-module-protocol-pulse args = { } }\n"
              "]\n"
              "pulse.properties = {\n"
              "    server.address = [ \"unix:native\" ]\n"
              "}\n");
    if (!options_.wireplumber) return;
    // The edits below go to a copy, so the installed files stay as they are.
    fs::copy("/usr/share/wireplumber", wireplumberDir_, fs::copy_options::recursive);
    // No hardware monitors, no D-Bus, no bluetooth, no portal.
    patchFile(wireplumberDir_ + "/wireplumber.conf",
              {{"#support.dbus  = true", "support.dbus = false"},
               {"{ name = bluetooth.lua, type = config/lua }", ""}});
    patchFile(wireplumberDir_ + "/main.lua.d/90-enable-all.lua",
              {{"\nalsa_monitor.enable()", "\n-- alsa_monitor.enable()"},
               {"\nv4l2_monitor.enable()", "\n-- v4l2_monitor.enable()"},
               {"\nlibcamera_monitor.enable()", "\n-- libcamera_monitor.enable()"}});
    patchFile(wireplumberDir_ + "/main.lua.d/50-default-access-config.lua",
              {{"[\"enable-flatpak-portal\"] = true", "[\"enable-flatpak-portal\"] = false"}});
}

std::unique_ptr<ChildProcess> PipeWireFixture::startChild(const std::string& name,
                                                          const std::vector<std::string>& argv,
                                                          const std::map<std::string, std::string>& extraEnvironment) {
    auto state = std::make_shared<ChildProcess::State>();
    state->name = name;
    // The counter keeps the logs apart when a program of the same name starts again, as
    // restartDaemon() makes it do.
    state->logPath = directory_ + "/" + name + "-" + std::to_string(++counter_) + ".log";

    // Everything the child needs is prepared before fork(): after it, only
    // async-signal-safe calls.
    std::vector<std::string> environment;
    // Variables that extraEnvironment sets are left out of the inherited ones; with a name listed
    // twice it would be up to the child which value counts.
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        std::string key = text.substr(0, text.find('='));
        if (!extraEnvironment.count(key)) environment.push_back(text);
    }
    for (const auto& [key, value] : extraEnvironment) environment.push_back(key + "=" + value);
    std::vector<char*> envp, args;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    // execve() takes pointers to writable strings, so args points into this copy and envp into
    // `environment`. Neither may change between here and the fork.
    std::vector<std::string> argvCopy = argv;
    for (auto& arg : argvCopy) args.push_back(arg.data());
    args.push_back(nullptr);
    std::string logPath = state->logPath;
    pid_t parent = getpid();

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed: " + std::string(std::strerror(errno)));
    if (pid == 0) {
        // Dies with the test process, whatever ends it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers a parent that dies after prctl(). If it died just before,
        // getppid() already differs and the child leaves by itself. Linux ties the signal to the
        // thread that forked, so that thread must outlive the child.
        if (getppid() != parent) _exit(127);
        // Blocked signals stay blocked across fork and exec. With SIGTERM blocked, stop() would
        // have to wait out its grace period and then kill.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // Copies made by dup2() do not inherit close-on-exec, so the program keeps its standard
        // streams while the two descriptors opened here close at execve().
        int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
        }
        if (input >= 0) dup2(input, 0);
        execve(args[0], args.data(), envp.data());
        // Reached only when execve() fails. _exit() leaves out the exit handlers and buffered
        // output that belong to the parent. startChild() reports no error in this case; it shows
        // as a child that ended with status 127.
        _exit(127);
    }
    state->pid = pid;
    children_.push_back(state);
    return std::make_unique<ChildProcess>(state);
}

ChildProcess& PipeWireFixture::spawn(const std::string& name, const std::vector<std::string>& argv,
                                     const std::map<std::string, std::string>& extraEnvironment) {
    // The fixture owns the helper. The reference stays valid when later calls add more, since the
    // object itself does not move. argv[0] has to be a path, because no search through PATH takes
    // place.
    helpers_.push_back(startChild(name, argv, extraEnvironment));
    return *helpers_.back();
}

PipeWireFixture::~PipeWireFixture() {
    // Helpers and clients first, the session manager and the daemon last.
    std::vector<std::shared_ptr<ChildProcess::State>> daemons;
    // Looks up the daemons' states by pid, in the order they are to stop; the daemon comes last
    // because the other two are its clients.
    for (auto* daemon : {pulse_.get(), sessionManager_.get(), daemon_.get()})
        if (daemon)
            for (const auto& state : children_)
                if (state->pid == daemon->pid()) daemons.push_back(state);
    // Newest first. Tones and recorders that the caller still holds end here too; their own
    // destructors then find the state reaped and do nothing.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it)
        if (std::find(daemons.begin(), daemons.end(), *it) == daemons.end()) stopChild(**it, Milliseconds(2000));
    graph_.reset();
    for (const auto& state : daemons) stopChild(*state, Milliseconds(3000));
    for (const auto& [name, value] : savedEnvironment_) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    // The variable only has to exist, even empty, to keep the logs, configurations and recordings.
    // With the error_code argument, a failed removal does not throw out of the destructor.
    if (!directory_.empty() && !std::getenv("VELTRANE_KEEP_PIPEWIRE_FIXTURE")) {
        std::error_code ignored;
        fs::remove_all(directory_, ignored);
    }
}

void PipeWireFixture::stopDaemon() {
    for (auto* child : {pulse_.get(), sessionManager_.get()})
        if (child) child->stop();
    // From here on the methods that read or change the graph cannot be used until startDaemons()
    // has connected again.
    graph_.reset();
    if (daemon_) daemon_->stop();
}

pid_t PipeWireFixture::daemonPid() const { return daemon_ ? daemon_->pid() : -1; }

void PipeWireFixture::restartDaemon() {
    stopDaemon();
    // The directory is the same, so the socket is at the same path and clients can reconnect with
    // an unchanged environment. Sinks made with addSink() do not come back, as they lived in the
    // old daemon; the one in pipewire.conf does.
    startDaemons();
    // A session manager that has only just come up may not link a new stream yet.
    waitForSteadyDefault(kSinkName);
}

std::string PipeWireFixture::logs() const {
    std::string text;
    // The list keeps processes that have ended, so output from before a restart is included.
    for (const auto& state : children_) {
        std::string log = readFile(state->logPath);
        if (!log.empty()) text += "--- " + state->name + " (" + std::to_string(state->pid) + ")\n" + log;
    }
    return text;
}

std::optional<std::string> PipeWireFixture::defaultSink() {
    std::optional<std::string> name;
    graph_->locked([&] {
        auto value = graph_->defaultMetadata(0, "default.audio.sink");
        if (!value) return;
        // {"name":"..."}
        auto at = value->find("\"name\"");
        if (at == std::string::npos) return;
        // For {"name":"a"} the colon is at 7, so open is 8 and close is 10, and the name is the
        // one character between them.
        auto open = value->find('"', value->find(':', at) + 1);
        auto close = value->find('"', open + 1);
        if (open == std::string::npos || close == std::string::npos) return;
        name = value->substr(open + 1, close - open - 1);
    });
    return name;
}

bool PipeWireFixture::waitForDefaultSink(const std::string& name, Milliseconds timeout) {
    // A missing default is unequal to every name, so this also waits through a time without one.
    return graph_->waitUntil([&] { return defaultSink() == name; }, timeout);
}

void PipeWireFixture::configureDefaultSink(const std::string& name) {
    std::string value = "{\"name\":\"" + name + "\"}";
    graph_->locked([&] {
        // With WirePlumber the configured key states a wish, and WirePlumber then sets
        // default.audio.sink itself. Without it the effective key is written directly. Neither is
        // waited for here.
        graph_->setDefaultMetadata(0, options_.wireplumber ? "default.configured.audio.sink" : "default.audio.sink",
                                   "Spa:String:JSON", value.c_str());
    });
}

void PipeWireFixture::setDefaultSink(const std::string& name) {
    configureDefaultSink(name);
    if (!waitForDefaultSink(name)) throw std::runtime_error("The default output did not become " + name);
    waitForSteadyDefault(name);
}

void PipeWireFixture::waitForSteadyDefault(const std::string& name) {
    if (!options_.wireplumber) return;
    // WirePlumber may still look again at a sink it has not fully taken up and
    // flip the default back for a moment: wait until it stays.
    auto deadline = Clock::now() + Milliseconds(8000);
    auto stableSince = Clock::now();
    // A change to another sink restarts the count: a flip after 300 ms asks for another full 400
    // ms. The wait inside serves as a pause of 50 ms that ends early when the default changes.
    while (Clock::now() - stableSince < Milliseconds(400)) {
        if (Clock::now() > deadline) throw std::runtime_error("The default output does not stay " + name);
        graph_->waitUntil([&] { return defaultSink() != name; }, Milliseconds(50));
        if (defaultSink() != name) {
            if (!waitForDefaultSink(name)) throw std::runtime_error("The default output did not become " + name);
            stableSince = Clock::now();
        }
    }
}

std::string PipeWireFixture::sessionManagerEnded() {
    // Empty means that there is no session manager or that it still runs. running() has to come
    // before status(), since it collects the exit status.
    if (!sessionManager_ || sessionManager_->running()) return {};
    const std::optional<int> status = sessionManager_->status();
    if (!status) return "ended";
    if (WIFEXITED(*status)) return "exited with status " + std::to_string(WEXITSTATUS(*status));
    if (WIFSIGNALED(*status))
        return "killed by signal " + std::to_string(WTERMSIG(*status)) + " (" + strsignal(WTERMSIG(*status)) + ")";
    return "ended";
}

void PipeWireFixture::addSink(const std::string& name, const std::string& description, int prioritySession,
                              const std::vector<std::string>& channels, bool waitForDefault) {
    std::string position = "[";
    for (const auto& channel : channels) position += " " + channel;
    position += " ]";
    graph_->locked([&] {
        graph_->createLingeringNode("adapter", {
                                                   {"factory.name", "support.null-audio-sink"},
                                                   {"node.name", name},
                                                   {"node.description", description},
                                                   {"media.class", "Audio/Sink"},
                                                   {"audio.position", position},
                                                   {"audio.rate", std::to_string(options_.rate)},
                                                   {"priority.session", std::to_string(prioritySession)},
                                                   {"priority.driver", "1000"},
                                                   {"adapter.auto-port-config",
                                                    "{ mode = dsp monitor = true position = preserve }"},
                                               });
    });
    bool ready = graph_->waitUntil(
        [&] {
            // The node can be there before its ports, so this waits for one playback port per
            // channel: FL and FR need two, with monitor ports not counted.
            const auto* node = graph_->nodeNamed(name);
            return node && portsOf(*graph_, node->id, false, false).size() == channels.size();
        },
        Milliseconds(5000));
    if (!ready) throw std::runtime_error("The sink " + name + " did not appear.");
    // WirePlumber takes the default away while it weighs a new sink; on a loaded
    // machine (sanitizer builds in parallel) that can last several seconds.
    if (!options_.wireplumber || !waitForDefault) return;
    // WirePlumber unsets the default and sets it again within a millisecond;
    // this connection may miss the second change. What WirePlumber holds is
    // told again to a fresh binding: ask for that while it stays away.
    std::string ended;
    bool back = false;
    const auto deadline = Clock::now() + Milliseconds(15000);
    while (!back && ended.empty() && Clock::now() < deadline) {
        // Waits in slices of 500 ms so that the metadata can be bound anew between them. The
        // condition also holds when WirePlumber has died, so that the full 15 s are not spent on
        // it; `back` is then true and `ended` says why.
        back = waitUntil(
            [&] {
                if (graph_->defaultMetadata(0, "default.audio.sink").has_value()) return true;
                ended = sessionManagerEnded();
                return !ended.empty();
            },
            Milliseconds(500));
        if (!back && ended.empty()) graph_->locked([&] { graph_->rebindDefaultMetadata(); });
    }
    // Has to be tested before `back`, which is true in this case as well.
    if (!ended.empty()) throw std::runtime_error("WirePlumber " + ended + " after adding " + name + ".");
    if (!back) {
        // Entries read as subject:key=value, such as 0:default.audio.sink=..., and sinks as
        // name(state), with ? when the state is not known.
        std::string entries;
        for (const auto& [key, value] : defaultMetadataEntries())
            entries += " " + std::to_string(key.first) + ":" + key.second + "=" + value;
        std::string sinks;
        for (const auto& sink : nodeNames("Audio/Sink")) sinks += " " + sink + "(" + nodeState(sink).value_or("?") + ")";
        throw std::runtime_error("No default output after adding " + name + ". Metadata:" + entries +
                                 "; sinks:" + sinks);
    }
}

void PipeWireFixture::removeSink(const std::string& name) {
    graph_->locked([&] {
        // A sink that does not exist is no error: nothing is destroyed and the wait below ends at
        // once.
        if (const auto* node = graph_->nodeNamed(name)) graph_->destroyGlobal(node->id);
    });
    if (!graph_->waitUntil([&] { return graph_->nodeNamed(name) == nullptr; }, Milliseconds(5000)))
        throw std::runtime_error("The sink " + name + " did not go away.");
}

std::string PipeWireFixture::sinkOrDefault(const std::string& sink) {
    if (!sink.empty()) return sink;
    // Without any default at this moment, the fixture's own sink is taken.
    auto current = defaultSink();
    return current ? *current : std::string(kSinkName);
}

std::string PipeWireFixture::toneFile(double frequency, double amplitude, std::chrono::seconds duration) {
    char name[128];
    std::snprintf(name, sizeof name, "/tone-%.3f-%.5f-%lld.wav", frequency, amplitude,
                  static_cast<long long>(duration.count()));
    std::string path = directory_ + name;
    // Frequency, amplitude and duration make up the name, so a tone asked for again reuses its
    // file. The rate is the same for the whole fixture.
    if (fs::exists(path)) return path;
    const uint32_t rate = static_cast<uint32_t>(options_.rate);
    const uint32_t frames = rate * static_cast<uint32_t>(duration.count());
    // Two channels of 16 bits make 4 bytes per frame: 30 s at 48 kHz are 1,440,000 frames and
    // 5,760,000 bytes. WAV sizes are 32-bit, which limits the duration.
    const uint32_t dataBytes = frames * 4;
    std::string data;
    data.reserve(44 + dataBytes);
    auto put16 = [&](uint16_t v) { data.append(reinterpret_cast<const char*>(&v), 2); };
    auto put32 = [&](uint32_t v) { data.append(reinterpret_cast<const char*>(&v), 4); };
    data += "RIFF";
    // Counts what follows this field: 4 bytes for WAVE, 24 for the format chunk and 8 for the
    // header of the data chunk make the 36, then come the samples.
    put32(36 + dataBytes);
    data += "WAVEfmt ";
    put32(16);
    put16(1);  // PCM
    put16(2);
    put32(rate);
    put32(rate * 4);
    put16(4);
    put16(16);
    data += "data";
    put32(dataBytes);
    for (uint32_t frame = 0; frame < frames; ++frame) {
        double value = amplitude * std::sin(2 * M_PI * frequency * frame / rate);
        // The amplitude must lie within -1 and 1, as a larger value would not fit into 16 bits.
        // 0.25 peaks at 8192, rounded from 8191.75.
        auto sample = static_cast<int16_t>(std::lround(value * 32767.0));
        put16(static_cast<uint16_t>(sample));
        put16(static_cast<uint16_t>(sample));
    }
    writeFile(path, data);
    return path;
}

std::unique_ptr<Tone> PipeWireFixture::playTone(double frequency, double amplitude, const std::string& sink,
                                                std::chrono::seconds duration) {
    std::string target = sinkOrDefault(sink);
    // The counter makes the name unique, which is how the waits below find this stream in the
    // graph.
    std::string nodeName = "veltrane-test-tone-" + std::to_string(++counter_);
    std::string properties = "{ node.name = " + quote(nodeName) + " media.role = Music";
    // Without a session manager nobody configures the stream's ports.
    if (!options_.wireplumber) properties += " adapter.auto-port-config = { mode = dsp position = preserve }";
    properties += " }";
    // To the default output, a tone names no target, as most applications:
    // the session manager then chooses for it (and may restore a choice).
    std::vector<std::string> argv = {findProgram("pw-cat"), "--playback"};
    if (!sink.empty()) argv.insert(argv.end(), {"--target", target});
    argv.insert(argv.end(), {"-P", properties, toneFile(frequency, amplitude, duration)});
    auto process = startChild("pw-cat", argv, {});
    // The Tone owns the player before the wait begins, so an exception from the wait stops the
    // player.
    auto tone = std::make_unique<Tone>(std::move(process), nodeName);
    // A named sink has to be the one reached, and without a session manager the fixture must make
    // the links itself; routeStreamToSink() does both.
    if (!sink.empty() || !options_.wireplumber) {
        routeStreamToSink(nodeName, target);
        return tone;
    }
    // The session manager chooses the sink: the default, or one it restores.
    waitUntilOnSomeSink(nodeName);
    return tone;
}

std::unique_ptr<Tone> PipeWireFixture::playTone(double frequency, double amplitude, const ToneOptions& options) {
    // waitUntilOnSomeSink() only watches for links and makes none, unlike routeStreamToSink().
    if (!options_.wireplumber) throw std::runtime_error("A tone of other channels needs the session manager to link it.");
    std::string nodeName = "veltrane-test-tone-" + std::to_string(++counter_);
    std::string properties = "{ node.name = " + quote(nodeName) + " media.role = Music";
    // Keys and values go in as they are, so a value that needs quotes has to bring them.
    for (const auto& [key, value] : options.properties) properties += " " + key + " = " + value;
    properties += " }";
    std::vector<std::string> argv = {findProgram("pw-cat"), "--playback"};
    if (!options.channelMap.empty()) argv.insert(argv.end(), {"--channel-map", options.channelMap});
    if (!options.latency.empty()) argv.insert(argv.end(), {"--latency", options.latency});
    argv.insert(argv.end(), {"-P", properties, toneFile(frequency, amplitude, std::chrono::seconds(30))});
    auto tone = std::make_unique<Tone>(startChild("pw-cat", argv, {}), nodeName);
    waitUntilOnSomeSink(nodeName);
    return tone;
}

std::unique_ptr<Tone> PipeWireFixture::playToneThroughPulse(double frequency, double amplitude,
                                                            const std::map<std::string, std::string>& properties) {
    if (!pulse_) throw std::runtime_error("A tone through the PulseAudio layer needs the fixture's pulse option.");
    std::string nodeName = "veltrane-test-pulse-tone-" + std::to_string(++counter_);
    // paplay finds the private server through PULSE_SERVER, which launch() set in this process and
    // startChild() passes on.
    std::vector<std::string> argv = {findProgram("paplay"), "--property=node.name=" + nodeName,
                                     "--property=media.role=Music"};
    for (const auto& [key, value] : properties) argv.push_back("--property=" + key + "=" + value);
    argv.push_back(toneFile(frequency, amplitude, std::chrono::seconds(30)));
    auto tone = std::make_unique<Tone>(startChild("paplay", argv, {}), nodeName);
    waitUntilOnSomeSink(nodeName);
    return tone;
}

void PipeWireFixture::waitUntilOnSomeSink(const std::string& nodeName) {
    bool linkedUp = graph_->waitUntil(
        [&] {
            const auto* stream = graph_->nodeNamed(nodeName);
            if (!stream) return false;
            // Compares only the beginning of the media class, so Audio/Sink/Virtual counts as a
            // sink too.
            for (const auto& [id, node] : graph_->nodes())
                if (node.mediaClass.rfind("Audio/Sink", 0) == 0 && graph_->everLinked(stream->id, id)) return true;
            return false;
        },
        Milliseconds(8000));
    if (!linkedUp) throw std::runtime_error("The stream " + nodeName + " was not linked to a sink.\n" + logs());
}

void PipeWireFixture::routeStreamToSink(const std::string& nodeName, const std::string& sink) {
    std::string target = sinkOrDefault(sink);
    // Lives as long as the whole wait, so that linkByChannel() asks for each pair of ports once
    // over all attempts.
    std::set<std::pair<uint32_t, uint32_t>> requested;
    // Linked once is enough: a muting tap may take the stream off the sink at once.
    bool done = graph_->waitUntil(
        [&] {
            const auto* stream = graph_->nodeNamed(nodeName);
            const auto* device = graph_->nodeNamed(target);
            if (!stream || !device) return false;
            // Linking is part of the condition because ports may appear later than both nodes;
            // each attempt links what is there by then.
            if (!options_.wireplumber) linkByChannel(*graph_, stream->id, device->id, false, requested);
            return streamLinked(*graph_, stream->id, device->id, false) || graph_->everLinked(stream->id, device->id);
        },
        Milliseconds(8000));
    if (!done) throw std::runtime_error("The stream " + nodeName + " was not linked to " + target + ".\n" + logs());
}

std::unique_ptr<MonitorRecorder> PipeWireFixture::recordMonitor(const std::string& sink, bool pinned) {
    // An empty name means the fixture's own sink here, not the current default as in
    // sinkOrDefault(), so the recorder's target does not depend on which sink is the default.
    std::string target = sink.empty() ? std::string(kSinkName) : sink;
    std::string nodeName = "veltrane-test-recorder-" + std::to_string(++counter_);
    std::string path = directory_ + "/" + nodeName + ".wav";
    std::string properties = "{ node.name = " + quote(nodeName) + " stream.capture.sink = true";
    if (!options_.wireplumber) properties += " adapter.auto-port-config = { mode = dsp position = preserve }";
    // Asks the session manager not to move the recorder to another sink when its target goes away.
    if (pinned) properties += " node.dont-reconnect = true";
    properties += " }";
    // Two channels of f32 make the 8 bytes per frame on which framesRecorded() and read() count.
    auto process = startChild("pw-record",
                              {findProgram("pw-record"), "--target", target, "--format", "f32", "--rate",
                               std::to_string(options_.rate), "--channels", "2", "-P", properties, path},
                              {});
    auto recorder = std::make_unique<MonitorRecorder>(std::move(process), path, options_.rate);
    std::set<std::pair<uint32_t, uint32_t>> requested;
    bool linkedUp = graph_->waitUntil(
        [&] {
            const auto* recorderNode = graph_->nodeNamed(nodeName);
            const auto* device = graph_->nodeNamed(target);
            if (!recorderNode || !device) return false;
            // The sink is the source here: links run from its monitor outputs to the inputs of the
            // recorder.
            if (!options_.wireplumber) linkByChannel(*graph_, device->id, recorderNode->id, true, requested);
            return streamLinked(*graph_, device->id, recorderNode->id, true);
        },
        Milliseconds(8000));
    if (!linkedUp) throw std::runtime_error("The recorder was not linked to the monitor of " + target + ".\n" + logs());
    // Links alone do not show that sound arrives. Once a frame is in the file the header has been
    // read, and measure() can start from a running recording.
    if (!graph_->waitUntil([&] { return recorder->framesRecorded() > 0; }, Milliseconds(5000)))
        throw std::runtime_error("The recorder wrote nothing.\n" + logs());
    return recorder;
}

bool PipeWireFixture::hasNode(const std::string& nodeName) { return nodeId(nodeName).has_value(); }

std::optional<uint32_t> PipeWireFixture::nodeId(const std::string& nodeName) {
    std::optional<uint32_t> id;
    graph_->locked([&] {
        // Copied under the lock, because the graph may change once it is released. For the same
        // reason the node may be gone by the time the caller uses the id.
        if (const auto* node = graph_->nodeNamed(nodeName)) id = node->id;
    });
    return id;
}

std::optional<uint64_t> PipeWireFixture::nodeSerial(const std::string& nodeName) {
    std::optional<uint64_t> serial;
    graph_->locked([&] {
        if (const auto* node = graph_->nodeNamed(nodeName)) serial = node->serial;
    });
    return serial;
}

std::vector<std::string> PipeWireFixture::playbackTargets(const std::string& nodeName) {
    std::vector<std::string> names;
    graph_->locked([&] {
        const auto* stream = graph_->nodeNamed(nodeName);
        if (!stream) return;
        // A stereo stream has a link per channel to the same sink, so a name already found is
        // skipped and two such links give one name. A target that is not in the graph is left out.
        for (const auto& [id, link] : graph_->links()) {
            if (link.outputNode != stream->id) continue;
            auto target = graph_->nodes().find(link.inputNode);
            if (target != graph_->nodes().end() &&
                std::find(names.begin(), names.end(), target->second.name) == names.end())
                names.push_back(target->second.name);
        }
    });
    return names;
}

std::vector<std::string> PipeWireFixture::nodeNames(const std::string& mediaClass) {
    std::vector<std::string> names;
    graph_->locked([&] {
        for (const auto& [id, node] : graph_->nodes())
            if (node.mediaClass == mediaClass) names.push_back(node.name);
    });
    return names;
}

std::optional<std::string> PipeWireFixture::nodeState(const std::string& nodeName) {
    std::optional<std::string> state;
    graph_->locked([&] {
        // The result is empty both for an unknown node and for one whose state is not known yet.
        if (const auto* node = graph_->nodeNamed(nodeName); node && !node->state.empty()) state = node->state;
    });
    return state;
}

std::optional<std::string> PipeWireFixture::nodeMetadata(const std::string& nodeName, const std::string& key) {
    std::optional<std::string> value;
    graph_->locked([&] {
        // Metadata is stored by subject and key. The subject here is the node's id, while the
        // default output is stored under subject 0.
        if (const auto* node = graph_->nodeNamed(nodeName)) value = graph_->defaultMetadata(node->id, key);
    });
    return value;
}

std::map<std::pair<uint32_t, std::string>, std::string> PipeWireFixture::defaultMetadataEntries() {
    std::map<std::pair<uint32_t, std::string>, std::string> entries;
    // A copy taken under the lock, so the caller can walk through it while the graph goes on
    // changing.
    graph_->locked([&] { entries = graph_->defaultMetadataValues(); });
    return entries;
}

bool PipeWireFixture::waitUntil(const std::function<bool()>& condition, Milliseconds timeout) {
    return graph_->waitUntil(condition, timeout);
}

}  // namespace veltrane::testing
