// Which addresses the player may open: HTTPS, a host, no credentials.
#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace veltrane {

// The playable URL for `text` taken as it stands (no trimming), or none.
std::optional<QUrl> playableStreamAddress(const QString& text);

}  // namespace veltrane
