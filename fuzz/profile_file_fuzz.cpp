// SPDX-License-Identifier: GPL-3.0-or-later
// The profile file users exchange: any file gives either a valid profile or
// one of the three messages; an imported profile exports to a file that
// imports as the same profile.
#include "fuzz_support.h"
#include "profile_file.h"

#include <QFile>
#include <QTemporaryDir>

using namespace veltrane;

namespace {
// Set once in LLVMFuzzerInitialize and shared by all inputs, which overwrite the same two files in
// it.
QTemporaryDir* directory;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    directory = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/veltrane-fuzz-XXXXXX"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString input = directory->filePath(QStringLiteral("in.json"));
    const QString output = directory->filePath(QStringLiteral("out.json"));
    {
        QFile file(input);
        // Truncation matters because the file is reused: a short input would otherwise keep the
        // tail of a longer one before it. FUZZ_CHECK evaluates its condition once in every build,
        // so the calls inside it do run.
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "the input file opens");
        FUZZ_CHECK(file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) ==
                       static_cast<qint64>(size),
                   "the input file is written");
    }
    // The block above has closed the file by now, so buffered bytes are on disk before they are
    // read.
    const ProfileFileRead read = readProfileFile(input);
    if (!read.profile) {
        // The texts must match the reader's letter for letter, curly apostrophes included;
        // rewording a message there means changing it here.
        static const QStringList messages = {
            QStringLiteral("This file is too large for a sound profile."),
            QStringLiteral("This profile contains settings outside Veltrane’s range."),
            QStringLiteral("Couldn’t open this Veltrane profile.")};
        FUZZ_CHECK(messages.contains(read.message), "a refused file gives one of the messages");
        // Being empty is neither too large nor out of range, so only the third message fits.
        FUZZ_CHECK(size > 0 || read.message == messages[2], "an empty file cannot be opened as a profile");
        return 0;
    }
    FUZZ_CHECK(read.message.isEmpty(), "a profile comes without a message");
    FUZZ_CHECK(read.profile->valid(), "only valid profiles are imported");
    // A file of exactly the maximum size may still import.
    FUZZ_CHECK(size <= static_cast<size_t>(maximumProfileFileSize), "no profile from an oversized file");
    FUZZ_CHECK(writeProfileFile(output, *read.profile), "an imported profile exports");
    const ProfileFileRead again = readProfileFile(output);
    FUZZ_CHECK(again.profile && *again.profile == *read.profile, "an exported profile imports unchanged");
    return 0;
}
