// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogues: complete (every text lupdate finds in the sources has a
// finished translation with the same placeholders) and chosen from the
// environment as gettext does.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "translations.h"

namespace veltrane {
namespace {

// Checks the translation catalogues both as XML files and through the Translations class at run
// time. readCatalogue turns a .ts file into Message records; it serves the shipped catalogues and
// the one extracted() has lupdate write, so both sides yield comparable "context / source" keys.
// The later tests hand environments and language lists to Translations, then look texts up through
// QCoreApplication. Installed translators belong to the whole process, so the last test ends by
// installing an empty list.
struct Message {
    QString context, source;
    QStringList translations;  // one, or one per plural form
    bool finished = true;
};

// A failed open or malformed XML is recorded with EXPECT, as the fatal ASSERT macros need a
// function returning void. The caller still gets whatever was read up to that point.
QList<Message> readCatalogue(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QXmlStreamReader xml(&file);
    QList<Message> messages;
    QString context;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        const auto name = xml.name();
        if (name == QLatin1String("name")) {
            // Stays in force for the messages that follow, until the next context's name element
            // replaces it.
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            // Added at the start tag and filled in by the source and translation elements that
            // come after it.
            messages.append(Message{context, {}, {}, true});
        } else if (name == QLatin1String("source") && !messages.isEmpty()) {
            messages.last().source = xml.readElementText();
        } else if (name == QLatin1String("translation") && !messages.isEmpty()) {
            Message& m = messages.last();
            // Any type attribute, such as "unfinished", counts as not finished.
            m.finished = xml.attributes().value(QLatin1String("type")).isEmpty();
            // Text of its own, or one plural form per numerusform element.
            QString own;
            // Reads on to the closing translation tag. readElementText consumes each plural form's
            // text, so own collects only what stands outside those forms.
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isCharacters()) own += xml.text();
                if (xml.isStartElement() && xml.name() == QLatin1String("numerusform")) m.translations << xml.readElementText();
                if (xml.isEndElement() && xml.name() == QLatin1String("translation")) break;
            }
            // An empty translation element therefore gives one empty string, which the test
            // rejects as blank text.
            if (m.translations.isEmpty()) m.translations << own;
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return messages;
}

// Being a set, the result ignores order and repetition: "%1 of %2" and "%2: %1, %1" both give {%1,
// %2}.
QSet<QString> placeholders(const QString& text) {
    QSet<QString> found;
    static const QRegularExpression marker(QStringLiteral("%(n|\\d)"));
    for (const QRegularExpressionMatch& m : marker.globalMatch(text)) found << m.captured();
    return found;
}

// What lupdate finds in the sources today, as context and source.
QSet<QString> extracted() {
    // Deleted with its contents on return, so the catalogue must be read before then.
    QTemporaryDir dir;
    const QString ts = dir.filePath(QStringLiteral("now.ts"));
    QStringList arguments{QStringLiteral("-silent"), QStringLiteral("-no-obsolete"), QStringLiteral("-locations"),
                          QStringLiteral("none")};
    arguments << QString::fromUtf8(VELTRANE_TRANSLATED_SOURCES).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    arguments << QStringLiteral("-ts") << ts;
    QProcess lupdate;
    lupdate.start(QStringLiteral(VELTRANE_LUPDATE), arguments);
    EXPECT_TRUE(lupdate.waitForFinished(60000));
    EXPECT_EQ(lupdate.exitCode(), 0) << lupdate.readAllStandardError().toStdString();
    QSet<QString> keys;
    // Messages that share context and source collapse into one key.
    for (const Message& m : readCatalogue(ts)) keys << m.context + QStringLiteral(" / ") + m.source;
    return keys;
}

TEST(Translations, EveryCatalogueIsCompleteAndCurrent) {
    const QSet<QString> wanted = extracted();
    // Stops here when lupdate found too little, before nearly every catalogue entry is reported as
    // outdated.
    ASSERT_GT(wanted.size(), 200);
    for (const char* language : {"de", "fr", "es"}) {
        SCOPED_TRACE(language);
        const QList<Message> messages =
            readCatalogue(QStringLiteral(VELTRANE_CATALOGUES "/veltrane_%1.ts").arg(QString::fromLatin1(language)));
        QSet<QString> present;
        for (const Message& m : messages) {
            const QString key = m.context + QStringLiteral(" / ") + m.source;
            SCOPED_TRACE(key.toStdString());
            present << key;
            EXPECT_TRUE(m.finished);
            ASSERT_FALSE(m.translations.isEmpty());
            for (const QString& translation : m.translations) {
                EXPECT_FALSE(translation.trimmed().isEmpty());
                // Holds for each plural form: a singular that spells out the number and drops %n
                // fails.
                EXPECT_EQ(placeholders(translation), placeholders(m.source)) << translation.toStdString();
            }
        }
        EXPECT_EQ(QStringList((wanted - present).values()), QStringList()) << "missing";
        EXPECT_EQ(QStringList((present - wanted).values()), QStringList()) << "no longer in the sources";
    }
}

// LC_ALL wins over LC_MESSAGES, which wins over LANG. LANGUAGE entries go ahead of that locale,
// which stays as the last choice. Encoding and modifier are cut off, so "ca_ES.UTF-8@valencia"
// gives "ca_ES".
TEST(Translations, LanguagesComeFromTheEnvironmentAsGettextReadsThem) {
    const struct {
        QMap<QString, QString> environment;
        QStringList languages;
    } cases[] = {
        {{{"LANG", "de_DE.UTF-8"}}, {"de_DE"}},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR.UTF-8"}}, {"fr_FR"}},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR.UTF-8"}, {"LC_ALL", "es_ES.UTF-8"}}, {"es_ES"}},
        {{{"LANG", "fr_FR.UTF-8"}, {"LANGUAGE", "es:de_AT"}}, {"es", "de_AT", "fr_FR"}},
        {{{"LANG", "ca_ES.UTF-8@valencia"}}, {"ca_ES"}},
        // Under the C locale gettext ignores LANGUAGE.
        {{{"LANG", "C"}, {"LANGUAGE", "de"}}, {}},
        {{{"LC_ALL", "POSIX"}, {"LANG", "de_DE.UTF-8"}}, {}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        // Starts empty, so the variables of the machine running the test play no part.
        QProcessEnvironment environment;
        for (auto it = c.environment.cbegin(); it != c.environment.cend(); ++it) environment.insert(it.key(), it.value());
        SCOPED_TRACE(environment.toStringList().join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(Translations::languages(environment), c.languages);
    }
}

TEST(Translations, TheFirstLanguageWithACatalogueIsInstalledAndEnglishNeedsNone) {
    EXPECT_EQ(Translations::available(), QStringList({"de", "es", "fr"}));
    const struct {
        QStringList asked;
        const char* chosen;
        const char* openStudio;
    } cases[] = {
        {{"de_DE"}, "de_DE", "Studio öffnen"},
        {{"it_IT", "fr_CA"}, "fr_CA", "Ouvrir le studio"},
        {{"es"}, "es", "Abrir el estudio"},
        {{"en_GB", "de_DE"}, "en", "Open Studio"},  // English asked first
        {{"it_IT"}, "en", "Open Studio"},
        {{}, "en", "Open Studio"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked.join(QLatin1Char(':')).toStdString());
        // The result is the language as asked, not the catalogue's name: "fr_CA" is served by
        // "fr". The cases share one process, so "en" after "es" also shows that the earlier
        // catalogue is gone.
        EXPECT_EQ(Translations::install(c.asked), QString::fromLatin1(c.chosen));
        EXPECT_EQ(QCoreApplication::translate("RouteMenu", "Open Studio"), QString::fromUtf8(c.openStudio));
    }
    // Plural forms where a count is shown.
    Translations::install({QStringLiteral("de")});
    // The count selects the plural form and replaces %n.
    EXPECT_EQ(QCoreApplication::translate("PlaylistView", "%n tracks", nullptr, 1), QStringLiteral("1 Titel"));
    EXPECT_EQ(QCoreApplication::translate("StationDirectory", "%n saved stations", nullptr, 1),
              QStringLiteral("1 gespeicherter Sender"));
    EXPECT_EQ(QCoreApplication::translate("StationDirectory", "%n saved stations", nullptr, 3),
              QStringLiteral("3 gespeicherte Sender"));
    Translations::install({});
    // With no catalogue the source text comes back with only %n replaced, hence "1 tracks" even
    // for one.
    EXPECT_EQ(QCoreApplication::translate("PlaylistView", "%n tracks", nullptr, 1), QStringLiteral("1 tracks"));
}

}  // namespace
}  // namespace veltrane
