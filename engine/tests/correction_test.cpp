// SPDX-License-Identifier: GPL-3.0-or-later
// AutoEq corrections: files shaped as the project publishes them are read and
// fitted within a stated bound, hostile ones are refused with what is wrong,
// and a target the bank can make is fitted within 1 dB.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "correction_file.h"
#include "correction_fit.h"
#include "veltrane_response.h"

namespace veltrane::correction {
namespace {

// Correction text is built in memory, then either written to a temporary directory and read with
// readCorrectionFile or handed straight to parseCorrection. The result holds a correction or a
// sentence naming the problem, so each test asserts which one it got before using it. Accepted
// corrections go on to fitCorrection, whose ten gains are checked for range and whose error
// figures are checked against bounds, and in the file cases also recomputed from the equaliser's
// response. TempDir removes its directory and contents when the test ends.
class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // array and not a string literal.
        char pattern[] = "/tmp/veltrane-correction-XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    ~TempDir() {
        // The overload that takes an error code is used because an exception leaving a destructor
        // during cleanup would end the whole run.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string write(const std::string& name, const std::string& text) const {
        const std::string file = path_ + "/" + name;
        // Binary mode keeps carriage returns and zero bytes exactly as given. The stream is a
        // temporary, so it is flushed and closed at the end of this statement, before the caller
        // opens the file.
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// AutoEq's GraphicEQ frequencies: 127 points from 20 Hz to 19,871 Hz.
std::vector<double> graphicFrequencies() {
    std::vector<double> f;
    // The exponent runs from 0 to 1, so the points are evenly spaced on a log axis, each about
    // 5.6% above the last, then rounded to whole hertz. The middle one, i = 63, is the root of 20
    // × 19871, about 630.4, giving 630.
    for (int i = 0; i < 127; ++i) f.push_back(std::round(20.0 * std::pow(19871.0 / 20.0, i / 126.0)));
    return f;
}

// Frequencies are printed in whole hertz and gains to 0.1 dB, so the text carries a rounded
// version of the shape: a flat one at 20 and 100 Hz gives "GraphicEQ: 20 0.0; 100 0.0". The shape
// is a plain function pointer, so a lambda passed here cannot capture anything.
std::string graphicText(const std::vector<double>& frequencies, double (*shape)(double), const char* separator = "; ") {
    std::ostringstream out;
    out << "GraphicEQ: ";
    for (size_t i = 0; i < frequencies.size(); ++i) {
        char entry[64];
        std::snprintf(entry, sizeof entry, "%s%.0f %.1f", i == 0 ? "" : separator, frequencies[i], shape(frequencies[i]));
        out << entry;
    }
    out << "\n";
    return out.str();
}

// A closed-back headphone's correction: more bass, a dip at the ear canal's
// resonance, some air, with small wiggles.
double headphoneShape(double f) {
    const double octaves = std::log2(f / 1000.0);
    // The bass term has fallen to 2 of its 4 dB at 120 Hz, the dip is 3 dB deep at 3000 Hz, and
    // the treble term reaches half of its 2.5 dB at 9000 Hz. The sine adds up to 0.6 dB either way
    // and repeats about every 1.26 octaves.
    return 4.0 / (1.0 + std::pow(f / 120.0, 2.0)) - 3.0 * std::exp(-std::pow(std::log2(f / 3000.0) / 0.5, 2.0)) +
           2.5 / (1.0 + std::pow(9000.0 / f, 4.0)) + 0.6 * std::sin(octaves * 5.0);
}

// All ten filters are on, which is the count the cases expect. Filter 9 is out of frequency order,
// so order must not matter to the reader.
const char* const kParametric =
    "Preamp: -6.4 dB\n"
    "Filter 1: ON LSC Fc 105 Hz Gain 5.5 dB Q 0.70\n"
    "Filter 2: ON PK Fc 155 Hz Gain -3.1 dB Q 0.46\n"
    "Filter 3: ON PK Fc 1136 Hz Gain -1.4 dB Q 1.35\n"
    "Filter 4: ON PK Fc 2533 Hz Gain 3.6 dB Q 2.15\n"
    "Filter 5: ON PK Fc 3520 Hz Gain -2.4 dB Q 3.54\n"
    "Filter 6: ON PK Fc 5344 Hz Gain 2.2 dB Q 4.10\n"
    "Filter 7: ON PK Fc 6240 Hz Gain -2.9 dB Q 3.65\n"
    "Filter 8: ON PK Fc 7640 Hz Gain 1.6 dB Q 2.60\n"
    "Filter 9: ON PK Fc 269 Hz Gain 0.9 dB Q 1.50\n"
    "Filter 10: ON HSC Fc 10000 Hz Gain 2.3 dB Q 0.70\n";

// The input must use bare newlines, as a carriage return is put before each one: "a\nb\n" becomes
// "a\r\nb\r\n".
std::string withCrLf(std::string text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// A file supplies either points or filters, and the other count is expected to be 0.
struct FileCase {
    const char* name;
    std::string text;
    size_t points;
    size_t filters;
    double largest;  // bound on the largest error, dB
    double mean;     // bound on the mean error, dB
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in
// place of the whole file text.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class RealWorldFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(RealWorldFile, IsReadAndFittedWithinItsBound) {
    const FileCase& c = GetParam();
    TempDir dir;
    const CorrectionRead read = readCorrectionFile(dir.write(std::string(c.name) + ".txt", c.text));
    // The assertion ends the test here on a refusal, because the lines below dereference the
    // correction.
    ASSERT_TRUE(read.correction) << read.problem;
    EXPECT_EQ(read.correction->points.size(), c.points);
    EXPECT_EQ(read.correction->filters.size(), c.filters);
    const Fit fit = fitCorrection(*read.correction);
    for (double g : fit.gains) {
        // Gains must be whole decibels, and 6 is also where VLSetEQBand clamps, so the engine can
        // apply a fitted gain unchanged.
        EXPECT_EQ(g, std::round(g));
        EXPECT_LE(std::fabs(g), 6.0);
    }
    EXPECT_LE(fit.largestError, c.largest);
    EXPECT_LE(fit.meanError, c.mean);
    // The figures are those of the gains: the response with them, against the target.
    const EqualiserResponse response(48000.0);
    // The largest error is worked out again on a log grid of 256 frequencies. With a tolerance of
    // 1e-9, the grid has to match the one behind the fit's figure, or the two maxima would fall on
    // different points.
    double largest = 0;
    for (double f : logFrequencies(kFitLowest, kFitHighest, 256))
        largest = std::max(largest, std::fabs(response.decibels(fit.gains, f) - read.correction->decibels(f)));
    EXPECT_NEAR(fit.largestError, largest, 1e-9);
    ASSERT_EQ(fit.frequencies.size(), fit.target.size());
    ASSERT_EQ(fit.frequencies.size(), fit.fitted.size());
    RecordProperty("largest_db", std::to_string(fit.largestError));
    RecordProperty("mean_db", std::to_string(fit.meanError));
}

// The extra filter is off, so the expected count stays at ten; its -8 dB at 12 kHz would shift the
// target if it were applied. The comment line and the blank line must be skipped.
const std::string kParametricOff = std::string("# AutoEq result, with a filter switched off\n\n") + kParametric +
                                   "Filter 11: OFF PK Fc 12000 Hz Gain -8.0 dB Q 2.00\n";

// Variants with a byte order mark, CR LF line ends or a separator without its space share the
// bounds of the plain text, as only the encoding differs. The lambda supplies the test name
// suffix, which GoogleTest limits to letters, digits and underscores and requires to be unique.
INSTANTIATE_TEST_SUITE_P(
    AutoEq, RealWorldFile,
    ::testing::Values(
        FileCase{"GraphicOf127Points", graphicText(graphicFrequencies(), headphoneShape), 127, 0, 2.0, 0.5},
        FileCase{"GraphicWithCrLfAndByteOrderMark",
                 "\xEF\xBB\xBF" + withCrLf(graphicText(graphicFrequencies(), headphoneShape, ";")), 127, 0, 2.0, 0.5},
        FileCase{"ParametricOfTenFiltersWithPreampAndShelves", kParametric, 0, 10, 2.5, 0.7},
        FileCase{"ParametricWithCommentsAndAnOffFilter", kParametricOff, 0, 10, 2.5, 0.7},
        FileCase{"ParametricWithCrLfAndByteOrderMark", "\xEF\xBB\xBF" + withCrLf(kParametricOff), 0, 10, 2.5, 0.7},
        FileCase{"ParametricLowerCaseUnnumbered",
                 "preamp: -2 db\nfilter: on pk fc 1000 hz gain -2 db q 1\nfilter: on lsc fc 80 hz gain 3 db q 0.7\n",
                 0, 2, 2.0, 0.4}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

TEST(CorrectionFile, ThePreampIsReadButNotApplied) {
    const CorrectionRead read = parseCorrection("Preamp: -6.4 dB\nFilter 1: ON PK Fc 1000 Hz Gain 0 dB Q 1\n");
    ASSERT_TRUE(read.correction) << read.problem;
    EXPECT_EQ(read.correction->preamp, -6.4);
    // The only filter has 0 dB of gain, so if the preamp were added, each frequency would read
    // -6.4 instead of 0.
    for (double f : {20.0, 1000.0, 16000.0}) EXPECT_NEAR(read.correction->decibels(f), 0.0, 1e-9);
}

TEST(CorrectionFile, ShelvesAndPeaksHaveTheirGainWhereTheyShould) {
    const CorrectionRead read = parseCorrection(
        "Filter 1: ON LSC Fc 100 Hz Gain 6 dB Q 0.7071\nFilter 2: ON HSC Fc 8000 Hz Gain -4 dB Q 0.7071\n"
        "Filter 3: ON PK Fc 1000 Hz Gain 3 dB Q 2\n");
    ASSERT_TRUE(read.correction) << read.problem;
    // Far below its corner the low shelf gives its full 6 dB, and at the 100 Hz corner half of
    // that, 3 dB. The peak gives its full gain at its centre, and at 22000 Hz the high shelf is
    // close to its full -4 dB.
    EXPECT_NEAR(read.correction->decibels(10.0), 6.0, 0.05);
    EXPECT_NEAR(read.correction->decibels(100.0), 3.0, 0.1);
    EXPECT_NEAR(read.correction->decibels(1000.0), 3.0, 0.05);
    EXPECT_NEAR(read.correction->decibels(22000.0), -4.0, 0.3);
}

TEST(CorrectionFile, GraphicPointsAreInterpolatedOnALogAxisAndHeldBeyondTheEnds) {
    // The points are given out of order on purpose; the values below are only right if they are
    // sorted by frequency first. Halfway between 100 and 1000 Hz on a log axis is about 316 Hz,
    // where 0 and 6 dB average to 3.
    const CorrectionRead read = parseCorrection("GraphicEQ: 1000 6; 100 0; 10000 -6\n");
    ASSERT_TRUE(read.correction) << read.problem;
    EXPECT_DOUBLE_EQ(read.correction->decibels(50.0), 0.0);
    EXPECT_NEAR(read.correction->decibels(std::sqrt(100.0 * 1000.0)), 3.0, 1e-9);
    EXPECT_NEAR(read.correction->decibels(1000.0), 6.0, 1e-9);
    EXPECT_DOUBLE_EQ(read.correction->decibels(20000.0), -6.0);
}

// The problem is compared as a whole string, so rewording a message in the reader means changing
// it here.
struct HostileCase {
    const char* name;
    std::string text;
    const char* problem;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileFile : public ::testing::TestWithParam<HostileCase> {};

// With 1001 points the single line is nearly 7000 characters long. It meets the 4 KiB line limit
// before the point limit, which is why its case expects the line message.
std::string manyPoints(int count) {
    std::string text = "GraphicEQ: ";
    for (int i = 0; i < count; ++i) text += (i ? "; " : "") + std::to_string(20 + i) + " 0";
    return text + "\n";
}

// Every filter has a short line of its own and 1001 of them stay under 50 KB, so neither the line
// limit nor the file limit is met before the filter count.
std::string manyFilters(int count) {
    std::string text = "Preamp: -1 dB\n";
    for (int i = 1; i <= count; ++i) text += "Filter " + std::to_string(i) + ": ON PK Fc 1000 Hz Gain 0.1 dB Q 1\n";
    return text;
}

TEST_P(HostileFile, IsRefusedWithWhatIsWrong) {
    const HostileCase& c = GetParam();
    TempDir dir;
    const CorrectionRead read = readCorrectionFile(dir.write("hostile.txt", c.text));
    EXPECT_FALSE(read.correction);
    EXPECT_EQ(read.problem, c.problem);
}

// Some inputs break two limits, and the expected text fixes which is reported: the oversized file
// is also one overlong line, yet its size is named. 1e999 is well formed but overflows a double,
// so it counts as not finite. The binary case passes its length, 10, because the text contains
// zero bytes, and its literal is split because E would otherwise be read as part of the hex
// escape.
INSTANTIATE_TEST_SUITE_P(
    Bounds, HostileFile,
    ::testing::Values(
        HostileCase{"LargerThan256KiB", "# " + std::string(256 * 1024, 'x') + "\n", "it is larger than 256 KiB"},
        HostileCase{"ALineOver4KiB", "Preamp: -1 dB\n# " + std::string(4096, 'x') + "\n",
                    "line 2 is longer than 4 KiB"},
        HostileCase{"MoreThan1000Points", manyPoints(1001), "line 1 is longer than 4 KiB"},
        HostileCase{"MoreThan1000Filters", manyFilters(1001), "it has more than 1,000 filters"},
        HostileCase{"NotANumber", "Filter 1: ON PK Fc nan Hz Gain 1 dB Q 1\n",
                    "line 1 has a frequency that is not a finite number"},
        HostileCase{"Infinite", "GraphicEQ: 20 0; 30 inf\n", "line 1 has a gain that is not a finite number"},
        HostileCase{"BeyondDouble", "Filter 1: ON PK Fc 1000 Hz Gain 1e999 dB Q 1\n",
                    "line 1 has a gain that is not a finite number"},
        HostileCase{"BelowOneHertz", "GraphicEQ: 0.5 1; 100 0\n", "line 1 has a frequency outside 1 Hz to 100 kHz"},
        HostileCase{"Above100kHz", "Preamp: 0 dB\nFilter 1: ON PK Fc 200000 Hz Gain 1 dB Q 1\n",
                    "line 2 has a frequency outside 1 Hz to 100 kHz"},
        HostileCase{"UnknownFilterType", "Filter 1: ON BP Fc 1000 Hz Q 1\n",
                    "line 1 is a filter of a type Veltrane does not apply (\"BP\"); it applies PK, LSC and HSC"},
        HostileCase{"NotAnEqualiserFile", "Dear diary,\ntoday I bought headphones.\n",
                    "line 1 is not a Preamp, Filter or GraphicEQ line"},
        HostileCase{"Empty", "", "it holds no GraphicEQ points and no filter that is on"},
        HostileCase{"OnlyOffFilters", "Filter 1: OFF PK Fc 1000 Hz Gain 1 dB Q 1\n",
                    "it holds no GraphicEQ points and no filter that is on"},
        HostileCase{"ZeroQ", "Filter 1: ON PK Fc 1000 Hz Gain 1 dB Q 0\n", "line 1 has a Q outside 0 to 100"},
        HostileCase{"BinaryNoise", std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10),
                    "line 1 is not a Preamp, Filter or GraphicEQ line"}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

TEST(HostileFile, MoreThan1000PointsOnShortLinesAreRefused) {
    // Several GraphicEQ lines whose points add up.
    std::string text;
    // Four lines of 251 points make 1004, while each line is under 1700 characters and so passes
    // the line limit. The frequencies repeat from line to line, and the repeats still count.
    for (int line = 0; line < 4; ++line) {
        text += "GraphicEQ: ";
        for (int i = 0; i < 251; ++i) text += (i ? "; " : "") + std::to_string(20 + i) + " 0";
        text += "\n";
    }
    const CorrectionRead read = parseCorrection(text);
    EXPECT_FALSE(read.correction);
    EXPECT_EQ(read.problem, "it has more than 1,000 GraphicEQ points");
}

TEST(HostileFile, AFifoADirectoryAndAMissingFileAreRefusedWithoutWaiting) {
    TempDir dir;
    const std::string fifo = dir.path() + "/pipe.txt";
    // Opening a FIFO to read normally blocks until a writer appears, and none ever does here, so a
    // reader that simply opened the path would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(readCorrectionFile(fifo).problem, "it is not a regular file");
    EXPECT_EQ(readCorrectionFile(dir.path()).problem, "it is not a regular file");
    EXPECT_EQ(readCorrectionFile(dir.path() + "/missing.txt").problem, "it cannot be opened");
}

// A target the bank can make with whole-dB gains, as a GraphicEQ file.
TEST(Fit, ATargetOfTheBanksOwnShapeIsFittedWithinOneDecibel) {
    const EqualiserGains made = {5, 3, -2, -4, 0, 2, 6, -3, -6, 4};
    // The lambda below must convert to a function pointer and so cannot capture. Statics are
    // reachable without a capture, which is why the gains and the response pointer are static.
    static EqualiserGains shape;
    shape = made;
    const EqualiserResponse response(48000.0);
    static const EqualiserResponse* bank;
    // The pointer refers to a local object and is valid only until this test returns; graphicText
    // has finished calling the lambda by then.
    bank = &response;
    const std::string text =
        graphicText(graphicFrequencies(), [](double f) { return bank->decibels(shape, f); });
    const CorrectionRead read = parseCorrection(text);
    ASSERT_TRUE(read.correction) << read.problem;
    const Fit fit = fitCorrection(*read.correction);
    EXPECT_LE(fit.largestError, 1.0);
    EXPECT_LE(fit.meanError, 0.3);
    RecordProperty("largest_db", std::to_string(fit.largestError));
    RecordProperty("mean_db", std::to_string(fit.meanError));
}

TEST(Fit, GainsStayWithinTheFadersRange) {
    // Targets of 20 dB either way are far beyond the range, so the bands at the bottom and near
    // 1000 Hz must end exactly on the limits, 6 and -6.
    const CorrectionRead read = parseCorrection("GraphicEQ: 20 20; 1000 -20; 20000 20\n");
    ASSERT_TRUE(read.correction) << read.problem;
    const Fit fit = fitCorrection(*read.correction);
    for (double g : fit.gains) EXPECT_LE(std::fabs(g), 6.0);
    EXPECT_EQ(fit.gains[0], 6.0);
    EXPECT_EQ(fit.gains[5], -6.0);
}

TEST(Fit, AFlatTargetGivesFlatGains) {
    const CorrectionRead read = parseCorrection("GraphicEQ: 20 0; 20000 0\n");
    ASSERT_TRUE(read.correction) << read.problem;
    const Fit fit = fitCorrection(*read.correction);
    // The comparison is exact: a flat target must not leave even one band a decibel off.
    for (double g : fit.gains) EXPECT_EQ(g, 0.0);
    EXPECT_EQ(fit.largestError, 0.0);
}

}  // namespace
}  // namespace veltrane::correction
