// SPDX-License-Identifier: GPL-3.0-or-later
#include "stream_address.h"

namespace veltrane {

std::optional<QUrl> playableStreamAddress(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) return std::nullopt;
    if (url.host().isEmpty()) return std::nullopt;
    if (!url.userName().isEmpty() || !url.password().isEmpty()) return std::nullopt;
    // "https://@host" carries an empty user info; it still names a user part.
    if (url.authority().contains(QLatin1Char('@'))) return std::nullopt;
    return url;
}

QString readableHost(const QUrl& url) {
    // QUrl keeps the encoded form outside the top-level domains on its list;
    // a title is only read, so every name is shown decoded.
    const QString encoded = url.host(QUrl::FullyEncoded);
    const QString decoded = QUrl::fromAce(encoded.toLatin1(), QUrl::IgnoreIDNWhitelist);
    return decoded.isEmpty() ? encoded : decoded;
}

}  // namespace veltrane
