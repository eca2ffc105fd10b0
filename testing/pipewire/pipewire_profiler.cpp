// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipewire_profiler.h"

#include <pipewire/extensions/profiler.h>
#include <pipewire/impl-module.h>
#include <pipewire/pipewire.h>
#include <spa/param/profiler.h>
#include <spa/pod/iter.h>
#include <spa/pod/parser.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace veltrane::testing {

// Connects to PipeWire as a client on its own thread loop and tallies, per node name, what the
// daemon's profiler reports about each cycle. The registry listener waits for a Profiler global,
// binds the first one and adds a listener; from then on each message is parsed on the loop's
// thread into the counter maps. Those maps are shared with the calling threads under lock_, while
// the PipeWire objects are touched under the loop's lock. If the connection fails, registry_ stays
// null, no message arrives and the getters return empty maps.
GraphProfiler::GraphProfiler() {
    pw_init(nullptr, nullptr);
    loop_ = pw_thread_loop_new("veltrane-test-profiler", nullptr);
    context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
    pw_context_load_module(context_, "libpipewire-module-profiler", nullptr, nullptr);
    pw_thread_loop_start(loop_);
    pw_thread_loop_lock(loop_);
    core_ = pw_context_connect(context_, nullptr, 0);
    if (core_) {
        registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
        static const struct pw_registry_events events {.version = PW_VERSION_REGISTRY_EVENTS, .global = &GraphProfiler::global};
        pw_registry_add_listener(registry_, &registryListener_, &events, this);
    }
    pw_thread_loop_unlock(loop_);
}
// Proxies and the core go first, under the loop's lock, so no callback runs on a half-destroyed
// object. The lock must be released before the stop, which joins the loop's thread; the context
// uses the loop and so goes before it.
GraphProfiler::~GraphProfiler() {
    pw_thread_loop_lock(loop_);
    if (profiler_) pw_proxy_destroy(reinterpret_cast<pw_proxy*>(profiler_));
    if (registry_) pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
    if (core_) pw_core_disconnect(core_);
    pw_thread_loop_unlock(loop_);
    pw_thread_loop_stop(loop_);
    pw_context_destroy(context_);
    pw_thread_loop_destroy(loop_);
}
// True only once a first profile message has been counted, so it can still be false just after
// construction although the daemon accepted the connection.
bool GraphProfiler::connected() {
    std::lock_guard guard(lock_);
    return profiles_ > 0;
}
// The getters return copies made under lock_, so a caller can walk the result while the loop's
// thread goes on counting.
std::map<std::string, long> GraphProfiler::driverXruns() {
    std::lock_guard guard(lock_);
    return driverXruns_;
}
std::map<std::string, long> GraphProfiler::followerErrors() {
    std::lock_guard guard(lock_);
    return followerErrors_;
}
std::map<std::string, long> GraphProfiler::followerNotTriggered() {
    std::lock_guard guard(lock_);
    return followerNotTriggered_;
}

std::map<std::string, long> GraphProfiler::followerNotTriggeredAsANodeLeft() {
    std::lock_guard guard(lock_);
    return followerNotTriggeredAsANodeLeft_;
}

uint64_t GraphProfiler::profiles() {
    std::lock_guard guard(lock_);
    return profiles_;
}

void GraphProfiler::global(void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict*) {
    auto* self = static_cast<GraphProfiler*>(data);
    if (std::strcmp(type, PW_TYPE_INTERFACE_Profiler) != 0 || self->profiler_) return;
    self->profiler_ = static_cast<pw_profiler*>(
        pw_registry_bind(self->registry_, id, PW_TYPE_INTERFACE_Profiler, PW_VERSION_PROFILER, 0));
    // Static because the listener keeps a pointer to this table for as long as it is registered.
    static const struct pw_profiler_events events {.version = PW_VERSION_PROFILER_EVENTS, .profile = &GraphProfiler::profile};
    pw_profiler_add_listener(self->profiler_, &self->profilerListener_, &events, self);
}

void GraphProfiler::profile(void* data, const spa_pod* pod) {
    auto* self = static_cast<GraphProfiler*>(data);
    std::lock_guard guard(self->lock_);
    ++self->profiles_;
    const void* body = SPA_POD_BODY_CONST(pod);
    const uint32_t size = SPA_POD_BODY_SIZE(pod);
    // One message can hold several profiler objects, and each is evaluated on its own.
    for (auto* o = static_cast<const spa_pod*>(body); spa_pod_is_inside(body, size, o);
         o = static_cast<const spa_pod*>(spa_pod_next(o))) {
        if (!spa_pod_is_object_type(o, SPA_TYPE_OBJECT_Profiler)) continue;
        // Minus one marks a value the object did not carry or that failed to parse.
        int xruns = -1;
        int64_t position = -1;
        std::string driver;
        struct Follower {
            int32_t id;
            std::string name;
            int32_t status;
        };
        // Followers are gathered first and judged after the loop, because the driver's name, which
        // selects the cycle to compare with, may not be known until every property has been read.
        std::vector<Follower> followers;
        spa_pod_prop* p;
        SPA_POD_OBJECT_FOREACH(reinterpret_cast<const spa_pod_object*>(o), p) {
            if (p->key == SPA_PROFILER_info) {
                int64_t counter = 0;
                float load1 = 0, load2 = 0, load3 = 0;
                int32_t count = 0;
                if (spa_pod_parse_struct(&p->value, SPA_POD_Long(&counter), SPA_POD_Float(&load1),
                                         SPA_POD_Float(&load2), SPA_POD_Float(&load3), SPA_POD_Int(&count)) >= 0)
                    xruns = count;
            } else if (p->key == SPA_PROFILER_clock) {
                int32_t flags = 0, clockId = 0;
                const char* clockName = "";
                int64_t nsec = 0, now = 0;
                spa_fraction rate{};
                if (spa_pod_parse_struct(&p->value, SPA_POD_Int(&flags), SPA_POD_Int(&clockId),
                                         SPA_POD_String(&clockName), SPA_POD_Long(&nsec), SPA_POD_Fraction(&rate),
                                         SPA_POD_Long(&now)) >= 0)
                    position = now;
            } else if (p->key == SPA_PROFILER_driverBlock || p->key == SPA_PROFILER_followerBlock) {
                int32_t id = 0, status = 0;
                const char* name = "";
                int64_t prev = 0, signal = 0, awake = 0, finish = 0;
                spa_fraction latency{};
                if (spa_pod_parse_struct(&p->value, SPA_POD_Int(&id), SPA_POD_String(&name), SPA_POD_Long(&prev),
                                         SPA_POD_Long(&signal), SPA_POD_Long(&awake), SPA_POD_Long(&finish),
                                         SPA_POD_Int(&status), SPA_POD_Fraction(&latency)) < 0)
                    continue;
                if (p->key == SPA_PROFILER_driverBlock)
                    driver = name;
                else
                    followers.push_back({id, name, status});
            }
        }
        LastCycle& last = self->lastCycles_[driver];
        // Only a new clock position, or an unknown one, starts a new cycle. With followers 40 and
        // 41 at position 1024 and only 40 at 2048, nodeLeft becomes true; a second sample at 2048
        // skips this block and keeps that answer instead of comparing the set with itself. A
        // driver's first cycle compares with an empty set, so nothing has left.
        if (position < 0 || position != last.position) {
            std::set<int32_t> now;
            for (const auto& follower : followers) now.insert(follower.id);
            last.nodeLeft = std::any_of(last.followers.begin(), last.followers.end(),
                                        [&](int32_t id) { return !now.count(id); });
            last.followers = std::move(now);
            last.position = position;
        }
        for (const auto& follower : followers) {
            if (follower.status == 3) {  // finished when the cycle ended
                // Enters the follower with zero errors, leaving an existing count alone, so a
                // follower that finished its cycles still appears in the map.
                self->followerErrors_.try_emplace(follower.name, 0);
                continue;
            }
            ++self->followerErrors_[follower.name];
            // Status 0 means not triggered; other unfinished states count as errors only.
            // Followers with statuses 3, 1 and 0 add 0, 1 and 1 to the errors, and only the last
            // adds to followerNotTriggered_.
            if (follower.status != 0) continue;
            ++self->followerNotTriggered_[follower.name];
            if (last.nodeLeft) ++self->followerNotTriggeredAsANodeLeft_[follower.name];
        }
        // The daemon's figure is already a running count, so it replaces the stored one instead of
        // being added.
        if (!driver.empty() && xruns >= 0) self->driverXruns_[driver] = xruns;
    }
}

}  // namespace veltrane::testing
