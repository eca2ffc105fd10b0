// SPDX-License-Identifier: GPL-3.0-or-later
// Which applications play, and which of them the tap takes in. Pure C++.
//
// An application is known by one identity string, the first of: its sandbox
// application id, application.process.binary, application.name. Every
// output stream of the same identity is one application.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace veltrane {

enum class ProcessingMode {
    Except,  // every application but the excluded ones (the default)
    Only,    // only the included ones
};

struct ApplicationRule {
    ProcessingMode mode = ProcessingMode::Except;
    std::set<std::string> excluded;  // never processed, in either mode
    std::set<std::string> included;  // processed in either mode

    bool processes(const std::string& identity) const {
        if (excluded.count(identity)) return false;
        return mode == ProcessingMode::Except || included.count(identity) > 0;
    }
    // Rules out nothing: the tap takes in every stream, as it always has.
    bool admitsAll() const { return mode == ProcessingMode::Except && excluded.empty(); }
    bool operator==(const ApplicationRule&) const = default;
};

struct PlayingApplication {
    std::string identity;
    std::string name;      // what the application calls itself; the identity when it says nothing
    std::string iconName;  // an icon theme name, when the stream or its client gives one
    uint32_t streams = 0;  // its output streams now
    bool processed = false;  // the rule lets the tap take it in
    bool operator==(const PlayingApplication&) const = default;
};

// By identity.
using PlayingApplications = std::vector<PlayingApplication>;
using ApplicationsListener = std::function<void(const PlayingApplications&)>;

}  // namespace veltrane
