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
// "id", an absolute URL under "url" and a text under "title".
std::optional<QList<AudioEntry>> decodePlaylist(const QByteArray& data);

}  // namespace veltrane
