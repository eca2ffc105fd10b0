// SPDX-License-Identifier: GPL-3.0-or-later
// veltrane-render: runs an audio file through the effects engine offline, with
// the settings pushed as the sound control pushes them in passthrough.
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "correction_fit.h"
#include "output_target.h"
#include "render_options.h"
#include "veltrane_buffers.h"
#include "veltrane_engine.h"

namespace {

using veltrane::render::RenderOptions;

constexpr int kFailure = 2;

// The temporary file, so that a signal handler can remove it.
char gTemporary[4096];
// Set once mkstemp has made the file and cleared around its rename or removal, so the handler does
// not unlink a name that is only half built.
volatile sig_atomic_t gTemporaryActive = 0;

// Uses only a plain array, a flag and unlink, because the signal may interrupt code that is in the
// middle of allocating memory. Restoring the default action and raising the signal again makes the
// process end as killed by it, so the parent sees the true cause.
void removeTemporaryOnSignal(int signal) {
    if (gTemporaryActive) unlink(gTemporary);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

int fail(const std::string& message) {
    std::fprintf(stderr, "veltrane-render: %s\n", message.c_str());
    return kFailure;
}

// Gives "." for "out.wav", "/" for "/out.wav" and "music" for "music/out.wav". The temporary must
// lie beside the output because rename works only within one file system.
std::string directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using Sndfile = std::unique_ptr<SNDFILE, SndfileCloser>;

struct EngineFree {
    void operator()(VLEngine* e) const { VLFree(e); }
};

// Owns the temporary output until it is renamed into place.
class TemporaryOutput {
public:
    // Only records the path. When render writes to a stream it does not call create, and the
    // destructor then finds nothing to close or remove.
    explicit TemporaryOutput(const std::string& output) : output_(output) {}
    ~TemporaryOutput() { discard(); }

    // Leaves three things in step: fd_ for writing, path_ for discard, and gTemporary with its
    // flag for the signal handler. The whole program shares gTemporary, so only one temporary can
    // be live at a time.
    bool create(std::string& error) {
        const std::string pattern = directoryOf(output_) + "/." + baseNameOf(output_) + ".XXXXXX";
        if (pattern.size() >= sizeof gTemporary) {
            error = "output path is too long: " + output_;
            return false;
        }
        // mkstemp writes the final name into its argument, so it needs writable memory with the
        // terminating zero; the handler then has the name without another copy.
        std::memcpy(gTemporary, pattern.c_str(), pattern.size() + 1);
        fd_ = mkstemp(gTemporary);
        if (fd_ < 0) {
            error = "cannot create a file beside " + output_ + ": " + std::strerror(errno);
            return false;
        }
        gTemporaryActive = 1;
        path_ = gTemporary;
        // mkstemp makes the file private; the output gets the usual mode.
        const mode_t mask = umask(0);
        // The mask can only be read by setting it, so the old value goes back at once. With a mask
        // of 022 the mode becomes 0666 & ~022 = 0644.
        umask(mask);
        fchmod(fd_, 0666 & ~mask);
        return true;
    }

    int fd() const { return fd_; }

    // The steps keep this order so that the output's name does not come to stand for partly
    // written data. On failure path_ stays set, and discard still removes the temporary. Whatever
    // writes through fd() must have finished before the call.
    bool commit(std::string& error) {
        if (fsync(fd_) != 0) {
            error = "cannot write " + output_ + ": " + std::strerror(errno);
            return false;
        }
        const int closed = close(fd_);
        // Reset even when close reports an error, so that discard does not close the same number
        // again.
        fd_ = -1;
        if (closed != 0) {
            error = "cannot write " + output_ + ": " + std::strerror(errno);
            return false;
        }
        // Rendering can take long, so the target is looked at again just before rename replaces
        // whatever now has that name.
        if (!veltrane::replaceableNow(output_)) {
            error = "cannot replace " + output_ + ": it is no longer a regular file";
            return false;
        }
        if (rename(path_.c_str(), output_.c_str()) != 0) {
            error = "cannot replace " + output_ + ": " + std::strerror(errno);
            return false;
        }
        // After the rename the temporary name is gone. With path_ empty, the destructor's discard
        // has nothing left to unlink.
        gTemporaryActive = 0;
        path_.clear();
        return true;
    }

    void discard() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        if (!path_.empty()) {
            gTemporaryActive = 0;
            unlink(path_.c_str());
            path_.clear();
        }
    }

private:
    std::string output_;
    std::string path_;
    int fd_ = -1;
};

// write may take fewer bytes than asked: if 1000 of 4096 go through, the loop goes on with the
// remaining 3096. A call interrupted by a signal is repeated. After a write that fails, errno
// still holds the cause, which render puts in its message.
bool writeAll(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// A device or FIFO cannot be seeked back to, so its WAV header is written up
// front from the input's length. 32-bit float samples as the file output
// has; RF64 beyond what WAV can hold; sizes of all ones when the length is
// unknown, as streaming writers do.
std::string wavHeader(int rate, int channels, sf_count_t frames, bool huge) {
    static_assert(std::endian::native == std::endian::little, "the samples are written as they lie in memory");
    std::string header;
    const auto u16 = [&](uint16_t v) { header.append(reinterpret_cast<const char*>(&v), 2); };
    const auto u32 = [&](uint32_t v) { header.append(reinterpret_cast<const char*>(&v), 4); };
    const auto u64 = [&](uint64_t v) { header.append(reinterpret_cast<const char*>(&v), 8); };
    const bool known = frames > 0 && frames != SF_COUNT_MAX;
    // 1000 stereo frames give 1000 * 2 * 4 = 8000 bytes. The product is taken in 64 bits because
    // it may exceed 4 GB.
    const uint64_t data = known ? static_cast<uint64_t>(frames) * static_cast<uint64_t>(channels) * 4 : 0;
    const uint64_t chunks = (8 + 18) + (8 + 4) + 8;  // fmt, fact, data headers
    constexpr uint32_t kUnknown = 0xFFFFFFFF;
    // An unknown length takes the other branch even when huge is set, as happens with
    // SF_COUNT_MAX, because ds64 needs real sizes.
    if (huge && known) {
        header += "RF64";
        u32(kUnknown);
        header += "WAVE";
        header += "ds64";
        u32(28);
        // Counts everything after the first eight bytes: "WAVE", the ds64 chunk with its header,
        // the other chunks and the samples, in all 86 + data.
        u64(4 + (8 + 28) + chunks + data);
        u64(data);
        u64(static_cast<uint64_t>(frames));
        u32(0);
    } else {
        header += "RIFF";
        // For 8000 bytes of samples this is 4 + 46 + 8000 = 8050.
        u32(known ? static_cast<uint32_t>(4 + chunks + data) : kUnknown);
        header += "WAVE";
    }
    header += "fmt ";
    u32(18);
    u16(3);  // IEEE float
    u16(static_cast<uint16_t>(channels));
    u32(static_cast<uint32_t>(rate));
    // Bytes per second, then bytes per frame: stereo at 48000 Hz gives 48000 * 2 * 4 = 384000 and
    // 2 * 4 = 8.
    u32(static_cast<uint32_t>(rate) * static_cast<uint32_t>(channels) * 4);
    u16(static_cast<uint16_t>(channels * 4));
    u16(32);
    u16(0);
    header += "fact";
    u32(4);
    // In RF64 the 32-bit fields hold all ones, and readers take the real numbers from ds64.
    u32(known && !huge ? static_cast<uint32_t>(frames) : kUnknown);
    header += "data";
    u32(known && !huge ? static_cast<uint32_t>(data) : kUnknown);
    return header;
}

// The file format OUTPUT's extension names. Samples stay 32-bit float where
// the format holds them; FLAC takes 24-bit integers, the compressed formats
// their own. No extension, or one that names no audio format, keeps WAV.
struct OutputFormat {
    int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    std::string name = "WAV";
    bool refused = false;  // an audio format libsndfile cannot write
};

// Looks only at the text after the last dot of the base name, so a dot in a directory name does
// not count. "Song.FLAC" gives FLAC; "out", ".flac" and "take.2" give WAV; "a.m4a" comes back
// refused, with "m4a" as its name for the error message.
OutputFormat outputFormatFor(const std::string& path) {
    const std::string base = baseNameOf(path);
    const size_t dot = base.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    std::string extension = base.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const struct {
        const char* extension;
        int format;
        const char* name;
    } known[] = {
        {"wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "WAV"},
        {"wave", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "WAV"},
        {"rf64", SF_FORMAT_RF64 | SF_FORMAT_FLOAT, "RF64"},
        {"w64", SF_FORMAT_W64 | SF_FORMAT_FLOAT, "Wave64"},
        {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "FLAC"},
        {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "Ogg Vorbis"},
        {"oga", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "Ogg Vorbis"},
        {"opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, "Opus"},
        {"aif", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, "AIFF"},
        {"aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, "AIFF"},
        {"aifc", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, "AIFF"},
        {"caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, "CAF"},
        {"au", SF_FORMAT_AU | SF_FORMAT_FLOAT, "AU"},
        {"snd", SF_FORMAT_AU | SF_FORMAT_FLOAT, "AU"},
        {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "MP3"},
    };
    for (const auto& k : known)
        if (extension == k.extension) return {k.format, k.name, false};
    // Audio formats libsndfile does not write: a file by that name would not be one.
    static const char* const unwritable[] = {"mp2", "m4a", "m4b", "mp4", "aac", "alac", "wma",
                                             "ape", "mka", "webm", "ac3", "dts", "amr", "wv"};
    for (const char* other : unwritable)
        if (extension == other) return {0, extension, true};
    return {};
}

// The percentage becomes a factor, 250 to 2.5. The loop's fixed bound matches the ten entries of
// gains.
void pushSettings(VLEngine* engine, const RenderOptions& options) {
    VLSetAmplification(engine, static_cast<float>(options.amplificationPercent / 100.0));
    for (uint32_t band = 0; band < 10; ++band) VLSetEQBand(engine, band, options.gains[band]);
    VLSetEffects(engine, options.room, options.motion);
    VLSetSurround(engine, options.surround);
}

// Checks the input, the target and the format before it opens or creates an output, so a job
// refused there leaves an existing file untouched. Each block then goes through the engine to the
// stream or the temporary file. Early returns rely on the destructors: out is declared after
// temporary, so it closes before the file beneath it is discarded.
int render(const RenderOptions& options) {
    SF_INFO inInfo{};
    Sndfile in(sf_open(options.input.c_str(), SFM_READ, &inInfo));
    if (!in) return fail("cannot read " + options.input + ": " + sf_strerror(nullptr));
    const int channels = inInfo.channels;
    if (channels < 1 || channels > 2) {
        return fail(options.input + " has " + std::to_string(channels) +
                    " channels; only mono and stereo files can be rendered");
    }
    if (inInfo.samplerate < 8000 || inInfo.samplerate > 192000) {
        std::fprintf(stderr,
                     "veltrane-render: note: the engine runs from 8000 to 192000 Hz; %s at %d Hz is "
                     "processed as at 48000 Hz\n",
                     options.input.c_str(), inInfo.samplerate);
    }

    std::unique_ptr<VLEngine, EngineFree> engine(VLCreate());
    if (!engine) return fail("out of memory");
    VLConfigureRate(engine.get(), inInfo.samplerate);
    VLEnable(engine.get(), true);
    pushSettings(engine.get(), options);

    const veltrane::OutputTarget target = veltrane::resolveOutputTarget(options.output);
    if (target.kind == veltrane::OutputTarget::Kind::Refused) {
        return fail("cannot write " + options.output + ": " + target.reason +
                    "; the output must be a regular file, a character device or a FIFO");
    }
    // Replacing the input would lose it the moment the output is renamed into
    // place, and a stream of it would be read while it is written.
    struct stat inputFile {};
    struct stat outputFile {};
    // Device and inode identify the file itself, so a symbolic or hard link to the input is caught
    // too. If the output does not exist yet, the second stat fails and there is nothing to
    // compare.
    if (::stat(options.input.c_str(), &inputFile) == 0 && ::stat(target.path.c_str(), &outputFile) == 0 &&
        inputFile.st_dev == outputFile.st_dev && inputFile.st_ino == outputFile.st_ino) {
        return fail("cannot write " + options.output + ": it is the input file " + options.input +
                    "; write the result to another file");
    }
    const bool streaming = target.kind == veltrane::OutputTarget::Kind::Stream;
    OutputFormat chosen = outputFormatFor(options.output);
    if (chosen.refused)
        return fail("cannot write " + options.output + ": libsndfile cannot write ." + chosen.name +
                    " files; name the output .wav, .flac, .ogg, .opus, .aiff, .caf, .au, .w64 or .rf64");
    const bool wav = (chosen.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV;
    if (streaming && !wav)
        return fail("cannot write " + options.output + ": a device or FIFO receives only WAV, not " + chosen.name);
    // A plain WAV file; beyond the 4 GB that WAV can hold, its RF64 extension.
    const double bytes = static_cast<double>(inInfo.frames) * channels * 4.0;
    // 500,000,000 stereo frames make exactly 4.0e9 bytes and stay WAV; one more selects RF64. The
    // limit lies below 2^32 = 4,294,967,296, which leaves room for the headers in the 32-bit
    // sizes. A file of unknown length also starts as RF64, and libsndfile turns it into WAV on
    // closing if it fits.
    const bool huge = wav && (bytes > 4.0e9 || (!streaming && inInfo.frames <= 0));
    if (huge) chosen.format = SF_FORMAT_RF64 | SF_FORMAT_FLOAT;
    {
        SF_INFO check{};
        check.samplerate = inInfo.samplerate;
        check.channels = channels;
        check.format = chosen.format;
        if (!sf_format_check(&check))
            return fail("cannot write " + options.output + ": " + chosen.name + " cannot hold " +
                        std::to_string(channels) + " channels at " + std::to_string(inInfo.samplerate) + " Hz");
    }

    TemporaryOutput temporary(target.path);
    std::string error;
    Sndfile out;
    int stream = -1;
    // Holds a reference to stream, so setting stream to -1 after the explicit close keeps the
    // descriptor from being closed twice.
    struct StreamCloser {
        int& fd;
        ~StreamCloser() {
            if (fd >= 0) close(fd);
        }
    } streamCloser{stream};
    if (streaming) {
        // Waits for a FIFO's reader, as any writer of a FIFO does.
        stream = open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (stream < 0) return fail("cannot write " + options.output + ": " + std::strerror(errno));
        // Asks the open descriptor, not the path, since the path may have come to name something
        // else after the first check.
        if (!veltrane::isStreamDescriptor(stream))
            return fail("cannot write " + options.output + ": it changed while it was opened");
        const std::string header = wavHeader(inInfo.samplerate, channels, inInfo.frames, huge);
        if (!writeAll(stream, header.data(), header.size()))
            return fail("cannot write " + options.output + ": " + std::strerror(errno));
    } else {
        if (!temporary.create(error)) return fail(error);
        SF_INFO outInfo{};
        outInfo.samplerate = inInfo.samplerate;
        outInfo.channels = channels;
        outInfo.format = chosen.format;
        // SF_FALSE leaves the descriptor open when libsndfile closes, as commit still has to fsync
        // and close it.
        out.reset(sf_open_fd(temporary.fd(), SFM_WRITE, &outInfo, SF_FALSE));
        if (!out) return fail("cannot write " + options.output + ": " + sf_strerror(nullptr));
        if (huge) sf_command(out.get(), SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
        // Integer formats clip what lies beyond full scale instead of wrapping it.
        sf_command(out.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    }

    const uint32_t block = options.blockFrames;
    const bool split = options.split && channels == 2;
    std::vector<float> source(static_cast<size_t>(block) * channels);
    std::vector<float> result(source.size());
    std::vector<float> left, right, leftOut, rightOut;
    if (split) {
        left.resize(block);
        right.resize(block);
        leftOut.resize(block);
        rightOut.resize(block);
    }
    VLBufferList<2> input;
    VLBufferList<2> output;
    sf_count_t written = 0;
    for (;;) {
        const sf_count_t frames = sf_readf_float(in.get(), source.data(), block);
        // Zero means the end of the input and also a read error; sf_error after the loop tells
        // them apart.
        if (frames <= 0) break;
        const auto n = static_cast<uint32_t>(frames);
        if (split) {
            // Interleaved samples L0 R0 L1 R1 become left = L0 L1 and right = R0 R1; the loop
            // after the callback weaves the results together again.
            for (uint32_t f = 0; f < n; ++f) {
                left[f] = source[2 * f];
                right[f] = source[2 * f + 1];
            }
            input.mNumberBuffers = output.mNumberBuffers = 2;
            // Each entry holds the channel count, the size in bytes and the samples: 512 frames of
            // one channel are 2048 bytes. The size follows n, not block, because the last block
            // may be shorter.
            input.mBuffers[0] = {1, n * 4, left.data()};
            input.mBuffers[1] = {1, n * 4, right.data()};
            output.mBuffers[0] = {1, n * 4, leftOut.data()};
            output.mBuffers[1] = {1, n * 4, rightOut.data()};
        } else {
            const auto samples = n * static_cast<uint32_t>(channels);
            input.mNumberBuffers = output.mNumberBuffers = 1;
            input.mBuffers[0] = {static_cast<uint32_t>(channels), samples * 4, source.data()};
            output.mBuffers[0] = {static_cast<uint32_t>(channels), samples * 4, result.data()};
        }
        VLCallback(0, nullptr, input.list(), nullptr, output.list(), nullptr, engine.get());
        if (split) {
            for (uint32_t f = 0; f < n; ++f) {
                result[2 * f] = leftOut[f];
                result[2 * f + 1] = rightOut[f];
            }
        }
        if (streaming) {
            if (!writeAll(stream, result.data(), static_cast<size_t>(frames) * static_cast<size_t>(channels) * 4))
                return fail("cannot write " + options.output + ": " + std::strerror(errno));
            written += frames;
        } else if (sf_writef_float(out.get(), result.data(), frames) != frames) {
            return fail("cannot write " + options.output + ": " + sf_strerror(out.get()));
        }
    }
    if (sf_error(in.get()) != SF_ERR_NO_ERROR) {
        return fail("cannot read " + options.input + ": " + sf_strerror(in.get()));
    }
    if (streaming) {
        // The header sent at the start already states the length and cannot be corrected, so an
        // input that ends early is an error.
        if (inInfo.frames > 0 && inInfo.frames != SF_COUNT_MAX && written != inInfo.frames)
            return fail(options.input + " ended before its stated length; " + options.output + " is incomplete");
        const int closed = close(stream);
        stream = -1;
        if (closed != 0) return fail("cannot write " + options.output + ": " + std::strerror(errno));
        return 0;
    }
    // release keeps the deleter from closing a second time and lets the result be checked. Closing
    // completes the header and the data, so it must come before commit flushes and renames the
    // file.
    const int closed = sf_close(out.release());
    if (closed != 0) return fail("cannot write " + options.output + ": " + sf_error_number(closed));
    if (!temporary.commit(error)) return fail(error);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const auto options = veltrane::render::parseOptions(args, error);
    if (!options) return fail(error);
    if (options->help) {
        std::fputs(veltrane::render::kUsage, stdout);
        return 0;
    }
    RenderOptions chosen = *options;
    if (chosen.correction) {
        const veltrane::correction::CorrectionRead read = veltrane::correction::readCorrectionFile(*chosen.correction);
        if (!read.correction) return fail("cannot use the correction " + *chosen.correction + ": " + read.problem);
        const veltrane::correction::Fit fit = veltrane::correction::fitCorrection(*read.correction);
        // The gains in band order, then the largest and the mean error in dB.
        std::string gains;
        for (std::size_t k = 0; k < fit.gains.size(); ++k) {
            gains += (k ? " " : "") + std::to_string(static_cast<int>(fit.gains[k]));
            chosen.gains[k] = static_cast<float>(fit.gains[k]);
        }
        std::printf("%s\n%.2f %.2f\n", gains.c_str(), fit.largestError, fit.meanError);
        // A signal that ends the process during rendering would lose buffered output, so the gains
        // are sent now.
        std::fflush(stdout);
        // parseOptions leaves input empty when a fit is asked for without operands.
        if (chosen.input.empty()) return 0;
    }
    // Installed before render creates the temporary; until then the flag is zero and the handler
    // only raises the signal again.
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, removeTemporaryOnSignal);
    std::signal(SIGPIPE, SIG_IGN);  // a reader that goes is a write error with a message
    return render(chosen);
}
