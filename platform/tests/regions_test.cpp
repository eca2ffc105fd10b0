// SPDX-License-Identifier: GPL-3.0-or-later
#include "regions.h"

#include <gtest/gtest.h>

using veltrane::isoRegionCodes;
using veltrane::matchRegion;

TEST(RegionsTest, CodesAreTwoUpperCaseLetters) {
    const QStringList codes = isoRegionCodes();
    EXPECT_GT(codes.size(), 200);
    for (const QString& code : codes) {
        ASSERT_EQ(code.size(), 2) << code.toStdString();
        EXPECT_EQ(code, code.toUpper());
    }
    EXPECT_TRUE(codes.contains("GB"));
    EXPECT_FALSE(codes.contains("UK"));
}

TEST(RegionsTest, MatchesByCodeEnglishNameOrLocalNameIgnoringCase) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    struct Case {
        const char* text;
        QLocale locale;
        std::optional<QString> code;
    };
    const Case cases[] = {
        {"cn", english, "CN"},
        {"CN", english, "CN"},
        {"China", english, "CN"},
        {"china", english, "CN"},
        {"United Kingdom", english, "GB"},
        {"UK", english, std::nullopt},
        {"Deutschland", german, "DE"},
        {"deutschland", german, "DE"},
        {"Germany", german, "DE"},
        {"Deutschland", english, std::nullopt},
        {" China", english, std::nullopt},
        {"", english, std::nullopt},
        {"Atlantis", german, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(matchRegion(QString::fromUtf8(c.text), c.locale), c.code)
            << c.text << " in " << c.locale.name().toStdString();
    }
}

TEST(RegionsTest, DefaultsToTheCurrentLocale) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const auto code = matchRegion("Vereinigtes Königreich");
    QLocale::setDefault(saved);
    EXPECT_EQ(code, QString("GB"));
}
