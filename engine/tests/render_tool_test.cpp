// SPDX-License-Identifier: GPL-3.0-or-later
// veltrane-render itself, on small generated files: neutral bit-identity,
// independence from block size and layout, its error exits, that a failed
// run leaves nothing behind, and that an output which is a device, a FIFO or
// a link stays what it is.
#include <fcntl.h>
#include <sndfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Result of one run of the tool. A status of -1 means it was not started because a pipe could not
// be made; otherwise it is the exit code, or 128 plus the signal number when a signal ended the
// process.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads until read() gives 0 or an error, and returns what arrived up to then. On a pipe or FIFO
// the 0 comes only once the last write end is closed, so this blocks for as long as a writer is
// alive.
std::string readAll(int fd) {
    std::string s;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) s.append(buffer, static_cast<size_t>(n));
    return s;
}

// Runs the tool in a child process and returns after it has closed both outputs and exited. No
// shell is involved, so an argument with spaces, such as "HD 600 ParametricEQ.txt", arrives as one
// piece.
ToolRun runTool(const std::vector<std::string>& args) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        std::vector<char*> argv;
        // execv takes pointers to non-const char but leaves the strings alone, hence the casts.
        // The pointers refer into args, which outlives the call, and the list has to end with a
        // null pointer.
        argv.push_back(const_cast<char*>(VELTRANE_RENDER_TOOL));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(VELTRANE_RENDER_TOOL, argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and the stdio buffers
        // copied from the test process, which would otherwise run or be flushed a second time in
        // the child.
        _exit(127);
    }
    // The parent has to drop its own write ends before reading, or readAll would wait for an end
    // of file that cannot come.
    close(out[1]);
    close(err[1]);
    ToolRun run;
    // Output is drained before waitpid, because a child with more to say than a pipe holds blocks
    // until someone reads, and waiting for it first would hang.
    run.out = readAll(out[0]);
    run.err = readAll(err[0]);
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // Death by signal is kept apart from the tool's own exit codes: a broken pipe signal, 13,
    // becomes 141 and cannot pass for the error status 2.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// A decoded file. Samples are interleaved, so their number is frames times channels; the zero
// defaults are what a file that could not be opened gives.
struct Audio {
    int rate = 0;
    int channels = 0;
    int format = 0;
    std::vector<float> samples;
};

// Makes an input file from interleaved samples. The sample count should be a multiple of the
// channel count, since the division below drops an incomplete last frame: 6002 samples in stereo
// are 3001 frames.
void writeAudio(const fs::path& path, int rate, int channels, int format, const std::vector<float>& samples) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    sf_writef_float(f, samples.data(), static_cast<sf_count_t>(samples.size() / channels));
    sf_close(f);
}

// Reads a whole file as floats. A file that is missing or not audio yields an empty Audio with
// rate 0 instead of a failure, so the callers' checks on rate, format or size are what catch it.
Audio readAudio(const fs::path& path) {
    Audio a;
    // libsndfile expects the format field to be zero before it opens an ordinary file for reading,
    // and fills in the rest itself.
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) return a;
    a.rate = info.samplerate;
    a.channels = info.channels;
    a.format = info.format;
    a.samples.resize(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(f, a.samples.data(), info.frames);
    sf_close(f);
    return a;
}

// Compares bit patterns, not values: 0.0f and -0.0f count as different, and a NaN equals a NaN
// with the same bits. The size check comes first so that memcmp stays inside both vectors.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Uniform noise from a fixed seed, so a test gets the same input on every run. Values lie within
// plus or minus the amplitude, which the callers keep below full scale.
std::vector<float> noise(size_t samples, uint32_t seed, float amplitude = 0.5f) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> d(-amplitude, amplitude);
    std::vector<float> v(samples);
    for (float& s : v) s = d(random);
    return v;
}

// Options that turn on all five effects together, for tests that need every stage to do work. The
// amplification is the top of its accepted range, and the ten gains stay within 6 either way.
const std::vector<std::string> kEveryEffect = {"--amplification", "300", "--eq", "4.5,3,-2,1.5,-3.5,2.5,-1,3.5,5,-4",
                                               "--room", "3", "--surround", "--motion"};

// Gives each test an empty directory of its own and removes it afterwards, also when the test has
// failed. Since nothing else writes there, a test can compare the full listing from entries()
// before and after a run.
class RenderTool : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/veltrane-render-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path path(const std::string& name) const { return dir_ / name; }

    // Everything in the directory, so that a leftover temporary shows.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        // The directory iterator promises no order, so the names are sorted to be comparable with
        // a fixed list. Only the top level is listed; the contents of subdirectories do not show.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

TEST_F(RenderTool, HelpPrintsTheUsage) {
    const ToolRun run = runTool({"--help"});
    EXPECT_EQ(run.status, 0);
    // rfind with position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(run.out.rfind("Usage: veltrane-render", 0), 0u) << run.out;
    for (const char* option : {"--amplification", "--eq", "--room", "--surround", "--motion", "--block", "--split"}) {
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(run.err, "");
}

TEST_F(RenderTool, NeutralSettingsCopyTheInputSampleForSample) {
    // 3001 frames is an odd length, so the last block of a run is a partial one for any even block
    // size. The special values land in frame 5 (NaN left, infinity right) and frame 6 (negative
    // zero left).
    std::vector<float> stereo = noise(2 * 3001, 1, 0.99f);
    stereo[10] = std::numeric_limits<float>::quiet_NaN();
    stereo[11] = std::numeric_limits<float>::infinity();
    stereo[12] = -0.0f;
    writeAudio(path("in.wav"), 48000, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, stereo);
    const ToolRun run = runTool({path("in.wav"), path("out.wav")});
    ASSERT_EQ(run.status, 0) << run.err;
    const Audio out = readAudio(path("out.wav"));
    EXPECT_EQ(out.rate, 48000);
    EXPECT_EQ(out.channels, 2);
    EXPECT_EQ(out.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    std::vector<float> expected = stereo;
    // Even a neutral run replaces non-finite samples with zero. Negative zero is finite and must
    // come through with its sign, which only the bitwise comparison can tell.
    for (float& s : expected) s = std::isfinite(s) ? s : 0.0f;
    EXPECT_TRUE(sameBits(out.samples, expected));
    // The output gets the usual file mode, not the temporary's private one.
    const mode_t mask = umask(0);
    // The mask can be read only by setting it, so it is put back at once. With a mask of 022 the
    // expected mode is 0666 & ~022 = 0644.
    umask(mask);
    EXPECT_EQ(fs::status(path("out.wav")).permissions(), static_cast<fs::perms>(0666 & ~mask));
}

TEST_F(RenderTool, KeepsTheRateAndChannelsOfAnyReadableFile) {
    std::vector<float> mono = noise(4410, 2, 0.8f);
    writeAudio(path("in.flac"), 44100, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, mono);
    const ToolRun run = runTool({path("in.flac"), path("out.wav")});
    ASSERT_EQ(run.status, 0) << run.err;
    // The reference is the FLAC file read back, not the generated noise, because storing it as
    // 16-bit samples has already rounded the values.
    const Audio in = readAudio(path("in.flac"));
    const Audio out = readAudio(path("out.wav"));
    EXPECT_EQ(out.rate, 44100);
    EXPECT_EQ(out.channels, 1);
    EXPECT_EQ(out.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_TRUE(sameBits(out.samples, in.samples));
}

// One input rendered twice: first and second are the extra options of the two runs, which must
// give the same bits.
struct LayoutCase {
    int channels;
    std::vector<std::string> first;
    std::vector<std::string> second;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LayoutCase. Without it a failure would show the parameter as raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.channels << " channels:";
    for (const auto& a : c.first) *os << " " << a;
    *os << " against";
    for (const auto& a : c.second) *os << " " << a;
}

class RenderToolLayouts : public RenderTool, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(RenderToolLayouts, OutputDoesNotDependOnBlockSizeOrSplit) {
    const LayoutCase c = GetParam();
    // 30000 is a multiple of neither 64 nor 4096, so those runs end on a partial block, while a
    // block of 65536 is larger than the whole mono file.
    writeAudio(path("in.wav"), 48000, c.channels, SF_FORMAT_WAV | SF_FORMAT_FLOAT, noise(c.channels * 30000, 3));
    std::vector<std::string> a = kEveryEffect, b = kEveryEffect;
    a.insert(a.end(), c.first.begin(), c.first.end());
    b.insert(b.end(), c.second.begin(), c.second.end());
    a.insert(a.end(), {path("in.wav"), path("a.wav")});
    b.insert(b.end(), {path("in.wav"), path("b.wav")});
    const ToolRun first = runTool(a);
    const ToolRun second = runTool(b);
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(second.status, 0) << second.err;
    const Audio outA = readAudio(path("a.wav"));
    const Audio outB = readAudio(path("b.wav"));
    // The effects may not lengthen or shorten the file: every input frame gives exactly one output
    // frame, with no tail added.
    ASSERT_EQ(outA.samples.size(), static_cast<size_t>(c.channels) * 30000);
    EXPECT_TRUE(sameBits(outA.samples, outB.samples));
    // Guards against a hollow pass: if the tool ignored the effects, both outputs would equal the
    // input and so each other.
    EXPECT_FALSE(sameBits(outA.samples, readAudio(path("in.wav")).samples));
}

// The pairs reach both ends of the accepted block range, 1 and 65536, and use the "--block=1"
// spelling as well as the separate value.
INSTANTIATE_TEST_SUITE_P(Files, RenderToolLayouts,
                         ::testing::Values(LayoutCase{2, {"--block", "64"}, {"--block", "4096", "--split"}},
                                           LayoutCase{2, {"--block=1"}, {"--split"}},
                                           LayoutCase{1, {"--block", "64"}, {"--block", "65536", "--split"}}),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) {
                             // The index keeps the names unique where two cases share a channel
                             // count: Stereo0, Stereo1, Mono2.
                             return std::string(info.param.channels == 2 ? "Stereo" : "Mono") +
                                    std::to_string(info.index);
                         });

// One command line that must be refused. The last two members have defaults, so most cases give
// only a name, the options and the expected text.
struct ErrorCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits only.
    const char* name;
    std::vector<std::string> options;  // before INPUT and OUTPUT
    const char* mentions;              // what the message must name
    const char* input = "in.wav";      // or one of the special inputs below
    // False when the options are the complete command line. AmplificationWithoutValue needs this,
    // since an input path added behind the option would be taken as its value.
    bool withOperands = true;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class RenderToolErrors : public RenderTool, public ::testing::WithParamInterface<ErrorCase> {};

// Every refusal has the same shape: status 2, nothing on standard output, one prefixed line on
// standard error, and a directory that looks as it did before, including an output that already
// existed.
TEST_P(RenderToolErrors, ExitWithStatusTwoAndOneLineAndTouchNothing) {
    const ErrorCase& c = GetParam();
    writeAudio(path("in.wav"), 48000, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, noise(2 * 1000, 4));
    writeAudio(path("six.wav"), 48000, 6, SF_FORMAT_WAV | SF_FORMAT_PCM_16, noise(6 * 100, 5));
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the tool runs.
    std::ofstream(path("text.wav")) << "not audio\n";
    std::ofstream(path("out.wav")) << "kept";
    const std::vector<std::string> before = entries();
    std::vector<std::string> args = c.options;
    if (c.withOperands) args.insert(args.end(), {path(c.input), path("out.wav")});
    const ToolRun run = runTool(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    // This must stop the test. With an empty message size() - 1 wraps round to npos, which is also
    // what find returns, and the one-line check below would pass.
    ASSERT_FALSE(run.err.empty());
    // The first newline has to be the last character, so there is exactly one line and it is
    // terminated.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(run.err.rfind("veltrane-render: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.mentions), std::string::npos) << run.err;
    EXPECT_EQ(entries(), before);
    std::ifstream kept(path("out.wav"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
}

// Several values sit just past a limit: 300.5 against 300, -6.01 against -6, 65537 against 65536.
// Gains are counted from 1 in the messages, so the empty fourth entry of "0,0,0,,0,0,0,0,0,0" is
// "gain 4".
INSTANTIATE_TEST_SUITE_P(
    CommandLines, RenderToolErrors,
    ::testing::Values(ErrorCase{"UnknownOption", {"--louder"}, "--louder"},
                      ErrorCase{"ShortOption", {"-x"}, "-x"},
                      ErrorCase{"AmplificationBelowRange", {"--amplification", "99"}, "--amplification"},
                      ErrorCase{"AmplificationAboveRange", {"--amplification", "300.5"}, "--amplification"},
                      ErrorCase{"AmplificationNotANumber", {"--amplification", "loud"}, "--amplification"},
                      ErrorCase{"AmplificationEmpty", {"--amplification="}, "--amplification"},
                      ErrorCase{"AmplificationNaN", {"--amplification", "nan"}, "--amplification"},
                      ErrorCase{"AmplificationWithoutValue", {"--amplification"}, "--amplification", "in.wav", false},
                      ErrorCase{"TooFewGains", {"--eq", "1,2,3"}, "ten"},
                      ErrorCase{"TooManyGains", {"--eq", "0,0,0,0,0,0,0,0,0,0,0"}, "ten"},
                      ErrorCase{"EmptyGain", {"--eq", "0,0,0,,0,0,0,0,0,0"}, "gain 4"},
                      ErrorCase{"GainNotANumber", {"--eq", "0,0,0,0,0,0,0,0,0,x"}, "gain 10"},
                      ErrorCase{"GainAboveRange", {"--eq", "7,0,0,0,0,0,0,0,0,0"}, "gain 1"},
                      ErrorCase{"GainBelowRange", {"--eq", "0,0,0,0,0,0,0,0,0,-6.01"}, "gain 10"},
                      ErrorCase{"RoomAboveRange", {"--room", "5"}, "--room"},
                      ErrorCase{"RoomNegative", {"--room", "-1"}, "--room"},
                      ErrorCase{"RoomNotWhole", {"--room", "1.5"}, "--room"},
                      ErrorCase{"BlockZero", {"--block", "0"}, "--block"},
                      ErrorCase{"BlockAboveRange", {"--block", "65537"}, "--block"},
                      ErrorCase{"BlockNotANumber", {"--block", "lots"}, "--block"},
                      ErrorCase{"FlagWithValue", {"--split=yes"}, "--split"},
                      ErrorCase{"MissingInput", {}, "missing.wav", "missing.wav"},
                      ErrorCase{"UnreadableInput", {}, "text.wav", "text.wav"},
                      ErrorCase{"MoreThanTwoChannels", {}, "6 channels", "six.wav"},
                      ErrorCase{"NoOperands", {}, "missing INPUT", "in.wav", false},
                      ErrorCase{"OnlyInput", {"in.wav"}, "missing OUTPUT", "in.wav", false},
                      ErrorCase{"TooManyOperands", {"a", "b", "c"}, "too many", "in.wav", false}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST_F(RenderTool, AnOutputThatIsTheInputUnderAnyNameIsRefusedAndTheInputKept) {
    writeAudio(path("in.wav"), 48000, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, noise(2 * 1000, 7));
    const Audio before = readAudio(path("in.wav"));
    fs::create_symlink(path("in.wav"), path("link.wav"));
    // A hard link has a path of its own and is no symbolic link, so comparing names or resolving
    // links cannot reveal it; only the identity of the file itself does.
    fs::create_hard_link(path("in.wav"), path("hard.wav"));
    // The directory has to exist for "sub/../in.wav" to resolve to the input.
    fs::create_directory(path("sub"));
    const std::vector<std::string> outputs = {path("in.wav"), path("link.wav"), path("hard.wav"),
                                              (path("sub") / ".." / "in.wav").string()};
    for (const std::string& output : outputs) {
        SCOPED_TRACE(output);
        // An amplification other than neutral means that a run which did overwrite the input would
        // change its samples and be noticed.
        const ToolRun run = runTool({"--amplification", "200", path("in.wav"), output});
        EXPECT_EQ(run.status, 2);
        // The message repeats the output as it was given, not the path it resolves to.
        EXPECT_NE(run.err.find("cannot write " + output + ": it is the input file"), std::string::npos) << run.err;
        EXPECT_TRUE(sameBits(readAudio(path("in.wav")).samples, before.samples));
    }
    // Through a link given as the input, too.
    const ToolRun run = runTool({path("link.wav"), path("in.wav")});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_TRUE(sameBits(readAudio(path("in.wav")).samples, before.samples));
}

TEST_F(RenderTool, WritesTheFormatTheOutputsExtensionNames) {
    const std::vector<float> stereo = noise(2 * 4800, 8, 0.5f);
    writeAudio(path("in.wav"), 48000, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, stereo);
    // Covers an upper-case extension, and the fallback to float WAV when there is no extension or
    // one that names no audio format.
    const struct {
        const char* name;
        int format;
    } cases[] = {
        {"out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24}, {"OUT.FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"out.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},   {"out.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
        {"out.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT},    {"out.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"out", SF_FORMAT_WAV | SF_FORMAT_FLOAT},        {"out.data", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = runTool({path("in.wav"), path(c.name)});
        ASSERT_EQ(run.status, 0) << run.err;
        const Audio out = readAudio(path(c.name));
        EXPECT_EQ(out.format, c.format);
        EXPECT_EQ(out.channels, 2);
        EXPECT_EQ(out.rate, 48000);
        ASSERT_EQ(out.samples.size(), stereo.size());
        // A 24-bit step is about 1.2e-7 of full scale, so 1e-6 leaves room for rounding. Vorbis is
        // lossy, which is why only the shape of that file is checked and not its samples.
        if ((c.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_24) {
            for (size_t i = 0; i < stereo.size(); ++i) ASSERT_NEAR(out.samples[i], stereo[i], 1e-6) << i;
        }
        fs::remove(path(c.name));
    }
}

TEST_F(RenderTool, AnAudioFormatItCannotWriteIsRefusedAndNothingWritten) {
    writeAudio(path("in.wav"), 48000, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, noise(2 * 100, 9));
    const std::vector<std::string> before = entries();
    // Unlike "out.data" in the test above, which falls back to WAV, .m4a is known as an audio
    // format and is refused rather than filled with something else.
    const ToolRun run = runTool({path("in.wav"), path("out.m4a")});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("cannot write " + path("out.m4a").string() + ": libsndfile cannot write .m4a files"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(entries(), before);
}

TEST_F(RenderTool, FailedRenameLeavesNoPartialOutput) {
    writeAudio(path("in.wav"), 48000, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, noise(2 * 5000, 6));
    // A file cannot be renamed over a directory, so the output path itself is what makes this run
    // fail. The input is good, and any temporary made on the way would show in entries().
    fs::create_directory(path("out.wav"));
    std::ofstream(path("out.wav") / "inside") << "kept";
    const std::vector<std::string> before = entries();
    const ToolRun run = runTool({path("in.wav"), path("out.wav")});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("out.wav"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(entries(), before);
    EXPECT_TRUE(fs::is_directory(path("out.wav")));
    EXPECT_TRUE(fs::exists(path("out.wav") / "inside"));
}

TEST_F(RenderTool, OutputInAMissingDirectoryFailsCleanly) {
    writeAudio(path("in.wav"), 48000, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, noise(500, 7));
    const ToolRun run = runTool({path("in.wav"), path("nowhere/out.wav")});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("nowhere/out.wav"), std::string::npos) << run.err;
    // Neither the missing directory nor a temporary may have been created.
    EXPECT_EQ(entries(), std::vector<std::string>{"in.wav"});
}

TEST_F(RenderTool, ReplacesAnExistingOutputOnlyWhenDone) {
    writeAudio(path("in.wav"), 48000, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, noise(2 * 2000, 8));
    std::ofstream(path("out.wav")) << "old";
    const ToolRun run = runTool({"--room", "4", path("in.wav"), path("out.wav")});
    ASSERT_EQ(run.status, 0) << run.err;
    // 2000 stereo frames are 4000 samples, so the three bytes of old text have been replaced by a
    // complete file.
    EXPECT_EQ(readAudio(path("out.wav")).samples.size(), 4000u);
    EXPECT_EQ(entries(), (std::vector<std::string>{"in.wav", "out.wav"}));
}

// What a normal render of in.wav into a regular file gives, to compare with.
std::vector<float> referenceRender(const fs::path& input, const fs::path& output) {
    // The FIFO and link tests pass these same options to their own runs; the bitwise comparison
    // holds only while both places agree.
    const ToolRun run = runTool({"--room", "2", "--amplification", "150", input, output});
    // An ASSERT returns without a value and so does not compile in a function that returns one,
    // hence EXPECT.
    EXPECT_EQ(run.status, 0) << run.err;
    return readAudio(output).samples;
}

// What sort of node a path holds. A type of 0 means nothing could be found there; the device
// number has meaning only for device nodes.
struct NodeKind {
    mode_t type;
    dev_t device;
};

NodeKind nodeAt(const fs::path& path) {
    struct stat info {};
    // lstat does not follow links, so a link put in the place of a device or file is reported as a
    // link.
    if (lstat(path.c_str(), &info) != 0) return {0, 0};
    return {static_cast<mode_t>(info.st_mode & S_IFMT), info.st_rdev};
}

TEST_F(RenderTool, CharacterDeviceOutputIsWrittenAndStaysADevice) {
    writeAudio(path("in.wav"), 48000, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, noise(2 * 3000, 11));
    // The node is the test's own, so a tool that replaced its output would not touch the system's
    // devices. Without the right to create one the test is skipped, not failed.
    if (mknod(path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "mknod needs root: " << std::strerror(errno);
    fs::create_directory(path("links"));
    // A link's text is resolved from the link's own folder, so "../null" inside links leads to the
    // node one level up.
    fs::create_symlink("../null", path("links/to-null"));
    for (const char* output : {"null", "links/to-null"}) {
        SCOPED_TRACE(output);
        const ToolRun run = runTool({"--room", "2", path("in.wav"), path(output)});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        // Both rounds look at the node itself: writing through the link must leave the device as
        // it was, just as writing to it directly must.
        const NodeKind node = nodeAt(path("null"));
        EXPECT_EQ(node.type, static_cast<mode_t>(S_IFCHR));
        EXPECT_EQ(node.device, makedev(1, 3));
        EXPECT_TRUE(fs::is_symlink(path("links/to-null")));
        EXPECT_EQ(entries(), (std::vector<std::string>{"in.wav", "links", "null"}));
    }
}

TEST_F(RenderTool, FifoReaderGetsTheWavFile) {
    writeAudio(path("in.wav"), 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, noise(2 * 7000, 12));
    const std::vector<float> expected = referenceRender(path("in.wav"), path("reference.wav"));
    // Removed so that the listing after the run holds only the input and the FIFO.
    fs::remove(path("reference.wav"));
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    std::string received;
    // The reader needs its own thread: opening a FIFO waits for the other end, and the tool's
    // writes wait once the pipe is full. The string it fills may be looked at only after join().
    std::thread reader([&] {
        // Close-on-exec keeps the read end out of the tool's process, where it would count as one
        // more reader of the FIFO.
        const int fd = open(path("pipe").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        received = readAll(fd);
        close(fd);
    });
    const ToolRun run = runTool({"--room", "2", "--amplification", "150", path("in.wav"), path("pipe")});
    reader.join();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(nodeAt(path("pipe")).type, static_cast<mode_t>(S_IFIFO));
    EXPECT_EQ(entries(), (std::vector<std::string>{"in.wav", "pipe"}));
    // Saved only after the listing has been checked, so that this extra file does not disturb it.
    std::ofstream(path("received.wav"), std::ios::binary) << received;
    const Audio audio = readAudio(path("received.wav"));
    EXPECT_EQ(audio.rate, 44100);
    EXPECT_EQ(audio.channels, 2);
    EXPECT_EQ(audio.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // A FIFO cannot be rewound to correct a header, yet the bytes received have to decode to the
    // same samples as the render into a regular file.
    EXPECT_TRUE(sameBits(audio.samples, expected));
}

TEST_F(RenderTool, FifoReaderThatLeavesIsAWriteError) {
    // Four seconds of stereo are 384000 samples, about 1.5 MB as floats. That is far more than a
    // pipe holds by default, so the tool is still writing when the reader goes away after at most
    // 16 bytes.
    writeAudio(path("in.wav"), 48000, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, noise(2 * 48000 * 4, 13));
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    std::thread reader([&] {
        const int fd = open(path("pipe").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        char first[16];
        [[maybe_unused]] const ssize_t n = read(fd, first, sizeof first);
        close(fd);
    });
    const ToolRun run = runTool({path("in.wav"), path("pipe")});
    reader.join();
    // Writing to a pipe without readers raises a signal that ends a process by default, which
    // runTool would report as 141. Status 2 shows that the tool lived on to report the error.
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("cannot write"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(nodeAt(path("pipe")).type, static_cast<mode_t>(S_IFIFO));
}

TEST_F(RenderTool, LinkedOutputIsWrittenToItsTargetAndTheLinkStays) {
    writeAudio(path("in.wav"), 48000, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, noise(4000, 14));
    const std::vector<float> expected = referenceRender(path("in.wav"), path("reference.wav"));
    fs::remove(path("reference.wav"));
    fs::create_directory(path("music"));
    std::ofstream(path("music/existing.wav")) << "old";
    const struct {
        const char* link;
        const char* text;    // what the link says, relative to its folder
        const char* target;  // where the result lands
    } cases[] = {
        {"to-existing.wav", "music/existing.wav", "music/existing.wav"},
        {"to-new.wav", "music/new.wav", "music/new.wav"},       // a link to nothing yet
        {"chain.wav", "to-existing.wav", "music/existing.wav"},  // a link to a link
    };
    // All links exist before the first run, since chain.wav goes through to-existing.wav and the
    // final listing expects the three of them.
    for (const auto& c : cases) fs::create_symlink(c.text, path(c.link));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        // Makes to-new.wav point at nothing again and keeps the folder listing below dependent on
        // the current case alone. Removing a file that is not there is no error.
        fs::remove(path("music/new.wav"));
        const ToolRun run = runTool({"--room", "2", "--amplification", "150", path("in.wav"), path(c.link)});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(fs::is_symlink(path(c.link)));
        EXPECT_EQ(fs::read_symlink(path(c.link)), c.text);
        EXPECT_TRUE(sameBits(readAudio(path(c.target)).samples, expected));
        EXPECT_EQ(nodeAt(path(c.target)).type, static_cast<mode_t>(S_IFREG));
        std::vector<std::string> music;
        // entries() does not look into subfolders, so the target's folder is listed separately; a
        // temporary left beside the target would show here.
        for (const auto& e : fs::directory_iterator(path("music"))) music.push_back(e.path().filename().string());
        std::sort(music.begin(), music.end());
        EXPECT_EQ(music, c.target == std::string("music/new.wav")
                             ? (std::vector<std::string>{"existing.wav", "new.wav"})
                             : (std::vector<std::string>{"existing.wav"}));
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"chain.wav", "in.wav", "music", "to-existing.wav", "to-new.wav"}));
}

TEST_F(RenderTool, OutputThatIsNeitherFileNorStreamIsRefused) {
    writeAudio(path("in.wav"), 48000, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, noise(500, 15));
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a short fixed array. The length must be strictly below its size to leave room
    // for the terminator that strcpy adds.
    ASSERT_LT(path("socket").string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path("socket").c_str());
    // Binding is what creates the socket node in the directory.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    fs::create_symlink("socket", path("to-socket"));
    std::vector<std::string> outputs = {"socket", "to-socket"};
    // Creating a block device needs privileges, so that case joins the list only where it
    // succeeds, and the socket cases run either way.
    const bool blockDevice = mknod(path("disk").c_str(), S_IFBLK | 0600, makedev(7, 0)) == 0;  // root only
    if (blockDevice) outputs.push_back("disk");
    const std::vector<std::string> before = entries();
    for (const std::string& output : outputs) {
        SCOPED_TRACE(output);
        const ToolRun run = runTool({path("in.wav"), path(output)});
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(path(output).string()), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("regular file, a character device or a FIFO"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_EQ(entries(), before);
    }
    EXPECT_EQ(nodeAt(path("socket")).type, static_cast<mode_t>(S_IFSOCK));
    if (blockDevice) {
        EXPECT_EQ(nodeAt(path("disk")).type, static_cast<mode_t>(S_IFBLK));
    }
    close(listener);
}

}  // namespace

namespace {

// Binary mode writes the bytes as given, and the temporary stream closes the file before the
// function returns, so a following run sees all of it.
void writeText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A correction with CRLF line ends, a preamp and three filters: 5.5 dB up at 105 Hz, 3 dB down at
// 3000 Hz and 2 dB up at 10000 Hz.
const char* const kCorrection =
    "Preamp: -6.2 dB\r\n"
    "Filter 1: ON LSC Fc 105 Hz Gain 5.5 dB Q 0.70\r\n"
    "Filter 2: ON PK Fc 3000 Hz Gain -3.0 dB Q 2.00\r\n"
    "Filter 3: ON HSC Fc 10000 Hz Gain 2.0 dB Q 0.70\r\n";

TEST_F(RenderTool, FitCorrectionPrintsTheGainsThenTheLargestAndMeanError) {
    writeText(path("HD 600 ParametricEQ.txt"), kCorrection);
    const ToolRun run = runTool({"--fit-correction", path("HD 600 ParametricEQ.txt")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto newline = run.out.find('\n');
    ASSERT_NE(newline, std::string::npos);
    std::istringstream gains(run.out.substr(0, newline));
    std::vector<int> values;
    // Reads whole numbers until one fails to parse. A gain printed as "1.5" would stop the loop at
    // the point, so the count of ten also catches fractions in all but the last place.
    for (int g; gains >> g;) values.push_back(g);
    ASSERT_EQ(values.size(), 10u) << run.out;
    for (int g : values) EXPECT_LE(std::abs(g), 6);
    EXPECT_GT(values[0], 0);  // the bass shelf
    std::istringstream errors(run.out.substr(newline + 1));
    // The start value of -1 makes a missing second line or second number fail the check that the
    // mean is not negative.
    double largest = -1, mean = -1;
    errors >> largest >> mean;
    EXPECT_GE(largest, mean);
    EXPECT_GE(mean, 0.0);
    EXPECT_LT(largest, 3.0);
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2);
}

TEST_F(RenderTool, FitCorrectionWithFilesRendersWithTheFittedGains) {
    writeText(path("correction.txt"), kCorrection);
    const ToolRun fit = runTool({"--fit-correction", path("correction.txt")});
    ASSERT_EQ(fit.status, 0) << fit.err;
    // The first printed line becomes an --eq argument by swapping spaces for commas, so the
    // printed gains can be fed back to the tool unchanged.
    std::string eq = fit.out.substr(0, fit.out.find('\n'));
    std::replace(eq.begin(), eq.end(), ' ', ',');
    writeAudio(path("in.wav"), 48000, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, noise(2 * 4800, 5, 0.3f));
    const ToolRun fitted = runTool({"--fit-correction", path("correction.txt"), path("in.wav"), path("fitted.wav")});
    ASSERT_EQ(fitted.status, 0) << fitted.err;
    // Rendering does not alter what is printed: the gains and errors are the same as without
    // files.
    EXPECT_EQ(fitted.out, fit.out);
    const ToolRun given = runTool({"--eq", eq, path("in.wav"), path("given.wav")});
    ASSERT_EQ(given.status, 0) << given.err;
    // Equal bits show that the render uses exactly the printed whole-number gains, not finer
    // values from the fit.
    EXPECT_TRUE(sameBits(readAudio(path("fitted.wav")).samples, readAudio(path("given.wav")).samples));
}

TEST_F(RenderTool, FitCorrectionRefusesABadFileWithStatusTwoAndTheFilesName) {
    writeText(path("broken.txt"), "Filter 1: ON PK Fc 1000 Hz Gain nan dB Q 1\n");
    const ToolRun run = runTool({"--fit-correction", path("broken.txt")});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    // The whole message is compared, so the prefix, the path as given, the line number counted
    // from 1 and the closing newline are all fixed here.
    EXPECT_EQ(run.err, "veltrane-render: cannot use the correction " + path("broken.txt").string() +
                           ": line 1 has a gain that is not a finite number\n");
    writeAudio(path("in.wav"), 48000, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, noise(480, 6));
    // With files on the command line a bad correction has to stop the run before any output
    // appears.
    EXPECT_EQ(runTool({"--fit-correction", path("broken.txt"), path("in.wav"), path("out.wav")}).status, 2);
    EXPECT_FALSE(fs::exists(path("out.wav")));
    EXPECT_EQ(runTool({"--fit-correction", path("correction.txt"), "--eq", "0,0,0,0,0,0,0,0,0,0"}).status, 2);
    EXPECT_EQ(runTool({"--fit-correction", path("missing.txt")}).status, 2);
}

}  // namespace
