// SPDX-License-Identifier: GPL-3.0-or-later
// What the PipeWire layer's sources share: a listener's events struct with
// every callback unset but the version, for the listener to fill in the few it
// takes. Events added by a later PipeWire stay null rather than garbage.
#pragma once

#include <cstdint>
#include <cstring>

namespace veltrane {

template <typename Events>
Events zeroed(uint32_t version) {
    Events events;
    std::memset(&events, 0, sizeof events);
    events.version = version;
    return events;
}

}  // namespace veltrane
