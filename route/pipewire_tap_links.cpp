// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipewire_tap_links.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "pipewire_applications.h"
#include "pipewire_route_node.h"
#include "route_log.h"

namespace veltrane {

// A link of ours, as a proxy on our connection: it goes when we go.
struct PipeWireTapLinks::Owned {
    // The listener reaches `failures_` and `onChange_` through this raw pointer; it stays valid
    // because the entry lives in the owner's own `owned_` list.
    PipeWireTapLinks* owner = nullptr;
    Key key;
    Wanted wanted;
    struct pw_proxy* proxy = nullptr;
    struct spa_hook listener {};
    // Set by the proxy's events and acted on by the next apply(), which erases the entry.
    bool dead = false;

    ~Owned() {
        if (!proxy) return;
        // Unhooked first, so that no event raised by the destroy reaches an object already being
        // torn down.
        spa_hook_remove(&listener);
        pw_proxy_destroy(proxy);
    }
};

namespace {

// A link that keeps nobody awake: with only these, the device may suspend.
constexpr const char* kPassive = "true";

}  // namespace

PipeWireTapLinks::PipeWireTapLinks(ChangeHandler onChange, void* context) : onChange_(onChange), context_(context) {}

PipeWireTapLinks::~PipeWireTapLinks() { forget(); }

const PipeWireGraph::Port* PipeWireTapLinks::deviceTarget(const PipeWireGraph& graph, uint32_t device, int side) {
    auto inputs = graph.ports(device, false);
    if (inputs.empty()) return nullptr;
    // The last fallback picks by index, so the order must be fixed: unlabelled ports 52 and 47
    // give 47 to side 0 and 52 to side 1. A single port that matches no channel and is not mono
    // gives null, and that side gets no link.
    std::sort(inputs.begin(), inputs.end(),
              [](const PipeWireGraph::Port* a, const PipeWireGraph::Port* b) { return a->id < b->id; });
    for (const auto* in : inputs)
        if (in->channel == PipeWireRouteNode::kChannels[side]) return in;
    for (const auto* in : inputs)
        if (in->channel == "MONO") return in;
    if (inputs.size() >= 2) return inputs[static_cast<size_t>(side)];
    return nullptr;
}

// Adds one route's links to the shared map, keyed by port pair, so the same pair is never asked
// for twice; a later route that wants the same pair takes it over.
void PipeWireTapLinks::want(std::map<Key, Wanted>& wanted, const PipeWireGraph& graph, const Route& route,
                            Captured& captured) {
    if (route.node == PW_ID_ANY || route.device == 0 || !graph.node(route.device)) return;
    const PipeWireGraph::Port* targets[2] = {deviceTarget(graph, route.device, 0),
                                             deviceTarget(graph, route.device, 1)};
    for (int side = 0; side < 2; ++side) {
        // A port not in the graph yet only skips its link; the apply() after a later graph change
        // finds it.
        const auto* out = graph.portNamed(route.node, true, PipeWireRouteNode::kOutputNames[side]);
        if (out && targets[side]) wanted[{out->id, targets[side]->id}] = {route.id, 0};
    }
    if (!route.tapped) return;
    const PipeWireGraph::Port* inputs[2] = {graph.portNamed(route.node, false, PipeWireRouteNode::kInputNames[0]),
                                            graph.portNamed(route.node, false, PipeWireRouteNode::kInputNames[1])};
    auto& streams = captured[route.id];
    for (const auto& [id, link] : graph.links()) {
        if (link.inputNode != route.device) continue;
        // The side follows from the device port the stream feeds. With a mono port both targets
        // are equal and the first side that has an input wins, so the stream is taken in, and
        // cancelled, once and not twice.
        int side = -1;
        for (int s = 0; s < 2 && side < 0; ++s)
            if (targets[s] && targets[s]->id == link.inputPort && inputs[s]) side = s;
        if (side < 0) continue;
        const auto* stream = graph.node(link.outputNode);
        if (!stream || !stream->isPlaybackStream()) continue;
        if (route.excluded && route.excluded->count(graph.processOf(*stream))) continue;
        // A rule that admits everything skips this test, so such a stream is mirrored without
        // waiting for its identity to settle.
        if (route.rule && !route.rule->admitsAll()) {
            // Not before the server has said whose it is: a stream of an
            // application left out is never taken in, not for one cycle.
            const StreamIdentity who = identifyStream(graph, *stream);
            if (!who.settled || !route.rule->processes(who.identity)) continue;
        }
        // If stream port 70 feeds device port 41, the left target, and the route's left input is
        // port 88, the wanted link is {70, 88}.
        wanted[{link.outputPort, inputs[side]->id}] = {route.id, stream->id};
        streams.insert(stream->id);
    }
}

// Works out the whole wanted set afresh, then drops and creates links by the difference, so
// calling it again with nothing changed does nothing.
PipeWireTapLinks::Captured PipeWireTapLinks::apply(struct pw_core* core, const PipeWireGraph& graph,
                                                   const std::vector<Route>& routes) {
    Captured captured;
    std::map<Key, Wanted> wanted;
    for (const auto& route : routes) {
        // Creates an empty set, so a route that captures nothing still appears in the answer.
        captured[route.id];
        want(wanted, graph, route, captured);
    }
    // Ours that died, or that nobody wants any more.
    for (auto it = owned_.begin(); it != owned_.end();) {
        auto found = wanted.find((*it)->key);
        // The route must match too: release() finds links by route, so one kept under its former
        // route would be destroyed with the wrong one.
        bool keep = !(*it)->dead && found != wanted.end() && found->second.route == (*it)->wanted.route;
        it = keep ? std::next(it) : owned_.erase(it);
    }
    // A pair nobody wants any more loses its count and starts from zero if it is wanted again.
    for (auto it = failures_.begin(); it != failures_.end();)
        it = wanted.count(it->first) ? std::next(it) : failures_.erase(it);
    for (const auto& [key, entry] : wanted) {
        bool have = std::any_of(owned_.begin(), owned_.end(),
                                [&key = key](const auto& link) { return link->key == key; });
        if (have || graph.linked(key.first, key.second)) continue;
        // A refusal calls `onChange_`, which may lead straight back here; the limit of three ends
        // that loop.
        if (failures_[key] >= 3) continue;  // until the ports change
        create(core, key, entry);
    }
    return captured;
}

void PipeWireTapLinks::create(struct pw_core* core, const Key& key, const Wanted& wanted) {
    std::string out = std::to_string(key.first), in = std::to_string(key.second);
    // The items only point into `out` and `in`, which must outlive the create call.
    struct spa_dict_item items[] = {
        SPA_DICT_ITEM_INIT(PW_KEY_LINK_OUTPUT_PORT, out.c_str()),
        SPA_DICT_ITEM_INIT(PW_KEY_LINK_INPUT_PORT, in.c_str()),
        SPA_DICT_ITEM_INIT(PW_KEY_OBJECT_LINGER, "false"),
        SPA_DICT_ITEM_INIT(PW_KEY_LINK_PASSIVE, kPassive),
    };
    struct spa_dict dict = SPA_DICT_INIT_ARRAY(items);
    auto* proxy = static_cast<struct pw_proxy*>(
        pw_core_create_object(core, "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, &dict, 0));
    if (!proxy) {
        ++failures_[key];
        routeLog(RouteLogLevel::Warning, "Could not ask for a link from port " + out + " to port " + in + ".");
        return;
    }
    auto link = std::make_unique<Owned>();
    link->owner = this;
    link->key = key;
    link->wanted = wanted;
    link->proxy = proxy;
    // Static because the hook keeps a pointer to this table, not a copy.
    static const struct pw_proxy_events events {
        .version = PW_VERSION_PROXY_EVENTS,
        .removed =
            [](void* data) {
                auto* self = static_cast<Owned*>(data);
                // Only marked: erasing the entry here would destroy the proxy in the middle of its
                // own event.
                self->dead = true;
                if (self->owner->onChange_) self->owner->onChange_(self->owner->context_);
            },
        .error =
            [](void* data, int, int res, const char* message) {
                auto* self = static_cast<Owned*>(data);
                self->dead = true;
                ++self->owner->failures_[self->key];
                routeLog(RouteLogLevel::Warning, "The server refused a link from port " +
                                                     std::to_string(self->key.first) + " to port " +
                                                     std::to_string(self->key.second) + " (" +
                                                     std::to_string(res) + "): " + (message ? message : ""));
                if (self->owner->onChange_) self->owner->onChange_(self->owner->context_);
            },
    };
    // The heap object keeps its address when the pointer moves into the list, so the listener's
    // data stays valid.
    pw_proxy_add_listener(proxy, &link->listener, &events, link.get());
    owned_.push_back(std::move(link));
}

void PipeWireTapLinks::release(ObjectId route) {
    owned_.remove_if([&](const auto& link) { return link->wanted.route == route; });
}

void PipeWireTapLinks::forget() {
    owned_.clear();
    // The counts are keyed by port ids, which mean nothing on another connection.
    failures_.clear();
}

// Counts what the graph shows, not what `owned_` asked for: 2 means both outputs are linked, on a
// mono device as well, since each output has its own link to the one port.
int PipeWireTapLinks::outputLinksUp(const Route& route, const PipeWireGraph& graph) const {
    int count = 0;
    for (const auto& [id, link] : graph.links())
        if (link.outputNode == route.node && route.node != PW_ID_ANY && link.inputNode == route.device) ++count;
    return count;
}

}  // namespace veltrane
