// SPDX-License-Identifier: GPL-3.0-or-later
// The graph's own counters, from PipeWire's profiler, read through a
// connection of its own to the daemon the environment names: each driver's
// xrun count and, for every follower node, the cycles it had not finished when
// its driver's cycle ended (what pw-top shows as ERR).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

struct pw_thread_loop;
struct pw_context;
struct pw_core;
struct pw_registry;
struct pw_profiler;
struct spa_dict;
struct spa_pod;

#include <spa/utils/hook.h>

namespace veltrane::testing {

class GraphProfiler {
public:
    GraphProfiler();
    ~GraphProfiler();
    GraphProfiler(const GraphProfiler&) = delete;
    GraphProfiler& operator=(const GraphProfiler&) = delete;
    bool connected();
    std::map<std::string, long> driverXruns();
    std::map<std::string, long> followerErrors();
    // Of those, the cycles in which the follower was never triggered: a peer
    // it depends on did not run (a stream that was starting or leaving).
    std::map<std::string, long> followerNotTriggered();
    // Of those, the cycles in which another follower left the graph: a
    // stream whose client went away after its last trigger never finishes
    // that cycle, and nothing downstream of it can be triggered in it.
    std::map<std::string, long> followerNotTriggeredAsANodeLeft();
    uint64_t profiles();

private:
    static void global(void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict*);
    static void profile(void* data, const spa_pod* pod);

    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_registry* registry_ = nullptr;
    pw_profiler* profiler_ = nullptr;
    spa_hook registryListener_{};
    spa_hook profilerListener_{};
    std::mutex lock_;
    uint64_t profiles_ = 0;
    std::map<std::string, long> driverXruns_;
    std::map<std::string, long> followerErrors_;
    std::map<std::string, long> followerNotTriggered_;
    std::map<std::string, long> followerNotTriggeredAsANodeLeft_;
    // The last cycle seen of each driver: an unfinished cycle is sampled
    // twice (incomplete, then complete), with the same clock position.
    struct LastCycle {
        int64_t position = -1;
        std::set<int32_t> followers;
        bool nodeLeft = false;
    };
    std::map<std::string, LastCycle> lastCycles_;
};

}  // namespace veltrane::testing
