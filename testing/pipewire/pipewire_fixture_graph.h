// SPDX-License-Identifier: GPL-3.0-or-later
// The fixture's own view of the daemon's graph, kept by a connection of its
// own on a PipeWire thread loop. Everything is read and changed under the
// loop's lock (locked()/waitUntil()).
#pragma once

#include <pipewire/pipewire.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "pipewire_fixture.h"

namespace veltrane::testing {

class PipeWireFixture::Graph {
public:
    struct Node {
        uint32_t id = 0;
        uint64_t serial = 0;
        std::string name;
        std::string mediaClass;
        std::string state;  // "suspended", "idle", "running", … once the node told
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
        uint32_t outputNode = 0;
        uint32_t outputPort = 0;
        uint32_t inputNode = 0;
        uint32_t inputPort = 0;
    };

    // Connects, retrying until `timeout`; nullptr when no daemon answers.
    static std::unique_ptr<Graph> connect(Milliseconds timeout);
    ~Graph();
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    void locked(const std::function<void()>& work);
    bool waitUntil(const std::function<bool()>& condition, Milliseconds timeout);
    bool sync(Milliseconds timeout = Milliseconds(3000));

    // Under the lock:
    const std::map<uint32_t, Node>& nodes() const { return nodes_; }
    const std::map<uint32_t, Port>& ports() const { return ports_; }
    const std::map<uint32_t, Link>& links() const { return links_; }
    const Node* nodeNamed(const std::string& name) const;
    // Whether a link from node `from` to node `to` has existed while both were there,
    // even if someone removed it since.
    bool everLinked(uint32_t from, uint32_t to) const { return linkedEver_.count({from, to}) > 0; }
    std::optional<std::string> defaultMetadata(uint32_t subject, const std::string& key) const;
    const std::map<std::pair<uint32_t, std::string>, std::string>& defaultMetadataValues() const {
        return metadataValues_;
    }
    bool hasDefaultMetadata() const { return metadata_ != nullptr; }
    // Binds the "default" metadata afresh, which tells its entries again: a
    // change its owner makes while a client is being told its entries can be
    // missed by that client (seen with WirePlumber's quick unset and set of
    // the default output as it takes up a new sink). Under the lock.
    void rebindDefaultMetadata();
    void setDefaultMetadata(uint32_t subject, const std::string& key, const char* type, const char* value);
    void createLingeringLink(uint32_t outputPort, uint32_t inputPort);
    void createLingeringNode(const char* factory, const std::map<std::string, std::string>& properties);
    void destroyGlobal(uint32_t id);

private:
    Graph() = default;
    static void onGlobal(void* data, uint32_t id, uint32_t permissions, const char* type,
                         uint32_t version, const struct spa_dict* props);
    static void onGlobalRemove(void* data, uint32_t id);
    static void onDone(void* data, uint32_t id, int seq);
    static void onError(void* data, uint32_t id, int seq, int res, const char* message);
    static int onMetadata(void* data, uint32_t subject, const char* key, const char* type,
                          const char* value);
    void dropProxy(struct pw_proxy* proxy);

    struct pw_thread_loop* loop_ = nullptr;
    struct pw_context* context_ = nullptr;
    struct pw_core* core_ = nullptr;
    struct pw_registry* registry_ = nullptr;
    struct pw_metadata* metadata_ = nullptr;
    uint32_t metadataId_ = 0;
    struct spa_hook coreListener_ {};
    struct spa_hook registryListener_ {};
    struct spa_hook metadataListener_ {};
    int doneSeq_ = -1;
    bool broken_ = false;
    std::map<uint32_t, Node> nodes_;
    std::map<uint32_t, struct pw_proxy*> nodeProxies_;
    struct NodeListener {
        Graph* graph = nullptr;
        uint32_t id = 0;
        struct spa_hook hook {};
    };
    std::map<uint32_t, std::unique_ptr<NodeListener>> nodeListeners_;
    std::map<uint32_t, Port> ports_;
    std::map<uint32_t, Link> links_;
    std::set<std::pair<uint32_t, uint32_t>> linkedEver_;
    std::map<std::pair<uint32_t, std::string>, std::string> metadataValues_;
};

}  // namespace veltrane::testing
