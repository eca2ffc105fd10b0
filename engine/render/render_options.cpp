// SPDX-License-Identifier: GPL-3.0-or-later
#include "render_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace veltrane::render {

// The limits are written out here by hand, while parseOptions and parseGains test them in code, so
// the two must change together.
const char* const kUsage =
    "Usage: veltrane-render [OPTION]... INPUT OUTPUT\n"
    "       veltrane-render --fit-correction FILE [OPTION]... [INPUT OUTPUT]\n"
    "Runs an audio file (mono or stereo, any format libsndfile reads) through the\n"
    "Veltrane effects engine and writes the result to OUTPUT with the input's\n"
    "sample rate and channels, in the format OUTPUT's extension names: .wav (the\n"
    "default, also without an extension), .rf64, .w64, .aiff, .caf and .au as\n"
    "32-bit float, .flac as 24-bit, .ogg (Vorbis), .opus and .mp3. OUTPUT may not\n"
    "be INPUT, under any name.\n"
    "\n"
    "  --amplification PERCENT  amplification, 100 to 300 (default 100)\n"
    "  --eq G0,G1,...,G9        ten equaliser gains in dB, -6 to +6, for the bands\n"
    "                           31, 63, 125, 250, 500, 1k, 2k, 4k, 8k and 16k Hz\n"
    "                           (default 0,0,0,0,0,0,0,0,0,0)\n"
    "  --fit-correction FILE    fit the bands to an AutoEq headphone correction\n"
    "                           (GraphicEQ or parametric .txt); prints the ten\n"
    "                           gains in dB, then the largest and the mean error\n"
    "                           in dB; with INPUT and OUTPUT renders with them\n"
    "  --room ROOM              0 Dry, 1 Studio, 2 Lounge, 3 Hall, 4 Empty Room\n"
    "                           (default 0)\n"
    "  --surround               widen the stereo image\n"
    "  --motion                 move the sound slowly between left and right\n"
    "  --block FRAMES           frames per engine callback, 1 to 65536 (default 512)\n"
    "  --split                  hand stereo to the engine as two one-channel buffers\n"
    "  --help                   show this help and exit\n"
    "\n"
    "With the defaults the output equals the input sample for sample, except that\n"
    "samples that are not finite become 0. The result does not depend on --block or\n"
    "--split. OUTPUT is replaced only when the whole file has been written.\n"
    "Exit status: 0 on success, 2 on any error.\n";

namespace {

// A value as it may appear in a one-line message.
std::string shown(const std::string& value) {
    std::string out;
    // Control characters become '?', so a newline in an argument cannot break the message in two.
    // Without the cast, bytes of 0x80 and above, as in UTF-8 text, would be negative where char is
    // signed and be replaced too.
    for (char c : value) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    return "\"" + out + "\"";
}

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// Accepts the text only if strtod uses all of it: "+3.5" gives 3.5, "3dB" gives nothing.
// Infinities and NaN are refused here because the callers test only for too small or too large,
// and NaN would pass both comparisons.
std::optional<double> number(const std::string& text) {
    const std::string s = trimmed(text);
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // spoil a good value.
    errno = 0;
    const double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The result is signed and wide, so -1 reaches the caller's range check as -1 and is refused
// before the cast to uint32_t. "2.5" fails because strtoll stops at the point.
std::optional<long long> wholeNumber(const std::string& text) {
    const std::string s = trimmed(text);
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    if (end != s.c_str() + s.size() || errno == ERANGE) return std::nullopt;
    return v;
}

// Splits at every comma first, so a wrong count is reported before a bad number. Empty fields are
// kept: "1,2," has three. gains is filled field by field, so a failure at the fourth leaves the
// first three changed; parseOptions then returns no options at all.
bool parseGains(const std::string& text, std::array<float, 10>& gains, std::string& error) {
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    while (true) {
        const auto comma = text.find(',', start);
        fields.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (fields.size() != gains.size()) {
        error = "--eq needs exactly ten gains separated by commas, not " + std::to_string(fields.size()) + ": " +
                shown(text);
        return false;
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto v = number(fields[i]);
        if (!v) {
            error = "--eq gain " + std::to_string(i + 1) + " is not a number: " + shown(fields[i]);
            return false;
        }
        if (*v < -6.0 || *v > 6.0) {
            error = "--eq gain " + std::to_string(i + 1) + " must be from -6 to +6 dB, not " + shown(trimmed(fields[i]));
            return false;
        }
        gains[i] = static_cast<float>(*v);
    }
    return true;
}

}  // namespace

// One pass over the arguments sets the options and collects the operands, which may be mixed in
// any order; checks that involve several of them come afterwards. A repeated option overwrites its
// earlier value. The first problem found sets error and ends the parsing.
std::optional<RenderOptions> parseOptions(const std::vector<std::string>& args, std::string& error) {
    RenderOptions options;
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty argument count as operands. A negative number given as an
        // option's value does not come by here, since it is taken together with its option further
        // down.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> inlineValue;
        // Only the first '=' splits, so "--fit-correction=a=b.txt" names the file "a=b.txt". For
        // "--eq=" inlineValue is set but empty, which keeps it apart from "--eq" without a value.
        if (const auto equals = arg.find('='); arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            inlineValue = arg.substr(equals + 1);
        }
        // A new option needs a place in one of these lists and its own handling below; a value
        // option without a branch would fall into the last else and be read as --block.
        const bool takesValue = name == "--amplification" || name == "--eq" || name == "--room" || name == "--block" ||
                                name == "--fit-correction";
        const bool isFlag = name == "--surround" || name == "--motion" || name == "--split" || name == "--help";
        if (!takesValue && !isFlag) {
            error = "unknown option " + shown(name) + " (see --help)";
            return std::nullopt;
        }
        if (isFlag) {
            if (inlineValue) {
                error = "option " + name + " takes no value";
                return std::nullopt;
            }
            if (name == "--surround") options.surround = true;
            if (name == "--motion") options.motion = true;
            if (name == "--split") options.split = true;
            // Parsing goes on, so an invalid option after --help still gives an error.
            if (name == "--help") options.help = true;
            continue;
        }
        std::string value;
        if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < args.size()) {
            // The increment keeps the loop from seeing the value as an argument of its own. It is
            // taken whatever it looks like, so "--block --split" fails because "--split" is not a
            // whole number.
            value = args[++i];
        } else {
            error = "option " + name + " needs a value";
            return std::nullopt;
        }
        if (name == "--amplification") {
            const auto v = number(value);
            if (!v) {
                error = "--amplification is not a number: " + shown(value);
                return std::nullopt;
            }
            if (*v < 100.0 || *v > 300.0) {
                error = "--amplification must be from 100 to 300 percent, not " + shown(trimmed(value));
                return std::nullopt;
            }
            options.amplificationPercent = *v;
        } else if (name == "--eq") {
            if (!parseGains(value, options.gains, error)) return std::nullopt;
            // Needs its own flag because ten zeros given by the user look the same as the default
            // gains.
            options.eqGiven = true;
        } else if (name == "--fit-correction") {
            if (value.empty()) {
                error = "--fit-correction needs a file";
                return std::nullopt;
            }
            options.correction = value;
        } else if (name == "--room") {
            const auto v = wholeNumber(value);
            if (!v) {
                error = "--room is not a whole number: " + shown(value);
                return std::nullopt;
            }
            if (*v < 0 || *v > 4) {
                error = "--room must be from 0 to 4, not " + shown(trimmed(value));
                return std::nullopt;
            }
            options.room = static_cast<uint32_t>(*v);
        } else {
            // Only --block is left here. Zero must be refused: render would read no frames in its
            // first pass and end its loop at once. The upper bound limits the buffers that render
            // sizes from this value.
            const auto v = wholeNumber(value);
            if (!v) {
                error = "--block is not a whole number: " + shown(value);
                return std::nullopt;
            }
            if (*v < 1 || *v > 65536) {
                error = "--block must be from 1 to 65536 frames, not " + shown(trimmed(value));
                return std::nullopt;
            }
            options.blockFrames = static_cast<uint32_t>(*v);
        }
    }
    // Comes before the remaining checks, so help needs no operands.
    if (options.help) return options;
    if (options.correction && options.eqGiven) {
        error = "--fit-correction and --eq both set the equaliser; give one of them";
        return std::nullopt;
    }
    // The fit alone prints the gains; with both files it renders with them.
    if (options.correction && operands.empty()) return options;
    // A fit with a single operand also ends here, as an error and not as a fit alone.
    if (operands.size() < 2) {
        error = operands.empty() ? "missing INPUT and OUTPUT (see --help)" : "missing OUTPUT (see --help)";
        return std::nullopt;
    }
    if (operands.size() > 2) {
        error = "too many operands: " + shown(operands[2]) + " (see --help)";
        return std::nullopt;
    }
    options.input = operands[0];
    options.output = operands[1];
    return options;
}

}  // namespace veltrane::render
