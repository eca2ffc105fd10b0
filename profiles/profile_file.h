// SPDX-License-Identifier: GPL-3.0-or-later
// The profile file users exchange: one JSON sound profile of at most
// 65,536 bytes. Used by the library's import and export and by the command line.
#pragma once

#include "sound_profile.h"

#include <QString>

#include <optional>

namespace veltrane {

inline constexpr qint64 maximumProfileFileSize = 65536;

// Either a valid profile (with the id the file carries) or the message to show.
struct ProfileFileRead {
    std::optional<SoundProfile> profile;
    QString message;  // empty when `profile` is set
    // What is wrong, for a refusal that names the file: "it is not JSON",
    // "“room” is missing", "the room is outside 0 to 4", "it is larger than 65,536 bytes".
    QString problem;
};

// Reads at most maximumProfileFileSize + 1 bytes whatever the file reports,
// and only from a regular file (a FIFO, device or directory is refused
// without waiting on it). Messages:
//   "This file is too large for a sound profile."
//   "This profile contains settings outside Veltrane’s range."
//   "Couldn’t open this Veltrane profile."
ProfileFileRead readProfileFile(const QString& path);

// Writes the profile's JSON where the user pointed, as every command of
// Veltrane writes (platform/output_target.h): a regular file atomically (a
// temporary file beside it, renamed over it once complete), a character
// device or FIFO directly (a FIFO only when someone reads it, never
// waiting), a link's target with the link kept; anything else is refused.
// False when encoding or writing fails; the target is then left as it was.
bool writeProfileFile(const QString& path, const SoundProfile& profile);

}  // namespace veltrane
