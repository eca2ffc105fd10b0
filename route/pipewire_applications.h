// SPDX-License-Identifier: GPL-3.0-or-later
// The applications behind the graph's output streams: who a stream plays
// for, and the list of what plays now. Runs on the layer's loop with its
// lock held, over the graph store.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>

#include "pipewire_graph.h"
#include "playing_applications.h"

namespace veltrane {

struct StreamIdentity {
    std::string identity;
    std::string name;
    std::string iconName;
    // Everything the server will tell of the stream and its client has come:
    // until then a rule that may leave the stream out must not take it in.
    bool settled = false;
};

// The sandbox application id, application.process.binary, else
// application.name: each from the stream, else from its client. A stream the
// PulseAudio layer plays carries its application's properties itself; its
// client is that layer's, and names nothing of the application.
StreamIdentity identifyStream(const PipeWireGraph& graph, const PipeWireGraph::Node& stream);

// Streams of the processes in `hidden`, or of a program of our own binary's
// name, are Veltrane's own and never listed.
struct OwnStreams {
    std::set<pid_t> processes;
    std::string binary;
    bool owns(const PipeWireGraph& graph, const PipeWireGraph::Node& stream) const;
};

// Every application with an output stream now, by identity, with whether
// `rule` lets the tap take it in.
PlayingApplications playingApplications(const PipeWireGraph& graph, const ApplicationRule& rule,
                                        const OwnStreams& own);

}  // namespace veltrane
