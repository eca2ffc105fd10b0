// The audio server operations the capture route needs. Every call returns a
// status: 0 for success, a negative errno value otherwise. Pure C++, no Qt.
#pragma once

#include <sys/types.h>

#include <cerrno>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "playing_applications.h"
#include "veltrane_engine.h"

namespace veltrane {

using AudioObjectID = uint32_t;
using OSStatus = int32_t;
constexpr AudioObjectID kAudioObjectUnknown = 0;

// Stream format of one side of the private route.
struct AudioStreamBasicDescription {
    double mSampleRate = 0;
    uint32_t mFormatID = 0;
    uint32_t mFormatFlags = 0;
    uint32_t mBytesPerPacket = 0;
    uint32_t mFramesPerPacket = 0;
    uint32_t mBytesPerFrame = 0;
    uint32_t mChannelsPerFrame = 0;
    uint32_t mBitsPerChannel = 0;
    uint32_t mReserved = 0;
    bool operator==(const AudioStreamBasicDescription&) const = default;
};

constexpr uint32_t kAudioFormatLinearPCM = 0x6c70636d;  // 'lpcm'
constexpr uint32_t kAudioFormatFlagIsFloat = 1u << 0;
constexpr uint32_t kAudioFormatFlagIsBigEndian = 1u << 1;
constexpr uint32_t kAudioFormatFlagIsPacked = 1u << 3;
constexpr uint32_t kAudioFormatFlagIsNonInterleaved = 1u << 5;

enum class TapMuteBehavior : int {
    Unmuted = 0,          // the captured streams keep playing on the device
    MutedWhenTapped = 2,  // their own playback is silenced while the tap is read
};

// A stereo global tap: every process's output except the excluded ones.
struct TapDescription {
    std::string name;
    bool isPrivate = true;
    std::vector<AudioObjectID> excludedProcesses;
    TapMuteBehavior muteBehavior = TapMuteBehavior::Unmuted;
};

struct AggregateTap {
    std::string uid;
    bool drift = true;
};

struct AggregateDeviceDescription {
    std::string name;
    std::string uid;
    bool isPrivate = true;
    bool tapAutoStart = false;
    std::string mainSubDevice;            // "master": the output device's unique identifier
    std::vector<std::string> subDevices;  // unique identifiers of the output devices
    std::vector<AggregateTap> taps;
};

enum class Scope { Input, Output };

using IOProcID = uint64_t;     // 0 is never a valid procedure
using ListenerID = uint64_t;   // 0 is never a valid listener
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
//     -ENOENT     no such tap, route, procedure or listener (never made, or
//                 destroyed), no such tap identifier, a process object that
//                 processObject() never answered
//     -EBUSY      something still depends on the object: a tap a route reads,
//                 a route with a procedure or listener; a tap already in a
//                 route; a second procedure on one route
//     -EINVAL     an argument that cannot be used (no procedure, no executor
//                 or listener)
//     -ENOTSUP    a route over more than one device or tap
//     -ETIMEDOUT  the audio server did not answer within the layer's bound
//     -EPIPE      the connection to the audio server was lost during the call
//     -EDEADLK    called from the layer's own thread, where it cannot wait
//   Without a server, calls that need it answer the connection's errno.
// - Objects go in dependency order: listeners and procedures before their
//   route, the route before its tap. Releasing succeeds once the server has
//   been asked, even when its answer is late: a retry then finds nothing.
// - startDevice() on a started procedure and stopDevice() on a stopped one
//   answer 0; destroyIOProc() stops a started procedure first.
class AudioHardware {
public:
    virtual ~AudioHardware() = default;

    virtual OSStatus defaultOutputDevice(AudioObjectID& device) = 0;
    // A device without the string answers 0 and leaves the optional empty.
    virtual OSStatus deviceName(AudioObjectID device, std::optional<std::string>& name) = 0;
    virtual OSStatus deviceUID(AudioObjectID device, std::optional<std::string>& uid) = 0;
    virtual OSStatus deviceIsAlive(AudioObjectID device, uint32_t& alive) = 0;
    virtual OSStatus deviceNominalSampleRate(AudioObjectID device, double& rate) = 0;
    // 0 in `object` when the process has no audio object; the same process
    // gives the same object.
    virtual OSStatus processObject(pid_t pid, AudioObjectID& object) = 0;

    virtual OSStatus createProcessTap(const TapDescription& description, AudioObjectID& tap) = 0;
    virtual OSStatus destroyProcessTap(AudioObjectID tap) = 0;
    virtual OSStatus tapUID(AudioObjectID tap, std::optional<std::string>& uid) = 0;
    // Mute behaviour and exclusions take effect at once (the next cycle).
    virtual OSStatus setTapDescription(AudioObjectID tap, const TapDescription& description) = 0;

    virtual OSStatus createAggregateDevice(const AggregateDeviceDescription& description,
                                           AudioObjectID& device) = 0;
    virtual OSStatus destroyAggregateDevice(AudioObjectID device) = 0;
    virtual OSStatus streamFormat(AudioObjectID device, Scope scope,
                                  AudioStreamBasicDescription& format) = 0;

    virtual OSStatus createIOProc(AudioObjectID device, VLIOProc proc, void* clientData,
                                  IOProcID& id) = 0;
    virtual OSStatus destroyIOProc(AudioObjectID device, IOProcID id) = 0;
    virtual OSStatus startDevice(AudioObjectID device, IOProcID id) = 0;
    virtual OSStatus stopDevice(AudioObjectID device, IOProcID id) = 0;

    // `listener` runs through `executor` once per processor overload of the device.
    virtual OSStatus addOverloadListener(AudioObjectID device, Executor executor,
                                         std::function<void()> listener, ListenerID& id) = 0;
    virtual OSStatus removeOverloadListener(AudioObjectID device, ListenerID id) = 0;

    // Which applications' streams every tap may take in, from the next graph
    // event on; until the first call, all of them. Never waits for the
    // server, so any thread may call it.
    virtual OSStatus setApplicationRule(const ApplicationRule& rule);
    // `listener` runs through `executor` with the applications that play now:
    // once soon after this call, then at every change (an empty list when the
    // server goes). A layer that cannot tell answers -ENOTSUP.
    virtual OSStatus watchApplications(Executor executor, ApplicationsListener listener, ListenerID& id);
    virtual OSStatus stopWatchingApplications(ListenerID id);
    // The applications that play now, asked of the server.
    virtual OSStatus playingApplications(PlayingApplications& applications);
};

inline OSStatus AudioHardware::setApplicationRule(const ApplicationRule&) { return -ENOTSUP; }
inline OSStatus AudioHardware::watchApplications(Executor, ApplicationsListener, ListenerID& id) {
    id = 0;
    return -ENOTSUP;
}
inline OSStatus AudioHardware::stopWatchingApplications(ListenerID) { return -ENOTSUP; }
inline OSStatus AudioHardware::playingApplications(PlayingApplications& applications) {
    applications.clear();
    return -ENOTSUP;
}

}  // namespace veltrane
