// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's output on any processor against bits recorded once, on x86-64,
// in reference_bits.txt: every rate, layout, vector path and build (x86-64,
// aarch64 with and without its vector unit) must give exactly these bits.
// Inputs come from integer arithmetic only, so no library function of the
// machine enters the test's side.
//
// To record new bits after an intended change of the engine's output, empty
// the file, then run on x86-64, from the top folder:
//   VELTRANE_REFERENCE_BITS_OUT=engine/tests/reference_bits.txt
//   build/release/engine/engine_test --gtest_filter='*ReferenceBits*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine_test_support.h"

namespace veltrane::engine::testing {
namespace {

struct Fnv {
    uint64_t value = 14695981039346656037ull;
    void add(const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) value = (value ^ p[i]) * 1099511628211ull;
    }
    template <typename T>
    void add(const T& v) {
        add(&v, sizeof v);
    }
};

// Samples from a linear congruential generator: mostly music-like levels,
// now and then an awkward value.
struct Source {
    uint64_t state;
    uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    }
    float sample() {
        const uint32_t r = next();
        switch (r % 997) {
            case 0: return std::numeric_limits<float>::quiet_NaN();
            case 1: return std::numeric_limits<float>::infinity();
            case 2: return std::numeric_limits<float>::denorm_min() * static_cast<float>(r % 4096);
            case 3: return -3.0e38f;
            case 4: return -0.0f;
            default: return (static_cast<float>(r % 65536) - 32768.0f) / 40000.0f;
        }
    }
};

struct BitsCase {
    double rate;
    Layout layout;
    bool baseline;  // the baseline path even where the processor has another
};

std::string caseName(const BitsCase& c) {
    return std::to_string(static_cast<int>(c.rate)) + layoutName(c.layout);
}

void PrintTo(const BitsCase& c, std::ostream* os) {
    *os << caseName(c) << (c.baseline ? ", baseline path" : ", path chosen for this processor");
}

// Renders 30,000 frames in blocks of changing size while the settings change,
// and hashes the output, the counters and the levels after each callback.
uint64_t renderHash(const BitsCase& c) {
    Engine engine = enabledEngine(c.rate);
    if (c.baseline) engine->kernels = &kBaselineKernels;
    Source source{static_cast<uint64_t>(c.rate) * 31 + static_cast<uint64_t>(c.layout)};
    const uint32_t channels = channelsOf(c.layout);
    static constexpr uint32_t kBlocks[] = {512, 1, 7, 64, 333, 1024, 2048, 31, 128, 480};
    Fnv hash;
    uint32_t frame = 0;
    for (int callback = 0; frame < 30000; ++callback) {
        if (callback % 9 == 0) {
            Settings s = everyEffect();
            const uint32_t round = static_cast<uint32_t>(callback / 9);
            s.room = round % 5;
            s.amplification = 1.0f + 0.25f * static_cast<float>(round % 9);
            s.eq[round % 10] = round % 3 == 0 ? 0.0f : -s.eq[round % 10];
            s.motion = round % 4 != 1;
            s.surround = round % 3 != 2;
            push(engine.get(), s);
            if (round % 7 == 6) VLEnable(engine.get(), false);
            if (round % 7 == 0) VLEnable(engine.get(), true);
        }
        const uint32_t n = kBlocks[callback % 10];
        std::vector<float> in(n * channels), out(n * channels);
        for (float& x : in) x = source.sample();
        SplitPlanes planes;  // fresh each callback, as when the bits were recorded
        renderBlock(engine.get(), c.layout, in.data(), out.data(), n, planes);
        if (c.layout == Layout::Split) {
            hash.add(planes.leftOut.data(), n * 4);
            hash.add(planes.rightOut.data(), n * 4);
        } else {
            hash.add(out.data(), out.size() * 4);
        }
        const VLStats stats = VLSnapshot(engine.get());
        hash.add(stats);
        frame += n;
    }
    return hash.value;
}

std::map<std::string, std::string> recordedBits() {
    std::map<std::string, std::string> bits;
    std::ifstream file(VELTRANE_REFERENCE_BITS);
    std::string name, value;
    while (file >> name >> value) bits[name] = value;
    return bits;
}

std::string hex(uint64_t v) {
    std::ostringstream s;
    s << std::hex << v;
    return s.str();
}

class ReferenceBits : public ::testing::TestWithParam<BitsCase> {};

TEST_P(ReferenceBits, OutputMatchesTheBitsRecordedOnX86) {
    const BitsCase c = GetParam();
    const std::string actual = hex(renderHash(c));
    if (const char* out = std::getenv("VELTRANE_REFERENCE_BITS_OUT"); out != nullptr && !c.baseline) {
        std::ofstream(out, std::ios::app) << caseName(c) << ' ' << actual << '\n';
    }
    const std::map<std::string, std::string> bits = recordedBits();
    ASSERT_FALSE(bits.empty()) << "no recorded bits in " << VELTRANE_REFERENCE_BITS;
    const auto recorded = bits.find(caseName(c));
    ASSERT_NE(recorded, bits.end()) << "nothing recorded for " << caseName(c);
    EXPECT_EQ(actual, recorded->second) << caseName(c) << " on the " << (c.baseline ? "baseline" : "processor's")
                                        << " path (" << kernelsForThisProcessor().name << " chosen here)";
}

std::vector<BitsCase> cases() {
    std::vector<BitsCase> all;
    for (double rate : {8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0})
        for (Layout layout : {Layout::Mono, Layout::Interleaved, Layout::Split})
            for (bool baseline : {false, true}) all.push_back({rate, layout, baseline});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Engine, ReferenceBits, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<BitsCase>& info) {
                             return caseName(info.param) + (info.param.baseline ? "Baseline" : "Chosen");
                         });

}  // namespace
}  // namespace veltrane::engine::testing
