// SPDX-License-Identifier: GPL-3.0-or-later
#include "correction_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <complex>

namespace veltrane::correction {

namespace {

// Reads a correction from a file or a string, refuses it with a reason at the first fault, and
// evaluates an accepted one as a curve in dB. readCorrectionFile gathers the bytes and hands them
// to parseCorrection, which splits them into lines and gives the bodies to readGraphic and
// readFilter. Both report through a LineReader, whose text becomes the refusal. The result is
// filled in last, so a refused file leaves no partial correction. Correction::decibels relies on
// the sorting and the frequency range settled during parsing.
constexpr double kTwoPi = 6.283185307179586;

std::string lower(std::string_view text) {
    std::string result(text);
    // std::tolower is undefined for negative values other than EOF, which bytes of 0x80 and above
    // would be where char is signed.
    for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// The result is a view into the caller's text and is valid as long as that text lives.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// Runs of white space count as one separator, and blank text gives an empty list. The words are
// views into text, not copies.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> result;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        size_t j = i;
        while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j]))) ++j;
        if (j > i) result.push_back(text.substr(i, j - i));
        i = j;
    }
    return result;
}

// A piece of the file as it may appear in a message: control characters
// shown as "?", at most 40 bytes.
std::string quoted(std::string_view text) {
    std::string out;
    for (char c : text.substr(0, 40)) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    if (text.size() > 40) out += "...";
    return "\"" + out + "\"";
}

// Tells text that is no number from a number outside the finite range, since the two get different
// messages.
enum class Number { Good, Bad, NotFinite };

// The whole word has to be a number: "5.5dB" is Bad because parsing stops at the d. "inf" and
// "nan" do parse, and the last line turns them into NotFinite.
Number parseNumber(std::string_view text, double& value) {
    text = trimmed(text);
    // std::from_chars takes a minus sign but no plus sign, so "+3.5" would fail without this.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return Number::Bad;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Tested before the error code, because an out-of-range number is still consumed to its end:
    // "1e999" is NotFinite, while "1e999x" is Bad.
    if (end != text.data() + text.size()) return Number::Bad;
    if (error == std::errc::result_out_of_range) return Number::NotFinite;
    if (error != std::errc()) return Number::Bad;
    return std::isfinite(value) ? Number::Good : Number::NotFinite;
}

// Carries the current line number into the readers and the reason for a refusal out of them. A
// check returns true to go on; fail stores the message and returns false, so a reader can fail and
// leave in one statement.
struct LineReader {
    size_t line;
    std::string problem;

    std::string where() const { return "line " + std::to_string(line); }
    bool fail(const std::string& what) {
        problem = where() + " " + what;
        return false;
    }
    bool number(std::string_view text, double& value, const char* what) {
        switch (parseNumber(text, value)) {
        case Number::Good: return true;
        case Number::NotFinite: return fail(std::string("has a ") + what + " that is not a finite number");
        case Number::Bad: break;
        }
        return fail(std::string("has a ") + what + " that is not a number: " + quoted(trimmed(text)));
    }
    // The lower bound of 1 Hz also keeps frequencies positive, as the logarithms in decibels need.
    bool frequency(double value) {
        if (value >= kLowestFrequency && value <= kHighestFrequency) return true;
        return fail("has a frequency outside 1 Hz to 100 kHz");
    }
    bool gain(double value) {
        if (std::fabs(value) <= kLargestGain) return true;
        return fail("has a gain beyond 100 dB");
    }
};

// "20 -0.3; 21 -0.4; ..." after "GraphicEQ:".
bool readGraphic(std::string_view body, LineReader& reader, std::vector<GraphicPoint>& points) {
    size_t start = 0;
    // After the last entry, end is body.size() and start moves one past it, which ends the loop. A
    // trailing semicolon leaves start equal to the size, giving one empty entry that is skipped.
    while (start <= body.size()) {
        size_t end = body.find(';', start);
        if (end == std::string_view::npos) end = body.size();
        const std::string_view entry = trimmed(body.substr(start, end - start));
        start = end + 1;
        if (entry.empty()) continue;
        const std::vector<std::string_view> parts = words(entry);
        if (parts.size() != 2) return reader.fail("has a GraphicEQ point that is not a frequency and a gain");
        GraphicPoint point{};
        // The range check runs after a successful parse, so it does not judge a value that was not
        // read.
        if (!reader.number(parts[0], point.frequency, "frequency") || !reader.frequency(point.frequency))
            return false;
        if (!reader.number(parts[1], point.gain, "gain") || !reader.gain(point.gain)) return false;
        // points collects the entries of all GraphicEQ lines in the file, so the limit holds for
        // the file and not for one line. The message therefore names no line.
        if (points.size() == kMaximumEntries) {
            reader.problem = "it has more than 1,000 GraphicEQ points";
            return false;
        }
        points.push_back(point);
    }
    return true;
}

// "ON PK Fc 105 Hz Gain 5.5 dB Q 0.70" after "Filter N:"; false with a
// problem, true with or without a filter (one switched off gives none).
bool readFilter(std::string_view body, LineReader& reader, std::optional<Filter>& filter) {
    const std::vector<std::string_view> parts = words(body);
    if (parts.empty()) return reader.fail("is a filter without settings");
    const std::string state = lower(parts[0]);
    // The rest of a line that is off is not examined, so an unknown type or a missing Q there does
    // not refuse the file.
    if (state == "off") return true;
    if (state != "on") return reader.fail("is a filter neither ON nor OFF");
    if (parts.size() < 2) return reader.fail("is a filter without a type");
    const std::string type = lower(parts[1]);
    Filter f{};
    if (type == "pk" || type == "peq" || type == "peaking") {
        f.type = FilterType::Peaking;
    } else if (type == "lsc" || type == "ls") {
        f.type = FilterType::LowShelf;
    } else if (type == "hsc" || type == "hs") {
        f.type = FilterType::HighShelf;
    } else {
        return reader.fail("is a filter of a type Veltrane does not apply (" + quoted(parts[1]) +
                           "); it applies PK, LSC and HSC");
    }
    bool haveFrequency = false, haveGain = false, haveQ = false;
    // Walks key and value pairs in whatever order they come. For "ON PK Fc 105 Hz Gain 5.5 dB Q
    // 0.70", Fc takes 105, Hz is passed over, Gain takes 5.5, dB is passed over and Q takes 0.70.
    // A repeated key replaces the earlier value.
    for (size_t i = 2; i < parts.size(); ++i) {
        const std::string key = lower(parts[i]);
        if (key == "hz" || key == "db") continue;
        // Without this test the step to the value would read past the end of parts.
        if (i + 1 >= parts.size()) return reader.fail("ends in " + quoted(parts[i]) + " without a value");
        const std::string_view value = parts[++i];
        if (key == "fc") {
            if (!reader.number(value, f.frequency, "frequency") || !reader.frequency(f.frequency)) return false;
            haveFrequency = true;
        } else if (key == "gain") {
            if (!reader.number(value, f.gain, "gain") || !reader.gain(f.gain)) return false;
            haveGain = true;
        } else if (key == "q") {
            if (!reader.number(value, f.q, "Q")) return false;
            // Zero must be refused because biquadDecibels divides by twice the Q.
            if (!(f.q > 0.0 && f.q <= 100.0)) return reader.fail("has a Q outside 0 to 100");
            haveQ = true;
        } else {
            // i already stands on the value, so the key is one word back.
            return reader.fail("has a filter setting Veltrane does not read (" + quoted(parts[i - 1]) + ")");
        }
    }
    if (!haveFrequency) return reader.fail("is a filter without a frequency (Fc)");
    if (!haveGain) return reader.fail("is a filter without a gain");
    if (!haveQ) {
        if (f.type == FilterType::Peaking) return reader.fail("is a peaking filter without a Q");
        // A shelf may leave out its Q and gets 1/sqrt(2), the Butterworth value; a peaking filter
        // has no such default.
        f.q = 0.7071067811865476;
    }
    filter = f;
    return true;
}

// An RBJ biquad's magnitude in dB at `frequency`.
double biquadDecibels(const Filter& f, double frequency, double rate) {
    // A file may name up to 100 kHz. At half the rate sin(w0) reaches zero and beyond it turns
    // negative, taking alpha along, so at 48 kHz a centre above 23,952 Hz is moved down to that.
    const double fc = std::min(f.frequency, 0.499 * rate);
    // Dividing by 40 gives the square root of the linear gain. In the peaking form the numerator
    // is multiplied by a and the denominator divided by it, so at the centre they yield a squared:
    // for 6 dB, a is about 1.413 and the peak about 1.995.
    const double a = std::pow(10.0, f.gain / 40.0);
    const double w0 = kTwoPi * fc / rate;
    const double cw = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * f.q);
    double b0, b1, b2, a0, a1, a2;
    switch (f.type) {
    case FilterType::Peaking:
        b0 = 1 + alpha * a, b1 = -2 * cw, b2 = 1 - alpha * a;
        a0 = 1 + alpha / a, a1 = -2 * cw, a2 = 1 - alpha / a;
        break;
    case FilterType::LowShelf: {
        const double s = 2 * std::sqrt(a) * alpha;
        b0 = a * ((a + 1) - (a - 1) * cw + s), b1 = 2 * a * ((a - 1) - (a + 1) * cw), b2 = a * ((a + 1) - (a - 1) * cw - s);
        a0 = (a + 1) + (a - 1) * cw + s, a1 = -2 * ((a - 1) + (a + 1) * cw), a2 = (a + 1) + (a - 1) * cw - s;
        break;
    }
    case FilterType::HighShelf:
    // Sharing the default label gives the coefficients a value on every path through the switch.
    default: {
        const double s = 2 * std::sqrt(a) * alpha;
        b0 = a * ((a + 1) + (a - 1) * cw + s), b1 = -2 * a * ((a - 1) + (a + 1) * cw), b2 = a * ((a + 1) + (a - 1) * cw - s);
        a0 = (a + 1) - (a - 1) * cw + s, a1 = 2 * ((a - 1) - (a + 1) * cw), a2 = (a + 1) - (a - 1) * cw - s;
        break;
    }
    }
    // A delay of one sample at this frequency; its square is the delay of two.
    const std::complex<double> z1 = std::polar(1.0, -kTwoPi * frequency / rate);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> h = (b0 + b1 * z1 + b2 * z2) / (a0 + a1 * z1 + a2 * z2);
    // The floor caps the result at -600 dB from below and keeps a zero magnitude away from the
    // logarithm.
    return 20.0 * std::log10(std::max(std::abs(h), 1e-30));
}

}  // namespace

double Correction::decibels(double frequency, double rate) const {
    double total = 0.0;
    // Filters in series multiply their magnitudes, so their decibels add.
    for (const Filter& f : filters) total += biquadDecibels(f, frequency, rate);
    if (!points.empty()) {
        if (frequency <= points.front().frequency) {
            total += points.front().gain;
        } else if (frequency >= points.back().frequency) {
            total += points.back().gain;
        } else {
            // The branches above took both ends, so the search finds neither the first point nor
            // the end, and above and above - 1 both exist.
            const auto above = std::upper_bound(points.begin(), points.end(), frequency,
                                                [](double f, const GraphicPoint& p) { return f < p.frequency; });
            const GraphicPoint& hi = *above;
            const GraphicPoint& lo = *(above - 1);
            const double span = std::log(hi.frequency / lo.frequency);
            // The position between the points is measured in octaves, not hertz: between 100 Hz at
            // 0 dB and 400 Hz at 6 dB, 200 Hz lies halfway and gives 3 dB.
            const double t = span > 0 ? std::log(frequency / lo.frequency) / span : 1.0;
            total += lo.gain + t * (hi.gain - lo.gain);
        }
    }
    return total;
}

CorrectionRead parseCorrection(const std::string& text) {
    CorrectionRead read;
    // Exactly 262,144 bytes are accepted. readCorrectionFile leaves the refusal of a longer file
    // to this test.
    if (text.size() > kMaximumFileBytes) {
        read.problem = "it is larger than 256 KiB";
        return read;
    }
    std::string_view rest(text);
    // A byte order mark, as Windows editors write.
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
    Correction correction;
    LineReader reader{0, {}};
    bool sawPreamp = false;
    while (!rest.empty()) {
        ++reader.line;
        size_t end = rest.find('\n');
        // On a last line without a newline, end is npos: substr takes what remains, and rest
        // becomes empty to end the loop.
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Measured before trimming, so surrounding blanks and a carriage return count towards the
        // limit.
        if (line.size() > kMaximumLineBytes) {
            read.problem = reader.where() + " is longer than 4 KiB";
            return read;
        }
        line = trimmed(line);  // also the carriage return of Windows line ends
        if (line.empty() || line.front() == '#') continue;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            read.problem = reader.where() + " is not a Preamp, Filter or GraphicEQ line";
            return read;
        }
        const std::vector<std::string_view> head = words(line.substr(0, colon));
        const std::string key = head.empty() ? std::string() : lower(head[0]);
        const std::string_view body = line.substr(colon + 1);
        // A key is matched without regard to case and must stand alone before the colon; Filter
        // may carry one more word, which is not read, so gaps or repeats in the numbering do not
        // matter.
        if (key == "graphiceq" && head.size() == 1) {
            if (!readGraphic(body, reader, correction.points)) {
                read.problem = reader.problem;
                return read;
            }
        } else if (key == "filter" && head.size() <= 2) {
            std::optional<Filter> filter;
            if (!readFilter(body, reader, filter)) {
                read.problem = reader.problem;
                return read;
            }
            // A filter that is off leaves the optional empty and does not count towards the limit.
            if (filter) {
                if (correction.filters.size() == kMaximumEntries) {
                    read.problem = "it has more than 1,000 filters";
                    return read;
                }
                correction.filters.push_back(*filter);
            }
        } else if (key == "preamp" && head.size() == 1) {
            std::vector<std::string_view> parts = words(body);
            // The unit may be left out: "-6.5 dB" and "-6.5" give the same preamp.
            if (parts.size() == 2 && lower(parts[1]) == "db") parts.pop_back();
            double preamp = 0;
            if (parts.size() != 1) {
                read.problem = reader.where() + " is a Preamp without a gain in dB";
                return read;
            }
            if (!reader.number(parts[0], preamp, "gain") || !reader.gain(preamp)) {
                read.problem = reader.problem;
                return read;
            }
            // A later Preamp line replaces an earlier one.
            correction.preamp = preamp;
            sawPreamp = true;
        } else {
            read.problem = reader.where() + " is not a Preamp, Filter or GraphicEQ line";
            return read;
        }
    }
    (void)sawPreamp;
    if (correction.points.empty() && correction.filters.empty()) {
        read.problem = "it holds no GraphicEQ points and no filter that is on";
        return read;
    }
    // decibels searches by halving and takes front and back as the lowest and highest frequency,
    // so it needs this order. Being stable, the sort keeps points of equal frequency in file
    // order.
    std::stable_sort(correction.points.begin(), correction.points.end(),
                     [](const GraphicPoint& a, const GraphicPoint& b) { return a.frequency < b.frequency; });
    read.correction = std::move(correction);
    return read;
}

CorrectionRead readCorrectionFile(const std::string& path) {
    CorrectionRead read;
    // Non-blocking, so that a FIFO without a writer does not hold the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        read.problem = "it cannot be opened";
        return read;
    }
    struct stat info {};
    // The check is made on the open descriptor, not the path, so it describes the very file that
    // will be read even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        read.problem = "it is not a regular file";
        return read;
    }
    std::string text;
    char buffer[65536];
    // Goes by the bytes received, not the size fstat reported, so a file that grows while being
    // read still ends the loop once the text passes the limit.
    while (text.size() <= kMaximumFileBytes) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before it delivered data; it is tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            read.problem = "it cannot be read";
            return read;
        }
        if (got == 0) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return parseCorrection(text);
}

}  // namespace veltrane::correction
