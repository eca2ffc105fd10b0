// SPDX-License-Identifier: GPL-3.0-or-later
// Region codes and names from the ICU locale data, for turning what a user
// types in a country field into a two-letter code.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

namespace veltrane {

// The ISO 3166 two-letter region codes, in ICU's order (alphabetical).
QStringList isoRegionCodes();

// The region's name in `locale` (the code itself when the locale data has none).
QString regionName(const QString& code, const QLocale& locale);

// The first code of isoRegionCodes() that `text` names, ignoring case: the code
// itself, its English name or its name in `locale` (by default the user's
// current locale). `text` is compared as given; trim it first.
std::optional<QString> matchRegion(const QString& text, const QLocale& locale = QLocale());

}  // namespace veltrane
