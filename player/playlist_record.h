// SPDX-License-Identifier: GPL-3.0-or-later
// The stored form of the playlist: a compact JSON array of objects with the
// keys "id", "url" and "title", in listening order.
#pragma once

#include "audio_entry.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <optional>

namespace veltrane {

QByteArray encodePlaylist(const QList<AudioEntry>& entries);

// None unless every element is an object with a canonical UUID text under
// "id", a valid URL under "url" and a text under "title". An entry whose URL
// is relative names nothing to play and is left out, the others kept.
std::optional<QList<AudioEntry>> decodePlaylist(const QByteArray& data);

// The record read entry by entry: the entries that decode, in order, and each
// one left out named by its title or place ("entry 3"). No list at all when
// the text is no JSON array.
struct PlaylistRead {
    std::optional<QList<AudioEntry>> entries;
    QStringList skipped;
};
PlaylistRead readPlaylist(const QByteArray& data);

}  // namespace veltrane
