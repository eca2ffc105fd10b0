// SPDX-License-Identifier: GPL-3.0-or-later
// Command line of veltrane-render.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veltrane::render {

struct RenderOptions {
    double amplificationPercent = 100.0;
    std::array<float, 10> gains{};
    uint32_t room = 0;
    bool surround = false;
    bool motion = false;
    uint32_t blockFrames = 512;
    bool split = false;
    bool help = false;
    bool eqGiven = false;
    // --fit-correction FILE: an AutoEq correction whose fitted gains are printed (and used).
    std::optional<std::string> correction;
    std::string input;
    std::string output;
};

// Parses the arguments after the program name. On a bad command line returns
// nothing and sets `error` to a one-line description of the problem.
std::optional<RenderOptions> parseOptions(const std::vector<std::string>& args, std::string& error);

extern const char* const kUsage;

}  // namespace veltrane::render
