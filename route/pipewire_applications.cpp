// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipewire_applications.h"

#include <map>

namespace veltrane {

namespace {

// Flatpak's and the portal's application id, set by the server's access module.
constexpr const char* kSandboxAppId = "pipewire.access.portal.app_id";

}  // namespace

StreamIdentity identifyStream(const PipeWireGraph& graph, const PipeWireGraph::Node& stream) {
    const PipeWireGraph::Client* client = graph.clientOf(stream);
    // Decides whether the client may be asked at all: for a PulseAudio stream its properties would
    // describe the layer, and every such application would get the same identity.
    const bool throughPulse = stream.property("client.api") == "pipewire-pulse";
    auto lookUp = [&](const char* key) {
        std::string value = stream.property(key);
        if (value.empty() && client && !throughPulse) value = client->property(key);
        return value;
    };
    StreamIdentity found;
    // The first key with a value wins, and each is tried on the stream and then the client before
    // the next. A sandboxed application is thus known by its sandbox id even when its binary is
    // known.
    for (const char* key : {kSandboxAppId, PW_KEY_APP_PROCESS_BINARY, PW_KEY_APP_NAME}) {
        found.identity = lookUp(key);
        if (!found.identity.empty()) break;
    }
    found.name = lookUp(PW_KEY_APP_NAME);
    if (found.name.empty()) found.name = found.identity;
    found.iconName = lookUp(PW_KEY_APP_ICON_NAME);
    // There is no client to wait for when the stream comes through PulseAudio or names none. A
    // client id whose client is not in the graph yet keeps the stream unsettled.
    const bool clientSettled = throughPulse || stream.property(PW_KEY_CLIENT_ID).empty() || (client && client->described);
    found.settled = stream.described && clientSettled;
    return found;
}

bool OwnStreams::owns(const PipeWireGraph& graph, const PipeWireGraph::Node& stream) const {
    if (processes.count(graph.processOf(stream))) return true;
    // Without this, an empty binary would equal that of a stream that tells none, and strangers
    // would pass as our own.
    if (binary.empty()) return false;
    const PipeWireGraph::Client* client = graph.clientOf(stream);
    std::string streamBinary = stream.property(PW_KEY_APP_PROCESS_BINARY);
    if (streamBinary.empty() && client && stream.property("client.api") != "pipewire-pulse")
        streamBinary = client->property(PW_KEY_APP_PROCESS_BINARY);
    return streamBinary == binary;
}

PlayingApplications playingApplications(const PipeWireGraph& graph, const ApplicationRule& rule,
                                        const OwnStreams& own) {
    // Keyed by identity, which joins an application's streams into one entry and leaves the list
    // sorted by identity.
    std::map<std::string, PlayingApplication> byIdentity;
    for (const auto& [id, node] : graph.nodes()) {
        if (!node->isPlaybackStream() || own.owns(graph, *node)) continue;
        StreamIdentity stream = identifyStream(graph, *node);
        if (stream.identity.empty()) continue;
        PlayingApplication& entry = byIdentity[stream.identity];
        // The first stream met gives the name and the rule's answer; the icon comes from the first
        // stream that has one.
        if (entry.streams == 0) {
            entry.identity = stream.identity;
            entry.name = stream.name;
            entry.processed = rule.processes(stream.identity);
        }
        if (entry.iconName.empty()) entry.iconName = stream.iconName;
        ++entry.streams;
    }
    PlayingApplications list;
    list.reserve(byIdentity.size());
    for (auto& [identity, entry] : byIdentity) list.push_back(std::move(entry));
    return list;
}

}  // namespace veltrane
