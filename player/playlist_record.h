// SPDX-License-Identifier: GPL-3.0-or-later
// The stored form of the playlist: a compact JSON array of objects with the
// keys "id", "url" and "title", in listening order.
#pragma once

#include "audio_entry.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace veltrane {

QByteArray encodePlaylist(const QList<AudioEntry>& entries);

// None unless every element is an object with a canonical UUID text under
// "id", a valid URL under "url" and a text under "title". An entry whose URL
// is relative names nothing to play and is left out, the others kept.
std::optional<QList<AudioEntry>> decodePlaylist(const QByteArray& data);

}  // namespace veltrane
