// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipewire_graph.h"

#include <pipewire/extensions/metadata.h>
#include <spa/param/audio/format-utils.h>
#include <spa/utils/json.h>

#include <cstdlib>
#include <cstring>


namespace veltrane {

namespace {

constexpr const char* kStreamClass = "Stream/Output/Audio";

// An empty text, or one that does not start with a number, gives 0, so the callers treat 0 as not
// known.
uint32_t number(const std::string& text) {
    if (text.empty()) return 0;
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}

// Adds and overwrites but removes nothing: a key the server no longer sends keeps its last value.
// A null value is stored as an empty string, which get() returns for a missing key as well.
void merge(PipeWireGraph::Props& props, const struct spa_dict* dict) {
    if (!dict) return;
    const struct spa_dict_item* item;
    spa_dict_for_each(item, dict) {
        if (item->key) props[item->key] = item->value ? item->value : "";
    }
}

std::string get(const PipeWireGraph::Props& props, const char* key) {
    auto found = props.find(key);
    return found == props.end() ? std::string() : found->second;
}

}  // namespace

// A proxy of ours on a node or a metadata object, with its listener.
struct PipeWireGraph::Binding {
    PipeWireGraph* graph = nullptr;
    struct pw_proxy* proxy = nullptr;
    struct spa_hook listener {};
    // One of these three is set, according to what is bound. They are plain pointers into the
    // graph's tables, so a binding has to be destroyed before the entry it points at.
    Node* node = nullptr;
    Client* client = nullptr;
    Metadata* metadata = nullptr;

    // The listener is taken off before its proxy is destroyed. Without a proxy no listener was
    // ever added, so there is nothing to undo.
    ~Binding() {
        if (!proxy) return;
        spa_hook_remove(&listener);
        pw_proxy_destroy(proxy);
    }

    // The server sends what has changed and the mask tells which fields to read; the others must
    // be left as they are.
    static void onNodeInfo(void* data, const struct pw_node_info* info) {
        auto* self = static_cast<Binding*>(data);
        Node& node = *self->node;
        // The first info counts as a change even without properties, because it makes the node
        // described and identifyStream() may now call the stream settled. The test has to come
        // before described is set.
        if ((info->change_mask & PW_NODE_CHANGE_MASK_PROPS) || !node.described) ++self->graph->streamsRevision_;
        if (info->change_mask & PW_NODE_CHANGE_MASK_PROPS) merge(node.props, info->props);
        node.described = true;
        if (info->change_mask & PW_NODE_CHANGE_MASK_STATE) node.state = info->state;
        if (info->change_mask & PW_NODE_CHANGE_MASK_PARAMS) {
            for (uint32_t i = 0; i < info->n_params; ++i) {
                if (info->params[i].id != SPA_PARAM_Format) continue;
                // A readable format is asked for and arrives later in onNodeParam. One that cannot
                // be read means that none is set, so the old rate and channels are dropped and
                // rateOf() and channelsOf() turn to their other sources.
                if (info->params[i].flags & SPA_PARAM_INFO_READ)
                    pw_node_enum_params(reinterpret_cast<struct pw_node*>(self->proxy), 0, SPA_PARAM_Format, 0, 1,
                                        nullptr);
                else
                    node.formatRate = node.formatChannels = 0;
            }
        }
        self->graph->changed();
    }

    // Raises the revision on every info, as both new properties and the client becoming described
    // can change what identifyStream() finds for its streams.
    static void onClientInfo(void* data, const struct pw_client_info* info) {
        auto* self = static_cast<Binding*>(data);
        if (info->change_mask & PW_CLIENT_CHANGE_MASK_PROPS) merge(self->client->props, info->props);
        self->client->described = true;
        ++self->graph->streamsRevision_;
        self->graph->changed();
    }

    static void onNodeParam(void* data, int, uint32_t id, uint32_t, uint32_t, const struct spa_pod* param) {
        auto* self = static_cast<Binding*>(data);
        if (id != SPA_PARAM_Format || !param) return;
        struct spa_audio_info_raw raw {};
        uint32_t mediaType = 0, mediaSubtype = 0;
        // Only raw audio carries a rate and channel count that can be read here. Any other format
        // leaves the earlier values in place, though the change is still reported.
        if (spa_format_parse(param, &mediaType, &mediaSubtype) >= 0 && mediaType == SPA_MEDIA_TYPE_audio &&
            mediaSubtype == SPA_MEDIA_SUBTYPE_raw && spa_format_audio_raw_parse(param, &raw) >= 0) {
            self->node->formatRate = raw.rate;
            self->node->formatChannels = raw.channels;
        }
        self->graph->changed();
    }

    static int onMetadataProperty(void* data, uint32_t subject, const char* key, const char* type,
                                  const char* value) {
        auto* self = static_cast<Binding*>(data);
        auto& values = self->metadata->values;
        // A null key clears the whole subject, or everything for PW_ID_ANY; a null value removes
        // the one key. Anything else sets it, so that the default sink ends up under {0,
        // "default.audio.sink"}.
        if (!key) {
            for (auto it = values.begin(); it != values.end();)
                it = (subject == PW_ID_ANY || it->first.first == subject) ? values.erase(it) : std::next(it);
        } else if (!value) {
            values.erase({subject, key});
        } else {
            values[{subject, key}] = {type ? type : "", value};
        }
        self->graph->changed();
        return 0;
    }
};

std::string PipeWireGraph::Node::property(const char* key) const { return get(props, key); }

std::string PipeWireGraph::Client::property(const char* key) const { return get(props, key); }

// Plain sources are not devices here, so onGlobal does not bind them and deviceNamed() does not
// find them.
bool PipeWireGraph::Node::isDevice() const {
    std::string mediaClass = property(PW_KEY_MEDIA_CLASS);
    return mediaClass == "Audio/Sink" || mediaClass == "Audio/Duplex";
}

bool PipeWireGraph::Node::isPlaybackStream() const { return property(PW_KEY_MEDIA_CLASS) == kStreamClass; }

PipeWireGraph::PipeWireGraph(ChangeHandler onChange, void* context) : onChange_(onChange), context_(context) {}

PipeWireGraph::~PipeWireGraph() { forget(); }

// Forgetting first lets the same graph follow a new registry after a reconnect without mixing in
// old ids. The events struct is static because the listener keeps only its address.
void PipeWireGraph::follow(struct pw_registry* registry) {
    forget();
    registry_ = registry;
    static const struct pw_registry_events events {
        .version = PW_VERSION_REGISTRY_EVENTS,
        .global = &PipeWireGraph::onGlobal,
        .global_remove = &PipeWireGraph::onGlobalRemove,
    };
    pw_registry_add_listener(registry_, &registryListener_, &events, this);
}

void PipeWireGraph::forget() {
    ++streamsRevision_;
    // The bindings go before the tables, as their listeners write into the nodes, clients and
    // metadata those hold.
    bindings_.clear();
    nodes_.clear();
    ports_.clear();
    links_.clear();
    clients_.clear();
    metadata_.clear();
    if (registry_) {
        // Only our listener is removed. The registry itself is not destroyed here and stays with
        // the caller who passed it to follow().
        spa_hook_remove(&registryListener_);
        registry_ = nullptr;
    }
}

void PipeWireGraph::changed() {
    if (onChange_) onChange_(context_);
}

// Called for each object that exists when the registry is followed and for each that comes later.
// Types without a branch are not stored, but the change handler still runs.
void PipeWireGraph::onGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t,
                             const struct spa_dict* dict) {
    auto* self = static_cast<PipeWireGraph*>(data);
    Props props;
    merge(props, dict);
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
        ++self->streamsRevision_;
        auto node = std::make_unique<Node>();
        node->id = id;
        // Serials are 64 bits wide, so number() would cut them short. This has to be read before
        // the properties are moved into the node.
        node->serial = std::strtoull(get(props, PW_KEY_OBJECT_SERIAL).c_str(), nullptr, 10);
        node->props = std::move(props);
        // Only sinks and playback streams are bound, which keeps the traffic down to the nodes
        // whose state, format and full properties are used. Other nodes keep what the registry
        // announced and are never described.
        if (node->isDevice() || node->isPlaybackStream()) {
            auto binding = std::make_unique<Binding>();
            binding->graph = self;
            binding->node = node.get();
            binding->proxy = static_cast<struct pw_proxy*>(
                pw_registry_bind(self->registry_, id, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, 0));
            // If the bind fails the node is still stored, but gets no updates.
            if (binding->proxy) {
                static const struct pw_node_events events {
                    .version = PW_VERSION_NODE_EVENTS,
                    .info = &Binding::onNodeInfo,
                    .param = &Binding::onNodeParam,
                };
                // The listener and its data point into the binding. It lives on the heap, so both
                // addresses stay valid when the owning pointer is moved into the table below; the
                // same goes for the node.
                pw_node_add_listener(reinterpret_cast<struct pw_node*>(binding->proxy), &binding->listener, &events,
                                     binding.get());
                self->bindings_[id] = std::move(binding);
            }
        }
        self->nodes_[id] = std::move(node);
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Port) == 0) {
        Port port;
        port.id = id;
        // A port that names no node gets 0 here, as number() gives for an empty text.
        port.node = number(get(props, PW_KEY_NODE_ID));
        port.output = get(props, PW_KEY_PORT_DIRECTION) == "out";
        port.monitor = get(props, PW_KEY_PORT_MONITOR) == "true";
        port.name = get(props, PW_KEY_PORT_NAME);
        port.channel = get(props, PW_KEY_AUDIO_CHANNEL);
        self->ports_[id] = port;
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Link) == 0) {
        Link link;
        link.id = id;
        link.outputNode = number(get(props, PW_KEY_LINK_OUTPUT_NODE));
        link.outputPort = number(get(props, PW_KEY_LINK_OUTPUT_PORT));
        link.inputNode = number(get(props, PW_KEY_LINK_INPUT_NODE));
        link.inputPort = number(get(props, PW_KEY_LINK_INPUT_PORT));
        self->links_[id] = link;
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Client) == 0) {
        ++self->streamsRevision_;
        // The binding below keeps the address of this entry, so the entry must outlive it; drop()
        // and forget() see to that.
        Client& client = self->clients_[id];
        client.pid = static_cast<pid_t>(number(get(props, PW_KEY_SEC_PID)));
        client.applicationName = get(props, PW_KEY_APP_NAME);
        // Moved last, after the process id and the name have been read from it.
        client.props = std::move(props);
        // For what names the application (its binary, its sandbox), which the
        // registry does not announce.
        auto binding = std::make_unique<Binding>();
        binding->graph = self;
        binding->client = &client;
        binding->proxy = static_cast<struct pw_proxy*>(
            pw_registry_bind(self->registry_, id, PW_TYPE_INTERFACE_Client, PW_VERSION_CLIENT, 0));
        if (binding->proxy) {
            static const struct pw_client_events events {
                .version = PW_VERSION_CLIENT_EVENTS,
                .info = &Binding::onClientInfo,
            };
            pw_client_add_listener(reinterpret_cast<struct pw_client*>(binding->proxy), &binding->listener, &events,
                                   binding.get());
            self->bindings_[id] = std::move(binding);
        }
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Metadata) == 0) {
        std::string name = get(props, PW_KEY_METADATA_NAME);
        // Of the metadata objects only these two are kept, and the first of a name wins: a second
        // one is ignored for as long as the first is there.
        if ((name == "default" || name == "settings") && !self->metadata(name.c_str())) {
            auto entry = std::make_unique<Metadata>();
            entry->id = id;
            entry->name = name;
            entry->boundAt = std::chrono::steady_clock::now();
            // Stored only when it could be bound, so a failed bind leaves the name free for a
            // later object.
            if (self->bindMetadata(*entry)) self->metadata_[id] = std::move(entry);
        }
    }
    self->changed();
}

// On failure it returns false and leaves the bindings untouched. On success the entry's address is
// in use by the listener, so the caller has to keep the entry alive.
bool PipeWireGraph::bindMetadata(Metadata& entry) {
    auto binding = std::make_unique<Binding>();
    binding->graph = this;
    binding->metadata = &entry;
    binding->proxy = static_cast<struct pw_proxy*>(
        pw_registry_bind(registry_, entry.id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
    if (!binding->proxy) return false;
    static const struct pw_metadata_events events {
        .version = PW_VERSION_METADATA_EVENTS,
        .property = &Binding::onMetadataProperty,
    };
    pw_metadata_add_listener(reinterpret_cast<struct pw_metadata*>(binding->proxy), &binding->listener, &events,
                             binding.get());
    bindings_[entry.id] = std::move(binding);
    return true;
}

// Makes the values come afresh: they start empty and fill again as the new listener receives its
// property events. The handler may therefore see the object without values for a while. The time
// in boundAt is not renewed.
void PipeWireGraph::rebindMetadata(const char* name) {
    for (auto& [id, entry] : metadata_) {
        if (entry->name != name) continue;
        bindings_.erase(id);  // before the values its listener writes
        entry->values.clear();
        bindMetadata(*entry);
        changed();
        return;
    }
}

void PipeWireGraph::onGlobalRemove(void* data, uint32_t id) {
    auto* self = static_cast<PipeWireGraph*>(data);
    self->drop(id);
    self->changed();
}

// The server gives each object one id across all types, so at most one kind of entry is found and
// the other erases do nothing. The revision is checked first, while the entry can still be looked
// up, and only nodes and clients raise it.
void PipeWireGraph::drop(uint32_t id) {
    if (nodes_.count(id) || clients_.count(id)) ++streamsRevision_;
    bindings_.erase(id);  // before what its listener points at
    nodes_.erase(id);
    ports_.erase(id);
    links_.erase(id);
    clients_.erase(id);
    metadata_.erase(id);
}

const PipeWireGraph::Node* PipeWireGraph::node(uint32_t id) const {
    auto found = nodes_.find(id);
    return found == nodes_.end() ? nullptr : found->second.get();
}

// An id can be given to another object once its owner is gone, while a serial is not used again,
// so this finds the same node or none.
const PipeWireGraph::Node* PipeWireGraph::nodeWithSerial(uint64_t serial) const {
    for (const auto& [id, node] : nodes_)
        if (node->serial == serial) return node.get();
    return nullptr;
}

// The class is checked along with the name, so a stream that carries a device's name is not taken
// for it.
const PipeWireGraph::Node* PipeWireGraph::deviceNamed(const std::string& name) const {
    for (const auto& [id, node] : nodes_)
        if (node->property(PW_KEY_NODE_NAME) == name && node->isDevice()) return node.get();
    return nullptr;
}

const PipeWireGraph::Metadata* PipeWireGraph::metadata(const char* name) const {
    for (const auto& [id, entry] : metadata_)
        if (entry->name == name) return entry.get();
    return nullptr;
}

// Monitor ports are left out, or a sink's monitor outputs would pass for ordinary ones. The
// pointers lead into the graph's own table and hold only until the port is removed.
std::vector<const PipeWireGraph::Port*> PipeWireGraph::ports(uint32_t node, bool output) const {
    std::vector<const Port*> found;
    for (const auto& [id, port] : ports_)
        if (port.node == node && port.output == output && !port.monitor) found.push_back(&port);
    return found;
}

// Monitor ports are found here, unlike in ports().
const PipeWireGraph::Port* PipeWireGraph::portNamed(uint32_t node, bool output, const std::string& name) const {
    for (const auto& [id, port] : ports_)
        if (port.node == node && port.output == output && port.name == name) return &port;
    return nullptr;
}

bool PipeWireGraph::linked(uint32_t outputPort, uint32_t inputPort) const {
    for (const auto& [id, link] : links_)
        if (link.outputPort == outputPort && link.inputPort == inputPort) return true;
    return false;
}

// The stream's own property goes first, because the client of a PulseAudio stream is the layer and
// its process id would be the wrong one. 0 means that the process is not known.
pid_t PipeWireGraph::processOf(const Node& node) const {
    std::string pid = node.property(PW_KEY_APP_PROCESS_ID);
    if (!pid.empty()) return static_cast<pid_t>(number(pid));
    auto client = clients_.find(number(node.property(PW_KEY_CLIENT_ID)));
    return client == clients_.end() ? 0 : client->second.pid;
}

const PipeWireGraph::Client* PipeWireGraph::clientOf(const Node& node) const {
    auto client = clients_.find(number(node.property(PW_KEY_CLIENT_ID)));
    return client == clients_.end() ? nullptr : &client->second;
}

bool PipeWireGraph::processHasAudio(pid_t pid) const {
    // Clients and nodes without a known process read as 0, so asking for 0 would match them.
    if (pid <= 0) return false;
    for (const auto& [id, client] : clients_)
        if (client.pid == pid) return true;
    for (const auto& [id, node] : nodes_)
        if (number(node->property(PW_KEY_APP_PROCESS_ID)) == static_cast<uint32_t>(pid)) return true;
    return false;
}

// Goes by the name the client was announced with; properties that arrive later do not change the
// answer.
bool PipeWireGraph::sessionManager() const {
    for (const auto& [id, client] : clients_)
        if (client.applicationName == "WirePlumber" || client.applicationName == "pipewire-media-session")
            return true;
    return false;
}

std::optional<std::string> PipeWireGraph::defaultSinkName() const {
    const Metadata* defaults = metadata("default");
    if (!defaults) return std::nullopt;
    // Subject 0 stands for settings of the whole graph. The value is not a bare name but JSON such
    // as {"name":"sink-a"}, hence the parsing below.
    auto value = defaults->values.find({0, "default.audio.sink"});
    if (value == defaults->values.end()) return std::nullopt;
    return nameInJson(value->second.second);
}

// Walks the top object pair by pair until it meets the key "name". Text that is no object, a
// broken pair, a name that is not a string and an object without one all give no result.
std::optional<std::string> PipeWireGraph::nameInJson(const std::string& json) {
    struct spa_json top, object;
    spa_json_init(&top, json.data(), json.size());
    if (spa_json_enter_object(&top, &object) <= 0) return std::nullopt;
    for (;;) {
        const char* token = nullptr;
        int length = spa_json_next(&object, &token);
        if (length <= 0) return std::nullopt;
        // The token still has its quotes, so the buffer is always large enough: "name" is 6
        // characters long, gets 7 bytes and is cut to 4 after parsing. The name itself is read the
        // same way below.
        std::string key(static_cast<size_t>(length) + 1, '\0');
        if (!spa_json_is_string(token, length) || spa_json_parse_stringn(token, length, key.data(), length + 1) < 0)
            return std::nullopt;
        key.resize(std::strlen(key.c_str()));
        const char* value = nullptr;
        int valueLength = spa_json_next(&object, &value);
        if (valueLength <= 0) return std::nullopt;
        // A nested object or array is read to its end, so that the next token taken from the outer
        // object is a key again. A "name" inside it is not used.
        if (spa_json_is_container(value, valueLength)) {
            struct spa_json inner;
            spa_json_enter(&object, &inner);
            const char* skipped = nullptr;
            while (spa_json_next(&inner, &skipped) > 0) {
            }
            continue;
        }
        if (key != "name") continue;
        if (!spa_json_is_string(value, valueLength)) return std::nullopt;
        std::string name(static_cast<size_t>(valueLength) + 1, '\0');
        if (spa_json_parse_stringn(value, valueLength, name.data(), valueLength + 1) < 0) return std::nullopt;
        name.resize(std::strlen(name.c_str()));
        return name;
    }
}

// From the surest source to the most general: the format in use, the rate the node declares, then
// the clock of the graph. A rate of 0 counts as unknown at each step, and with none left there is
// no answer.
std::optional<uint32_t> PipeWireGraph::rateOf(const Node& node) const {
    if (node.formatRate > 0) return node.formatRate;
    if (uint32_t rate = number(node.property("audio.rate")); rate > 0) return rate;
    if (const Metadata* settings = metadata("settings")) {
        auto found = settings->values.find({0, "clock.rate"});
        if (found != settings->values.end() && number(found->second.second) > 0) return number(found->second.second);
    }
    return std::nullopt;
}

uint32_t PipeWireGraph::channelsOf(const Node& node) const {
    if (node.formatChannels > 0) return node.formatChannels;
    // Without a format the input ports are counted, monitors aside: a sink with two playback ports
    // has 2 channels. It is 0 until its ports have been announced.
    return static_cast<uint32_t>(ports(node.id, false).size());
}

void PipeWireGraph::refreshFormat(uint32_t id) {
    auto binding = bindings_.find(id);
    auto found = nodes_.find(id);
    // The last test keeps out clients and metadata, whose proxies are not nodes and must not be
    // cast to one.
    if (binding == bindings_.end() || found == nodes_.end() || !binding->second->node) return;
    // Cleared before asking, so that a stale format is not taken for the new one. Until the answer
    // reaches onNodeParam, rateOf() and channelsOf() use their other sources.
    found->second->formatRate = found->second->formatChannels = 0;
    pw_node_enum_params(reinterpret_cast<struct pw_node*>(binding->second->proxy), 0, SPA_PARAM_Format, 0, 1, nullptr);
}

}  // namespace veltrane
