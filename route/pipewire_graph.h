// SPDX-License-Identifier: GPL-3.0-or-later
// The graph as the registry and the objects bound from it describe it: nodes,
// ports, links, clients and metadata by id. Devices and streams are bound for
// their state and negotiated format; the "default" and "settings" metadata for
// their values. Everything here runs on the layer's loop with its lock held;
// every change calls the change handler, which schedules a reconciliation.
#pragma once

#include <pipewire/pipewire.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veltrane {

class PipeWireGraph {
public:
    using Props = std::map<std::string, std::string>;

    struct Node {
        uint32_t id = 0;
        uint64_t serial = 0;
        Props props;
        enum pw_node_state state = PW_NODE_STATE_CREATING;
        uint32_t formatRate = 0;      // of the negotiated format, 0 while none
        uint32_t formatChannels = 0;
        bool described = false;       // its full properties have come (the node's info)
        std::string property(const char* key) const;
        bool isDevice() const;        // an audio sink the route can play to
        bool isPlaybackStream() const;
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
        Props props;
        bool described = false;  // its full properties have come (the client's info)
        std::string property(const char* key) const;
    };
    struct Metadata {
        uint32_t id = 0;
        std::string name;
        // (subject, key) → (type, value)
        std::map<std::pair<uint32_t, std::string>, std::pair<std::string, std::string>> values;
        std::chrono::steady_clock::time_point boundAt;
    };

    using ChangeHandler = void (*)(void* context);
    PipeWireGraph(ChangeHandler onChange, void* context);
    ~PipeWireGraph();
    PipeWireGraph(const PipeWireGraph&) = delete;
    PipeWireGraph& operator=(const PipeWireGraph&) = delete;

    // Starts following the registry; forget() lets go of it and of everything.
    void follow(struct pw_registry* registry);
    void forget();

    const Node* node(uint32_t id) const;
    const Node* nodeWithSerial(uint64_t serial) const;
    const Node* deviceNamed(const std::string& name) const;
    const std::map<uint32_t, std::unique_ptr<Node>>& nodes() const { return nodes_; }
    const std::map<uint32_t, Port>& ports() const { return ports_; }
    const std::map<uint32_t, Link>& links() const { return links_; }
    const std::map<uint32_t, Client>& clients() const { return clients_; }
    const Client* clientOf(const Node& node) const;
    // Changes whenever a node or client comes, goes or tells its properties:
    // what plays can only have changed then.
    uint64_t streamsRevision() const { return streamsRevision_; }
    const Metadata* metadata(const char* name) const;
    // Binds the named metadata afresh: its owner tells every entry again. A
    // change the owner makes while telling a client its entries can miss
    // that client (WirePlumber unsets and sets the default output within a
    // millisecond as it takes up a new sink).
    void rebindMetadata(const char* name);

    // Playback (input, non-monitor) or output ports of a node, by id.
    std::vector<const Port*> ports(uint32_t node, bool output) const;
    const Port* portNamed(uint32_t node, bool output, const std::string& name) const;
    bool linked(uint32_t outputPort, uint32_t inputPort) const;

    // The process a node plays for: application.process.id on the node (the
    // PulseAudio layer sets it), else the process of the node's client.
    pid_t processOf(const Node& node) const;
    bool processHasAudio(pid_t pid) const;
    bool sessionManager() const;
    // The node.name that default.audio.sink names, if any.
    std::optional<std::string> defaultSinkName() const;
    // The rate a device runs at: its format, its configured rate, else the graph's.
    std::optional<uint32_t> rateOf(const Node& node) const;
    uint32_t channelsOf(const Node& node) const;
    // Asks the device for its negotiated format again (answers with the next round trip).
    void refreshFormat(uint32_t node);

    // {"name":"…"} as default.audio.sink holds it.
    static std::optional<std::string> nameInJson(const std::string& json);

    struct Binding;

private:
    static void onGlobal(void* data, uint32_t id, uint32_t permissions, const char* type, uint32_t version,
                         const struct spa_dict* props);
    static void onGlobalRemove(void* data, uint32_t id);
    void changed();
    void drop(uint32_t id);
    bool bindMetadata(Metadata& entry);

    ChangeHandler onChange_;
    void* context_;
    struct pw_registry* registry_ = nullptr;
    struct spa_hook registryListener_ {};
    std::map<uint32_t, std::unique_ptr<Node>> nodes_;
    std::map<uint32_t, Port> ports_;
    std::map<uint32_t, Link> links_;
    std::map<uint32_t, Client> clients_;
    std::map<uint32_t, std::unique_ptr<Metadata>> metadata_;
    std::map<uint32_t, std::unique_ptr<Binding>> bindings_;
    uint64_t streamsRevision_ = 0;
};

}  // namespace veltrane
