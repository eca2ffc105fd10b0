// SPDX-License-Identifier: GPL-3.0-or-later
// The render callback under any sequence of parameter changes and any buffer
// lists: every shape of list and buffer, sizes that are not whole samples,
// missing data, non-finite, denormal and huge samples. It never writes outside
// the output buffers (the sanitizer sees the buffers at their exact sizes; the
// lists and inputs must come back unchanged), every output sample is finite
// and no louder than 0.98 or the loudest input, and where the processor has a
// vector path besides the baseline one both give the same bits.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "engine_state.h"
#include "fuzz_check.h"
#include "stages.h"
#include "veltrane_engine.h"

using namespace veltrane::engine;

namespace {

// A small cap is enough to cover an empty list, one interleaved buffer, one buffer per channel and
// one more than that.
constexpr uint32_t kMaxBuffers = 3;
// 8803 bytes: 1100 frames of two floats, plus three bytes, so that even the largest size ends in a
// partial sample (2200 whole samples and 3 bytes over).
constexpr uint32_t kMaxBytes = 4 * 2 * 1100 + 3;

struct EngineFree {
    void operator()(VLEngine* e) const { VLFree(e); }
};
using Engine = std::unique_ptr<VLEngine, EngineFree>;

// The callback sees this through an AudioBufferList pointer, so the count must stay first with the
// buffers right behind it. A member added before or between them would break the cast in get().
struct List {
    uint32_t mNumberBuffers = 0;
    AudioBuffer mBuffers[kMaxBuffers] = {};
    AudioBufferList* get() { return reinterpret_cast<AudioBufferList*>(this); }
};

// A buffer at its exact size, so that any access past it is reported.
struct Storage {
    std::unique_ptr<unsigned char[]> bytes;
    uint32_t size = 0;
};

// Six of the ten cases give special values, the other four an ordinary sample slightly beyond full
// scale. Once the input has run dry the provider returns the low end of a range, so this then
// returns NaN.
float sample(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 9)) {
    case 0: return std::numeric_limits<float>::quiet_NaN();
    case 1: return in.ConsumeBool() ? INFINITY : -INFINITY;
    // At most 65535 times the smallest denormal, which is still below the smallest normal float,
    // so the product is denormal or zero.
    case 2: return std::numeric_limits<float>::denorm_min() * static_cast<float>(in.ConsumeIntegral<uint16_t>());
    case 3: return in.ConsumeBool() ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
    case 4: return in.ConsumeBool() ? 0.0f : -0.0f;
    // Any bit pattern at all, which also reaches NaNs with unusual payloads that the cases above
    // don't produce.
    case 5: {
        uint32_t bits = in.ConsumeIntegral<uint32_t>();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    default: return in.ConsumeFloatingPointInRange(-1.5f, 1.5f);
    }
}

// Half the draws fall between 0.5 and 3.5, a quarter between -12 and 12, and a quarter can be
// anything sample() returns, NaN and infinities included.
float parameter(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: return sample(in);
    case 1: return in.ConsumeFloatingPointInRange(-12.0f, 12.0f);
    default: return in.ConsumeFloatingPointInRange(0.5f, 3.5f);
    }
}

// Half the draws are common rates. A quarter are any finite double, negative and huge ones
// included, so the engine must cope with rates no device would report.
double rate(FuzzedDataProvider& in) {
    static constexpr double kRates[] = {8000, 11025, 16000, 22050, 44100, 48000, 88200, 96000, 176400, 192000};
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: return in.ConsumeFloatingPoint<double>();
    case 1: return in.ConsumeFloatingPointInRange(1.0, 400000.0);
    default: return kRates[in.ConsumeIntegralInRange<size_t>(0, std::size(kRates) - 1)];
    }
}

// Compares the data pointers, not what they point to; the contents of input buffers are compared
// separately, byte by byte.
bool sameBuffer(const AudioBuffer& a, const AudioBuffer& b) {
    return a.mNumberChannels == b.mNumberChannels && a.mDataByteSize == b.mDataByteSize && a.mData == b.mData;
}

// Fills a list of 0 to 3 buffers; `inputs` get samples, outputs a pattern the
// callback must overwrite.
void makeList(FuzzedDataProvider& in, List& list, Storage* storage, bool inputs, uint32_t& shapeBytes) {
    list.mNumberBuffers = in.ConsumeIntegralInRange<uint32_t>(0, kMaxBuffers);
    // With sameShape set, a buffer takes over the size last drawn. As shapeBytes is shared by
    // reference, this carries over from the input list to the output list: after a 320-byte input
    // buffer, a sameShape output list has 320 bytes in each buffer. A size of zero counts as not
    // drawn yet.
    const bool sameShape = in.ConsumeBool();
    for (uint32_t i = 0; i < list.mNumberBuffers; ++i) {
        AudioBuffer& b = list.mBuffers[i];
        // The channel count is drawn apart from the byte size, so the two need not fit: 20 bytes
        // with two channels is two and a half frames. One draw in ten gives 0 to 4 channels.
        b.mNumberChannels = in.ConsumeProbability<float>() < 0.9f ? in.ConsumeIntegralInRange<uint32_t>(1, 2)
                                                                  : in.ConsumeIntegral<uint32_t>() % 5;
        if (!sameShape || shapeBytes == 0) {
            // Mostly short buffers, so that many cycles run per second.
            const uint32_t frames = in.ConsumeIntegralInRange<uint32_t>(0, in.ConsumeBool() ? 80 : 1100);
            // Nine times in ten the size is a whole number of floats; otherwise it is any byte
            // count, which is how buffers with a partial last sample arise.
            shapeBytes = in.ConsumeProbability<float>() < 0.9f ? frames * 4 : in.ConsumeIntegralInRange<uint32_t>(0, kMaxBytes);
        }
        b.mDataByteSize = std::min(shapeBytes, kMaxBytes);
        // Only the pointer is missing here: mDataByteSize keeps its value, so the callback meets
        // buffers that announce bytes they don't have.
        if (in.ConsumeProbability<float>() < 0.05f) {
            b.mData = nullptr;
            storage[i] = {};
            continue;
        }
        storage[i].size = b.mDataByteSize;
        // A zero-sized buffer still gets one byte and therefore a real pointer, which keeps it
        // distinct from the missing-data case above.
        storage[i].bytes.reset(new unsigned char[std::max<uint32_t>(b.mDataByteSize, 1)]);
        b.mData = storage[i].bytes.get();
        if (!inputs) {
            std::memset(b.mData, 0x7f, b.mDataByteSize);  // NaN in every sample
            continue;
        }
        const uint32_t samples = b.mDataByteSize / 4;
        float* data = static_cast<float*>(b.mData);
        // With pattern set, a buffer is mostly a sine of about 126 samples per period, shifted by
        // one radian per buffer and peaking at up to 1.2, with roughly 3 in 100 samples replaced
        // by sample(). Without it, each sample comes from sample().
        const bool pattern = in.ConsumeBool();
        const float level = in.ConsumeFloatingPointInRange(0.0f, 1.2f);
        for (uint32_t j = 0; j < samples; ++j)
            data[j] = pattern && in.ConsumeProbability<float>() < 0.97f
                          ? level * static_cast<float>(std::sin(0.05 * j + i))
                          : sample(in);
        // The one to three bytes after the last whole sample need a defined value too, because the
        // later check for untouched input covers the full byte size.
        for (uint32_t j = samples * 4; j < b.mDataByteSize; ++j) static_cast<unsigned char*>(b.mData)[j] = 0x55;
    }
}

// Runs after each callback that had an output list. The finite test matters because a NaN or
// infinity from one buffer must not reach the reported levels.
void check(const VLStats& s) {
    for (float level : {s.inputPeak, s.outputPeak, s.inputRMS, s.outputRMS})
        FUZZ_CHECK(std::isfinite(level) && level >= 0.0f, "levels are finite and not negative");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // The baseline path, and the processor's own where it has another.
    Engine engines[2] = {Engine(VLCreate()), Engine(VLCreate())};
    // The pin comes before the first configuration, so engine 0 runs on the baseline kernels
    // throughout. Engine 1 keeps what VLCreate() chose; when that is the baseline table as well,
    // count is 1 and engine 1 stays idle.
    engines[0]->kernels = &kBaselineKernels;
    const bool twoPaths = engines[1]->kernels != &kBaselineKernels;
    const uint32_t count = twoPaths ? 2 : 1;

    const double firstRate = rate(in);
    for (uint32_t k = 0; k < count; ++k) {
        VLConfigureRate(engines[k].get(), firstRate);
        VLEnable(engines[k].get(), true);
    }
    // At most 24 steps per input. Operations 0 to 7 change the engine and 8 to 12 run a callback,
    // so state built up by earlier steps carries over into later callbacks.
    for (int step = 0; step < 24 && in.remaining_bytes() > 0; ++step) {
        const int op = in.ConsumeIntegralInRange(0, 12);
        if (op < 8) {
            // Everything is drawn once, before the loop over the engines. Drawing inside it would
            // hand the two engines different values, and the bit-for-bit comparison further down
            // would fail for no real reason.
            float value = parameter(in);
            // One draw in ten is any 32-bit number, so indexes far out of range reach the setters
            // as well; room below works the same way.
            const uint32_t band = in.ConsumeProbability<float>() < 0.9f ? in.ConsumeIntegralInRange<uint32_t>(0, 9)
                                                                        : in.ConsumeIntegral<uint32_t>();
            const uint32_t room = in.ConsumeProbability<float>() < 0.9f ? in.ConsumeIntegralInRange<uint32_t>(0, 4)
                                                                        : in.ConsumeIntegral<uint32_t>();
            const bool flag = in.ConsumeBool();
            const double newRate = op == 6 ? rate(in) : 0.0;
            for (uint32_t k = 0; k < count; ++k) {
                VLEngine* e = engines[k].get();
                switch (op) {
                case 0: VLSetAmplification(e, value); break;
                case 1: VLSetEQBand(e, band, value); break;
                case 2: VLSetEffects(e, room, flag); break;
                case 3: VLSetSurround(e, flag); break;
                case 4: VLEnable(e, flag); break;
                case 5: VLReset(e); break;
                case 6: VLConfigureRate(e, newRate); break;
                case 7: VLOverload(e); break;
                }
            }
            continue;
        }

        // The storage lives for this step only. An engine that kept a pointer into it would touch
        // freed memory in a later step, which the sanitizer reports.
        List inputs, outputs;
        Storage inputStorage[kMaxBuffers], outputStorage[2][kMaxBuffers];
        uint32_t shapeBytes = 0;
        makeList(in, inputs, inputStorage, true, shapeBytes);
        makeList(in, outputs, outputStorage[0], false, shapeBytes);
        const bool noInput = in.ConsumeProbability<float>() < 0.03f;
        const bool noOutput = in.ConsumeProbability<float>() < 0.03f;
        // A shallow copy: it records counts, sizes and pointers. The sample bytes themselves are
        // saved in inputBytes.
        const List inputsBefore = [&] {
            List copy;
            copy.mNumberBuffers = inputs.mNumberBuffers;
            for (uint32_t i = 0; i < kMaxBuffers; ++i) copy.mBuffers[i] = inputs.mBuffers[i];
            return copy;
        }();
        std::vector<std::vector<unsigned char>> inputBytes;
        float loudest = 0.0f;
        for (uint32_t i = 0; i < inputs.mNumberBuffers; ++i) {
            const AudioBuffer& b = inputs.mBuffers[i];
            if (b.mData == nullptr) {
                // The empty entry keeps inputBytes aligned with the buffer index.
                inputBytes.emplace_back();
                continue;
            }
            const auto* p = static_cast<const unsigned char*>(b.mData);
            inputBytes.emplace_back(p, p + b.mDataByteSize);
            for (uint32_t j = 0; j < b.mDataByteSize / 4; ++j) {
                const float x = static_cast<const float*>(b.mData)[j];
                // Non-finite samples are left out, as one infinity would lift the bound to
                // infinity and make the loudness check pass for anything.
                if (std::isfinite(x)) loudest = std::max(loudest, std::fabs(x));
            }
        }
        // An input peaking at 0.5 gives a bound of 0.98, one peaking at 1.2 gives 1.2.
        const float bound = std::max(0.98f, loudest);

        // Both lists outlive the loop, since the comparison after it reads the results of both
        // engines.
        List outputList[2];
        for (uint32_t k = 0; k < count; ++k) {
            List& out = outputList[k];
            out.mNumberBuffers = outputs.mNumberBuffers;
            for (uint32_t i = 0; i < kMaxBuffers; ++i) {
                out.mBuffers[i] = outputs.mBuffers[i];
                if (k == 1 && outputs.mBuffers[i].mData != nullptr) {
                    Storage& copy = outputStorage[1][i];
                    copy.size = outputStorage[0][i].size;
                    copy.bytes.reset(new unsigned char[std::max<uint32_t>(copy.size, 1)]);
                    if (copy.size > 0) std::memcpy(copy.bytes.get(), outputStorage[0][i].bytes.get(), copy.size);
                    out.mBuffers[i].mData = copy.bytes.get();
                }
            }
            // Taken after the data pointers are settled, so each engine is checked against the
            // list it was really given.
            const List expected = out;
            AudioTimeStamp stamp{};
            const int32_t status = VLCallback(0, &stamp, noInput ? nullptr : inputs.get(), &stamp,
                                              noOutput ? nullptr : out.get(), &stamp, engines[k].get());
            FUZZ_CHECK(status == 0, "the callback returns 0");
            FUZZ_CHECK(out.mNumberBuffers == expected.mNumberBuffers, "the output list is left as it was");
            for (uint32_t i = 0; i < kMaxBuffers; ++i)
                FUZZ_CHECK(sameBuffer(out.mBuffers[i], expected.mBuffers[i]), "output buffers are left as they were");
            FUZZ_CHECK(inputs.mNumberBuffers == inputsBefore.mNumberBuffers, "the input list is left as it was");
            for (uint32_t i = 0; i < inputs.mNumberBuffers; ++i) {
                FUZZ_CHECK(sameBuffer(inputs.mBuffers[i], inputsBefore.mBuffers[i]), "input buffers are left as they were");
                // An empty vector may return a null data pointer, which memcmp must not receive
                // even for a length of zero.
                if (inputs.mBuffers[i].mData != nullptr && !inputBytes[i].empty())
                    FUZZ_CHECK(std::memcmp(inputs.mBuffers[i].mData, inputBytes[i].data(), inputBytes[i].size()) == 0,
                               "input samples are never written");
            }
            // Without an output list there are no samples to check; the call itself still had to
            // return 0 and leave the inputs alone.
            if (noOutput) continue;
            for (uint32_t i = 0; i < out.mNumberBuffers; ++i) {
                const AudioBuffer& b = out.mBuffers[i];
                if (b.mData == nullptr) continue;
                const float* samples = static_cast<const float*>(b.mData);
                for (uint32_t j = 0; j < b.mDataByteSize / 4; ++j) {
                    FUZZ_CHECK(std::isfinite(samples[j]), "every output sample is finite");
                    FUZZ_CHECK(std::fabs(samples[j]) <= bound, "no output sample louder than 0.98 or the input");
                }
                // For a 10-byte buffer this checks bytes 8 and 9, which follow the two whole
                // samples.
                for (uint32_t j = b.mDataByteSize / 4 * 4; j < b.mDataByteSize; ++j)
                    FUZZ_CHECK(static_cast<const unsigned char*>(b.mData)[j] == 0, "a partial sample is zeroed");
            }
            check(VLSnapshot(engines[k].get()));
        }
        if (twoPaths && !noOutput) {
            for (uint32_t i = 0; i < outputs.mNumberBuffers; ++i) {
                const AudioBuffer& a = outputList[0].mBuffers[i];
                const AudioBuffer& b = outputList[1].mBuffers[i];
                // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 count as
                // different here.
                if (a.mData != nullptr && a.mDataByteSize > 0)
                    FUZZ_CHECK(std::memcmp(a.mData, b.mData, a.mDataByteSize) == 0, "both vector paths give the same bits");
            }
            const VLStats a = VLSnapshot(engines[0].get());
            const VLStats b = VLSnapshot(engines[1].get());
            // This compares raw bytes, so a member added to VLStats must not leave padding, whose
            // content is unspecified.
            FUZZ_CHECK(std::memcmp(&a, &b, sizeof a) == 0, "both vector paths give the same counters and levels");
        }
    }
    return 0;
}
