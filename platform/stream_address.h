// SPDX-License-Identifier: GPL-3.0-or-later
// Which addresses the player may open: HTTPS, a host, no credentials.
#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace veltrane {

// The playable URL for `text` taken as it stands (no trimming), or none.
// The one rule for the player's typed addresses, the directory's stations and
// the release feed's download address.
std::optional<QUrl> playableStreamAddress(const QString& text);

// The host as a person reads it: lower case, international names in their
// own letters ("bücher.example", not "xn--bcher-kva.example").
QString readableHost(const QUrl& url);

}  // namespace veltrane
