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

}  // namespace veltrane
