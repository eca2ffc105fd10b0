// SPDX-License-Identifier: GPL-3.0-or-later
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

// errno is read before anything else can overwrite it. The result is negative as long as the
// fallback is positive: with errno at 0 and ECONNREFUSED as the fallback it is -ECONNREFUSED, so a
// failure cannot come out as 0 and pass for success.
int negativeErrno(int fallback) {
    int error = errno;
    return -(error > 0 ? error : fallback);
}

// Holds the loop's lock for a scope. While it is held the loop's thread dispatches no events, so
// the graph and the maps stand still, except inside waitUntil, which lets go of the lock while it
// sleeps.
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

// State behind the interface. Operations reach it through call() with the loop's lock held, and
// event handlers run on the loop under the same lock. The exceptions are the output ring pointer,
// which is atomic, and the next application rule, which has its own mutex. Routes and captures
// outlive a lost connection as entries here, though what they had on the server does not.
struct PipeWireHardware::Impl {
    explicit Impl(PipeWireHardwareOptions options);
    ~Impl();

    // Read by every route's realtime cycle.
    std::atomic<OutputRing*> outputRing{nullptr};

    // ---- Audio objects handed out.
    struct Capture {
        ObjectId id = 0;
        CaptureDescription description;
        // The process ids behind description.excludedClients, resolved when the capture is created
        // or updated. They are kept beside the description so that a pass need not look them up
        // again.
        std::set<pid_t> excluded;
        std::string identifier;
        // 0 while no route reads the capture. createRoute sets it and releaseRoute clears it;
        // while it is set, the capture can neither be destroyed nor be attached to a second route.
        ObjectId route = 0;
        std::set<uint32_t> streams;  // captured: mirrored into the route
    };
    // Shared between a listener's entry and the work already handed to its executor. Removing the
    // entry clears the flag, so work still queued at that moment runs later, finds the flag false
    // and calls nobody; the shared pointer keeps the flag alive until then.
    struct ListenerState {
        std::atomic<bool> active{true};
        std::function<void()> listener;
    };
    struct Listener {
        ListenerId id = 0;
        Executor executor;
        std::shared_ptr<ListenerState> state;
        // How many of the node's missed cycles this listener has been told of. It starts at the
        // node's count at registration, so earlier overloads are not reported to a new listener.
        uint64_t posted = 0;
    };
    struct Route {
        ObjectId id = 0;
        RouteDescription description;
        ObjectId device = 0;
        ObjectId capture = 0;
        std::unique_ptr<PipeWireRouteNode> node;  // null once the connection is lost
        CallbackId callback = 0;
        // True from startCallback until the route is stopped or released or the connection is
        // dropped. The heartbeat timer and the muting of the attached capture both depend on it.
        bool started = false;
        std::vector<Listener> listeners;
        // The node's cycle count when the heartbeat last looked. An equal count at the next beat
        // means that no cycle ran in between.
        uint64_t cyclesAtBeat = 0;
    };
    struct ApplicationsWatcher {
        ListenerId id = 0;
        Executor executor;
        std::shared_ptr<ListenerState> state;
        ApplicationsListener listener;
        // Empty until the watcher has been told once, so its first list is posted even when
        // nothing plays.
        std::optional<PlayingApplications> posted;
    };
    // Identifies a device by the connection it was seen in as well as by its serial: a restarted
    // server may give the same serial to another node, and an identifier from before must not lead
    // to that one.
    struct DeviceKey {
        int generation = 0;
        uint64_t serial = 0;
        auto operator<=>(const DeviceKey&) const = default;
    };

    // Every operation: lock the loop, act, wait for the server inside `act`.
    template <typename Act>
    Errno call(const char* operation, Act&& act);

    // ---- Connection
    int ensureConnected();
    void dropConnection();
    int roundtrip(const char* what);
    // A round trip unless one has just ended.
    int freshen(const char* what);
    // Moved forward only by a round trip that succeeded, so a timeout or a lost server never makes
    // the store count as fresh.
    std::chrono::steady_clock::time_point lastRoundtrip;
    bool waitUntil(const char* what, const std::function<bool()>& condition);
    bool waitUntil(const char* what, const std::function<bool()>& condition, std::chrono::milliseconds timeout);
    void wake() { pw_thread_loop_signal(loop, false); }
    void schedulePass();

    // ---- Lookups
    const PipeWireGraph::Node* deviceNode(ObjectId device) const;
    ObjectId deviceIdFor(const PipeWireGraph::Node& node);
    const PipeWireGraph::Node* refreshedDevice(ObjectId device, int& status);
    Route* findRoute(ObjectId id);
    Capture* findCapture(ObjectId id);
    int excludedPids(const CaptureDescription& description, std::set<pid_t>& pids) const;

    // ---- The desired state, applied whenever the graph changes
    void reconcile();
    bool captureMuted(const Capture& capture);
    int stopRunning(Route& route);
    void releaseRoute(Route& route);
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
    // Set when the server is lost and cleared by dropConnection. Until then core stays non-null,
    // so code that talks to the server has to test both.
    bool broken = false;
    // Goes up with each connection made. Device identifiers carry the value they were handed out
    // under, which makes those of an earlier connection stale without touching the maps.
    int generation = 0;
    std::deque<int> doneSeqs;
    // True while reconcile runs; a call that comes back into it meanwhile returns at once.
    bool passing = false;
    std::string gaveUpOn;  // the wait that ran out during the current call

    PipeWireGraph graph{&Impl::onGraphChange, this};
    PipeWireTapLinks tapLinks{&Impl::onGraphChange, this};

    // Both counters start at 1 because 0 stands for none in the fields that refer to a route, a
    // capture or a callback. Callbacks and listeners of both kinds draw on the second one, so
    // their handles never coincide within one instance.
    ObjectId nextObject = 1;
    uint64_t nextHandle = 1;
    // Two directions of one mapping, filled together by deviceIdFor. Entries stay after a device
    // or a connection has gone: a known identifier whose device is missing can then be told from
    // one that was never handed out.
    std::map<ObjectId, DeviceKey> deviceKeys;
    std::map<DeviceKey, ObjectId> deviceIds;
    // Process identifiers and pids, also filled as a pair. They do not depend on the connection,
    // so a capture's excluded clients still resolve after a reconnect.
    std::map<ObjectId, pid_t> processPids;
    std::map<pid_t, ObjectId> processIds;
    std::map<ObjectId, std::unique_ptr<Capture>> captures;
    std::map<ObjectId, std::unique_ptr<Route>> routes;

    // The application rule, handed over from any thread and taken up by the
    // next pass on the loop.
    std::mutex ruleLock;
    std::optional<ApplicationRule> nextRule;  // under ruleLock
    ApplicationRule rule;
    std::vector<ApplicationsWatcher> applicationWatchers;
    // The list as last made, and from what: made again only when those change.
    struct Listed {
        // The graph's streamsRevision when the list was made. Together with the rule and our own
        // processes it decides whether the list still holds, without walking the graph again.
        uint64_t revision = 0;
        ApplicationRule rule;
        std::set<pid_t> own;
        PlayingApplications applications;
    };
    std::optional<Listed> listed;
};

// Runs one operation under the loop's lock and returns its status. Executors called from in here,
// such as those for overloads, are therefore called with the lock held. The lock does not make the
// operation atomic: each wait inside act releases it, so other calls and events can come in
// between.
template <typename Act>
Errno PipeWireHardware::Impl::call(const char* operation, Act&& act) {
    Locked lock(loop);
    // From our own loop (an executor that runs work inline) a wait could never end.
    if (pw_thread_loop_in_thread(loop)) return -EDEADLK;
    gaveUpOn.clear();
    postOverloads();
    Errno status = act();
    // -ENOENT and -EINVAL are answers about the caller's arguments and are not logged. Other
    // failures are, with the wait that ran out if there was one; gaveUpOn was cleared above, so it
    // cannot name a wait from an earlier call.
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
    // Started last: the context and both sources are set up while no other thread runs the loop,
    // so the lines above need no lock.
    pw_thread_loop_start(loop);
}

// Takes everything down from the sound outwards: the routes stop, their links and nodes go, the
// server confirms, the connection closes, and only then does the loop's thread end. The context
// and the loop go last because the rest was built on them.
PipeWireHardware::Impl::~Impl() {
    if (!loop) return;
    {
        Locked lock(loop);
        if (core && !broken) {
            // All routes are silenced before the first one is taken apart. releaseRoute stops its
            // route once more, which costs little when the node is already idle.
            for (auto& [id, route] : routes) {
                stopRunning(*route);
                route->started = false;
            }
            for (auto& [id, route] : routes) releaseRoute(*route);
            roundtrip("the server to release the routes");
        }
        dropConnection();
        routes.clear();
        captures.clear();
    }
    // The lock must be free here, which is why the block above ends first: stopping joins the
    // loop's thread, and that thread needs the lock to finish. The sources are destroyed
    // afterwards, when no thread can still be dispatching them.
    pw_thread_loop_stop(loop);
    if (passEvent) pw_loop_destroy_source(pw_thread_loop_get_loop(loop), passEvent);
    if (heartbeatTimer) pw_loop_destroy_source(pw_thread_loop_get_loop(loop), heartbeatTimer);
    if (context) pw_context_destroy(context);
    pw_thread_loop_destroy(loop);
}

// Connects when an operation first needs the server, and again after a loss. Routes from a lost
// connection stay in the map without a node, and the waits in here release the lock; a caller
// holding a Route pointer has to look it up again afterwards.
int PipeWireHardware::Impl::ensureConnected() {
    if (!loop || !context) return -ENOMEM;
    if (core && broken) dropConnection();
    if (core) return 0;
    struct pw_properties* props = pw_properties_new(PW_KEY_APP_NAME, options.applicationName.c_str(), nullptr);
    // Cleared so that a value left by some earlier call is not taken for the reason of this
    // failure.
    errno = 0;
    core = pw_context_connect(context, props, 0);
    if (!core) {
        int status = negativeErrno(ECONNREFUSED);
        routeLog(RouteLogLevel::Debug, std::string("No PipeWire server to connect to: ") + std::strerror(-status));
        return status;
    }
    // From here on deviceNode answers null for identifiers given out under the connection before.
    ++generation;
    static const struct pw_core_events coreEvents {
        .version = PW_VERSION_CORE_EVENTS,
        .done = &Impl::onCoreDone,
        .error = &Impl::onCoreError,
    };
    pw_core_add_listener(core, &coreListener, &coreEvents, this);
    registry = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
    // The lock has been held since the connect, so no event has been dispatched yet: the graph is
    // listening before the first global can arrive.
    graph.follow(registry);
    // The first answer brings the globals, the second what binding them told.
    int result = roundtrip("the server's first answer");
    if (result == 0) result = roundtrip("the objects the server announced");
    // A half-made connection is taken down again, which leaves core null, so that the next
    // operation starts over instead of working on an incomplete graph.
    if (result < 0) {
        dropConnection();
    } else {
        routeLog(RouteLogLevel::Info, "Connected to the PipeWire server.");
    }
    return result;
}

// Leaves the object as if it had never connected, but keeps the routes, captures, watchers and
// identifiers. Routes lose their node, and calls that need one then answer -ENODEV until the
// caller destroys the route. It waits for the last cycles, so it must not run on the loop's own
// thread.
void PipeWireHardware::Impl::dropConnection() {
    for (auto& [id, route] : routes) {
        if (route->node) {
            route->node->setRunning(false);
            waitUntil("the route's last cycle", [&node = route->node] { return node->idle(); });
            route->node.reset();
        }
        route->started = false;
    }
    updateHeartbeat();
    for (auto& [id, capture] : captures) capture->streams.clear();
    // Has to come while core is still set, as that tells a connection being lost from one that
    // never was. Watchers whose last list was already empty are not told again.
    if (core) postApplications(false);  // nothing plays that we could still see
    // Our proxies go before the connection that carries them.
    tapLinks.forget();
    graph.forget();
    if (registry) {
        pw_proxy_destroy(reinterpret_cast<struct pw_proxy*>(registry));
        registry = nullptr;
    }
    if (core) {
        // Unhooked before the disconnect, so that no late done or error event reaches the handlers
        // of a connection that is going away.
        spa_hook_remove(&coreListener);
        pw_core_disconnect(core);
        core = nullptr;
    }
    broken = false;
    // A new connection counts its round trips afresh; an old number left here could pass for the
    // answer to a new request.
    doneSeqs.clear();
}

// Asks the server for a sign and waits for it. Requests and events keep their order, so once the
// answer is here the events sent before it have been taken into the graph. The wait releases the
// lock: node pointers obtained before the call may be dangling after it and must be looked up
// again.
int PipeWireHardware::Impl::roundtrip(const char* what) {
    if (!core) return -ENOTCONN;
    if (broken) return -EPIPE;
    int seq = pw_core_sync(core, PW_ID_CORE, 0);
    if (seq < 0) return seq;
    bool done = waitUntil(
        what, [&] { return broken || std::find(doneSeqs.begin(), doneSeqs.end(), seq) != doneSeqs.end(); });
    // The wait also ends when the connection breaks, so this is tested before done is believed.
    if (broken) return -EPIPE;
    if (done) lastRoundtrip = std::chrono::steady_clock::now();
    return done ? 0 : -ETIMEDOUT;
}

// Suits reads that come in a bunch. With a round trip ended at 0 ms, a read at 6 ms is answered
// from the store, while one at 10 ms or later asks the server again.
int PipeWireHardware::Impl::freshen(const char* what) {
    if (core && !broken && std::chrono::steady_clock::now() - lastRoundtrip < kFreshFor) return 0;
    return roundtrip(what);
}

bool PipeWireHardware::Impl::waitUntil(const char* what, const std::function<bool()>& condition) {
    return waitUntil(what, condition, options.timeout);
}

// Sleeps on the loop's condition until the given condition holds or the time is up. The caller
// must hold the lock, which is free during each sleep and held again whenever the condition runs,
// so the condition may read the graph but must find its objects anew each time. With a timeout of
// 12 ms and no signals it looks at about 0, 5 and 10 ms and a last time at 12 ms.
bool PipeWireHardware::Impl::waitUntil(const char* what, const std::function<bool()>& condition,
                                       std::chrono::milliseconds timeout) {
    struct timespec deadline {};
    pw_thread_loop_get_time(loop, &deadline, static_cast<int64_t>(timeout.count()) * SPA_NSEC_PER_MSEC);
    while (!condition()) {
        struct timespec step {};
        // Wake up now and then as well: a callback finishing its cycle does not signal.
        pw_thread_loop_get_time(loop, &step, 5 * SPA_NSEC_PER_MSEC);
        // Both times are absolute: seconds decide first and nanoseconds break the tie. The last
        // step is cut to the deadline exactly, and the equality below recognises it by that.
        if (step.tv_sec > deadline.tv_sec || (step.tv_sec == deadline.tv_sec && step.tv_nsec > deadline.tv_nsec))
            step = deadline;
        int result = pw_thread_loop_timed_wait_full(loop, &step);
        if (result == -ETIMEDOUT && step.tv_sec == deadline.tv_sec && step.tv_nsec == deadline.tv_nsec) {
            // The condition may have come true during the last sleep without a signal, so it is
            // asked once more before giving up.
            if (condition()) return true;
            gaveUpOn = what;
            routeLog(RouteLogLevel::Debug, "Gave up after " + std::to_string(timeout.count()) +
                                               " ms waiting for " + what + ".");
            return false;
        }
    }
    return true;
}

// Needs no lock, as signalling an event source is allowed from any thread. Signals that come
// before the loop gets to them are taken up by one pass, so a burst of changes does not cost a
// pass each.
void PipeWireHardware::Impl::schedulePass() {
    if (passEvent) pw_loop_signal_event(pw_thread_loop_get_loop(loop), passEvent);
}

void PipeWireHardware::Impl::onPass(void* data, uint64_t) {
    auto* self = static_cast<Impl*>(data);
    self->reconcile();
    self->postOverloads();
}

// The reconciliation is left to a later turn of the loop, because this is called while the graph
// or the links are still in the middle of a change. The wake lets a thread in waitUntil look at
// once instead of at the end of its 5 ms step.
void PipeWireHardware::Impl::onGraphChange(void* data) {
    auto* self = static_cast<Impl*>(data);
    self->schedulePass();
    self->wake();
}

void PipeWireHardware::Impl::onCoreDone(void* data, uint32_t id, int seq) {
    auto* self = static_cast<Impl*>(data);
    if (id != PW_ID_CORE) return;
    // A list and not just the last number: waits release the lock, so several threads can have a
    // round trip under way at the same time. The newest 32 answers are kept.
    self->doneSeqs.push_back(seq);
    while (self->doneSeqs.size() > 32) self->doneSeqs.pop_front();
    self->wake();
}

// Only a broken pipe on the core object counts as losing the server; other errors just wake the
// waiting threads. Nothing is taken down here, since dropConnection waits for the loop and this
// already runs on it. The next operation that needs the server does it in ensureConnected.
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
const PipeWireGraph::Node* PipeWireHardware::Impl::deviceNode(ObjectId device) const {
    auto key = deviceKeys.find(device);
    // An identifier made under generation 1 for serial 57 finds nothing under generation 2, even
    // if some node there has serial 57 as well.
    if (key == deviceKeys.end() || key->second.generation != generation) return nullptr;
    const PipeWireGraph::Node* node = graph.nodeWithSerial(key->second.serial);
    return node && node->isDevice() ? node : nullptr;
}

// Within one connection the same node gets the same identifier each time. After a reconnect it
// gets a new one, as the generation is part of the key.
ObjectId PipeWireHardware::Impl::deviceIdFor(const PipeWireGraph::Node& node) {
    DeviceKey key{generation, node.serial};
    auto found = deviceIds.find(key);
    if (found != deviceIds.end()) return found->second;
    ObjectId id = nextObject++;
    deviceIds[key] = id;
    deviceKeys[id] = key;
    return id;
}

// The device's node with its negotiated format read afresh; null, with the
// status, when the server does not answer or the device went meanwhile (the
// round trip lets the registry drop the node, so look it up again).
const PipeWireGraph::Node* PipeWireHardware::Impl::refreshedDevice(ObjectId device, int& status) {
    const PipeWireGraph::Node* node = deviceNode(device);
    status = node ? 0 : -ENODEV;
    if (!node) return nullptr;
    // The same freshness limit as in freshen, tested before the format is requested, so that a
    // fresh store costs neither the request nor the wait.
    if (std::chrono::steady_clock::now() - lastRoundtrip < kFreshFor && core && !broken) return node;
    // Requested ahead of the round trip, so that the device's answer arrives before the server's
    // sign.
    graph.refreshFormat(node->id);
    if (int result = roundtrip("the device's format"); result < 0) {
        status = result;
        return nullptr;
    }
    node = deviceNode(device);
    status = node ? 0 : -ENODEV;
    return node;
}

PipeWireHardware::Impl::Route* PipeWireHardware::Impl::findRoute(ObjectId id) {
    auto found = routes.find(id);
    return found == routes.end() ? nullptr : found->second.get();
}

PipeWireHardware::Impl::Capture* PipeWireHardware::Impl::findCapture(ObjectId id) {
    auto found = captures.find(id);
    return found == captures.end() ? nullptr : found->second.get();
}

// Stops at the first identifier that no process is known for and may leave pids partly filled. The
// callers pass a set of their own and use it only on success.
int PipeWireHardware::Impl::excludedPids(const CaptureDescription& description, std::set<pid_t>& pids) const {
    for (ObjectId process : description.excludedClients) {
        auto pid = processPids.find(process);
        if (pid == processPids.end()) return -ENOENT;
        pids.insert(pid->second);
    }
    return 0;
}

// ============================================================== the desired state

bool PipeWireHardware::Impl::captureMuted(const Capture& capture) {
    if (!capture.description.muted) return false;
    // A capture without a route carries 0 here, which no route has, so it is never muted.
    Route* route = findRoute(capture.route);
    // Muted only while the capture is read: the callback runs.
    return route && route->node && route->started;
}

// Brings links, cancellation and the watchers' lists in line with the graph and the routes as they
// are now. It works from the whole state rather than from a single change, so it can be called
// after anything and as often as needed. Without a server it returns before the new rule is taken,
// which leaves the rule for the first pass after connecting.
void PipeWireHardware::Impl::reconcile() {
    if (!core || broken || passing) return;
    passing = true;
    {
        std::lock_guard guard(ruleLock);
        // Moving out of an optional does not empty it, hence the reset that follows; otherwise the
        // next pass would take up a moved-from rule.
        if (nextRule) rule = std::move(*nextRule);
        nextRule.reset();
    }
    std::vector<PipeWireTapLinks::Route> wanted;
    for (auto& [id, route] : routes) {
        if (!route->node) continue;
        const PipeWireGraph::Node* device = deviceNode(route->device);
        Capture* attached = findCapture(route->capture);
        // A device that is gone goes in as id 0. The route stays in the list so that apply still
        // sees it.
        wanted.push_back({id, route->node->nodeId(), device ? device->id : 0u, attached != nullptr,
                          attached ? &attached->excluded : nullptr, &rule});
    }
    auto captured = tapLinks.apply(core, graph, wanted);
    // The lookup gives an empty set where the result has nothing for a route, so a capture that is
    // not attached ends up with no streams.
    for (auto& [id, entry] : captures) entry->streams = captured[entry->route];
    for (auto& [id, route] : routes) {
        if (!route->node) continue;
        Capture* attached = findCapture(route->capture);
        // After the links on purpose: cancellation begins once apply has dealt with the links. A
        // route without a muted, running capture is set back to false on every pass.
        route->node->setCancelling(attached && captureMuted(*attached));
    }
    postApplications();
    passing = false;
}

// What counts as ours: this process, and the processes excluded by any capture, whether or not a
// route reads that capture.
OwnStreams PipeWireHardware::Impl::ownStreams() const {
    OwnStreams own;
    own.processes.insert(getpid());
    for (const auto& [id, entry] : captures) own.processes.insert(entry->excluded.begin(), entry->excluded.end());
    if (const char* binary = pw_get_prgname()) own.binary = binary;
    return own;
}

// To each watcher, when what plays has changed since it was last told.
void PipeWireHardware::Impl::postApplications(bool connected) {
    if (applicationWatchers.empty()) return;
    PlayingApplications now;
    // Without a connection the list stays empty and the cached one is dropped, so that it is made
    // afresh after a reconnect.
    if (connected && core && !broken) {
        OwnStreams own = ownStreams();
        if (!listed || listed->revision != graph.streamsRevision() || listed->rule != rule ||
            listed->own != own.processes)
            listed = Listed{graph.streamsRevision(), rule, own.processes, veltrane::playingApplications(graph, rule, own)};
        now = listed->applications;
    } else {
        listed.reset();
    }
    for (auto& watcher : applicationWatchers) {
        if (watcher.posted && *watcher.posted == now) continue;
        watcher.posted = now;
        auto state = watcher.state;
        // The work carries its own copies of the listener and the list and never refers to the
        // watcher, which may be erased before the executor gets to it.
        watcher.executor([state, listener = watcher.listener, now] {
            if (state->active.load()) listener(now);
        });
    }
}

// Returns once the node reports that no cycle is in progress, or -ETIMEDOUT if that takes longer
// than the configured timeout. It leaves started alone; the callers clear it, as they differ in
// what a timeout means to them.
int PipeWireHardware::Impl::stopRunning(Route& route) {
    if (!route.node) return 0;
    // In this order: a cycle never plays the processed sound without the
    // cancellation, over the original.
    route.node->setRunning(false);
    route.node->setCancelling(false);
    return waitUntil("the route's last cycle", [&] { return route.node->idle(); }) ? 0 : -ETIMEDOUT;
}

// Frees the capture for another route, then lets go of the links before the node they hang on. The
// entry itself stays in routes and the caller erases it; the heartbeat is updated after started is
// cleared, since it counts the started routes.
void PipeWireHardware::Impl::releaseRoute(Route& route) {
    stopRunning(route);
    route.started = false;
    if (Capture* attached = findCapture(route.capture)) {
        attached->route = 0;
        attached->streams.clear();
    }
    tapLinks.release(route.id);
    route.node.reset();
    updateHeartbeat();
}

// Overloads are counted on the data thread and handed on here, from every
// call and every graph event: the watchdog's reads come at least once a second.
void PipeWireHardware::Impl::postOverloads() {
    // The node gives a running total, and each listener gets one call for every overload: with 3
    // posted and 5 missed it is called twice.
    for (auto& [id, route] : routes) {
        if (!route->node) continue;
        uint64_t missed = route->node->missedCycles();
        for (auto& listener : route->listeners) {
            while (listener.posted < missed) {
                // Counted before it is handed over, so that an executor which runs the work inline
                // and comes back here does not post the same overload again.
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
    for (const auto& [id, route] : routes)
        if (route->node && route->started) wanted = true;
    // The timer is touched only when the answer changes. A second route starting does not push
    // back the next beat of the first.
    if (wanted == heartbeatArmed || !heartbeatTimer) return;
    // 1000 ms split into seconds and nanoseconds gives 1 and 0. First expiry and interval are the
    // same; null for both disarms the timer.
    struct timespec value {kHeartbeatNanos / SPA_NSEC_PER_SEC, kHeartbeatNanos % SPA_NSEC_PER_SEC};
    struct timespec interval = value;
    pw_loop_update_timer(pw_thread_loop_get_loop(loop), heartbeatTimer, wanted ? &value : nullptr,
                         wanted ? &interval : nullptr, false);
    heartbeatArmed = wanted;
}

// A route whose graph is not running (nothing plays, the device suspends)
// still tells its callback it lives; a graph that runs but does not call us
// (a stalled server) does not.
void PipeWireHardware::Impl::beat() {
    for (auto& [id, route] : routes) {
        if (!route->node || !route->started) continue;
        uint64_t cycles = route->node->cycles();
        bool sawCycles = cycles != route->cyclesAtBeat;
        route->cyclesAtBeat = cycles;
        // Cycles that ran have shown already that the route lives.
        if (sawCycles) continue;
        const PipeWireGraph::Node* device = deviceNode(route->device);
        // Suppose the count stood at 480 at the last beat and stands there still. If the device is
        // suspended or gone, the silence is expected and the callback is told it lives; if the
        // device is running and the node streaming, cycles ought to have come, and the beat is
        // withheld so that the stall can be noticed.
        bool graphRuns = route->node->streaming() && device && device->state == PW_NODE_STATE_RUNNING;
        if (!graphRuns) route->node->heartbeat();
    }
    postOverloads();
}

void PipeWireHardware::Impl::onHeartbeat(void* data, uint64_t) { static_cast<Impl*>(data)->beat(); }

// ============================================================== the interface

PipeWireHardware::PipeWireHardware(PipeWireHardwareOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

// Defined here, where Impl is complete, as the unique pointer needs that to destroy it.
PipeWireHardware::~PipeWireHardware() = default;

// Goes to the route node class and not to this object, so it is shared by all instances in the
// process.
void PipeWireHardware::setProcessProbe(const ProcessProbe* probe) { PipeWireRouteNode::setProbe(probe); }

// The pointer is swapped first and the cycles are waited for afterwards: a cycle that starts after
// the store finds the new value, so only those already under way can still hold the old ring.
// Setting a ring needs no wait.
void PipeWireHardware::setOutputRing(OutputRing* ring) {
    impl_->outputRing.store(ring, std::memory_order_seq_cst);
    if (ring || !impl_->loop) return;
    // A cycle may still be writing into the old ring: let it end before the
    // ring's owner frees it.
    impl_->call("Remove the output ring", [&]() -> Errno {
        for (auto& [id, route] : impl_->routes)
            if (route->node) impl_->waitUntil("the route's last cycle", [&node = route->node] { return node->idle(); });
        return 0;
    });
}

// Resolves the default in stages: what the metadata holds, then a short wait for an entry still on
// its way, then binding the metadata again. A default that names no device in the graph is
// answered with -ENODEV, like no default at all.
Errno PipeWireHardware::defaultOutput(ObjectId& device) {
    device = kNoObject;
    return impl_->call("Read the default output", [&]() -> Errno {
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
        // Ends as soon as the entry is there, the metadata is gone, or the settling time is over.
        // With a session manager, metadata bound 200 ms ago is given about 800 ms more, and one
        // bound 5 s ago 250 ms; without a session manager the latter is not waited for. The
        // metadata is looked up on each check because it can be replaced during the wait.
        impl_->waitUntil(
            "the default output in the metadata",
            [&] {
                const auto* current = impl_->graph.metadata("default");
                return !current || current->values.count({0, "default.audio.sink"}) ||
                       std::chrono::steady_clock::now() >= settled;
            },
            std::chrono::milliseconds(1000));
        auto name = impl_->graph.defaultSinkName();
        if (!name && impl_->graph.sessionManager()) {
            // The session manager may hold a default this connection missed.
            impl_->graph.rebindMetadata("default");
            impl_->waitUntil(
                "the default output told again",
                [&] {
                    const auto* current = impl_->graph.metadata("default");
                    return !current || current->values.count({0, "default.audio.sink"});
                },
                std::chrono::milliseconds(300));
            name = impl_->graph.defaultSinkName();
        }
        // The name may belong to a sink that has just gone or has not been announced yet, so the
        // metadata alone does not prove a device.
        const PipeWireGraph::Node* node = name ? impl_->graph.deviceNamed(*name) : nullptr;
        if (!node) return -ENODEV;
        device = impl_->deviceIdFor(*node);
        return 0;
    });
}

Errno PipeWireHardware::deviceName(ObjectId device, std::optional<std::string>& name) {
    name.reset();
    return impl_->call("Read the device's name", [&]() -> Errno {
        // An identifier that was never handed out is refused before any connection is made.
        if (!impl_->deviceKeys.count(device)) return -ENODEV;
        if (int result = impl_->ensureConnected(); result < 0) return result;
        if (int result = impl_->roundtrip("the graph"); result < 0) return result;
        const auto* node = impl_->deviceNode(device);
        if (!node) return -ENODEV;
        // The first text that is not empty wins: a device with no description but a nick is called
        // by its nick. If all three are empty the call still succeeds and name stays unset.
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

// Gives node.name without falling back to a description, because this is the key by which
// createRoute finds the device.
Errno PipeWireHardware::deviceNodeName(ObjectId device, std::optional<std::string>& nodeName) {
    nodeName.reset();
    return impl_->call("Read the device's identifier", [&]() -> Errno {
        if (!impl_->deviceKeys.count(device)) return -ENODEV;
        if (int result = impl_->ensureConnected(); result < 0) return result;
        if (int result = impl_->roundtrip("the graph"); result < 0) return result;
        const auto* node = impl_->deviceNode(device);
        if (!node) return -ENODEV;
        std::string text = node->property(PW_KEY_NODE_NAME);
        if (!text.empty()) nodeName = text;
        return 0;
    });
}

// A device that has gone, or that belongs to an earlier connection, is a successful answer with
// alive false. -ENODEV is kept for identifiers that were never handed out.
Errno PipeWireHardware::deviceAlive(ObjectId device, bool& alive) {
    alive = false;
    return impl_->call("Read whether the device lives", [&]() -> Errno {
        if (!impl_->deviceKeys.count(device)) return -ENODEV;
        if (int result = impl_->ensureConnected(); result < 0) return result;
        if (int result = impl_->freshen("the graph"); result < 0) return result;
        const auto* node = impl_->deviceNode(device);
        alive = node && node->state != PW_NODE_STATE_ERROR;
        return 0;
    });
}

Errno PipeWireHardware::deviceRate(ObjectId device, double& rate) {
    rate = 0;
    return impl_->call("Read the device's rate", [&]() -> Errno {
        if (!impl_->deviceKeys.count(device)) return -ENODEV;
        if (int result = impl_->ensureConnected(); result < 0) return result;
        int status = 0;
        const auto* node = impl_->refreshedDevice(device, status);
        if (!node) return status;
        auto found = impl_->graph.rateOf(*node);
        // The device is there but no rate is known for it, which is kept apart from the device
        // being gone.
        if (!found) return -ENODATA;
        rate = *found;
        return 0;
    });
}

// A process without audio is no error: the status is 0 and object stays kNoObject. One with audio
// gets an identifier the first time and the same one on later calls.
Errno PipeWireHardware::processClient(pid_t pid, ObjectId& object) {
    object = kNoObject;
    return impl_->call("Find the process", [&]() -> Errno {
        if (int result = impl_->ensureConnected(); result < 0) return result;
        if (int result = impl_->roundtrip("the graph"); result < 0) return result;
        if (!impl_->graph.processHasAudio(pid)) return 0;
        auto known = impl_->processIds.find(pid);
        if (known != impl_->processIds.end()) {
            object = known->second;
            return 0;
        }
        ObjectId id = impl_->nextObject++;
        impl_->processIds[pid] = id;
        impl_->processPids[id] = pid;
        object = id;
        return 0;
    });
}

// Makes an entry on our side only. Nothing is linked until a route names the capture by its
// identifier and a pass runs.
Errno PipeWireHardware::createCapture(const CaptureDescription& description, ObjectId& capture) {
    capture = kNoObject;
    return impl_->call("Create the capture", [&]() -> Errno {
        std::set<pid_t> excluded;
        if (int result = impl_->excludedPids(description, excluded); result < 0) return result;
        if (int result = impl_->ensureConnected(); result < 0) return result;
        auto entry = std::make_unique<Impl::Capture>();
        entry->id = impl_->nextObject++;
        entry->description = description;
        entry->excluded = std::move(excluded);
        // For process 4321 and object 7 this gives veltrane-capture-4321-7. createRoute compares
        // its description's capture with this string.
        entry->identifier = "veltrane-capture-" + std::to_string(getpid()) + "-" + std::to_string(entry->id);
        capture = entry->id;
        impl_->captures[capture] = std::move(entry);
        return 0;
    });
}

Errno PipeWireHardware::destroyCapture(ObjectId capture) {
    return impl_->call("Destroy the capture", [&]() -> Errno {
        Impl::Capture* entry = impl_->findCapture(capture);
        if (!entry) return -ENOENT;
        if (entry->route != 0) return -EBUSY;  // a route still reads it
        impl_->captures.erase(capture);
        return 0;
    });
}

Errno PipeWireHardware::captureIdentifier(ObjectId capture, std::optional<std::string>& identifier) {
    identifier.reset();
    return impl_->call("Read the capture's identifier", [&]() -> Errno {
        Impl::Capture* entry = impl_->findCapture(capture);
        if (!entry) return -ENOENT;
        identifier = entry->identifier;
        return 0;
    });
}

Errno PipeWireHardware::updateCapture(ObjectId capture, const CaptureDescription& description) {
    return impl_->call("Update the capture", [&]() -> Errno {
        Impl::Capture* entry = impl_->findCapture(capture);
        if (!entry) return -ENOENT;
        // Resolved into a local set first, so that an unknown client leaves the capture exactly as
        // it was.
        std::set<pid_t> excluded;
        if (int result = impl_->excludedPids(description, excluded); result < 0) return result;
        entry->description = description;
        entry->excluded = std::move(excluded);
        // Mute and unmute are the cancellation flag: they take effect at the next
        // cycle. The caller turns its sound on right after a mute and off right
        // before an unmute: a mute is set last, after the links, and an unmute
        // first, so that no cycle cancels the original without the sound.
        const bool muted = impl_->captureMuted(*entry);
        Impl::Route* route = impl_->findRoute(entry->route);
        if (!muted && route && route->node) route->node->setCancelling(false);
        if (impl_->core && !impl_->broken) impl_->reconcile();  // else nothing of ours left on the server
        if (muted && route && route->node) route->node->setCancelling(true);
        return 0;
    });
}

Errno PipeWireHardware::capturedStreamCount(ObjectId capture, uint32_t& count) {
    count = 0;
    return impl_->call("Count the captured streams", [&]() -> Errno {
        Impl::Capture* entry = impl_->findCapture(capture);
        if (!entry) return -ENOENT;
        // The pass brings the streams up to date with the graph as known now, without asking the
        // server. After a lost connection has been dropped the set is empty and the count 0.
        if (impl_->core && !impl_->broken) impl_->reconcile();
        count = static_cast<uint32_t>(entry->streams.size());
        return 0;
    });
}

// Works in two halves. Until the route is entered in the map, a failure just returns and the local
// pointer destroys the node. Once it is entered and its capture attached, a failure has to go
// through undo, or the capture would stay busy and the map would keep a route nobody knows of.
Errno PipeWireHardware::createRoute(const RouteDescription& description, ObjectId& routeId) {
    routeId = kNoObject;
    return impl_->call("Create the route", [&]() -> Errno {
        if (description.device.empty()) return -ENODEV;
        Impl::Capture* attached = nullptr;
        if (!description.capture.empty()) {
            for (auto& [id, capture] : impl_->captures)
                if (capture->identifier == description.capture) attached = capture.get();
            if (!attached) return -ENOENT;
            if (attached->route != 0) return -EBUSY;
        }
        if (int result = impl_->ensureConnected(); result < 0) return result;
        if (int result = impl_->roundtrip("the graph"); result < 0) return result;
        const PipeWireGraph::Node* output = impl_->graph.deviceNamed(description.device);
        if (!output) return -ENODEV;

        auto route = std::make_unique<Impl::Route>();
        route->id = impl_->nextObject++;
        route->description = description;
        route->device = impl_->deviceIdFor(*output);
        std::string nodeName =
            description.nodeName.empty() ? "veltrane-route-" + std::to_string(route->id) : description.nodeName;
        route->node = std::make_unique<PipeWireRouteNode>(impl_->core, route->id, nodeName, description.name,
                                                          &Impl::onGraphChange, impl_.get());
        // The node gets the address of the atomic pointer and not the ring, so a ring set or
        // removed later reaches it without a further call.
        route->node->setOutputRing(&impl_->outputRing);
        if (int result = route->node->connect(); result < 0) return result;
        PipeWireRouteNode* node = route->node.get();
        // The node has two inputs and two outputs, and all four must have come back through the
        // registry before links can name them. The wait also ends on a failure, so the checks
        // after it sort out why it ended.
        bool ready = impl_->waitUntil("the route's ports", [&] {
            if (impl_->broken || node->failed()) return true;
            uint32_t id = node->nodeId();
            return id != PW_ID_ANY && impl_->graph.ports(id, false).size() == 2 &&
                   impl_->graph.ports(id, true).size() == 2;
        });
        if (impl_->broken) return -EPIPE;
        if (!ready) return -ETIMEDOUT;
        if (node->failed()) return -EIO;

        ObjectId id = route->id;
        impl_->routes[id] = std::move(route);
        Impl::Route& entry = *impl_->routes[id];
        if (attached) {
            // Both sides are set before the pass below, which finds the capture through the route,
            // while the muting test finds the route through the capture.
            attached->route = id;
            entry.capture = attached->id;
        }
        auto undo = [&](Errno failure) {
            impl_->releaseRoute(entry);
            impl_->routes.erase(id);
            impl_->roundtrip("the server to release the route");
            return failure;
        };
        // Only now, because a pass walks the routes in the map and makes links for those it finds
        // there.
        impl_->reconcile();
        if (int sync = impl_->roundtrip("the route's links"); sync < 0) return undo(sync);
        // The route is usable once its outputs reach the device.
        PipeWireTapLinks::Route view{id, entry.node->nodeId(), 0, false, nullptr};
        // Two links are needed, one for each output port. The device is looked up on each check
        // because it can go while the lock is free; the tests below then tell a lost server, a
        // lost device and a timeout apart, in that order.
        bool linked = impl_->waitUntil("the route's links to the device", [&] {
            const auto* target = impl_->deviceNode(entry.device);
            if (impl_->broken || !entry.node || !target) return true;
            view.device = target->id;
            return impl_->tapLinks.outputLinksUp(view, impl_->graph) >= 2;
        });
        if (impl_->broken) return undo(-EPIPE);
        if (!impl_->deviceNode(entry.device)) return undo(-ENODEV);
        if (!linked) return undo(-ETIMEDOUT);
        routeId = id;
        return 0;
    });
}

Errno PipeWireHardware::destroyRoute(ObjectId routeId) {
    return impl_->call("Destroy the route", [&]() -> Errno {
        Impl::Route* route = impl_->findRoute(routeId);
        if (!route) return -ENOENT;
        // The callback and the listeners have to be removed by the caller first, so that
        // destroying a route never pulls them away from under it.
        if (route->callback != 0 || !route->listeners.empty()) return -EBUSY;  // they go first
        impl_->releaseRoute(*route);
        impl_->routes.erase(routeId);
        // Released on our side whatever the server answers: it carries out our
        // requests in order once it answers again, or a lost connection took
        // our objects with it. Nothing is left that a retry could release.
        if (impl_->core && !impl_->broken) impl_->roundtrip("the server to release the route");
        return 0;
    });
}

Errno PipeWireHardware::streamFormat(ObjectId routeId, Direction direction, StreamFormat& format) {
    format = {};
    return impl_->call("Read the route's format", [&]() -> Errno {
        if (!impl_->findRoute(routeId)) return -ENOENT;
        if (int result = impl_->ensureConnected(); result < 0) return result;
        // Looked up again since connecting may have waited with the lock free. If the connection
        // was replaced, the route exists but has no node.
        Impl::Route* route = impl_->findRoute(routeId);
        if (!route || !route->node) return -ENODEV;
        if (route->node->failed()) return -EIO;
        int status = 0;
        const auto* output = impl_->refreshedDevice(route->device, status);
        if (!output) return status;
        auto rate = impl_->graph.rateOf(*output);
        if (!rate) return -ENODATA;
        // Both directions report the device's rate. On an eight-channel device at 48000 the input
        // side reads 48000 and 2 channels, the output side 48000 and 8.
        format.rate = *rate;
        // The capture is stereo; the output side is what the device plays, as
        // the route feeds only its first two channels.
        format.channels = direction == Direction::Input ? 2 : impl_->graph.channelsOf(*output);
        return 0;
    });
}

// Only registers the callback with the node; startCallback sets it running. The handle returned
// has to be given back for starting, stopping and destroying, and a stale one is answered with
// -ENOENT.
Errno PipeWireHardware::createCallback(ObjectId routeId, VLIOProc callback, void* clientData, CallbackId& id) {
    id = 0;
    return impl_->call("Create the callback", [&]() -> Errno {
        Impl::Route* route = impl_->findRoute(routeId);
        if (!route) return -ENOENT;
        if (!callback) return -EINVAL;
        if (!route->node) return -ENODEV;
        if (route->callback != 0) return -EBUSY;  // one callback per route
        route->node->setCallback(callback, clientData);
        route->callback = impl_->nextHandle++;
        id = route->callback;
        return 0;
    });
}

Errno PipeWireHardware::destroyCallback(ObjectId routeId, CallbackId id) {
    return impl_->call("Destroy the callback", [&]() -> Errno {
        Impl::Route* route = impl_->findRoute(routeId);
        if (!route || id == 0 || route->callback != id) return -ENOENT;
        // If the last cycle does not end in time, the callback stays registered with the node,
        // because a cycle may still be using it and its client data.
        if (int result = impl_->stopRunning(*route); result < 0) return result;
        route->started = false;
        if (route->node) {
            route->node->clearCallback();
            // A cycle that read the old callback before it was cleared may still
            // be about to look at the running flag: let it pass before a new
            // callback and a new client can be set and started.
            impl_->waitUntil("the route's last cycle", [&] { return route->node->idle(); });
        }
        route->callback = 0;
        impl_->updateHeartbeat();
        impl_->reconcile();
        return 0;
    });
}

Errno PipeWireHardware::startCallback(ObjectId routeId, CallbackId id) {
    return impl_->call("Start the route", [&]() -> Errno {
        Impl::Route* route = impl_->findRoute(routeId);
        if (!route || id == 0 || route->callback != id) return -ENOENT;
        if (int result = impl_->ensureConnected(); result < 0) return result;
        route = impl_->findRoute(routeId);
        if (!route || !route->node) return -ENODEV;
        if (route->node->failed()) return -EIO;
        if (!impl_->deviceNode(route->device)) return -ENODEV;
        route->started = true;
        // The first beat thus compares with the count at the start and not with one left from an
        // earlier run.
        route->cyclesAtBeat = route->node->cycles();
        // Running is set before the pass, and the pass is what turns on the cancellation of a
        // muted capture, since that requires started. It is the reverse of the order in
        // stopRunning: the processed sound comes first and goes last.
        route->node->setRunning(true);
        impl_->updateHeartbeat();
        impl_->reconcile();
        return impl_->roundtrip("the server to start the route");
    });
}

// The callback stays registered and can be started again. The route counts as stopped even when
// the wait for its last cycle runs out; the status passes that on.
Errno PipeWireHardware::stopCallback(ObjectId routeId, CallbackId id) {
    return impl_->call("Stop the route", [&]() -> Errno {
        Impl::Route* route = impl_->findRoute(routeId);
        if (!route || id == 0 || route->callback != id) return -ENOENT;
        int result = impl_->stopRunning(*route);
        route->started = false;
        impl_->updateHeartbeat();
        if (impl_->core && !impl_->broken) impl_->reconcile();
        return result;
    });
}

Errno PipeWireHardware::addOverloadListener(ObjectId routeId, Executor executor,
                                               std::function<void()> listener, ListenerId& id) {
    id = 0;
    return impl_->call("Add the overload listener", [&]() -> Errno {
        Impl::Route* route = impl_->findRoute(routeId);
        if (!route) return -ENOENT;
        if (!executor || !listener) return -EINVAL;
        if (!route->node) return -ENODEV;
        Impl::Listener entry;
        entry.id = impl_->nextHandle++;
        entry.executor = std::move(executor);
        entry.state = std::make_shared<Impl::ListenerState>();
        entry.state->listener = std::move(listener);
        // Taken at registration, so the listener hears only of overloads from now on.
        entry.posted = route->node->missedCycles();
        id = entry.id;
        route->listeners.push_back(std::move(entry));
        return 0;
    });
}

Errno PipeWireHardware::removeOverloadListener(ObjectId routeId, ListenerId id) {
    return impl_->call("Remove the overload listener", [&]() -> Errno {
        Impl::Route* route = impl_->findRoute(routeId);
        if (!route) return -ENOENT;
        auto found = std::find_if(route->listeners.begin(), route->listeners.end(),
                                  [&](const Impl::Listener& entry) { return entry.id == id; });
        if (found == route->listeners.end()) return -ENOENT;
        // Work that is queued in the executor but has not run yet sees this and does nothing.
        found->state->active.store(false);
        route->listeners.erase(found);
        return 0;
    });
}

// Takes only the small rule lock and never the loop's, so it neither waits for an operation in
// progress nor needs a server. A rule set before the last one was taken up replaces it, and the
// pass sees just the newest.
Errno PipeWireHardware::setApplicationRule(const ApplicationRule& rule) {
    {
        std::lock_guard guard(impl_->ruleLock);
        impl_->nextRule = rule;
    }
    impl_->schedulePass();
    return 0;
}

Errno PipeWireHardware::watchApplications(Executor executor, ApplicationsListener listener, ListenerId& id) {
    id = 0;
    return impl_->call("Watch the applications", [&]() -> Errno {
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

Errno PipeWireHardware::stopWatchingApplications(ListenerId id) {
    return impl_->call("Stop watching the applications", [&]() -> Errno {
        auto& watchers = impl_->applicationWatchers;
        auto found = std::find_if(watchers.begin(), watchers.end(),
                                  [&](const Impl::ApplicationsWatcher& entry) { return entry.id == id; });
        if (found == watchers.end()) return -ENOENT;
        found->state->active.store(false);
        watchers.erase(found);
        return 0;
    });
}

Errno PipeWireHardware::playingApplications(PlayingApplications& applications) {
    applications.clear();
    return impl_->call("List the applications", [&]() -> Errno {
        if (int result = impl_->ensureConnected(); result < 0) return result;
        // What binding the newest streams and clients told.
        if (int result = impl_->roundtrip("the graph"); result < 0) return result;
        if (int result = impl_->roundtrip("the streams' properties"); result < 0) return result;
        {
            std::lock_guard guard(impl_->ruleLock);
            // Copied and not moved, so that the pass already scheduled for this rule still finds
            // it and applies it to the links.
            if (impl_->nextRule) impl_->rule = *impl_->nextRule;
        }
        applications = veltrane::playingApplications(impl_->graph, impl_->rule, impl_->ownStreams());
        return 0;
    });
}

// Reads the node's own counters without asking the server, so it works on a route that is not
// started too.
Errno PipeWireHardware::routeCounters(ObjectId routeId, RouteCounters& counters) {
    counters = {};
    return impl_->call("Read the route's counters", [&]() -> Errno {
        Impl::Route* route = impl_->findRoute(routeId);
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
