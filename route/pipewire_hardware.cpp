#include "pipewire_hardware.h"

#include <pipewire/pipewire.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "pipewire_applications.h"
#include "pipewire_events.h"
#include "pipewire_graph.h"
#include "pipewire_route_node.h"
#include "pipewire_tap_links.h"
#include "route_log.h"

namespace veltrane {

namespace {

// While a route runs and its node sees no cycle, this often it is told it
// lives: well inside the watchdog's stall limit of two seconds.
constexpr int64_t kHeartbeatNanos = 1000 * SPA_NSEC_PER_MSEC;
// Reads of a device's state that follow a round trip this closely answer
// from the store without one: the watchdog's output check reads five things
// at once, and the store follows every change the server announces.
constexpr auto kFreshFor = std::chrono::milliseconds(10);

int negativeErrno(int fallback) {
    int error = errno;
    return -(error > 0 ? error : fallback);
}

class Locked {
public:
    explicit Locked(struct pw_thread_loop* loop) : loop_(loop) { pw_thread_loop_lock(loop_); }
    ~Locked() { pw_thread_loop_unlock(loop_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    struct pw_thread_loop* loop_;
};

}  // namespace

struct PipeWireHardware::Impl {
    explicit Impl(PipeWireHardwareOptions options);
    ~Impl();

    // ---- Audio objects handed out.
    struct Tap {
        AudioObjectID id = 0;
        TapDescription description;
        std::set<pid_t> excluded;
        std::string uid;
        AudioObjectID aggregate = 0;
        std::set<uint32_t> streams;  // captured: mirrored into the route
    };
    struct ListenerState {
        std::atomic<bool> active{true};
        std::function<void()> listener;
    };
    struct Listener {
        ListenerID id = 0;
        Executor executor;
        std::shared_ptr<ListenerState> state;
        uint64_t posted = 0;
    };
    struct Aggregate {
        AudioObjectID id = 0;
        AggregateDeviceDescription description;
        AudioObjectID device = 0;
        AudioObjectID tap = 0;
        std::unique_ptr<PipeWireRouteNode> node;  // null once the connection is lost
        IOProcID proc = 0;
        bool started = false;
        std::vector<Listener> listeners;
        uint64_t cyclesAtBeat = 0;
    };
    struct ApplicationsWatcher {
        ListenerID id = 0;
        Executor executor;
        std::shared_ptr<ListenerState> state;
        ApplicationsListener listener;
        std::optional<PlayingApplications> posted;
    };
    struct DeviceKey {
        int generation = 0;
        uint64_t serial = 0;
        auto operator<=>(const DeviceKey&) const = default;
    };

    // Every operation: lock the loop, act, wait for the server inside `act`.
    template <typename Act>
    OSStatus call(const char* operation, Act&& act);

    // ---- Connection
    int ensureConnected();
    void dropConnection();
    int roundtrip(const char* what);
    // A round trip unless one has just ended.
    int freshen(const char* what);
    std::chrono::steady_clock::time_point lastRoundtrip;
    bool waitUntil(const char* what, const std::function<bool()>& condition);
    bool waitUntil(const char* what, const std::function<bool()>& condition, std::chrono::milliseconds timeout);
    void wake() { pw_thread_loop_signal(loop, false); }
    void schedulePass();

    // ---- Lookups
    const PipeWireGraph::Node* deviceNode(AudioObjectID device) const;
    AudioObjectID deviceIdFor(const PipeWireGraph::Node& node);
    const PipeWireGraph::Node* refreshedDevice(AudioObjectID device, int& status);
    Aggregate* aggregate(AudioObjectID id);
    Tap* tap(AudioObjectID id);
    int excludedPids(const TapDescription& description, std::set<pid_t>& pids) const;

    // ---- The desired state, applied whenever the graph changes
    void reconcile();
    bool tapMuted(const Tap& tap);
    int stopProc(Aggregate& aggregate);
    void destroyAggregate(Aggregate& aggregate);
    void postOverloads();
    OwnStreams ownStreams() const;
    void postApplications(bool connected = true);
    void updateHeartbeat();
    void beat();

    // ---- Event handlers
    static void onCoreDone(void* data, uint32_t id, int seq);
    static void onCoreError(void* data, uint32_t id, int seq, int res, const char* message);
    static void onGraphChange(void* data);
    static void onPass(void* data, uint64_t count);
    static void onHeartbeat(void* data, uint64_t expirations);

    PipeWireHardwareOptions options;
    struct pw_thread_loop* loop = nullptr;
    struct pw_context* context = nullptr;
    struct spa_source* passEvent = nullptr;
    struct spa_source* heartbeatTimer = nullptr;
    bool heartbeatArmed = false;

    struct pw_core* core = nullptr;
    struct pw_registry* registry = nullptr;
    struct spa_hook coreListener {};
    bool broken = false;
    int generation = 0;
    std::deque<int> doneSeqs;
    bool passing = false;
    std::string gaveUpOn;  // the wait that ran out during the current call

    PipeWireGraph graph{&Impl::onGraphChange, this};
    PipeWireTapLinks tapLinks{&Impl::onGraphChange, this};

    AudioObjectID nextObject = 1;
    uint64_t nextHandle = 1;
    std::map<AudioObjectID, DeviceKey> deviceKeys;
    std::map<DeviceKey, AudioObjectID> deviceIds;
    std::map<AudioObjectID, pid_t> processPids;
    std::map<pid_t, AudioObjectID> processIds;
    std::map<AudioObjectID, std::unique_ptr<Tap>> taps;
    std::map<AudioObjectID, std::unique_ptr<Aggregate>> aggregates;

    // The application rule, handed over from any thread and taken up by the
    // next pass on the loop.
    std::mutex ruleLock;
    std::optional<ApplicationRule> nextRule;  // under ruleLock
    ApplicationRule rule;
    std::vector<ApplicationsWatcher> applicationWatchers;
};

template <typename Act>
OSStatus PipeWireHardware::Impl::call(const char* operation, Act&& act) {
    Locked lock(loop);
    // From our own loop (an executor that runs work inline) a wait could never end.
    if (pw_thread_loop_in_thread(loop)) return -EDEADLK;
    gaveUpOn.clear();
    postOverloads();
    OSStatus status = act();
    if (status < 0 && status != -ENOENT && status != -EINVAL) {
        std::string line = std::string(operation) + ": " + std::strerror(-status) + " (" + std::to_string(status) + ")";
        if (!gaveUpOn.empty()) line += "; no answer while waiting for " + gaveUpOn;
        routeLog(RouteLogLevel::Info, line);
    }
    return status;
}

// ============================================================== connection

PipeWireHardware::Impl::Impl(PipeWireHardwareOptions options) : options(std::move(options)) {
    pw_init(nullptr, nullptr);
    loop = pw_thread_loop_new("veltrane-route", nullptr);
    if (!loop) return;
    context = pw_context_new(pw_thread_loop_get_loop(loop), nullptr, 0);
    passEvent = pw_loop_add_event(pw_thread_loop_get_loop(loop), &Impl::onPass, this);
    heartbeatTimer = pw_loop_add_timer(pw_thread_loop_get_loop(loop), &Impl::onHeartbeat, this);
    pw_thread_loop_start(loop);
}

PipeWireHardware::Impl::~Impl() {
    if (!loop) return;
    {
        Locked lock(loop);
        if (core && !broken) {
            for (auto& [id, aggregate] : aggregates) {
                stopProc(*aggregate);
                aggregate->started = false;
            }
            for (auto& [id, aggregate] : aggregates) destroyAggregate(*aggregate);
            roundtrip("the server to release the routes");
        }
        dropConnection();
        aggregates.clear();
        taps.clear();
    }
    pw_thread_loop_stop(loop);
    if (passEvent) pw_loop_destroy_source(pw_thread_loop_get_loop(loop), passEvent);
    if (heartbeatTimer) pw_loop_destroy_source(pw_thread_loop_get_loop(loop), heartbeatTimer);
    if (context) pw_context_destroy(context);
    pw_thread_loop_destroy(loop);
}

int PipeWireHardware::Impl::ensureConnected() {
    if (!loop || !context) return -ENOMEM;
    if (core && broken) dropConnection();
    if (core) return 0;
    struct pw_properties* props = pw_properties_new(PW_KEY_APP_NAME, options.applicationName.c_str(), nullptr);
    errno = 0;
    core = pw_context_connect(context, props, 0);
    if (!core) {
        int status = negativeErrno(ECONNREFUSED);
        routeLog(RouteLogLevel::Debug, std::string("No PipeWire server to connect to: ") + std::strerror(-status));
        return status;
    }
    ++generation;
    static const struct pw_core_events coreEvents = [] {
        auto e = zeroed<struct pw_core_events>(PW_VERSION_CORE_EVENTS);
        e.done = &Impl::onCoreDone;
        e.error = &Impl::onCoreError;
        return e;
    }();
    pw_core_add_listener(core, &coreListener, &coreEvents, this);
    registry = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
    graph.follow(registry);
    // The first answer brings the globals, the second what binding them told.
    int result = roundtrip("the server's first answer");
    if (result == 0) result = roundtrip("the objects the server announced");
    if (result < 0) {
        dropConnection();
    } else {
        routeLog(RouteLogLevel::Info, "Connected to the PipeWire server.");
    }
    return result;
}

void PipeWireHardware::Impl::dropConnection() {
    for (auto& [id, aggregate] : aggregates) {
        if (aggregate->node) {
            aggregate->node->setRunning(false);
            waitUntil("the route's last cycle", [&node = aggregate->node] { return node->idle(); });
            aggregate->node.reset();
        }
        aggregate->started = false;
    }
    updateHeartbeat();
    for (auto& [id, tap] : taps) tap->streams.clear();
    if (core) postApplications(false);  // nothing plays that we could still see
    // Our proxies go before the connection that carries them.
    tapLinks.forget();
    graph.forget();
    if (registry) {
        pw_proxy_destroy(reinterpret_cast<struct pw_proxy*>(registry));
        registry = nullptr;
    }
    if (core) {
        spa_hook_remove(&coreListener);
        pw_core_disconnect(core);
        core = nullptr;
    }
    broken = false;
    doneSeqs.clear();
}

int PipeWireHardware::Impl::roundtrip(const char* what) {
    if (!core) return -ENOTCONN;
    if (broken) return -EPIPE;
    int seq = pw_core_sync(core, PW_ID_CORE, 0);
    if (seq < 0) return seq;
    bool done = waitUntil(
        what, [&] { return broken || std::find(doneSeqs.begin(), doneSeqs.end(), seq) != doneSeqs.end(); });
    if (broken) return -EPIPE;
    if (done) lastRoundtrip = std::chrono::steady_clock::now();
    return done ? 0 : -ETIMEDOUT;
}

int PipeWireHardware::Impl::freshen(const char* what) {
    if (core && !broken && std::chrono::steady_clock::now() - lastRoundtrip < kFreshFor) return 0;
    return roundtrip(what);
}

bool PipeWireHardware::Impl::waitUntil(const char* what, const std::function<bool()>& condition) {
    return waitUntil(what, condition, options.timeout);
}

bool PipeWireHardware::Impl::waitUntil(const char* what, const std::function<bool()>& condition,
                                       std::chrono::milliseconds timeout) {
    struct timespec deadline {};
    pw_thread_loop_get_time(loop, &deadline, static_cast<int64_t>(timeout.count()) * SPA_NSEC_PER_MSEC);
    while (!condition()) {
        struct timespec step {};
        // Wake up now and then as well: a procedure finishing its cycle does not signal.
        pw_thread_loop_get_time(loop, &step, 5 * SPA_NSEC_PER_MSEC);
        if (step.tv_sec > deadline.tv_sec || (step.tv_sec == deadline.tv_sec && step.tv_nsec > deadline.tv_nsec))
            step = deadline;
        int result = pw_thread_loop_timed_wait_full(loop, &step);
        if (result == -ETIMEDOUT && step.tv_sec == deadline.tv_sec && step.tv_nsec == deadline.tv_nsec) {
            if (condition()) return true;
            gaveUpOn = what;
            routeLog(RouteLogLevel::Debug, "Gave up after " + std::to_string(timeout.count()) +
                                               " ms waiting for " + what + ".");
            return false;
        }
    }
    return true;
}

void PipeWireHardware::Impl::schedulePass() {
    if (passEvent) pw_loop_signal_event(pw_thread_loop_get_loop(loop), passEvent);
}

void PipeWireHardware::Impl::onPass(void* data, uint64_t) {
    auto* self = static_cast<Impl*>(data);
    self->reconcile();
    self->postOverloads();
}

void PipeWireHardware::Impl::onGraphChange(void* data) {
    auto* self = static_cast<Impl*>(data);
    self->schedulePass();
    self->wake();
}

void PipeWireHardware::Impl::onCoreDone(void* data, uint32_t id, int seq) {
    auto* self = static_cast<Impl*>(data);
    if (id != PW_ID_CORE) return;
    self->doneSeqs.push_back(seq);
    while (self->doneSeqs.size() > 32) self->doneSeqs.pop_front();
    self->wake();
}

void PipeWireHardware::Impl::onCoreError(void* data, uint32_t id, int, int res, const char* message) {
    auto* self = static_cast<Impl*>(data);
    if (id == PW_ID_CORE && res == -EPIPE) {
        if (!self->broken)
            routeLog(RouteLogLevel::Warning, std::string("Lost the PipeWire server: ") + (message ? message : ""));
        self->broken = true;
    }
    self->wake();
}

// ============================================================== lookups

// The node behind a device identifier, if it is still there in this connection.
const PipeWireGraph::Node* PipeWireHardware::Impl::deviceNode(AudioObjectID device) const {
    auto key = deviceKeys.find(device);
    if (key == deviceKeys.end() || key->second.generation != generation) return nullptr;
    const PipeWireGraph::Node* node = graph.nodeWithSerial(key->second.serial);
    return node && node->isDevice() ? node : nullptr;
}

AudioObjectID PipeWireHardware::Impl::deviceIdFor(const PipeWireGraph::Node& node) {
    DeviceKey key{generation, node.serial};
    auto found = deviceIds.find(key);
    if (found != deviceIds.end()) return found->second;
    AudioObjectID id = nextObject++;
    deviceIds[key] = id;
    deviceKeys[id] = key;
    return id;
}

// The device's node with its negotiated format read afresh; null, with the
// status, when the server does not answer or the device went meanwhile (the
// round trip lets the registry drop the node, so look it up again).
const PipeWireGraph::Node* PipeWireHardware::Impl::refreshedDevice(AudioObjectID device, int& status) {
    const PipeWireGraph::Node* node = deviceNode(device);
    status = node ? 0 : -ENODEV;
    if (!node) return nullptr;
    if (std::chrono::steady_clock::now() - lastRoundtrip < kFreshFor && core && !broken) return node;
    graph.refreshFormat(node->id);
    if (int result = roundtrip("the device's format"); result < 0) {
        status = result;
        return nullptr;
    }
    node = deviceNode(device);
    status = node ? 0 : -ENODEV;
    return node;
}

PipeWireHardware::Impl::Aggregate* PipeWireHardware::Impl::aggregate(AudioObjectID id) {
    auto found = aggregates.find(id);
    return found == aggregates.end() ? nullptr : found->second.get();
}

PipeWireHardware::Impl::Tap* PipeWireHardware::Impl::tap(AudioObjectID id) {
    auto found = taps.find(id);
    return found == taps.end() ? nullptr : found->second.get();
}

int PipeWireHardware::Impl::excludedPids(const TapDescription& description, std::set<pid_t>& pids) const {
    for (AudioObjectID process : description.excludedProcesses) {
        auto pid = processPids.find(process);
        if (pid == processPids.end()) return -ENOENT;
        pids.insert(pid->second);
    }
    return 0;
}

// ============================================================== the desired state

bool PipeWireHardware::Impl::tapMuted(const Tap& tap) {
    if (tap.description.muteBehavior != TapMuteBehavior::MutedWhenTapped) return false;
    Aggregate* route = aggregate(tap.aggregate);
    // Muted only while the tap is read: the procedure runs.
    return route && route->node && route->started;
}

void PipeWireHardware::Impl::reconcile() {
    if (!core || broken || passing) return;
    passing = true;
    {
        std::lock_guard guard(ruleLock);
        if (nextRule) rule = std::move(*nextRule);
        nextRule.reset();
    }
    std::vector<PipeWireTapLinks::Route> routes;
    for (auto& [id, route] : aggregates) {
        if (!route->node) continue;
        const PipeWireGraph::Node* device = deviceNode(route->device);
        Tap* attached = tap(route->tap);
        routes.push_back({id, route->node->nodeId(), device ? device->id : 0u, attached != nullptr,
                          attached ? &attached->excluded : nullptr, &rule});
    }
    auto captured = tapLinks.apply(core, graph, routes);
    for (auto& [id, entry] : taps) entry->streams = captured[entry->aggregate];
    for (auto& [id, route] : aggregates) {
        if (!route->node) continue;
        Tap* attached = tap(route->tap);
        route->node->setCancelling(attached && tapMuted(*attached));
    }
    postApplications();
    passing = false;
}

OwnStreams PipeWireHardware::Impl::ownStreams() const {
    OwnStreams own;
    own.processes.insert(getpid());
    for (const auto& [id, entry] : taps) own.processes.insert(entry->excluded.begin(), entry->excluded.end());
    if (const char* binary = pw_get_prgname()) own.binary = binary;
    return own;
}

// To each watcher, when what plays has changed since it was last told.
void PipeWireHardware::Impl::postApplications(bool connected) {
    if (applicationWatchers.empty()) return;
    PlayingApplications now;
    if (connected && core && !broken) now = veltrane::playingApplications(graph, rule, ownStreams());
    for (auto& watcher : applicationWatchers) {
        if (watcher.posted && *watcher.posted == now) continue;
        watcher.posted = now;
        auto state = watcher.state;
        watcher.executor([state, listener = watcher.listener, now] {
            if (state->active.load()) listener(now);
        });
    }
}

int PipeWireHardware::Impl::stopProc(Aggregate& route) {
    if (!route.node) return 0;
    // In this order: a cycle never plays the processed sound without the
    // cancellation, over the original.
    route.node->setRunning(false);
    route.node->setCancelling(false);
    return waitUntil("the route's last cycle", [&] { return route.node->idle(); }) ? 0 : -ETIMEDOUT;
}

void PipeWireHardware::Impl::destroyAggregate(Aggregate& route) {
    stopProc(route);
    route.started = false;
    if (Tap* attached = tap(route.tap)) {
        attached->aggregate = 0;
        attached->streams.clear();
    }
    tapLinks.release(route.id);
    route.node.reset();
    updateHeartbeat();
}

// Overloads are counted on the data thread and handed on here, from every
// call and every graph event: the watchdog's reads come at least once a second.
void PipeWireHardware::Impl::postOverloads() {
    for (auto& [id, route] : aggregates) {
        if (!route->node) continue;
        uint64_t missed = route->node->missedCycles();
        for (auto& listener : route->listeners) {
            while (listener.posted < missed) {
                ++listener.posted;
                auto state = listener.state;
                listener.executor([state] {
                    if (state->active.load()) state->listener();
                });
            }
        }
    }
}

void PipeWireHardware::Impl::updateHeartbeat() {
    bool wanted = false;
    for (const auto& [id, route] : aggregates)
        if (route->node && route->started) wanted = true;
    if (wanted == heartbeatArmed || !heartbeatTimer) return;
    struct timespec value {kHeartbeatNanos / SPA_NSEC_PER_SEC, kHeartbeatNanos % SPA_NSEC_PER_SEC};
    struct timespec interval = value;
    pw_loop_update_timer(pw_thread_loop_get_loop(loop), heartbeatTimer, wanted ? &value : nullptr,
                         wanted ? &interval : nullptr, false);
    heartbeatArmed = wanted;
}

// A route whose graph is not running (nothing plays, the device suspends)
// still tells its procedure it lives; a graph that runs but does not call us
// (a stalled server) does not.
void PipeWireHardware::Impl::beat() {
    for (auto& [id, route] : aggregates) {
        if (!route->node || !route->started) continue;
        uint64_t cycles = route->node->cycles();
        bool sawCycles = cycles != route->cyclesAtBeat;
        route->cyclesAtBeat = cycles;
        if (sawCycles) continue;
        const PipeWireGraph::Node* device = deviceNode(route->device);
        bool graphRuns = route->node->streaming() && device && device->state == PW_NODE_STATE_RUNNING;
        if (!graphRuns) route->node->heartbeat();
    }
    postOverloads();
}

void PipeWireHardware::Impl::onHeartbeat(void* data, uint64_t) { static_cast<Impl*>(data)->beat(); }

// ============================================================== the interface

PipeWireHardware::PipeWireHardware(PipeWireHardwareOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

PipeWireHardware::~PipeWireHardware() = default;

void PipeWireHardware::setProcessProbe(const ProcessProbe* probe) { PipeWireRouteNode::setProbe(probe); }

OSStatus PipeWireHardware::defaultOutputDevice(AudioObjectID& device) {
    device = kAudioObjectUnknown;
    return impl_->call("Read the default output", [&]() -> OSStatus {
        if (int result = impl_->ensureConnected(); result < 0) return result;
        if (int result = impl_->roundtrip("the graph"); result < 0) return result;
        const auto* defaults = impl_->graph.metadata("default");
        if (!defaults) return -ENODEV;
        // Metadata exported by the session manager reaches a new reader through
        // the session manager itself, after the server's answer; and the session
        // manager may drop the default for a moment while it looks again at its
        // sinks. Give both a moment.
        auto settled = std::max(defaults->boundAt + std::chrono::milliseconds(1000),
                                std::chrono::steady_clock::now() +
                                    std::chrono::milliseconds(impl_->graph.sessionManager() ? 250 : 0));
        impl_->waitUntil(
            "the default output in the metadata",
            [&] {
                const auto* current = impl_->graph.metadata("default");
                return !current || current->values.count({0, "default.audio.sink"}) ||
                       std::chrono::steady_clock::now() >= settled;
            },
            std::chrono::milliseconds(1000));
        auto name = impl_->graph.defaultSinkName();
        const PipeWireGraph::Node* node = name ? impl_->graph.deviceNamed(*name) : nullptr;
        if (!node) return -ENODEV;
        device = impl_->deviceIdFor(*node);
        return 0;
    });
}

OSStatus PipeWireHardware::deviceName(AudioObjectID device, std::optional<std::string>& name) {
    name.reset();
    return impl_->call("Read the device's name", [&]() -> OSStatus {
        if (!impl_->deviceKeys.count(device)) return -ENODEV;
        if (int result = impl_->ensureConnected(); result < 0) return result;
        if (int result = impl_->roundtrip("the graph"); result < 0) return result;
        const auto* node = impl_->deviceNode(device);
        if (!node) return -ENODEV;
        for (const char* key : {PW_KEY_NODE_DESCRIPTION, PW_KEY_NODE_NICK, PW_KEY_NODE_NAME}) {
            std::string text = node->property(key);
            if (!text.empty()) {
                name = text;
                break;
            }
        }
        return 0;
    });
}

OSStatus PipeWireHardware::deviceUID(AudioObjectID device, std::optional<std::string>& uid) {
    uid.reset();
    return impl_->call("Read the device's identifier", [&]() -> OSStatus {
        if (!impl_->deviceKeys.count(device)) return -ENODEV;
        if (int result = impl_->ensureConnected(); result < 0) return result;
        if (int result = impl_->roundtrip("the graph"); result < 0) return result;
        const auto* node = impl_->deviceNode(device);
        if (!node) return -ENODEV;
        std::string text = node->property(PW_KEY_NODE_NAME);
        if (!text.empty()) uid = text;
        return 0;
    });
}

OSStatus PipeWireHardware::deviceIsAlive(AudioObjectID device, uint32_t& alive) {
    alive = 0;
    return impl_->call("Read whether the device lives", [&]() -> OSStatus {
        if (!impl_->deviceKeys.count(device)) return -ENODEV;
        if (int result = impl_->ensureConnected(); result < 0) return result;
        if (int result = impl_->freshen("the graph"); result < 0) return result;
        const auto* node = impl_->deviceNode(device);
        alive = node && node->state != PW_NODE_STATE_ERROR ? 1 : 0;
        return 0;
    });
}

OSStatus PipeWireHardware::deviceNominalSampleRate(AudioObjectID device, double& rate) {
    rate = 0;
    return impl_->call("Read the device's rate", [&]() -> OSStatus {
        if (!impl_->deviceKeys.count(device)) return -ENODEV;
        if (int result = impl_->ensureConnected(); result < 0) return result;
        int status = 0;
        const auto* node = impl_->refreshedDevice(device, status);
        if (!node) return status;
        auto found = impl_->graph.rateOf(*node);
        if (!found) return -ENODATA;
        rate = *found;
        return 0;
    });
}

OSStatus PipeWireHardware::processObject(pid_t pid, AudioObjectID& object) {
    object = kAudioObjectUnknown;
    return impl_->call("Find the process", [&]() -> OSStatus {
        if (int result = impl_->ensureConnected(); result < 0) return result;
        if (int result = impl_->roundtrip("the graph"); result < 0) return result;
        if (!impl_->graph.processHasAudio(pid)) return 0;
        auto known = impl_->processIds.find(pid);
        if (known != impl_->processIds.end()) {
            object = known->second;
            return 0;
        }
        AudioObjectID id = impl_->nextObject++;
        impl_->processIds[pid] = id;
        impl_->processPids[id] = pid;
        object = id;
        return 0;
    });
}

OSStatus PipeWireHardware::createProcessTap(const TapDescription& description, AudioObjectID& tap) {
    tap = kAudioObjectUnknown;
    return impl_->call("Create the tap", [&]() -> OSStatus {
        std::set<pid_t> excluded;
        if (int result = impl_->excludedPids(description, excluded); result < 0) return result;
        if (int result = impl_->ensureConnected(); result < 0) return result;
        auto entry = std::make_unique<Impl::Tap>();
        entry->id = impl_->nextObject++;
        entry->description = description;
        entry->excluded = std::move(excluded);
        entry->uid = "veltrane-tap-" + std::to_string(getpid()) + "-" + std::to_string(entry->id);
        tap = entry->id;
        impl_->taps[tap] = std::move(entry);
        return 0;
    });
}

OSStatus PipeWireHardware::destroyProcessTap(AudioObjectID tap) {
    return impl_->call("Destroy the tap", [&]() -> OSStatus {
        Impl::Tap* entry = impl_->tap(tap);
        if (!entry) return -ENOENT;
        if (entry->aggregate != 0) return -EBUSY;  // a route still reads it
        impl_->taps.erase(tap);
        return 0;
    });
}

OSStatus PipeWireHardware::tapUID(AudioObjectID tap, std::optional<std::string>& uid) {
    uid.reset();
    return impl_->call("Read the tap's identifier", [&]() -> OSStatus {
        Impl::Tap* entry = impl_->tap(tap);
        if (!entry) return -ENOENT;
        uid = entry->uid;
        return 0;
    });
}

OSStatus PipeWireHardware::setTapDescription(AudioObjectID tap, const TapDescription& description) {
    return impl_->call("Update the tap", [&]() -> OSStatus {
        Impl::Tap* entry = impl_->tap(tap);
        if (!entry) return -ENOENT;
        std::set<pid_t> excluded;
        if (int result = impl_->excludedPids(description, excluded); result < 0) return result;
        entry->description = description;
        entry->excluded = std::move(excluded);
        // Mute and unmute are the cancellation flag: they take effect at the next cycle.
        if (Impl::Aggregate* route = impl_->aggregate(entry->aggregate); route && route->node)
            route->node->setCancelling(impl_->tapMuted(*entry));
        if (!impl_->core || impl_->broken) return 0;  // nothing of ours left on the server to change
        impl_->reconcile();
        return 0;
    });
}

OSStatus PipeWireHardware::tappedStreamCount(AudioObjectID tap, uint32_t& count) {
    count = 0;
    return impl_->call("Count the captured streams", [&]() -> OSStatus {
        Impl::Tap* entry = impl_->tap(tap);
        if (!entry) return -ENOENT;
        if (impl_->core && !impl_->broken) impl_->reconcile();
        count = static_cast<uint32_t>(entry->streams.size());
        return 0;
    });
}

OSStatus PipeWireHardware::createAggregateDevice(const AggregateDeviceDescription& description,
                                                 AudioObjectID& device) {
    device = kAudioObjectUnknown;
    return impl_->call("Create the route", [&]() -> OSStatus {
        if (description.mainSubDevice.empty()) return -ENODEV;
        for (const auto& sub : description.subDevices)
            if (sub != description.mainSubDevice) return -ENOTSUP;  // one output device per route
        if (description.taps.size() > 1) return -ENOTSUP;
        Impl::Tap* attached = nullptr;
        for (const auto& entry : description.taps) {
            for (auto& [id, tap] : impl_->taps)
                if (tap->uid == entry.uid) attached = tap.get();
            if (!attached) return -ENOENT;
            if (attached->aggregate != 0) return -EBUSY;
        }
        if (int result = impl_->ensureConnected(); result < 0) return result;
        if (int result = impl_->roundtrip("the graph"); result < 0) return result;
        const PipeWireGraph::Node* output = impl_->graph.deviceNamed(description.mainSubDevice);
        if (!output) return -ENODEV;

        auto route = std::make_unique<Impl::Aggregate>();
        route->id = impl_->nextObject++;
        route->description = description;
        route->device = impl_->deviceIdFor(*output);
        std::string nodeName =
            description.uid.empty() ? "veltrane-route-" + std::to_string(route->id) : description.uid;
        route->node = std::make_unique<PipeWireRouteNode>(impl_->core, route->id, nodeName, description.name,
                                                          &Impl::onGraphChange, impl_.get());
        if (int result = route->node->connect(); result < 0) return result;
        PipeWireRouteNode* node = route->node.get();
        bool ready = impl_->waitUntil("the route's ports", [&] {
            if (impl_->broken || node->failed()) return true;
            uint32_t id = node->nodeId();
            return id != PW_ID_ANY && impl_->graph.ports(id, false).size() == 2 &&
                   impl_->graph.ports(id, true).size() == 2;
        });
        if (impl_->broken) return -EPIPE;
        if (!ready) return -ETIMEDOUT;
        if (node->failed()) return -EIO;

        AudioObjectID id = route->id;
        impl_->aggregates[id] = std::move(route);
        Impl::Aggregate& entry = *impl_->aggregates[id];
        if (attached) {
            attached->aggregate = id;
            entry.tap = attached->id;
        }
        auto undo = [&](OSStatus failure) {
            impl_->destroyAggregate(entry);
            impl_->aggregates.erase(id);
            impl_->roundtrip("the server to release the route");
            return failure;
        };
        impl_->reconcile();
        if (int sync = impl_->roundtrip("the route's links"); sync < 0) return undo(sync);
        // The route is usable once its outputs reach the device.
        PipeWireTapLinks::Route view{id, entry.node->nodeId(), 0, false, nullptr};
        bool linked = impl_->waitUntil("the route's links to the device", [&] {
            const auto* target = impl_->deviceNode(entry.device);
            if (impl_->broken || !entry.node || !target) return true;
            view.device = target->id;
            return impl_->tapLinks.outputLinksUp(view, impl_->graph) >= 2;
        });
        if (impl_->broken) return undo(-EPIPE);
        if (!impl_->deviceNode(entry.device)) return undo(-ENODEV);
        if (!linked) return undo(-ETIMEDOUT);
        device = id;
        return 0;
    });
}

OSStatus PipeWireHardware::destroyAggregateDevice(AudioObjectID device) {
    return impl_->call("Destroy the route", [&]() -> OSStatus {
        Impl::Aggregate* route = impl_->aggregate(device);
        if (!route) return -ENOENT;
        if (route->proc != 0 || !route->listeners.empty()) return -EBUSY;  // they go first
        impl_->destroyAggregate(*route);
        impl_->aggregates.erase(device);
        // Released on our side whatever the server answers: it carries out our
        // requests in order once it answers again, or a lost connection took
        // our objects with it. Nothing is left that a retry could release.
        if (impl_->core && !impl_->broken) impl_->roundtrip("the server to release the route");
        return 0;
    });
}

OSStatus PipeWireHardware::streamFormat(AudioObjectID device, Scope scope, AudioStreamBasicDescription& format) {
    format = {};
    return impl_->call("Read the route's format", [&]() -> OSStatus {
        if (!impl_->aggregate(device)) return -ENOENT;
        if (int result = impl_->ensureConnected(); result < 0) return result;
        Impl::Aggregate* route = impl_->aggregate(device);
        if (!route || !route->node) return -ENODEV;
        if (route->node->failed()) return -EIO;
        int status = 0;
        const auto* output = impl_->refreshedDevice(route->device, status);
        if (!output) return status;
        auto rate = impl_->graph.rateOf(*output);
        if (!rate) return -ENODATA;
        // Split stereo: one mono float buffer per channel.
        format.mSampleRate = *rate;
        format.mFormatID = kAudioFormatLinearPCM;
        format.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
        format.mBytesPerPacket = 4;
        format.mFramesPerPacket = 1;
        format.mBytesPerFrame = 4;
        // The tap is stereo; the output side is what the device plays, as the
        // route feeds only its first two channels.
        format.mChannelsPerFrame = scope == Scope::Input ? 2 : impl_->graph.channelsOf(*output);
        format.mBitsPerChannel = 32;
        return 0;
    });
}

OSStatus PipeWireHardware::createIOProc(AudioObjectID device, VLIOProc proc, void* clientData, IOProcID& id) {
    id = 0;
    return impl_->call("Create the procedure", [&]() -> OSStatus {
        Impl::Aggregate* route = impl_->aggregate(device);
        if (!route) return -ENOENT;
        if (!proc) return -EINVAL;
        if (!route->node) return -ENODEV;
        if (route->proc != 0) return -EBUSY;  // one procedure per route
        route->node->setProc(proc, clientData);
        route->proc = impl_->nextHandle++;
        id = route->proc;
        return 0;
    });
}

OSStatus PipeWireHardware::destroyIOProc(AudioObjectID device, IOProcID id) {
    return impl_->call("Destroy the procedure", [&]() -> OSStatus {
        Impl::Aggregate* route = impl_->aggregate(device);
        if (!route || id == 0 || route->proc != id) return -ENOENT;
        if (int result = impl_->stopProc(*route); result < 0) return result;
        route->started = false;
        if (route->node) {
            route->node->clearProc();
            // A cycle that read the old procedure before it was cleared may still
            // be about to look at the running flag: let it pass before a new
            // procedure and a new client can be set and started.
            impl_->waitUntil("the route's last cycle", [&] { return route->node->idle(); });
        }
        route->proc = 0;
        impl_->updateHeartbeat();
        impl_->reconcile();
        return 0;
    });
}

OSStatus PipeWireHardware::startDevice(AudioObjectID device, IOProcID id) {
    return impl_->call("Start the route", [&]() -> OSStatus {
        Impl::Aggregate* route = impl_->aggregate(device);
        if (!route || id == 0 || route->proc != id) return -ENOENT;
        if (int result = impl_->ensureConnected(); result < 0) return result;
        route = impl_->aggregate(device);
        if (!route || !route->node) return -ENODEV;
        if (route->node->failed()) return -EIO;
        if (!impl_->deviceNode(route->device)) return -ENODEV;
        route->started = true;
        route->cyclesAtBeat = route->node->cycles();
        route->node->setRunning(true);
        impl_->updateHeartbeat();
        impl_->reconcile();
        return impl_->roundtrip("the server to start the route");
    });
}

OSStatus PipeWireHardware::stopDevice(AudioObjectID device, IOProcID id) {
    return impl_->call("Stop the route", [&]() -> OSStatus {
        Impl::Aggregate* route = impl_->aggregate(device);
        if (!route || id == 0 || route->proc != id) return -ENOENT;
        int result = impl_->stopProc(*route);
        route->started = false;
        impl_->updateHeartbeat();
        if (impl_->core && !impl_->broken) impl_->reconcile();
        return result;
    });
}

OSStatus PipeWireHardware::addOverloadListener(AudioObjectID device, Executor executor,
                                               std::function<void()> listener, ListenerID& id) {
    id = 0;
    return impl_->call("Add the overload listener", [&]() -> OSStatus {
        Impl::Aggregate* route = impl_->aggregate(device);
        if (!route) return -ENOENT;
        if (!executor || !listener) return -EINVAL;
        if (!route->node) return -ENODEV;
        Impl::Listener entry;
        entry.id = impl_->nextHandle++;
        entry.executor = std::move(executor);
        entry.state = std::make_shared<Impl::ListenerState>();
        entry.state->listener = std::move(listener);
        entry.posted = route->node->missedCycles();
        id = entry.id;
        route->listeners.push_back(std::move(entry));
        return 0;
    });
}

OSStatus PipeWireHardware::removeOverloadListener(AudioObjectID device, ListenerID id) {
    return impl_->call("Remove the overload listener", [&]() -> OSStatus {
        Impl::Aggregate* route = impl_->aggregate(device);
        if (!route) return -ENOENT;
        auto found = std::find_if(route->listeners.begin(), route->listeners.end(),
                                  [&](const Impl::Listener& entry) { return entry.id == id; });
        if (found == route->listeners.end()) return -ENOENT;
        found->state->active.store(false);
        route->listeners.erase(found);
        return 0;
    });
}

OSStatus PipeWireHardware::setApplicationRule(const ApplicationRule& rule) {
    {
        std::lock_guard guard(impl_->ruleLock);
        impl_->nextRule = rule;
    }
    impl_->schedulePass();
    return 0;
}

OSStatus PipeWireHardware::watchApplications(Executor executor, ApplicationsListener listener, ListenerID& id) {
    id = 0;
    return impl_->call("Watch the applications", [&]() -> OSStatus {
        if (!executor || !listener) return -EINVAL;
        Impl::ApplicationsWatcher watcher;
        watcher.id = impl_->nextHandle++;
        watcher.executor = std::move(executor);
        watcher.state = std::make_shared<Impl::ListenerState>();
        watcher.listener = std::move(listener);
        id = watcher.id;
        impl_->applicationWatchers.push_back(std::move(watcher));
        // Kept without a server too: told once a later call connects.
        if (impl_->ensureConnected() == 0) impl_->reconcile();
        return 0;
    });
}

OSStatus PipeWireHardware::stopWatchingApplications(ListenerID id) {
    return impl_->call("Stop watching the applications", [&]() -> OSStatus {
        auto& watchers = impl_->applicationWatchers;
        auto found = std::find_if(watchers.begin(), watchers.end(),
                                  [&](const Impl::ApplicationsWatcher& entry) { return entry.id == id; });
        if (found == watchers.end()) return -ENOENT;
        found->state->active.store(false);
        watchers.erase(found);
        return 0;
    });
}

OSStatus PipeWireHardware::playingApplications(PlayingApplications& applications) {
    applications.clear();
    return impl_->call("List the applications", [&]() -> OSStatus {
        if (int result = impl_->ensureConnected(); result < 0) return result;
        // What binding the newest streams and clients told.
        if (int result = impl_->roundtrip("the graph"); result < 0) return result;
        if (int result = impl_->roundtrip("the streams' properties"); result < 0) return result;
        {
            std::lock_guard guard(impl_->ruleLock);
            if (impl_->nextRule) impl_->rule = *impl_->nextRule;
        }
        applications = veltrane::playingApplications(impl_->graph, impl_->rule, impl_->ownStreams());
        return 0;
    });
}

OSStatus PipeWireHardware::routeCounters(AudioObjectID device, RouteCounters& counters) {
    counters = {};
    return impl_->call("Read the route's counters", [&]() -> OSStatus {
        Impl::Aggregate* route = impl_->aggregate(device);
        if (!route) return -ENOENT;
        if (!route->node) return -ENODEV;
        counters.cycles = route->node->cycles();
        counters.missedCycles = route->node->missedCycles();
        counters.quantum = route->node->quantum();
        counters.rate = route->node->rate();
        return 0;
    });
}

}  // namespace veltrane
