// SPDX-License-Identifier: GPL-3.0-or-later
// The links the routes want, computed from the graph store and applied by
// creating or destroying links of ours: each route's two outputs to its
// device's playback ports, and the capture as mirrored links. For every link from
// an output port of another process's playback stream to a playback port of
// the route's device that one of the route's outputs feeds, a link from the
// same output port to the route's input of that channel: the route's input is
// then exactly what the device receives from the captured streams. A stream
// that cannot be mirrored, or that the application rule leaves out, is not
// captured, and so never cancelled.
//
// Runs on the layer's loop with its lock held, after every graph change. No
// one else's link is ever touched.
#pragma once

#include <pipewire/pipewire.h>
#include <sys/types.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "audio_hardware.h"
#include "pipewire_graph.h"
#include "playing_applications.h"

namespace veltrane {

class PipeWireTapLinks {
public:
    struct Route {
        ObjectId id = 0;
        uint32_t node = PW_ID_ANY;  // the route node, once the server named it
        uint32_t device = 0;        // the device's node, 0 while it is gone
        bool tapped = false;        // a capture is attached: mirror the streams
        const std::set<pid_t>* excluded = nullptr;
        // The applications the tap may take in; a stream it rules out is
        // never mirrored, and so plays as it is.
        const ApplicationRule* rule = nullptr;
    };
    using Captured = std::map<ObjectId, std::set<uint32_t>>;  // route → stream nodes

    using ChangeHandler = void (*)(void* context);
    PipeWireTapLinks(ChangeHandler onChange, void* context);
    ~PipeWireTapLinks();
    PipeWireTapLinks(const PipeWireTapLinks&) = delete;
    PipeWireTapLinks& operator=(const PipeWireTapLinks&) = delete;

    // Makes our links what the routes want; answers the streams each route captures.
    Captured apply(struct pw_core* core, const PipeWireGraph& graph, const std::vector<Route>& routes);
    // Destroys the links of one route (its node goes next).
    void release(ObjectId route);
    // Lets go of every link proxy: the connection is gone, and our links with it.
    void forget();
    // Links of the route's outputs to the device that the server has made.
    int outputLinksUp(const Route& route, const PipeWireGraph& graph) const;

    // The device port a route's output `side` (0 left, 1 right) feeds: by
    // channel, a mono port for both, else the ports in order.
    static const PipeWireGraph::Port* deviceTarget(const PipeWireGraph& graph, uint32_t device, int side);

    struct Owned;

private:
    struct Wanted {
        ObjectId route = 0;
        uint32_t stream = 0;  // 0: an output link of the route
    };
    using Key = std::pair<uint32_t, uint32_t>;  // output port, input port
    void want(std::map<Key, Wanted>& wanted, const PipeWireGraph& graph, const Route& route, Captured& captured);
    void create(struct pw_core* core, const Key& key, const Wanted& wanted);

    ChangeHandler onChange_;
    void* context_;
    std::list<std::unique_ptr<Owned>> owned_;
    std::map<Key, int> failures_;  // links the server refused, not asked for again and again
};

}  // namespace veltrane
