#include "pipewire_hardware.h"

#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "pipewire_route_node.h"

namespace veltrane {

namespace {

using Props = std::map<std::string, std::string>;

constexpr const char* kStreamClass = "Stream/Output/Audio";

void merge(Props& props, const struct spa_dict* dict) {
    if (!dict) return;
    const struct spa_dict_item* item;
    spa_dict_for_each(item, dict) {
        if (item->key) props[item->key] = item->value ? item->value : "";
    }
}

std::string get(const Props& props, const char* key) {
    auto found = props.find(key);
    return found == props.end() ? std::string() : found->second;
}

uint32_t number(const std::string& text) {
    if (text.empty()) return 0;
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}

bool isDeviceClass(const std::string& mediaClass) {
    return mediaClass == "Audio/Sink" || mediaClass == "Audio/Duplex";
}

// {"name":"alsa_output..."} as the session manager writes default.audio.sink.
std::optional<std::string> jsonName(const std::string& json) {
    auto key = json.find("\"name\"");
    if (key == std::string::npos) return std::nullopt;
    auto colon = json.find(':', key + 6);
    if (colon == std::string::npos) return std::nullopt;
    auto open = json.find('"', colon + 1);
    if (open == std::string::npos) return std::nullopt;
    std::string name;
    for (size_t at = open + 1; at < json.size(); ++at) {
        char c = json[at];
        if (c == '\\' && at + 1 < json.size()) {
            name += json[++at];
        } else if (c == '"') {
            return name;
        } else {
            name += c;
        }
    }
    return std::nullopt;
}

int negativeErrno(int fallback) {
    int error = errno;
    return -(error > 0 ? error : fallback);
}

}  // namespace

struct PipeWireHardware::Impl {
    explicit Impl(PipeWireHardwareOptions options);
    ~Impl();

    // ---- The graph as the registry and the bound objects describe it.
    struct Node {
        Impl* owner = nullptr;
        uint32_t id = 0;
        uint64_t serial = 0;
        Props props;
        struct pw_proxy* proxy = nullptr;
        struct spa_hook listener {};
        enum pw_node_state state = PW_NODE_STATE_CREATING;
        uint32_t formatRate = 0;
        uint32_t formatChannels = 0;
    };
    struct Port {
        uint32_t id = 0;
        uint32_t node = 0;
        bool output = false;
        bool monitor = false;
        std::string name;
        std::string channel;
    };
    struct Link {
        uint32_t id = 0;
        uint32_t outputNode = 0, outputPort = 0, inputNode = 0, inputPort = 0;
    };
    struct Client {
        pid_t pid = 0;
        std::string applicationName;
    };
    struct Metadata {
        Impl* owner = nullptr;
        uint32_t id = 0;
        std::string name;
        struct pw_metadata* proxy = nullptr;
        struct spa_hook listener {};
        std::map<std::pair<uint32_t, std::string>, std::pair<std::string, std::string>> values;  // type, value
        std::chrono::steady_clock::time_point boundAt;
    };

    // ---- Objects of ours on the server.
    struct OwnedLink {
        Impl* owner = nullptr;
        struct pw_proxy* proxy = nullptr;
        struct spa_hook listener {};
        uint32_t outputPort = 0, inputPort = 0;
        uint32_t boundId = 0;
        bool dead = false;
        bool lingering = false;  // a link given back to a stream: it must outlive us
        AudioObjectID aggregate = 0;
        uint32_t stream = 0;  // the tapped stream, 0 for the route's own output links
    };
    struct MuteSink {
        Impl* owner = nullptr;
        struct pw_proxy* proxy = nullptr;
        struct spa_hook listener {};
        uint32_t boundId = 0;
        bool dead = false;
        std::string name;
    };

    // ---- Audio objects handed out.
    struct TappedStream {
        bool moved = false;          // target.object points at our mute sink
        bool userOverride = false;   // someone else moved it meanwhile: leave its target alone
        std::optional<std::pair<std::string, std::string>> savedTarget;
        std::vector<std::pair<std::string, std::string>> removedLinks;  // stream port, device port
    };
    struct Tap {
        AudioObjectID id = 0;
        TapDescription description;
        std::set<pid_t> excluded;
        std::string uid;
        AudioObjectID aggregate = 0;
        std::map<uint32_t, TappedStream> streams;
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
    };
    struct DeviceKey {
        int generation = 0;
        uint64_t serial = 0;
        auto operator<=>(const DeviceKey&) const = default;
    };

    // ---- Connection
    int ensureConnected();
    void dropConnection();
    int roundtrip();
    bool waitUntil(const std::function<bool()>& condition);
    bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);
    void wake() { pw_thread_loop_signal(loop, false); }
    void schedulePass();

    // ---- Lookups
    Node* nodeById(uint32_t id);
    Node* nodeNamed(const std::string& name);
    Node* deviceNode(AudioObjectID device);
    AudioObjectID deviceIdFor(const Node& node);
    pid_t pidOf(const Node& node) const;
    bool sessionManager() const;
    Metadata* metadataNamed(const char* name);
    Node* refreshedDevice(AudioObjectID device, int& status);
    std::optional<uint32_t> rateOf(const Node& node);
    uint32_t channelsOf(const Node& node) const;
    std::vector<const Port*> portsOf(uint32_t node, bool output) const;
    const Port* portNamed(uint32_t node, bool output, const std::string& name) const;
    bool linkExists(uint32_t outputPort, uint32_t inputPort) const;
    Aggregate* aggregate(AudioObjectID id);
    Tap* tap(AudioObjectID id);

    // ---- Our objects
    OwnedLink* createLink(uint32_t outputPort, uint32_t inputPort, bool lingering, AudioObjectID aggregate,
                          uint32_t stream);
    void destroyLink(OwnedLink& link);
    void sweepLinks();
    int ensureMuteSink();
    void destroyMuteSink();
    uint64_t muteSinkSerial();
    uint32_t muteSinkNode();

    // ---- The desired state, applied whenever the graph changes
    void applyTaps();
    void ensureOutputLinks(Aggregate& aggregate);
    void ensureTapLinks(Aggregate& aggregate, uint32_t filter, uint32_t stream);
    using Target = std::optional<std::pair<std::string, std::string>>;  // type, value
    Target currentTarget(Metadata& defaults, uint32_t stream);
    void writeTarget(Metadata& defaults, uint32_t stream, const Target& target);
    void muteStream(Tap& tap, uint32_t stream, TappedStream& state, const Node* device);
    void unmuteStream(uint32_t stream, TappedStream& state, AudioObjectID device);
    void releaseStream(Tap& tap, uint32_t stream, TappedStream& state, AudioObjectID device);
    void releaseTap(Tap& tap);
    bool tapMuted(const Tap& tap);
    int stopProc(Aggregate& aggregate);
    void destroyAggregate(Aggregate& aggregate);
    void postOverloads();

    // ---- Event handlers
    static void onCoreDone(void* data, uint32_t id, int seq);
    static void onCoreError(void* data, uint32_t id, int seq, int res, const char* message);
    static void onGlobal(void* data, uint32_t id, uint32_t permissions, const char* type, uint32_t version,
                         const struct spa_dict* props);
    static void onGlobalRemove(void* data, uint32_t id);
    static void onNodeInfo(void* data, const struct pw_node_info* info);
    static void onNodeParam(void* data, int seq, uint32_t id, uint32_t index, uint32_t next,
                            const struct spa_pod* param);
    static int onMetadataProperty(void* data, uint32_t subject, const char* key, const char* type,
                                  const char* value);
    static void onPass(void* data, uint64_t count);
    static void onOverloadTimer(void* data, uint64_t expirations);
    static void onRouteChange(void* data);

    PipeWireHardwareOptions options;
    struct pw_thread_loop* loop = nullptr;
    struct pw_context* context = nullptr;
    struct spa_source* passEvent = nullptr;
    struct spa_source* overloadTimer = nullptr;
    bool overloadTimerArmed = false;

    struct pw_core* core = nullptr;
    struct pw_registry* registry = nullptr;
    struct spa_hook coreListener {};
    struct spa_hook registryListener {};
    bool broken = false;
    int generation = 0;
    std::deque<int> doneSeqs;
    bool passing = false;

    std::map<uint32_t, std::unique_ptr<Node>> nodes;
    std::map<uint32_t, Port> ports;
    std::map<uint32_t, Link> links;
    std::map<uint32_t, Client> clients;
    std::map<uint32_t, std::unique_ptr<Metadata>> metadata;
    std::list<std::unique_ptr<OwnedLink>> ownedLinks;
    std::set<uint32_t> removing;  // links we asked the server to destroy
    std::unique_ptr<MuteSink> muteSink;
    // target.object values we wrote on streams that the metadata has not
    // answered yet, oldest first: the session manager answers after the server.
    std::map<uint32_t, std::deque<Target>> pendingTargets;

    AudioObjectID nextObject = 1;
    uint64_t nextHandle = 1;
    std::map<AudioObjectID, DeviceKey> deviceKeys;
    std::map<DeviceKey, AudioObjectID> deviceIds;
    std::map<AudioObjectID, pid_t> processPids;
    std::map<pid_t, AudioObjectID> processIds;
    std::map<AudioObjectID, std::unique_ptr<Tap>> taps;
    std::map<AudioObjectID, std::unique_ptr<Aggregate>> aggregates;
};

namespace {

class Locked {
public:
    explicit Locked(struct pw_thread_loop* loop) : loop_(loop) { pw_thread_loop_lock(loop_); }
    ~Locked() { pw_thread_loop_unlock(loop_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    struct pw_thread_loop* loop_;
};

template <typename Events>
Events zeroed(uint32_t version) {
    Events events;
    std::memset(&events, 0, sizeof events);
    events.version = version;
    return events;
}

}  // namespace

// ============================================================== connection

PipeWireHardware::Impl::Impl(PipeWireHardwareOptions options) : options(std::move(options)) {
    pw_init(nullptr, nullptr);
    loop = pw_thread_loop_new("veltrane-route", nullptr);
    if (!loop) return;
    context = pw_context_new(pw_thread_loop_get_loop(loop), nullptr, 0);
    passEvent = pw_loop_add_event(pw_thread_loop_get_loop(loop), &Impl::onPass, this);
    overloadTimer = pw_loop_add_timer(pw_thread_loop_get_loop(loop), &Impl::onOverloadTimer, this);
    pw_thread_loop_start(loop);
}

PipeWireHardware::Impl::~Impl() {
    if (!loop) return;
    {
        Locked lock(loop);
        if (core && !broken) {
            // Give every stream back before we go.
            for (auto& [id, aggregate] : aggregates) {
                stopProc(*aggregate);
                aggregate->started = false;
            }
            for (auto& [id, tap] : taps) releaseTap(*tap);
            roundtrip();
            for (auto& [id, aggregate] : aggregates) destroyAggregate(*aggregate);
            roundtrip();
        }
        dropConnection();
        aggregates.clear();
        taps.clear();
    }
    pw_thread_loop_stop(loop);
    if (passEvent) pw_loop_destroy_source(pw_thread_loop_get_loop(loop), passEvent);
    if (overloadTimer) pw_loop_destroy_source(pw_thread_loop_get_loop(loop), overloadTimer);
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
    if (!core) return negativeErrno(ECONNREFUSED);
    ++generation;
    static const struct pw_core_events coreEvents = [] {
        auto e = zeroed<struct pw_core_events>(PW_VERSION_CORE_EVENTS);
        e.done = &Impl::onCoreDone;
        e.error = &Impl::onCoreError;
        return e;
    }();
    static const struct pw_registry_events registryEvents = [] {
        auto e = zeroed<struct pw_registry_events>(PW_VERSION_REGISTRY_EVENTS);
        e.global = &Impl::onGlobal;
        e.global_remove = &Impl::onGlobalRemove;
        return e;
    }();
    pw_core_add_listener(core, &coreListener, &coreEvents, this);
    registry = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
    pw_registry_add_listener(registry, &registryListener, &registryEvents, this);
    // The first answer brings the globals, the second what binding them told.
    int result = roundtrip();
    if (result == 0) result = roundtrip();
    if (result < 0) dropConnection();
    return result;
}

void PipeWireHardware::Impl::dropConnection() {
    for (auto& [id, aggregate] : aggregates) {
        if (aggregate->node) {
            aggregate->node->setRunning(false);
            waitUntil([&] { return aggregate->node->idle(); });
            aggregate->node.reset();
        }
        aggregate->started = false;
    }
    for (auto& [id, tap] : taps) tap->streams.clear();
    for (auto& link : ownedLinks) {
        if (link->proxy) {
            spa_hook_remove(&link->listener);
            pw_proxy_destroy(link->proxy);
        }
    }
    ownedLinks.clear();
    if (muteSink) {
        if (muteSink->proxy) {
            spa_hook_remove(&muteSink->listener);
            pw_proxy_destroy(muteSink->proxy);
        }
        muteSink.reset();
    }
    for (auto& [id, node] : nodes) {
        if (node->proxy) {
            spa_hook_remove(&node->listener);
            pw_proxy_destroy(node->proxy);
        }
    }
    nodes.clear();
    for (auto& [id, entry] : metadata) {
        spa_hook_remove(&entry->listener);
        pw_proxy_destroy(reinterpret_cast<struct pw_proxy*>(entry->proxy));
    }
    metadata.clear();
    ports.clear();
    links.clear();
    clients.clear();
    removing.clear();
    pendingTargets.clear();
    if (registry) {
        spa_hook_remove(&registryListener);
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

int PipeWireHardware::Impl::roundtrip() {
    if (!core) return -ENOTCONN;
    if (broken) return -EPIPE;
    int seq = pw_core_sync(core, PW_ID_CORE, 0);
    if (seq < 0) return seq;
    bool done = waitUntil(
        [&] { return broken || std::find(doneSeqs.begin(), doneSeqs.end(), seq) != doneSeqs.end(); });
    if (broken) return -EPIPE;
    return done ? 0 : -ETIMEDOUT;
}

bool PipeWireHardware::Impl::waitUntil(const std::function<bool()>& condition) {
    return waitUntil(condition, options.timeout);
}

bool PipeWireHardware::Impl::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    struct timespec deadline {};
    pw_thread_loop_get_time(loop, &deadline, static_cast<int64_t>(timeout.count()) * SPA_NSEC_PER_MSEC);
    while (!condition()) {
        struct timespec step {};
        // Wake up now and then as well: a procedure finishing its cycle does not signal.
        pw_thread_loop_get_time(loop, &step, 5 * SPA_NSEC_PER_MSEC);
        if (step.tv_sec > deadline.tv_sec || (step.tv_sec == deadline.tv_sec && step.tv_nsec > deadline.tv_nsec))
            step = deadline;
        int result = pw_thread_loop_timed_wait_full(loop, &step);
        if (result == -ETIMEDOUT && step.tv_sec == deadline.tv_sec && step.tv_nsec == deadline.tv_nsec)
            return condition();
    }
    return true;
}

void PipeWireHardware::Impl::schedulePass() {
    if (passEvent) pw_loop_signal_event(pw_thread_loop_get_loop(loop), passEvent);
}

void PipeWireHardware::Impl::onPass(void* data, uint64_t) { static_cast<Impl*>(data)->applyTaps(); }

void PipeWireHardware::Impl::onRouteChange(void* data) {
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

void PipeWireHardware::Impl::onCoreError(void* data, uint32_t id, int, int res, const char*) {
    auto* self = static_cast<Impl*>(data);
    if (id == PW_ID_CORE && res == -EPIPE) self->broken = true;
    self->wake();
}

// ============================================================== registry

void PipeWireHardware::Impl::onGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t,
                                      const struct spa_dict* dict) {
    auto* self = static_cast<Impl*>(data);
    Props props;
    merge(props, dict);
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
        auto node = std::make_unique<Node>();
        node->owner = self;
        node->id = id;
        node->serial = std::strtoull(get(props, PW_KEY_OBJECT_SERIAL).c_str(), nullptr, 10);
        node->props = props;
        std::string mediaClass = get(props, PW_KEY_MEDIA_CLASS);
        if (isDeviceClass(mediaClass) || mediaClass == kStreamClass) {
            node->proxy = static_cast<struct pw_proxy*>(
                pw_registry_bind(self->registry, id, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, 0));
            if (node->proxy) {
                static const struct pw_node_events events = [] {
                    auto e = zeroed<struct pw_node_events>(PW_VERSION_NODE_EVENTS);
                    e.info = &Impl::onNodeInfo;
                    e.param = &Impl::onNodeParam;
                    return e;
                }();
                pw_node_add_listener(reinterpret_cast<struct pw_node*>(node->proxy), &node->listener, &events,
                                     node.get());
            }
        }
        self->nodes[id] = std::move(node);
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Port) == 0) {
        Port port;
        port.id = id;
        port.node = number(get(props, PW_KEY_NODE_ID));
        port.output = get(props, PW_KEY_PORT_DIRECTION) == "out";
        port.monitor = get(props, PW_KEY_PORT_MONITOR) == "true";
        port.name = get(props, PW_KEY_PORT_NAME);
        port.channel = get(props, PW_KEY_AUDIO_CHANNEL);
        self->ports[id] = port;
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Link) == 0) {
        Link link;
        link.id = id;
        link.outputNode = number(get(props, PW_KEY_LINK_OUTPUT_NODE));
        link.outputPort = number(get(props, PW_KEY_LINK_OUTPUT_PORT));
        link.inputNode = number(get(props, PW_KEY_LINK_INPUT_NODE));
        link.inputPort = number(get(props, PW_KEY_LINK_INPUT_PORT));
        self->links[id] = link;
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Client) == 0) {
        Client client;
        client.pid = static_cast<pid_t>(number(get(props, PW_KEY_SEC_PID)));
        client.applicationName = get(props, PW_KEY_APP_NAME);
        self->clients[id] = client;
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Metadata) == 0) {
        std::string name = get(props, PW_KEY_METADATA_NAME);
        if ((name == "default" || name == "settings") && !self->metadataNamed(name.c_str())) {
            auto entry = std::make_unique<Metadata>();
            entry->owner = self;
            entry->id = id;
            entry->name = name;
            entry->boundAt = std::chrono::steady_clock::now();
            entry->proxy = static_cast<struct pw_metadata*>(
                pw_registry_bind(self->registry, id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
            if (entry->proxy) {
                static const struct pw_metadata_events events = [] {
                    auto e = zeroed<struct pw_metadata_events>(PW_VERSION_METADATA_EVENTS);
                    e.property = &Impl::onMetadataProperty;
                    return e;
                }();
                pw_metadata_add_listener(entry->proxy, &entry->listener, &events, entry.get());
                self->metadata[id] = std::move(entry);
            }
        }
    }
    self->schedulePass();
    self->wake();
}

void PipeWireHardware::Impl::onGlobalRemove(void* data, uint32_t id) {
    auto* self = static_cast<Impl*>(data);
    auto node = self->nodes.find(id);
    if (node != self->nodes.end()) {
        if (node->second->proxy) {
            spa_hook_remove(&node->second->listener);
            pw_proxy_destroy(node->second->proxy);
        }
        self->nodes.erase(node);
        self->pendingTargets.erase(id);
    }
    self->ports.erase(id);
    self->links.erase(id);
    self->removing.erase(id);
    self->clients.erase(id);
    auto entry = self->metadata.find(id);
    if (entry != self->metadata.end()) {
        spa_hook_remove(&entry->second->listener);
        pw_proxy_destroy(reinterpret_cast<struct pw_proxy*>(entry->second->proxy));
        if (entry->second->name == "default") self->pendingTargets.clear();
        self->metadata.erase(entry);
    }
    self->schedulePass();
    self->wake();
}

void PipeWireHardware::Impl::onNodeInfo(void* data, const struct pw_node_info* info) {
    auto* node = static_cast<Node*>(data);
    if (info->change_mask & PW_NODE_CHANGE_MASK_PROPS) merge(node->props, info->props);
    if (info->change_mask & PW_NODE_CHANGE_MASK_STATE) node->state = info->state;
    if (info->change_mask & PW_NODE_CHANGE_MASK_PARAMS) {
        for (uint32_t i = 0; i < info->n_params; ++i) {
            if (info->params[i].id != SPA_PARAM_Format) continue;
            if (info->params[i].flags & SPA_PARAM_INFO_READ)
                pw_node_enum_params(reinterpret_cast<struct pw_node*>(node->proxy), 0, SPA_PARAM_Format, 0, 1,
                                    nullptr);
            else
                node->formatRate = node->formatChannels = 0;
        }
    }
    node->owner->schedulePass();
    node->owner->wake();
}

void PipeWireHardware::Impl::onNodeParam(void* data, int, uint32_t id, uint32_t, uint32_t,
                                         const struct spa_pod* param) {
    auto* node = static_cast<Node*>(data);
    if (id != SPA_PARAM_Format || !param) return;
    struct spa_audio_info_raw raw {};
    uint32_t mediaType = 0, mediaSubtype = 0;
    if (spa_format_parse(param, &mediaType, &mediaSubtype) >= 0 && mediaType == SPA_MEDIA_TYPE_audio &&
        mediaSubtype == SPA_MEDIA_SUBTYPE_raw && spa_format_audio_raw_parse(param, &raw) >= 0) {
        node->formatRate = raw.rate;
        node->formatChannels = raw.channels;
    }
    node->owner->wake();
}

int PipeWireHardware::Impl::onMetadataProperty(void* data, uint32_t subject, const char* key, const char* type,
                                               const char* value) {
    auto* entry = static_cast<Metadata*>(data);
    Impl* self = entry->owner;
    if (!key) {
        for (auto it = entry->values.begin(); it != entry->values.end();)
            it = (subject == PW_ID_ANY || it->first.first == subject) ? entry->values.erase(it) : std::next(it);
    } else if (!value) {
        entry->values.erase({subject, key});
    } else {
        entry->values[{subject, key}] = {type ? type : "", value};
    }
    if (entry->name == "default" && (!key || std::strcmp(key, "target.object") == 0)) {
        // Our own writes come back in order (one that changed nothing may
        // not come back at all): an answer that matches one outstanding is
        // ours, with every older one; anything else is someone else's.
        bool ours = false;
        auto pending = self->pendingTargets.find(subject);
        if (key && pending != self->pendingTargets.end()) {
            auto& writes = pending->second;
            auto match = std::find_if(writes.begin(), writes.end(), [&](const Target& write) {
                return value ? write && write->second == value : !write;
            });
            if (match != writes.end()) {
                ours = true;
                writes.erase(writes.begin(), std::next(match));
            }
            if (writes.empty()) self->pendingTargets.erase(pending);
        } else if (!key) {
            if (subject == PW_ID_ANY)
                self->pendingTargets.clear();
            else
                self->pendingTargets.erase(subject);
        }
        // Someone else moved a stream we had moved: their choice wins.
        std::string muted = std::to_string(self->muteSinkSerial());
        for (auto& [id, tap] : self->taps) {
            if (ours) break;
            auto stream = tap->streams.find(subject);
            if (stream == tap->streams.end() || !stream->second.moved) continue;
            if (!value || muted != value) {
                stream->second.moved = false;
                stream->second.userOverride = true;
                stream->second.savedTarget.reset();
            }
        }
    }
    self->schedulePass();
    self->wake();
    return 0;
}

// ============================================================== lookups

PipeWireHardware::Impl::Node* PipeWireHardware::Impl::nodeById(uint32_t id) {
    auto found = nodes.find(id);
    return found == nodes.end() ? nullptr : found->second.get();
}

PipeWireHardware::Impl::Node* PipeWireHardware::Impl::nodeNamed(const std::string& name) {
    for (auto& [id, node] : nodes)
        if (get(node->props, PW_KEY_NODE_NAME) == name && isDeviceClass(get(node->props, PW_KEY_MEDIA_CLASS)))
            return node.get();
    return nullptr;
}

// The node behind a device identifier, if it is still there in this connection.
PipeWireHardware::Impl::Node* PipeWireHardware::Impl::deviceNode(AudioObjectID device) {
    auto key = deviceKeys.find(device);
    if (key == deviceKeys.end() || key->second.generation != generation) return nullptr;
    for (auto& [id, node] : nodes)
        if (node->serial == key->second.serial) return node.get();
    return nullptr;
}

AudioObjectID PipeWireHardware::Impl::deviceIdFor(const Node& node) {
    DeviceKey key{generation, node.serial};
    auto found = deviceIds.find(key);
    if (found != deviceIds.end()) return found->second;
    AudioObjectID id = nextObject++;
    deviceIds[key] = id;
    deviceKeys[id] = key;
    return id;
}

pid_t PipeWireHardware::Impl::pidOf(const Node& node) const {
    // Streams that come through the PulseAudio layer carry their process on the node.
    std::string pid = get(node.props, PW_KEY_APP_PROCESS_ID);
    if (!pid.empty()) return static_cast<pid_t>(number(pid));
    auto client = clients.find(number(get(node.props, PW_KEY_CLIENT_ID)));
    return client == clients.end() ? 0 : client->second.pid;
}

bool PipeWireHardware::Impl::sessionManager() const {
    for (const auto& [id, client] : clients)
        if (client.applicationName == "WirePlumber" || client.applicationName == "pipewire-media-session")
            return true;
    return false;
}

PipeWireHardware::Impl::Metadata* PipeWireHardware::Impl::metadataNamed(const char* name) {
    for (auto& [id, entry] : metadata)
        if (entry->name == name) return entry.get();
    return nullptr;
}

// The device's node with its negotiated format read afresh; null, with the
// status, when the server does not answer or the device went meanwhile (the
// round trip lets the registry drop the node, so look it up again).
PipeWireHardware::Impl::Node* PipeWireHardware::Impl::refreshedDevice(AudioObjectID device, int& status) {
    Node* node = deviceNode(device);
    status = node ? 0 : -ENODEV;
    if (!node || !node->proxy) return node;
    node->formatRate = node->formatChannels = 0;
    pw_node_enum_params(reinterpret_cast<struct pw_node*>(node->proxy), 0, SPA_PARAM_Format, 0, 1, nullptr);
    if (int result = roundtrip(); result < 0) {
        status = result;
        return nullptr;
    }
    node = deviceNode(device);
    status = node ? 0 : -ENODEV;
    return node;
}

// The rate the device runs at: its negotiated format, else its configured
// rate, else the graph's clock rate.
std::optional<uint32_t> PipeWireHardware::Impl::rateOf(const Node& node) {
    if (node.formatRate > 0) return node.formatRate;
    if (uint32_t rate = number(get(node.props, "audio.rate")); rate > 0) return rate;
    if (Metadata* settings = metadataNamed("settings")) {
        auto found = settings->values.find({0, "clock.rate"});
        if (found != settings->values.end() && number(found->second.second) > 0) return number(found->second.second);
    }
    return std::nullopt;
}

// The channels the device plays: its negotiated format, else its playback ports.
uint32_t PipeWireHardware::Impl::channelsOf(const Node& node) const {
    if (node.formatChannels > 0) return node.formatChannels;
    return static_cast<uint32_t>(portsOf(node.id, false).size());
}

std::vector<const PipeWireHardware::Impl::Port*> PipeWireHardware::Impl::portsOf(uint32_t node, bool output) const {
    std::vector<const Port*> found;
    for (const auto& [id, port] : ports)
        if (port.node == node && port.output == output && !port.monitor) found.push_back(&port);
    return found;
}

const PipeWireHardware::Impl::Port* PipeWireHardware::Impl::portNamed(uint32_t node, bool output,
                                                                      const std::string& name) const {
    for (const auto& [id, port] : ports)
        if (port.node == node && port.output == output && port.name == name) return &port;
    return nullptr;
}

bool PipeWireHardware::Impl::linkExists(uint32_t outputPort, uint32_t inputPort) const {
    for (const auto& [id, link] : links)
        if (link.outputPort == outputPort && link.inputPort == inputPort && !removing.count(id)) return true;
    for (const auto& link : ownedLinks)
        if (!link->dead && link->outputPort == outputPort && link->inputPort == inputPort) return true;
    return false;
}

PipeWireHardware::Impl::Aggregate* PipeWireHardware::Impl::aggregate(AudioObjectID id) {
    auto found = aggregates.find(id);
    return found == aggregates.end() ? nullptr : found->second.get();
}

PipeWireHardware::Impl::Tap* PipeWireHardware::Impl::tap(AudioObjectID id) {
    auto found = taps.find(id);
    return found == taps.end() ? nullptr : found->second.get();
}

// ============================================================== our objects

PipeWireHardware::Impl::OwnedLink* PipeWireHardware::Impl::createLink(uint32_t outputPort, uint32_t inputPort,
                                                                      bool lingering, AudioObjectID aggregate,
                                                                      uint32_t stream) {
    std::string out = std::to_string(outputPort), in = std::to_string(inputPort);
    struct spa_dict_item items[] = {
        SPA_DICT_ITEM_INIT(PW_KEY_LINK_OUTPUT_PORT, out.c_str()),
        SPA_DICT_ITEM_INIT(PW_KEY_LINK_INPUT_PORT, in.c_str()),
        SPA_DICT_ITEM_INIT(PW_KEY_OBJECT_LINGER, lingering ? "true" : "false"),
    };
    struct spa_dict dict = SPA_DICT_INIT_ARRAY(items);
    auto* proxy = static_cast<struct pw_proxy*>(
        pw_core_create_object(core, "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, &dict, 0));
    if (!proxy) return nullptr;
    auto link = std::make_unique<OwnedLink>();
    link->owner = this;
    link->proxy = proxy;
    link->outputPort = outputPort;
    link->inputPort = inputPort;
    link->lingering = lingering;
    link->aggregate = aggregate;
    link->stream = stream;
    static const struct pw_proxy_events events = [] {
        auto e = zeroed<struct pw_proxy_events>(PW_VERSION_PROXY_EVENTS);
        e.bound = [](void* data, uint32_t id) {
            auto* link = static_cast<OwnedLink*>(data);
            link->boundId = id;
            if (link->lingering) link->owner->schedulePass();  // its proxy can go now
            link->owner->wake();
        };
        e.removed = [](void* data) {
            auto* link = static_cast<OwnedLink*>(data);
            link->dead = true;
            link->owner->schedulePass();
            link->owner->wake();
        };
        e.error = [](void* data, int, int, const char*) {
            auto* link = static_cast<OwnedLink*>(data);
            link->dead = true;
            link->owner->schedulePass();
            link->owner->wake();
        };
        return e;
    }();
    pw_proxy_add_listener(proxy, &link->listener, &events, link.get());
    ownedLinks.push_back(std::move(link));
    return ownedLinks.back().get();
}

void PipeWireHardware::Impl::destroyLink(OwnedLink& link) {
    if (link.proxy) {
        spa_hook_remove(&link.listener);
        pw_proxy_destroy(link.proxy);
        link.proxy = nullptr;
    }
    link.dead = true;
}

void PipeWireHardware::Impl::sweepLinks() {
    for (auto it = ownedLinks.begin(); it != ownedLinks.end();) {
        OwnedLink& link = **it;
        if (link.dead || (link.lingering && link.boundId != 0)) {
            destroyLink(link);
            it = ownedLinks.erase(it);
        } else {
            ++it;
        }
    }
}

// The sink muted streams play into: a null sink of this connection, gone when
// we are. Its class is not one the session manager takes for a default output
// (nor the PulseAudio layer for a sink), even when no other sink is left; it
// still links streams that name it as their target.
int PipeWireHardware::Impl::ensureMuteSink() {
    if (muteSink && !muteSink->dead) {
        if (muteSinkNode() != 0) return 0;
    } else {
        destroyMuteSink();
        static std::atomic<int> counter{0};  // names stay apart across instances
        std::string name = "veltrane-muted-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
        struct pw_properties* props = pw_properties_new(
            "factory.name", "support.null-audio-sink", PW_KEY_NODE_NAME, name.c_str(), PW_KEY_NODE_DESCRIPTION,
            "Veltrane muted playback", PW_KEY_MEDIA_CLASS, "Audio/Sink/Virtual", "audio.position", "[ FL FR ]",
            PW_KEY_OBJECT_LINGER, "false", PW_KEY_PRIORITY_SESSION, "0", PW_KEY_PRIORITY_DRIVER, "1",
            "node.virtual", "true", "adapter.auto-port-config", "{ mode = dsp monitor = false position = preserve }",
            nullptr);
        auto* proxy = static_cast<struct pw_proxy*>(
            pw_core_create_object(core, "adapter", PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, &props->dict, 0));
        pw_properties_free(props);
        if (!proxy) return negativeErrno(ENOMEM);
        muteSink = std::make_unique<MuteSink>();
        muteSink->owner = this;
        muteSink->proxy = proxy;
        muteSink->name = name;
        static const struct pw_proxy_events events = [] {
            auto e = zeroed<struct pw_proxy_events>(PW_VERSION_PROXY_EVENTS);
            e.bound = [](void* data, uint32_t id) {
                auto* sink = static_cast<MuteSink*>(data);
                sink->boundId = id;
                sink->owner->wake();
            };
            e.removed = [](void* data) {
                auto* sink = static_cast<MuteSink*>(data);
                sink->dead = true;
                sink->owner->wake();
            };
            e.error = [](void* data, int, int, const char*) {
                auto* sink = static_cast<MuteSink*>(data);
                sink->dead = true;
                sink->owner->wake();
            };
            return e;
        }();
        pw_proxy_add_listener(proxy, &muteSink->listener, &events, muteSink.get());
    }
    if (!waitUntil([&] { return broken || muteSink->dead || muteSinkNode() != 0; })) return -ETIMEDOUT;
    if (broken) return -EPIPE;
    return muteSink->dead ? -EIO : 0;
}

void PipeWireHardware::Impl::destroyMuteSink() {
    if (!muteSink) return;
    if (muteSink->proxy) {
        spa_hook_remove(&muteSink->listener);
        pw_proxy_destroy(muteSink->proxy);
    }
    muteSink.reset();
}

// The mute sink's node, once it is in the registry with its ports.
uint32_t PipeWireHardware::Impl::muteSinkNode() {
    if (!muteSink || muteSink->dead || muteSink->boundId == 0) return 0;
    Node* node = nodeById(muteSink->boundId);
    if (!node || portsOf(node->id, false).empty()) return 0;
    return node->id;
}

uint64_t PipeWireHardware::Impl::muteSinkSerial() {
    uint32_t id = muteSinkNode();
    Node* node = id ? nodeById(id) : nullptr;
    return node ? node->serial : 0;
}

// ============================================================== the tap

bool PipeWireHardware::Impl::tapMuted(const Tap& tap) {
    if (tap.description.muteBehavior != TapMuteBehavior::MutedWhenTapped) return false;
    auto found = aggregates.find(tap.aggregate);
    // Muted only while the tap is read: the procedure runs.
    return found != aggregates.end() && found->second->node && found->second->started;
}

void PipeWireHardware::Impl::applyTaps() {
    if (!core || broken || passing) return;
    passing = true;
    sweepLinks();
    for (auto& [id, aggregate] : aggregates) ensureOutputLinks(*aggregate);
    for (auto& [tapId, tapEntry] : taps) {
        Tap& tap = *tapEntry;
        Aggregate* route = aggregate(tap.aggregate);
        if (!route || !route->node) {
            for (auto& [stream, state] : tap.streams) releaseStream(tap, stream, state, 0);
            tap.streams.clear();
            continue;
        }
        const uint32_t filter = route->node->nodeId();
        if (filter == PW_ID_ANY || portsOf(filter, false).size() < 2) continue;
        Node* device = deviceNode(route->device);
        const uint32_t muted = muteSinkNode();
        const bool mute = tapMuted(tap);
        std::set<uint32_t> seen;
        for (auto& [nodeId, node] : nodes) {
            if (get(node->props, PW_KEY_MEDIA_CLASS) != kStreamClass) continue;
            if (tap.excluded.count(pidOf(*node))) continue;
            bool onDevice = false, onMuteSink = false, elsewhere = false;
            for (const auto& [linkId, link] : links) {
                if (link.outputNode != nodeId || link.inputNode == filter || removing.count(linkId)) continue;
                if (device && link.inputNode == device->id)
                    onDevice = true;
                else if (muted && link.inputNode == muted)
                    onMuteSink = true;
                else
                    elsewhere = true;
            }
            auto tracked = tap.streams.find(nodeId);
            bool tapped = onDevice || onMuteSink || (tracked != tap.streams.end() && !elsewhere);
            if (!tapped) {
                if (tracked != tap.streams.end()) {
                    releaseStream(tap, nodeId, tracked->second, route->device);
                    tap.streams.erase(tracked);
                }
                continue;
            }
            TappedStream& state = tap.streams[nodeId];
            seen.insert(nodeId);
            ensureTapLinks(*route, filter, nodeId);
            if (mute && !state.userOverride)
                muteStream(tap, nodeId, state, device);
            else
                unmuteStream(nodeId, state, route->device);
        }
        for (auto it = tap.streams.begin(); it != tap.streams.end();) {
            if (seen.count(it->first)) {
                ++it;
                continue;
            }
            // Gone, or one of the excluded processes now.
            if (nodeById(it->first)) releaseStream(tap, it->first, it->second, route->device);
            it = tap.streams.erase(it);
        }
    }
    passing = false;
}

void PipeWireHardware::Impl::ensureOutputLinks(Aggregate& route) {
    if (!route.node) return;
    const uint32_t filter = route.node->nodeId();
    Node* device = deviceNode(route.device);
    if (filter == PW_ID_ANY || !device) return;
    auto inputs = portsOf(device->id, false);
    if (inputs.empty()) return;
    std::sort(inputs.begin(), inputs.end(), [](const Port* a, const Port* b) { return a->id < b->id; });
    for (int side = 0; side < 2; ++side) {
        const Port* out = portNamed(filter, true, PipeWireRouteNode::kOutputNames[side]);
        if (!out) continue;
        const Port* target = nullptr;
        for (const Port* in : inputs)
            if (in->channel == PipeWireRouteNode::kChannels[side]) target = in;
        if (!target)
            for (const Port* in : inputs)
                if (in->channel == "MONO") target = in;
        if (!target && inputs.size() >= 2) target = inputs[static_cast<size_t>(side)];
        if (target && !linkExists(out->id, target->id)) createLink(out->id, target->id, false, route.id, 0);
    }
}

void PipeWireHardware::Impl::ensureTapLinks(Aggregate& route, uint32_t filter, uint32_t stream) {
    const Port* inputs[2] = {portNamed(filter, false, PipeWireRouteNode::kInputNames[0]),
                             portNamed(filter, false, PipeWireRouteNode::kInputNames[1])};
    if (!inputs[0] || !inputs[1]) return;
    for (const Port* out : portsOf(stream, true)) {
        for (int side = 0; side < 2; ++side) {
            bool wanted = out->channel == PipeWireRouteNode::kChannels[side] || out->channel == "MONO";
            if (wanted && !linkExists(out->id, inputs[side]->id))
                createLink(out->id, inputs[side]->id, false, route.id, stream);
        }
    }
}

// A stream's target as it stands once our outstanding writes are answered.
PipeWireHardware::Impl::Target PipeWireHardware::Impl::currentTarget(Metadata& defaults, uint32_t stream) {
    auto pending = pendingTargets.find(stream);
    if (pending != pendingTargets.end() && !pending->second.empty()) return pending->second.back();
    auto current = defaults.values.find({stream, "target.object"});
    if (current == defaults.values.end()) return std::nullopt;
    return current->second;
}

void PipeWireHardware::Impl::writeTarget(Metadata& defaults, uint32_t stream, const Target& target) {
    auto& pending = pendingTargets[stream];
    if (pending.size() >= 32) pending.pop_front();  // answers that never came
    pending.push_back(target);
    if (target)
        pw_metadata_set_property(defaults.proxy, stream, "target.object", target->first.c_str(),
                                 target->second.c_str());
    else
        pw_metadata_set_property(defaults.proxy, stream, "target.object", nullptr, nullptr);
}

void PipeWireHardware::Impl::muteStream(Tap&, uint32_t stream, TappedStream& state, const Node* device) {
    Metadata* defaults = metadataNamed("default");
    if (sessionManager() && defaults) {
        if (state.moved) return;
        uint64_t serial = muteSinkSerial();
        if (serial == 0) return;  // the next pass, once the sink is there
        std::string value = std::to_string(serial);
        Target current = currentTarget(*defaults, stream);
        // A target of our own sink is a leftover, not the stream's own choice.
        state.savedTarget = current && current->second != value ? current : std::nullopt;
        state.moved = true;
        if (!current || current->second != value) writeTarget(*defaults, stream, Target{{"Spa:Id", value}});
        return;
    }
    if (!device) return;
    for (const auto& [linkId, link] : links) {
        if (link.outputNode != stream || link.inputNode != device->id || removing.count(linkId)) continue;
        auto out = ports.find(link.outputPort);
        auto in = ports.find(link.inputPort);
        if (out == ports.end() || in == ports.end()) continue;
        state.removedLinks.push_back({out->second.name, in->second.name});
        removing.insert(linkId);
        pw_registry_destroy(registry, linkId);
    }
}

void PipeWireHardware::Impl::unmuteStream(uint32_t stream, TappedStream& state, AudioObjectID deviceId) {
    if (Metadata* defaults = metadataNamed("default")) {
        if (state.moved) {
            writeTarget(*defaults, stream, state.savedTarget);
        } else if (uint64_t serial = muteSinkSerial()) {
            // Never leave a stream pointed at our sink.
            Target current = currentTarget(*defaults, stream);
            if (current && current->second == std::to_string(serial)) writeTarget(*defaults, stream, std::nullopt);
        }
        // The session manager sends a new stream where it saw one like it
        // moved to, by target.node: that may be our sink.
        if (uint32_t sink = muteSinkNode()) {
            auto node = defaults->values.find({stream, "target.node"});
            if (node != defaults->values.end() && node->second.second == std::to_string(sink))
                pw_metadata_set_property(defaults->proxy, stream, "target.node", nullptr, nullptr);
        }
    }
    state.moved = false;
    state.savedTarget.reset();
    if (!state.removedLinks.empty()) {
        // Given back for good: these links must outlive us.
        if (Node* device = deviceNode(deviceId)) {
            for (const auto& [outName, inName] : state.removedLinks) {
                const Port* out = portNamed(stream, true, outName);
                const Port* in = portNamed(device->id, false, inName);
                if (out && in && !linkExists(out->id, in->id)) createLink(out->id, in->id, true, 0, stream);
            }
        }
        state.removedLinks.clear();
    }
}

void PipeWireHardware::Impl::releaseStream(Tap&, uint32_t stream, TappedStream& state, AudioObjectID device) {
    unmuteStream(stream, state, device);
    for (auto& link : ownedLinks)
        if (!link->lingering && link->stream == stream && !link->dead) destroyLink(*link);
}

void PipeWireHardware::Impl::releaseTap(Tap& tap) {
    Aggregate* route = aggregate(tap.aggregate);
    AudioObjectID device = route ? route->device : 0;
    for (auto& [stream, state] : tap.streams) releaseStream(tap, stream, state, device);
    tap.streams.clear();
    sweepLinks();
}

int PipeWireHardware::Impl::stopProc(Aggregate& route) {
    if (!route.node) return 0;
    route.node->setRunning(false);
    return waitUntil([&] { return route.node->idle(); }) ? 0 : -ETIMEDOUT;
}

void PipeWireHardware::Impl::destroyAggregate(Aggregate& route) {
    stopProc(route);
    route.started = false;
    if (Tap* attached = tap(route.tap)) {
        releaseTap(*attached);
        attached->aggregate = 0;
    }
    for (auto& link : ownedLinks)
        if (link->aggregate == route.id && !link->lingering) destroyLink(*link);
    sweepLinks();
    route.node.reset();
}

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

void PipeWireHardware::Impl::onOverloadTimer(void* data, uint64_t) { static_cast<Impl*>(data)->postOverloads(); }

// ============================================================== the interface

PipeWireHardware::PipeWireHardware(PipeWireHardwareOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

PipeWireHardware::~PipeWireHardware() = default;

void PipeWireHardware::setProcessProbe(const ProcessProbe* probe) { PipeWireRouteNode::setProbe(probe); }

OSStatus PipeWireHardware::defaultOutputDevice(AudioObjectID& device) {
    Locked lock(impl_->loop);
    if (pw_thread_loop_in_thread(impl_->loop)) return -EDEADLK;  // from our own loop: cannot wait there
    device = kAudioObjectUnknown;
    if (int result = impl_->ensureConnected(); result < 0) return result;
    if (int result = impl_->roundtrip(); result < 0) return result;
    auto* defaults = impl_->metadataNamed("default");
    if (!defaults) return -ENODEV;
    // Metadata exported by the session manager reaches a new reader through
    // the session manager itself, after the server's answer; and the session
    // manager may drop the default for a moment while it looks again at its
    // sinks. Give both a moment.
    auto settled = std::max(defaults->boundAt + std::chrono::milliseconds(1000),
                            std::chrono::steady_clock::now() +
                                std::chrono::milliseconds(impl_->sessionManager() ? 250 : 0));
    impl_->waitUntil(
        [&] {
            defaults = impl_->metadataNamed("default");
            return !defaults || defaults->values.count({0, "default.audio.sink"}) ||
                   std::chrono::steady_clock::now() >= settled;
        },
        std::chrono::milliseconds(1000));
    if (!defaults) return -ENODEV;
    auto value = defaults->values.find({0, "default.audio.sink"});
    if (value == defaults->values.end()) return -ENODEV;
    auto name = jsonName(value->second.second);
    Impl::Node* node = name ? impl_->nodeNamed(*name) : nullptr;
    if (!node) return -ENODEV;
    device = impl_->deviceIdFor(*node);
    return 0;
}

OSStatus PipeWireHardware::deviceName(AudioObjectID device, std::optional<std::string>& name) {
    Locked lock(impl_->loop);
    if (pw_thread_loop_in_thread(impl_->loop)) return -EDEADLK;  // from our own loop: cannot wait there
    name.reset();
    if (!impl_->deviceKeys.count(device)) return -EINVAL;
    if (int result = impl_->ensureConnected(); result < 0) return result;
    if (int result = impl_->roundtrip(); result < 0) return result;
    Impl::Node* node = impl_->deviceNode(device);
    if (!node) return -ENODEV;
    for (const char* key : {PW_KEY_NODE_DESCRIPTION, PW_KEY_NODE_NICK, PW_KEY_NODE_NAME}) {
        std::string text = get(node->props, key);
        if (!text.empty()) {
            name = text;
            break;
        }
    }
    return 0;
}

OSStatus PipeWireHardware::deviceUID(AudioObjectID device, std::optional<std::string>& uid) {
    Locked lock(impl_->loop);
    if (pw_thread_loop_in_thread(impl_->loop)) return -EDEADLK;  // from our own loop: cannot wait there
    uid.reset();
    if (!impl_->deviceKeys.count(device)) return -EINVAL;
    if (int result = impl_->ensureConnected(); result < 0) return result;
    if (int result = impl_->roundtrip(); result < 0) return result;
    Impl::Node* node = impl_->deviceNode(device);
    if (!node) return -ENODEV;
    std::string text = get(node->props, PW_KEY_NODE_NAME);
    if (!text.empty()) uid = text;
    return 0;
}

OSStatus PipeWireHardware::deviceIsAlive(AudioObjectID device, uint32_t& alive) {
    Locked lock(impl_->loop);
    if (pw_thread_loop_in_thread(impl_->loop)) return -EDEADLK;  // from our own loop: cannot wait there
    alive = 0;
    if (!impl_->deviceKeys.count(device)) return -EINVAL;
    if (int result = impl_->ensureConnected(); result < 0) return result;
    if (int result = impl_->roundtrip(); result < 0) return result;
    Impl::Node* node = impl_->deviceNode(device);
    alive = node && node->state != PW_NODE_STATE_ERROR ? 1 : 0;
    return 0;
}

OSStatus PipeWireHardware::deviceNominalSampleRate(AudioObjectID device, double& rate) {
    Locked lock(impl_->loop);
    if (pw_thread_loop_in_thread(impl_->loop)) return -EDEADLK;  // from our own loop: cannot wait there
    rate = 0;
    if (!impl_->deviceKeys.count(device)) return -EINVAL;
    if (int result = impl_->ensureConnected(); result < 0) return result;
    int status = 0;
    Impl::Node* node = impl_->refreshedDevice(device, status);
    if (!node) return status;
    auto found = impl_->rateOf(*node);
    if (!found) return -ENODATA;
    rate = *found;
    return 0;
}

OSStatus PipeWireHardware::processObject(pid_t pid, AudioObjectID& object) {
    Locked lock(impl_->loop);
    if (pw_thread_loop_in_thread(impl_->loop)) return -EDEADLK;  // from our own loop: cannot wait there
    object = kAudioObjectUnknown;
    if (int result = impl_->ensureConnected(); result < 0) return result;
    if (int result = impl_->roundtrip(); result < 0) return result;
    bool present = false;
    for (const auto& [id, client] : impl_->clients)
        if (client.pid == pid) present = true;
    for (const auto& [id, node] : impl_->nodes)
        if (number(get(node->props, PW_KEY_APP_PROCESS_ID)) == static_cast<uint32_t>(pid) && pid > 0) present = true;
    if (!present) return 0;
    auto known = impl_->processIds.find(pid);
    if (known == impl_->processIds.end()) {
        AudioObjectID id = impl_->nextObject++;
        impl_->processIds[pid] = id;
        impl_->processPids[id] = pid;
        object = id;
    } else {
        object = known->second;
    }
    return 0;
}

OSStatus PipeWireHardware::createProcessTap(const TapDescription& description, AudioObjectID& tap) {
    Locked lock(impl_->loop);
    if (pw_thread_loop_in_thread(impl_->loop)) return -EDEADLK;  // from our own loop: cannot wait there
    tap = kAudioObjectUnknown;
    std::set<pid_t> excluded;
    for (AudioObjectID process : description.excludedProcesses) {
        auto pid = impl_->processPids.find(process);
        if (pid == impl_->processPids.end()) return -EINVAL;
        excluded.insert(pid->second);
    }
    if (int result = impl_->ensureConnected(); result < 0) return result;
    auto entry = std::make_unique<Impl::Tap>();
    entry->id = impl_->nextObject++;
    entry->description = description;
    entry->excluded = std::move(excluded);
    entry->uid = "veltrane-tap-" + std::to_string(getpid()) + "-" + std::to_string(entry->id);
    tap = entry->id;
    impl_->taps[tap] = std::move(entry);
    return 0;
}

OSStatus PipeWireHardware::destroyProcessTap(AudioObjectID tap) {
    Locked lock(impl_->loop);
    if (pw_thread_loop_in_thread(impl_->loop)) return -EDEADLK;  // from our own loop: cannot wait there
    Impl::Tap* entry = impl_->tap(tap);
    if (!entry) return -EINVAL;
    if (Impl::Aggregate* route = impl_->aggregate(entry->aggregate)) route->tap = 0;
    impl_->releaseTap(*entry);
    impl_->taps.erase(tap);
    if (impl_->core) impl_->roundtrip();
    if (impl_->taps.empty()) impl_->destroyMuteSink();
    // Released on our side whatever the server answers: it carries out our
    // requests in order once it answers again, or a lost connection took our
    // objects with it. Nothing is left that a retry could release.
    return 0;
}

OSStatus PipeWireHardware::tapUID(AudioObjectID tap, std::optional<std::string>& uid) {
    Locked lock(impl_->loop);
    if (pw_thread_loop_in_thread(impl_->loop)) return -EDEADLK;  // from our own loop: cannot wait there
    uid.reset();
    Impl::Tap* entry = impl_->tap(tap);
    if (!entry) return -EINVAL;
    uid = entry->uid;
    return 0;
}

OSStatus PipeWireHardware::setTapDescription(AudioObjectID tap, const TapDescription& description) {
    Locked lock(impl_->loop);
    if (pw_thread_loop_in_thread(impl_->loop)) return -EDEADLK;  // from our own loop: cannot wait there
    Impl::Tap* entry = impl_->tap(tap);
    if (!entry) return -EINVAL;
    std::set<pid_t> excluded;
    for (AudioObjectID process : description.excludedProcesses) {
        auto pid = impl_->processPids.find(process);
        if (pid == impl_->processPids.end()) return -EINVAL;
        excluded.insert(pid->second);
    }
    bool unmuting = description.muteBehavior == TapMuteBehavior::Unmuted;
    int result = impl_->ensureConnected();
    if (result < 0) {
        // Nothing of ours is left on a server we cannot reach: unmuting has nothing to undo.
        if (unmuting) {
            entry->description = description;
            entry->excluded = std::move(excluded);
            return 0;
        }
        return result;
    }
    entry = impl_->tap(tap);
    if (!entry) return -EINVAL;
    if (!unmuting && impl_->sessionManager() && impl_->metadataNamed("default")) {
        if (int sink = impl_->ensureMuteSink(); sink < 0) return sink;
    }
    entry->description = description;
    entry->excluded = std::move(excluded);
    impl_->applyTaps();
    return impl_->roundtrip();
}

OSStatus PipeWireHardware::tappedStreamCount(AudioObjectID tap, uint32_t& count) {
    Locked lock(impl_->loop);
    if (pw_thread_loop_in_thread(impl_->loop)) return -EDEADLK;  // from our own loop: cannot wait there
    count = 0;
    Impl::Tap* entry = impl_->tap(tap);
    if (!entry) return -EINVAL;
    count = static_cast<uint32_t>(entry->streams.size());
    return 0;
}

OSStatus PipeWireHardware::createAggregateDevice(const AggregateDeviceDescription& description,
                                                 AudioObjectID& device) {
    Locked lock(impl_->loop);
    if (pw_thread_loop_in_thread(impl_->loop)) return -EDEADLK;  // from our own loop: cannot wait there
    device = kAudioObjectUnknown;
    if (description.mainSubDevice.empty()) return -EINVAL;
    for (const auto& sub : description.subDevices)
        if (sub != description.mainSubDevice) return -ENOTSUP;  // one output device per route
    if (description.taps.size() > 1) return -ENOTSUP;
    Impl::Tap* attached = nullptr;
    for (const auto& entry : description.taps) {
        for (auto& [id, tap] : impl_->taps)
            if (tap->uid == entry.uid) attached = tap.get();
        if (!attached) return -EINVAL;
        if (attached->aggregate != 0) return -EBUSY;
    }
    if (int result = impl_->ensureConnected(); result < 0) return result;
    if (int result = impl_->roundtrip(); result < 0) return result;
    Impl::Node* output = impl_->nodeNamed(description.mainSubDevice);
    if (!output) return -ENODEV;

    auto route = std::make_unique<Impl::Aggregate>();
    route->id = impl_->nextObject++;
    route->description = description;
    route->device = impl_->deviceIdFor(*output);
    std::string nodeName = description.uid.empty() ? "veltrane-route-" + std::to_string(route->id) : description.uid;
    route->node = std::make_unique<PipeWireRouteNode>(impl_->core, route->id, nodeName, description.name,
                                                      &Impl::onRouteChange, impl_.get());
    int result = route->node->connect();
    if (result < 0) return result;
    PipeWireRouteNode* node = route->node.get();
    bool ready = impl_->waitUntil([&] {
        if (impl_->broken || node->failed()) return true;
        uint32_t id = node->nodeId();
        return id != PW_ID_ANY && impl_->portsOf(id, false).size() == 2 && impl_->portsOf(id, true).size() == 2;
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
    impl_->applyTaps();
    if (int sync = impl_->roundtrip(); sync < 0) {
        impl_->destroyAggregate(entry);
        if (attached) attached->aggregate = 0;
        impl_->aggregates.erase(id);
        return sync;
    }
    // The route is usable once its outputs reach the device.
    bool linked = impl_->waitUntil([&] {
        if (impl_->broken || !entry.node) return true;
        Impl::Node* target = impl_->deviceNode(entry.device);
        if (!target) return true;
        int count = 0;
        for (const auto& [linkId, link] : impl_->links)
            if (link.outputNode == entry.node->nodeId() && link.inputNode == target->id) ++count;
        return count >= 2;
    });
    if (!linked || impl_->broken || !impl_->deviceNode(entry.device)) {
        int failure = impl_->broken ? -EPIPE : !impl_->deviceNode(entry.device) ? -ENODEV : -ETIMEDOUT;
        impl_->destroyAggregate(entry);
        if (attached) attached->aggregate = 0;
        impl_->aggregates.erase(id);
        impl_->roundtrip();
        return failure;
    }
    device = id;
    return 0;
}

OSStatus PipeWireHardware::destroyAggregateDevice(AudioObjectID device) {
    Locked lock(impl_->loop);
    if (pw_thread_loop_in_thread(impl_->loop)) return -EDEADLK;  // from our own loop: cannot wait there
    Impl::Aggregate* route = impl_->aggregate(device);
    if (!route) return -EINVAL;
    impl_->destroyAggregate(*route);
    impl_->aggregates.erase(device);
    // Released on our side whatever the server answers (see destroyProcessTap).
    if (impl_->core && !impl_->broken) impl_->roundtrip();
    return 0;
}

OSStatus PipeWireHardware::streamFormat(AudioObjectID device, Scope scope, AudioStreamBasicDescription& format) {
    Locked lock(impl_->loop);
    if (pw_thread_loop_in_thread(impl_->loop)) return -EDEADLK;  // from our own loop: cannot wait there
    format = {};
    Impl::Aggregate* route = impl_->aggregate(device);
    if (!route) return -EINVAL;
    if (int result = impl_->ensureConnected(); result < 0) return result;
    route = impl_->aggregate(device);
    if (!route || !route->node) return -ENODEV;
    if (route->node->failed()) return -EIO;
    int status = 0;
    Impl::Node* output = impl_->refreshedDevice(route->device, status);
    if (!output) return status;
    auto rate = impl_->rateOf(*output);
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
    format.mChannelsPerFrame = scope == Scope::Input ? 2 : impl_->channelsOf(*output);
    format.mBitsPerChannel = 32;
    return 0;
}

OSStatus PipeWireHardware::createIOProc(AudioObjectID device, VLIOProc proc, void* clientData, IOProcID& id) {
    Locked lock(impl_->loop);
    if (pw_thread_loop_in_thread(impl_->loop)) return -EDEADLK;  // from our own loop: cannot wait there
    id = 0;
    Impl::Aggregate* route = impl_->aggregate(device);
    if (!route || !proc) return -EINVAL;
    if (!route->node) return -ENODEV;
    if (route->proc != 0) return -EBUSY;  // one procedure per route
    route->node->setProc(proc, clientData);
    route->proc = impl_->nextHandle++;
    id = route->proc;
    return 0;
}

OSStatus PipeWireHardware::destroyIOProc(AudioObjectID device, IOProcID id) {
    Locked lock(impl_->loop);
    if (pw_thread_loop_in_thread(impl_->loop)) return -EDEADLK;  // from our own loop: cannot wait there
    Impl::Aggregate* route = impl_->aggregate(device);
    if (!route || id == 0 || route->proc != id) return -EINVAL;
    if (int result = impl_->stopProc(*route); result < 0) return result;
    bool wasStarted = route->started;
    route->started = false;
    if (route->node) {
        route->node->clearProc();
        // A cycle that read the old procedure before it was cleared may still
        // be about to look at the running flag: let it pass before a new
        // procedure and a new client can be set and started.
        impl_->waitUntil([&] { return route->node->idle(); });
    }
    route->proc = 0;
    if (wasStarted && impl_->core && !impl_->broken) {
        impl_->applyTaps();
        impl_->roundtrip();
    }
    return 0;
}

OSStatus PipeWireHardware::startDevice(AudioObjectID device, IOProcID id) {
    Locked lock(impl_->loop);
    if (pw_thread_loop_in_thread(impl_->loop)) return -EDEADLK;  // from our own loop: cannot wait there
    Impl::Aggregate* route = impl_->aggregate(device);
    if (!route || id == 0 || route->proc != id) return -EINVAL;
    if (int result = impl_->ensureConnected(); result < 0) return result;
    route = impl_->aggregate(device);
    if (!route || !route->node) return -ENODEV;
    if (route->node->failed()) return -EIO;
    if (!impl_->deviceNode(route->device)) return -ENODEV;
    Impl::Tap* attached = impl_->tap(route->tap);
    if (attached && attached->description.muteBehavior == TapMuteBehavior::MutedWhenTapped &&
        impl_->sessionManager() && impl_->metadataNamed("default")) {
        if (int sink = impl_->ensureMuteSink(); sink < 0) return sink;
    }
    route->started = true;
    route->node->setRunning(true);
    impl_->applyTaps();
    return impl_->roundtrip();
}

OSStatus PipeWireHardware::stopDevice(AudioObjectID device, IOProcID id) {
    Locked lock(impl_->loop);
    if (pw_thread_loop_in_thread(impl_->loop)) return -EDEADLK;  // from our own loop: cannot wait there
    Impl::Aggregate* route = impl_->aggregate(device);
    if (!route || id == 0 || route->proc != id) return -EINVAL;
    int result = impl_->stopProc(*route);
    route->started = false;
    if (impl_->core && !impl_->broken) {
        impl_->applyTaps();
        int sync = impl_->roundtrip();
        if (result == 0 && sync != -EPIPE) result = sync;
    }
    return result;
}

OSStatus PipeWireHardware::addOverloadListener(AudioObjectID device, Executor executor,
                                               std::function<void()> listener, ListenerID& id) {
    Locked lock(impl_->loop);
    if (pw_thread_loop_in_thread(impl_->loop)) return -EDEADLK;  // from our own loop: cannot wait there
    id = 0;
    Impl::Aggregate* route = impl_->aggregate(device);
    if (!route || !executor || !listener) return -EINVAL;
    if (!route->node) return -ENODEV;
    Impl::Listener entry;
    entry.id = impl_->nextHandle++;
    entry.executor = std::move(executor);
    entry.state = std::make_shared<Impl::ListenerState>();
    entry.state->listener = std::move(listener);
    entry.posted = route->node->missedCycles();
    id = entry.id;
    route->listeners.push_back(std::move(entry));
    if (!impl_->overloadTimerArmed && impl_->overloadTimer) {
        struct timespec value {0, 20 * 1000 * 1000}, interval {0, 20 * 1000 * 1000};
        pw_loop_update_timer(pw_thread_loop_get_loop(impl_->loop), impl_->overloadTimer, &value, &interval, false);
        impl_->overloadTimerArmed = true;
    }
    return 0;
}

OSStatus PipeWireHardware::removeOverloadListener(AudioObjectID device, ListenerID id) {
    Locked lock(impl_->loop);
    if (pw_thread_loop_in_thread(impl_->loop)) return -EDEADLK;  // from our own loop: cannot wait there
    Impl::Aggregate* route = impl_->aggregate(device);
    if (!route) return -EINVAL;
    auto found = std::find_if(route->listeners.begin(), route->listeners.end(),
                              [&](const Impl::Listener& entry) { return entry.id == id; });
    if (found == route->listeners.end()) return -EINVAL;
    found->state->active.store(false);
    route->listeners.erase(found);
    bool any = false;
    for (const auto& [key, entry] : impl_->aggregates)
        if (!entry->listeners.empty()) any = true;
    if (!any && impl_->overloadTimerArmed) {
        pw_loop_update_timer(pw_thread_loop_get_loop(impl_->loop), impl_->overloadTimer, nullptr, nullptr, false);
        impl_->overloadTimerArmed = false;
    }
    return 0;
}

OSStatus PipeWireHardware::routeCounters(AudioObjectID device, RouteCounters& counters) {
    Locked lock(impl_->loop);
    if (pw_thread_loop_in_thread(impl_->loop)) return -EDEADLK;  // from our own loop: cannot wait there
    counters = {};
    Impl::Aggregate* route = impl_->aggregate(device);
    if (!route) return -EINVAL;
    if (!route->node) return -ENODEV;
    counters.cycles = route->node->cycles();
    counters.missedCycles = route->node->missedCycles();
    counters.quantum = route->node->quantum();
    counters.rate = route->node->rate();
    return 0;
}

}  // namespace veltrane
