// SPDX-License-Identifier: GPL-3.0-or-later
// The audio server operations the capture route needs, in PipeWire's terms:
// an output device is a sink node, the capture is a set of links that mirror
// other clients' playback into the route, the route is one filter node of
// ours between the capture and the device, and its callback is the filter's
// realtime process callback. Pure C++, no Qt.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "output_ring.h"
#include "playing_applications.h"
#include "veltrane_engine.h"

namespace veltrane {

// An object the layer hands out (device, client, capture, route); 0 is none.
using ObjectId = uint32_t;
constexpr ObjectId kNoObject = 0;

// What every call answers: 0 on success, otherwise a negative errno value
// (-ENODEV, -ETIMEDOUT, ...), as PipeWire's own calls do.
using Errno = int;

// One side of the route. Samples are always 32-bit float, one buffer per
// channel (PipeWire's DSP ports); only the rate and the channel count vary.
struct StreamFormat {
    double rate = 0;
    uint32_t channels = 0;
    bool operator==(const StreamFormat&) const = default;
};

// What the route captures: the playback of every client except the excluded
// ones, as two channels.
struct CaptureDescription {
    std::string name;
    std::vector<ObjectId> excludedClients;
    // Muted while the route's callback runs: the route's outputs carry its
    // output minus the captured sound, which cancels the original at the
    // device. Unmuted, the captured streams play on as they are.
    bool muted = false;
};

// The route node: its inputs take the capture, its outputs feed the device.
struct RouteDescription {
    std::string name;      // node.description
    std::string nodeName;  // node.name; a new one at every start
    std::string device;    // the output device's node name
    std::string capture;   // the capture's identifier; empty: inputs stay unlinked
};

enum class Direction { Input, Output };

using CallbackId = uint64_t;  // 0 is never a valid callback
using ListenerId = uint64_t;  // 0 is never a valid listener
// Runs the given work on the caller's chosen thread (the main thread in the app).
using Executor = std::function<void(std::function<void()>)>;

// The contract, which every implementation keeps (one typed test suite runs
// it against each):
//
// - A call answers 0 on success, a negative errno value otherwise. A call that
//   fails leaves its output arguments empty (0, no string, an all-zero format).
// - The same status means the same thing everywhere:
//     -ENODEV     the device (or the device under a route) does not exist, or
//                 no more; no default output
//     -ENOENT     no such capture, route, callback or listener (never made,
//                 or destroyed), no such capture identifier, a client that
//                 processClient() never answered
//     -EBUSY      something still depends on the object: a capture a route
//                 reads, a route with a callback or listener; a capture
//                 already in a route; a second callback on one route
//     -EINVAL     an argument that cannot be used (no callback function, no
//                 executor or listener)
//     -ETIMEDOUT  the audio server did not answer within the layer's bound
//     -EPIPE      the connection to the audio server was lost during the call
//     -EDEADLK    called from the layer's own thread, where it cannot wait
//   Without a server, calls that need it answer the connection's errno.
// - Objects go in dependency order: listeners and callbacks before their
//   route, the route before its capture. Releasing succeeds once the server
//   has been asked, even when its answer is late: a retry then finds nothing.
// - startCallback() on a started callback and stopCallback() on a stopped one
//   answer 0; destroyCallback() stops a started callback first.
class AudioHardware {
public:
    virtual ~AudioHardware() = default;

    virtual Errno defaultOutput(ObjectId& device) = 0;
    // A device without the string answers 0 and leaves the optional empty.
    virtual Errno deviceName(ObjectId device, std::optional<std::string>& name) = 0;
    virtual Errno deviceNodeName(ObjectId device, std::optional<std::string>& nodeName) = 0;
    virtual Errno deviceAlive(ObjectId device, bool& alive) = 0;
    virtual Errno deviceRate(ObjectId device, double& rate) = 0;
    // 0 in `client` when the process plays nothing through the server; the
    // same process gives the same client.
    virtual Errno processClient(pid_t pid, ObjectId& client) = 0;

    virtual Errno createCapture(const CaptureDescription& description, ObjectId& capture) = 0;
    virtual Errno destroyCapture(ObjectId capture) = 0;
    virtual Errno captureIdentifier(ObjectId capture, std::optional<std::string>& identifier) = 0;
    // Muting and exclusions take effect at once (the next cycle).
    virtual Errno updateCapture(ObjectId capture, const CaptureDescription& description) = 0;

    virtual Errno createRoute(const RouteDescription& description, ObjectId& route) = 0;
    virtual Errno destroyRoute(ObjectId route) = 0;
    virtual Errno streamFormat(ObjectId route, Direction direction, StreamFormat& format) = 0;

    virtual Errno createCallback(ObjectId route, VLIOProc callback, void* clientData,
                                 CallbackId& id) = 0;
    virtual Errno destroyCallback(ObjectId route, CallbackId id) = 0;
    virtual Errno startCallback(ObjectId route, CallbackId id) = 0;
    virtual Errno stopCallback(ObjectId route, CallbackId id) = 0;

    // `listener` runs through `executor` once per cycle the route missed.
    virtual Errno addOverloadListener(ObjectId route, Executor executor,
                                      std::function<void()> listener, ListenerId& id) = 0;
    virtual Errno removeOverloadListener(ObjectId route, ListenerId id) = 0;

    // From now on every route's callback output, summed to mono, also goes
    // into `ring` each cycle (nullptr: nowhere). The ring outlives the layer
    // or is removed first. A layer without the copy leaves the ring empty.
    virtual void setOutputRing(OutputRing* ring) { (void)ring; }

    // Which applications' streams every tap may take in, from the next graph
    // event on; until the first call, all of them. Never waits for the
    // server, so any thread may call it.
    virtual Errno setApplicationRule(const ApplicationRule& rule);
    // `listener` runs through `executor` with the applications that play now:
    // once soon after this call, then at every change (an empty list when the
    // server goes). A layer that cannot tell answers -ENOTSUP.
    virtual Errno watchApplications(Executor executor, ApplicationsListener listener, ListenerId& id);
    virtual Errno stopWatchingApplications(ListenerId id);
    // The applications that play now, asked of the server.
    virtual Errno playingApplications(PlayingApplications& applications);
};

inline Errno AudioHardware::setApplicationRule(const ApplicationRule&) { return -ENOTSUP; }
inline Errno AudioHardware::watchApplications(Executor, ApplicationsListener, ListenerId& id) {
    id = 0;
    return -ENOTSUP;
}
inline Errno AudioHardware::stopWatchingApplications(ListenerId) { return -ENOTSUP; }
inline Errno AudioHardware::playingApplications(PlayingApplications& applications) {
    applications.clear();
    return -ENOTSUP;
}

}  // namespace veltrane
