// SPDX-License-Identifier: GPL-3.0-or-later
// The user's language: the catalogue built into the application for the
// languages the environment asks for, as gettext reads them, with Qt's own
// catalogue for the toolkit's texts. English needs none: the texts are English.
#pragma once

#include <QProcessEnvironment>
#include <QStringList>

namespace veltrane {

class Translations {
public:
    // The languages asked for, most wanted first: LANGUAGE's list, unless the
    // locale is C or POSIX, then the first set of LC_ALL, LC_MESSAGES and
    // LANG; "de_DE.UTF-8" gives "de_DE".
    static QStringList languages(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

    // Installs the catalogue of the first of `languages` that has one and
    // makes it the default locale; English, or no language with a
    // catalogue, leaves the texts English. Returns the language chosen ("en"
    // for English). A catalogue installed before is taken away first.
    static QString install(const QStringList& languages);

    // The languages with a catalogue built in.
    static QStringList available();
};

}  // namespace veltrane
