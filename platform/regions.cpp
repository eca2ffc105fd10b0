// SPDX-License-Identifier: GPL-3.0-or-later
#include "regions.h"

#include <unicode/uloc.h>

namespace veltrane {

namespace {

// Lists ICU's region codes, names them and matches typed text against them. Names come from
// displayCountry, which asks ICU about a locale with an undetermined language, "und_DE" for "DE",
// and returns an empty string on failure. matchRegion walks the list and compares each code and
// its names.
QString displayCountry(const QString& code, const QByteArray& displayLocale) {
    const QByteArray id = "und_" + code.toLatin1();
    UChar buffer[256];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        uloc_getDisplayCountry(id.constData(), displayLocale.constData(), buffer,
                               static_cast<int32_t>(std::size(buffer)), &status);
    if (U_FAILURE(status) || length <= 0) return {};
    return QString(reinterpret_cast<const QChar*>(buffer), length);
}

// ICU locale ids use the same "de_DE" form as QLocale::name().
QByteArray icuLocale(const QLocale& locale) { return locale.name().toLatin1(); }

}  // namespace

QStringList isoRegionCodes() {
    QStringList codes;
    for (const char* const* code = uloc_getISOCountries(); code && *code; ++code) {
        const QString c = QString::fromLatin1(*code);
        // Keeps the promise of two-letter codes whatever else the list may hold.
        if (c.size() == 2) codes.append(c);
    }
    return codes;
}

QString regionName(const QString& code, const QLocale& locale) {
    return displayCountry(code, icuLocale(locale));
}

std::optional<QString> matchRegion(const QString& text, const QLocale& locale) {
    if (text.isEmpty()) return std::nullopt;
    const QByteArray local = icuLocale(locale);
    const auto same = [&text](const QString& candidate) {
        return !candidate.isEmpty() && text.compare(candidate, Qt::CaseInsensitive) == 0;
    };
    // Tries the code, the English name and the local name of one region before the next, so the
    // earliest region wins. In a German locale "Germany" and "deutschland" both give DE.
    for (const QString& code : isoRegionCodes()) {
        if (same(code) || same(displayCountry(code, "en")) || same(displayCountry(code, local)))
            return code;
    }
    return std::nullopt;
}

}  // namespace veltrane
