// SPDX-License-Identifier: GPL-3.0-or-later
#include "translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace veltrane {

namespace {

// Turns the environment's locale variables into an ordered list of languages and installs the
// first one that has a catalogue. Two translators at most are held in process-wide slots, so a
// later install can remove and free the earlier pair before it loads anything.
const QString kCatalogues = QStringLiteral(":/i18n");

// "de_DE.UTF-8@euro" → "de_DE"; C and POSIX are no language.
QString languageOf(QString value) {
    // "C.UTF-8" is cut to "C" first, so it too ends up empty.
    value = value.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0).trimmed();
    if (value == QLatin1String("C") || value == QLatin1String("POSIX")) return {};
    return value;
}

// Slot 0 holds Veltrane's catalogue, slot 1 Qt's. The reference lets callers fill or clear a slot;
// any other index is out of bounds.
QTranslator*& installed(int which) {
    static QTranslator* translators[2] = {nullptr, nullptr};
    return translators[which];
}

void removeInstalled() {
    for (int which : {0, 1}) {
        if (QTranslator*& translator = installed(which)) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
            translator = nullptr;
        }
    }
}

}  // namespace

QStringList Translations::languages(const QProcessEnvironment& environment) {
    QString locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = environment.value(QString::fromLatin1(name));
        // An empty variable counts as unset: LC_ALL="" with LANG=de_DE gives de_DE.
        if (!locale.isEmpty()) break;
    }
    const QString base = languageOf(locale);
    QStringList wanted;
    // gettext ignores LANGUAGE under the C locale, and so does Veltrane.
    if (!base.isEmpty()) {
        for (const QString& entry : environment.value(QStringLiteral("LANGUAGE")).split(QLatin1Char(':'), Qt::SkipEmptyParts))
            if (const QString language = languageOf(entry); !language.isEmpty()) wanted << language;
        wanted << base;
    }
    wanted.removeDuplicates();
    return wanted;
}

QStringList Translations::available() {
    QStringList languages;
    // The prefix is 9 characters and the suffix 3, so "veltrane_de.qm" gives "de".
    for (const QString& file : QDir(kCatalogues).entryList({QStringLiteral("veltrane_*.qm")}, QDir::Files))
        languages << file.mid(9, file.size() - 9 - 3);
    return languages;
}

QString Translations::install(const QStringList& languages) {
    removeInstalled();
    for (const QString& language : languages) {
        // English ends the search instead of being skipped: "en_US, de" stays English.
        if (language == QLatin1String("en") || language.startsWith(QLatin1String("en_"))) break;
        auto translator = std::make_unique<QTranslator>();
        // "de_DE" falls back to veltrane_de.qm.
        if (!translator->load(QStringLiteral("veltrane_") + language, kCatalogues)) continue;
        QCoreApplication::installTranslator(translator.get());
        // The slot owns the translator from here, until removeInstalled deletes it.
        installed(0) = translator.release();
        auto toolkit = std::make_unique<QTranslator>();
        // Without a Qt catalogue only the toolkit's texts stay untranslated.
        if (toolkit->load(QStringLiteral("qtbase_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(toolkit.get());
            installed(1) = toolkit.release();
        }
        QLocale::setDefault(QLocale(language));
        // The language as asked for, so "de_DE" even when veltrane_de.qm was loaded.
        return language;
    }
    QLocale::setDefault(QLocale::system());
    return QStringLiteral("en");
}

}  // namespace veltrane
