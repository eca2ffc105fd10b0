// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipewire_fixture_graph.h"

#include <pipewire/extensions/metadata.h>

#include <cstring>
#include <thread>

namespace veltrane::testing {

namespace {

// A global can be announced without properties, so a null dictionary reads as a missing key
// instead of being dereferenced.
const char* lookup(const struct spa_dict* props, const char* key) {
    return props ? spa_dict_lookup(props, key) : nullptr;
}

// Turns a missing property into an empty string, so the comparisons in onGlobal simply fail for it
// and strtoull reads it as 0.
std::string text(const char* value) { return value ? value : ""; }

// A missing or non-numeric value yields 0, so a result of 0 does not prove that the property was
// there.
uint32_t number(const char* value) { return value ? static_cast<uint32_t>(std::strtoul(value, nullptr, 10)) : 0; }

// The result is an absolute time on the loop's own clock, which is what
// pw_thread_loop_timed_wait_full expects. A wait repeated with the same value therefore does not
// extend the total. 20 ms is passed on as 20,000,000 ns.
struct timespec deadlineAfter(struct pw_thread_loop* loop, Milliseconds timeout) {
    struct timespec when {};
    pw_thread_loop_get_time(loop, &when, static_cast<int64_t>(timeout.count()) * SPA_NSEC_PER_MSEC);
    return when;
}

// Adding a timeout of 0 yields the current time. Seconds decide first and nanoseconds only on a
// tie: 5 s 900 ns is before 6 s 100 ns. A time equal to the deadline counts as expired.
bool before(struct pw_thread_loop* loop, const struct timespec& deadline) {
    struct timespec now {};
    pw_thread_loop_get_time(loop, &now, 0);
    return now.tv_sec < deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec < deadline.tv_nsec);
}

}  // namespace

// Retries until the daemon accepts a connection, then makes one round trip so that the globals it
// announces are already in the maps. Returns null when `timeout` runs out or the round trip fails;
// the destructor then clears up whatever had been built. `timeout` covers only the connection
// attempts, as sync() runs on its own default.
std::unique_ptr<PipeWireFixture::Graph> PipeWireFixture::Graph::connect(Milliseconds timeout) {
    pw_init(nullptr, nullptr);
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_ptr<Graph> graph(new Graph());
    graph->loop_ = pw_thread_loop_new("fixture-graph", nullptr);
    graph->context_ = pw_context_new(pw_thread_loop_get_loop(graph->loop_), nullptr, 0);
    // From here on the loop has its own thread, so the calls on the core and registry below are
    // made with the loop locked.
    pw_thread_loop_start(graph->loop_);
    for (;;) {
        pw_thread_loop_lock(graph->loop_);
        graph->core_ = pw_context_connect(graph->context_, nullptr, 0);
        if (graph->core_) {
            static const struct pw_core_events events {
                .version = PW_VERSION_CORE_EVENTS,
                .done = &Graph::onDone,
                .error = &Graph::onError,
            };
            static const struct pw_registry_events registryEvents {
                .version = PW_VERSION_REGISTRY_EVENTS,
                .global = &Graph::onGlobal,
                .global_remove = &Graph::onGlobalRemove,
            };
            // Both listeners are attached before the lock is released, so the loop thread cannot
            // dispatch the first globals while nobody is listening.
            pw_core_add_listener(graph->core_, &graph->coreListener_, &events, graph.get());
            graph->registry_ = pw_core_get_registry(graph->core_, PW_VERSION_REGISTRY, 0);
            pw_registry_add_listener(graph->registry_, &graph->registryListener_, &registryEvents, graph.get());
            pw_thread_loop_unlock(graph->loop_);
            // Objects bound in onGlobal answer separately, so node states and metadata values can
            // still arrive after this returns.
            if (graph->sync()) return graph;
            return nullptr;
        }
        pw_thread_loop_unlock(graph->loop_);
        // Checked after the attempt, so even a zero timeout tries once.
        if (std::chrono::steady_clock::now() > deadline) return nullptr;
        std::this_thread::sleep_for(Milliseconds(10));
    }
}

// Everything the loop thread might touch is taken down under its lock, each hook before the proxy
// it listens to. The lock must be released before the stop, which joins the thread and would
// otherwise deadlock. The context uses the loop, so the loop goes last. The null checks let a
// partly built graph be destroyed too.
PipeWireFixture::Graph::~Graph() {
    if (loop_) pw_thread_loop_lock(loop_);
    for (auto& [id, listener] : nodeListeners_) spa_hook_remove(&listener->hook);
    nodeListeners_.clear();
    for (const auto& [id, proxy] : nodeProxies_) pw_proxy_destroy(proxy);
    nodeProxies_.clear();
    if (metadata_) {
        spa_hook_remove(&metadataListener_);
        pw_proxy_destroy(reinterpret_cast<struct pw_proxy*>(metadata_));
    }
    if (registry_) {
        spa_hook_remove(&registryListener_);
        pw_proxy_destroy(reinterpret_cast<struct pw_proxy*>(registry_));
    }
    if (core_) {
        spa_hook_remove(&coreListener_);
        pw_core_disconnect(core_);
    }
    if (loop_) pw_thread_loop_unlock(loop_);
    if (loop_) pw_thread_loop_stop(loop_);
    if (context_) pw_context_destroy(context_);
    if (loop_) pw_thread_loop_destroy(loop_);
}

// Holding the lock keeps the loop thread from running callbacks, so `work` sees the maps in a
// consistent state and may use the proxies.
void PipeWireFixture::Graph::locked(const std::function<void()>& work) {
    pw_thread_loop_lock(loop_);
    work();
    pw_thread_loop_unlock(loop_);
}

// `condition` runs on the calling thread with the loop locked, so it can read the maps directly.
// It is evaluated at least once, even with a zero timeout, and once more after the last wait.
bool PipeWireFixture::Graph::waitUntil(const std::function<bool()>& condition, Milliseconds timeout) {
    pw_thread_loop_lock(loop_);
    auto deadline = deadlineAfter(loop_, timeout);
    bool holds = condition();
    while (!holds && before(loop_, deadline)) {
        // Wake up now and then as well: some conditions look at files.
        auto step = deadlineAfter(loop_, Milliseconds(20));
        // The wait releases the lock while it sleeps, which is what lets callbacks update the
        // maps; their signal ends it early. The step is not cut to the deadline: with a timeout of
        // 50 ms and no signals, the checks come at about 0, 20, 40 and 60 ms.
        pw_thread_loop_timed_wait_full(loop_, &step);
        holds = condition();
    }
    pw_thread_loop_unlock(loop_);
    return holds;
}

// The server handles requests in order, so once its answer is in, the callbacks have also seen the
// events it sent before that answer. Returns false on a timeout or a lost connection.
bool PipeWireFixture::Graph::sync(Milliseconds timeout) {
    pw_thread_loop_lock(loop_);
    int seq = pw_core_sync(core_, PW_ID_CORE, 0);
    auto deadline = deadlineAfter(loop_, timeout);
    while (doneSeq_ < seq && !broken_ && before(loop_, deadline)) pw_thread_loop_timed_wait_full(loop_, &deadline);
    // Compares with >= because the answer to a later sync proves this one was answered as well. An
    // answer that arrived before the connection broke still counts.
    bool done = doneSeq_ >= seq;
    pw_thread_loop_unlock(loop_);
    return done;
}

// Takes no lock, and the pointer leads into nodes_, which the loop thread changes. Look up and use
// the node under one hold of the lock. With duplicate names, the first one met is returned.
const PipeWireFixture::Graph::Node* PipeWireFixture::Graph::nodeNamed(const std::string& name) const {
    for (const auto& [id, node] : nodes_)
        if (node.name == name) return &node;
    return nullptr;
}

// Reads the local copy that onMetadata maintains, without locking, so the caller must hold the
// loop lock. A key that is absent gives nullopt, while one set to an empty string gives that
// string.
std::optional<std::string> PipeWireFixture::Graph::defaultMetadata(uint32_t subject, const std::string& key) const {
    auto found = metadataValues_.find({subject, key});
    if (found == metadataValues_.end()) return std::nullopt;
    return found->second;
}

// Only sends the request: metadataValues_ changes when the server reports the property back
// through onMetadata. Does nothing while no "default" metadata is bound.
void PipeWireFixture::Graph::setDefaultMetadata(uint32_t subject, const std::string& key, const char* type,
                                                const char* value) {
    if (metadata_) pw_metadata_set_property(metadata_, subject, key.c_str(), type, value);
}

// The link shows up in links_ only when the server announces it, so wait for it there.
void PipeWireFixture::Graph::createLingeringLink(uint32_t outputPort, uint32_t inputPort) {
    // The dictionary items hold bare pointers into these strings, which must therefore live until
    // the create call has returned.
    std::string out = std::to_string(outputPort), in = std::to_string(inputPort);
    struct spa_dict_item items[] = {
        SPA_DICT_ITEM_INIT(PW_KEY_LINK_OUTPUT_PORT, out.c_str()),
        SPA_DICT_ITEM_INIT(PW_KEY_LINK_INPUT_PORT, in.c_str()),
        SPA_DICT_ITEM_INIT(PW_KEY_OBJECT_LINGER, "true"),
    };
    struct spa_dict dict = SPA_DICT_INIT_ARRAY(items);
    auto* proxy = static_cast<struct pw_proxy*>(
        pw_core_create_object(core_, "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, &dict, 0));
    dropProxy(proxy);
}

void PipeWireFixture::Graph::createLingeringNode(const char* factory,
                                                 const std::map<std::string, std::string>& properties) {
    struct pw_properties* props = pw_properties_new(PW_KEY_OBJECT_LINGER, "true", nullptr);
    // Set after the linger flag, so an entry with the same key in `properties` would replace it.
    for (const auto& [key, value] : properties) pw_properties_set(props, key.c_str(), value.c_str());
    auto* proxy = static_cast<struct pw_proxy*>(
        pw_core_create_object(core_, factory, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, &props->dict, 0));
    pw_properties_free(props);
    dropProxy(proxy);
}

// A lingering object outlives its proxy once the server has created it: drop
// the proxy after the next round trip, from the loop.
void PipeWireFixture::Graph::dropProxy(struct pw_proxy* proxy) {
    // No proxy means the create call failed locally, so there is nothing to drop.
    if (!proxy) return;
    struct Dropper {
        struct pw_proxy* proxy;
        struct spa_hook listener;
    };
    // On the heap because it must outlive this call. Whichever of the two events comes first frees
    // it, and removing the hook keeps the other from running on freed memory.
    auto* dropper = new Dropper{proxy, {}};
    static const struct pw_proxy_events events {
        .version = PW_VERSION_PROXY_EVENTS,
        .bound =
            [](void* data, uint32_t) {
                auto* d = static_cast<Dropper*>(data);
                spa_hook_remove(&d->listener);
                pw_proxy_destroy(d->proxy);
                delete d;
            },
        .error =
            [](void* data, int, int, const char*) {
                auto* d = static_cast<Dropper*>(data);
                spa_hook_remove(&d->listener);
                pw_proxy_destroy(d->proxy);
                delete d;
            },
    };
    pw_proxy_add_listener(proxy, &dropper->listener, &events, dropper);
}

// Only a request: the object leaves the maps when onGlobalRemove reports it gone.
void PipeWireFixture::Graph::destroyGlobal(uint32_t id) { pw_registry_destroy(registry_, id); }

// Runs on the loop thread with the loop locked. Nodes, ports and links are filed by global id;
// other types change nothing, and the signal at the end wakes waitUntil() and sync() to look
// again.
void PipeWireFixture::Graph::onGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t,
                                      const struct spa_dict* props) {
    auto* self = static_cast<Graph*>(data);
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
        Node node;
        node.id = id;
        node.serial = std::strtoull(text(lookup(props, PW_KEY_OBJECT_SERIAL)).c_str(), nullptr, 10);
        node.name = text(lookup(props, PW_KEY_NODE_NAME));
        node.mediaClass = text(lookup(props, PW_KEY_MEDIA_CLASS));
        self->nodes_[id] = node;
        // The server tells a client the metadata of a node that appeared after
        // it connected only once the client has bound the node.
        if (auto* proxy = static_cast<struct pw_proxy*>(
                pw_registry_bind(self->registry_, id, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, 0))) {
            // The proxy is kept as long as the node exists, since destroying it would end the
            // binding and its events.
            self->nodeProxies_[id] = proxy;
            static const struct pw_node_events events {
                .version = PW_VERSION_NODE_EVENTS,
                .info =
                    [](void* data, const struct pw_node_info* info) {
                        auto* listener = static_cast<NodeListener*>(data);
                        auto node = listener->graph->nodes_.find(listener->id);
                        // Info events also report other changes, so the state is copied only when
                        // flagged. Until the first such event a node is listed without a state.
                        if (node != listener->graph->nodes_.end() &&
                            (info->change_mask & PW_NODE_CHANGE_MASK_STATE))
                            node->second.state = pw_node_state_as_string(info->state);
                        pw_thread_loop_signal(listener->graph->loop_, false);
                    },
            };
            // Allocated separately so that the hook, which is chained into the proxy's listener
            // list, keeps its address however the map stores its entries.
            auto listener = std::make_unique<NodeListener>();
            listener->graph = self;
            listener->id = id;
            pw_node_add_listener(reinterpret_cast<struct pw_node*>(proxy), &listener->hook, &events, listener.get());
            self->nodeListeners_[id] = std::move(listener);
        }
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Port) == 0) {
        Port port;
        port.id = id;
        port.node = number(lookup(props, PW_KEY_NODE_ID));
        // Any other direction, a missing one included, is recorded as an input.
        port.output = text(lookup(props, PW_KEY_PORT_DIRECTION)) == "out";
        port.monitor = text(lookup(props, PW_KEY_PORT_MONITOR)) == "true";
        port.name = text(lookup(props, PW_KEY_PORT_NAME));
        port.channel = text(lookup(props, PW_KEY_AUDIO_CHANNEL));
        self->ports_[id] = port;
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Link) == 0) {
        Link link;
        link.id = id;
        link.outputNode = number(lookup(props, PW_KEY_LINK_OUTPUT_NODE));
        link.outputPort = number(lookup(props, PW_KEY_LINK_OUTPUT_PORT));
        link.inputNode = number(lookup(props, PW_KEY_LINK_INPUT_NODE));
        link.inputPort = number(lookup(props, PW_KEY_LINK_INPUT_PORT));
        self->links_[id] = link;
        // Kept even after the link is gone, so a short-lived link can still be noticed. A link
        // from node 40 to node 52 leaves {40, 52} here until either node is removed.
        self->linkedEver_.insert({link.outputNode, link.inputNode});
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Metadata) == 0 && !self->metadata_ &&
               text(lookup(props, PW_KEY_METADATA_NAME)) == "default") {
        self->metadata_ = static_cast<struct pw_metadata*>(
            pw_registry_bind(self->registry_, id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
        // Remembered so that onGlobalRemove can recognise this object and rebindDefaultMetadata()
        // can bind it again.
        self->metadataId_ = id;
        static const struct pw_metadata_events events {
            .version = PW_VERSION_METADATA_EVENTS,
            .property = &Graph::onMetadata,
        };
        pw_metadata_add_listener(self->metadata_, &self->metadataListener_, &events, self);
    }
    pw_thread_loop_signal(self->loop_, false);
}

// Binding again makes the server send the entries anew. The local copy is empty until they arrive,
// so wait before reading it. Takes no lock; the caller must hold it.
void PipeWireFixture::Graph::rebindDefaultMetadata() {
    if (!metadata_) return;
    // The same hook is added to the new proxy below, so it must first leave the old one's list.
    spa_hook_remove(&metadataListener_);
    pw_proxy_destroy(reinterpret_cast<struct pw_proxy*>(metadata_));
    metadataValues_.clear();
    metadata_ = static_cast<struct pw_metadata*>(
        pw_registry_bind(registry_, metadataId_, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
    static const struct pw_metadata_events events {
        .version = PW_VERSION_METADATA_EVENTS,
        .property = &Graph::onMetadata,
    };
    if (metadata_) pw_metadata_add_listener(metadata_, &metadataListener_, &events, this);
}

// Only the id is given, not the type, so each map is tried; erasing an id that a map does not hold
// is harmless.
void PipeWireFixture::Graph::onGlobalRemove(void* data, uint32_t id) {
    auto* self = static_cast<Graph*>(data);
    if (auto listener = self->nodeListeners_.find(id); listener != self->nodeListeners_.end()) {
        // The hook lives inside the listener, so it has to be unchained before the erase frees
        // that memory.
        spa_hook_remove(&listener->second->hook);
        self->nodeListeners_.erase(listener);
    }
    if (auto proxy = self->nodeProxies_.find(id); proxy != self->nodeProxies_.end()) {
        pw_proxy_destroy(proxy->second);
        self->nodeProxies_.erase(proxy);
    }
    if (self->nodes_.erase(id)) {
        // Node ids are reused: forget what this one was linked to.
        for (auto it = self->linkedEver_.begin(); it != self->linkedEver_.end();)
            it = (it->first == id || it->second == id) ? self->linkedEver_.erase(it) : std::next(it);
    }
    self->ports_.erase(id);
    self->links_.erase(id);
    if (self->metadata_ && id == self->metadataId_) {
        spa_hook_remove(&self->metadataListener_);
        pw_proxy_destroy(reinterpret_cast<struct pw_proxy*>(self->metadata_));
        // Back to null so that onGlobal binds the next "default" metadata to appear; its values
        // must not mix with those of the old one.
        self->metadata_ = nullptr;
        self->metadataValues_.clear();
    }
    pw_thread_loop_signal(self->loop_, false);
}

void PipeWireFixture::Graph::onDone(void* data, uint32_t id, int seq) {
    auto* self = static_cast<Graph*>(data);
    // sync() asks on the core id, so answers for other ids must not advance the counter.
    if (id == PW_ID_CORE) self->doneSeq_ = seq;
    pw_thread_loop_signal(self->loop_, false);
}

void PipeWireFixture::Graph::onError(void* data, uint32_t id, int, int res, const char*) {
    auto* self = static_cast<Graph*>(data);
    // A broken pipe on the core means the connection is lost. The flag makes sync() give up at
    // once instead of waiting out its deadline; other errors just wake the waiters.
    if (id == PW_ID_CORE && res == -EPIPE) self->broken_ = true;
    pw_thread_loop_signal(self->loop_, false);
}

// Mirrors the server's changes in metadataValues_. A null key clears a whole subject, a null value
// removes one key, and anything else adds or replaces an entry.
int PipeWireFixture::Graph::onMetadata(void* data, uint32_t subject, const char* key, const char*,
                                       const char* value) {
    auto* self = static_cast<Graph*>(data);
    if (!key) {
        // A clear of every key of the subject (or of everything).
        for (auto it = self->metadataValues_.begin(); it != self->metadataValues_.end();) {
            if (subject == PW_ID_ANY || it->first.first == subject)
                it = self->metadataValues_.erase(it);
            else
                ++it;
        }
    } else if (!value) {
        self->metadataValues_.erase({subject, key});
    } else {
        self->metadataValues_[{subject, key}] = value;
    }
    pw_thread_loop_signal(self->loop_, false);
    return 0;
}

}  // namespace veltrane::testing
