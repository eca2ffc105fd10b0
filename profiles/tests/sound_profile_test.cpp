// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound_profile.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using veltrane::SoundProfile;

namespace {

// Pins down how a SoundProfile is written to JSON, read back, compared, checked for validity and
// given an id. Tests that need a complete profile build it with sample() from the fixed id and
// gains here, so its exact JSON text is known in advance and only surround varies. The list
// functions encodeProfiles and decodeProfiles are held to the same strictness: one bad element
// fails the whole list. No test changes shared state, so they can run in any order.
const QUuid kId = QUuid::fromString(QStringLiteral("6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b"));
const QList<double> kGains{-6, -4.5, -1, 0, 0.25, 1, 2, 3.5, 5, 6};

SoundProfile sample(std::optional<bool> surround = true) {
    return SoundProfile(kId, QStringLiteral("Evening / \"Cinema\""), kGains, 142.5, 3, true,
                        surround);
}

}  // namespace

TEST(SoundProfileTest, EncodesCompactlyInFieldOrderWithAnUpperCaseId) {
    // The quotes in the name must come out escaped and the slash must not, whole gains carry no
    // decimal point, and the lower-case digits of kId turn upper case.
    EXPECT_EQ(sample().encoded(),
              QByteArray("{\"id\":\"6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B\","
                         "\"name\":\"Evening / \\\"Cinema\\\"\","
                         "\"eq\":[-6,-4.5,-1,0,0.25,1,2,3.5,5,6],"
                         "\"amplification\":142.5,\"room\":3,\"motion\":true,\"surround\":true}"));
}

TEST(SoundProfileTest, AbsentSurroundIsNotWritten) {
    const std::optional<QByteArray> json = sample(std::nullopt).encoded();
    ASSERT_TRUE(json);
    EXPECT_FALSE(json->contains("surround"));
    // With motion closing the object, neither a null nor a trailing comma may stand in for the
    // absent surround.
    EXPECT_TRUE(json->endsWith("\"motion\":true}"));
}

TEST(SoundProfileTest, DecodingWhatWasEncodedGivesAnEqualProfile) {
    // Surround has three states, and absent must come back as absent rather than as false.
    for (std::optional<bool> surround : {std::optional<bool>(true), std::optional<bool>(false),
                                         std::optional<bool>()}) {
        SoundProfile profile = sample(surround);
        profile.setName(QStringLiteral("  Späte Stunde ♪  "));  // untrimmed, non-ASCII
        const std::optional<SoundProfile> decoded = SoundProfile::decode(*profile.encoded());
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, profile);
        EXPECT_EQ(decoded->surround(), surround);
    }
}

TEST(SoundProfileTest, ANumberJsonCannotCarryMakesEncodingFail) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QList<double> gains = kGains;
    // One NaN among ten otherwise good gains is enough to fail, since JSON has no form for NaN or
    // infinity.
    gains[4] = nan;
    EXPECT_FALSE(SoundProfile(kId, "N", gains, 120, 0, false, true).encoded());
    EXPECT_FALSE(SoundProfile(kId, "N", kGains, inf, 0, false, true).encoded());
    EXPECT_FALSE(veltrane::encodeProfiles({sample(), SoundProfile(kId, "N", gains, 120, 0, false, true)}));
}

TEST(SoundProfileTest, EqualityComparesEveryFieldAndTreatsSurroundAsOptional) {
    const SoundProfile base = sample();
    EXPECT_EQ(base, sample());

    SoundProfile otherId = base;
    otherId.setId(QUuid::createUuid());
    EXPECT_NE(otherId, base);
    SoundProfile otherName = base;
    otherName.setName("Other");
    EXPECT_NE(otherName, base);

    // Each profile built below differs from base in a single field, so an equality that forgot
    // that field would be caught by its own line.
    QList<double> gains = kGains;
    gains[9] = 5.5;
    EXPECT_NE(SoundProfile(kId, base.name(), gains, 142.5, 3, true, true), base);
    EXPECT_NE(SoundProfile(kId, base.name(), kGains, 142, 3, true, true), base);
    EXPECT_NE(SoundProfile(kId, base.name(), kGains, 142.5, 2, true, true), base);
    EXPECT_NE(SoundProfile(kId, base.name(), kGains, 142.5, 3, false, true), base);

    EXPECT_EQ(sample(std::nullopt), sample(std::nullopt));
    EXPECT_NE(sample(std::nullopt), sample(false));
    EXPECT_NE(sample(false), sample(true));

    gains = kGains;
    gains[0] = std::numeric_limits<double>::quiet_NaN();
    const SoundProfile withNaN(kId, base.name(), gains, 142.5, 3, true, true);
    // NaN is unequal to itself, and the same must hold for a profile containing one. A comparison
    // that stopped on seeing the same object or the same shared gain buffer would fail here.
    EXPECT_NE(withNaN, withNaN);
}

TEST(SoundProfileTest, ValidityChecksNameGainsAmplificationAndRoom) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        QString name;
        QList<double> eq;
        double amplification;
        int room;
        bool valid;
    };
    // Parentheses matter: they give ten zeros, where braces would give a list of the two values 10
    // and 0.
    const QList<double> ten(10, 0.0);
    // Both gain bounds are inclusive: -6 and 6 pass, while the 6.5 in tooHigh does not.
    const QList<double> edges{-6, 6, -6, 6, -6, 6, -6, 6, -6, 6};
    QList<double> withNaN = ten;
    withNaN[3] = nan;
    QList<double> tooHigh = ten;
    tooHigh[9] = 6.5;
    const Case cases[] = {
        {"ordinary", "Rock", ten, 135, 0, true},
        {"every bound reached", "x", edges, 300, 4, true},
        {"lowest amplification", "x", ten, 100, 0, true},
        {"blank name", " \t\n ", ten, 135, 0, false},
        {"empty name", "", ten, 135, 0, false},
        {"nine gains", "x", QList<double>(9, 0.0), 135, 0, false},
        {"eleven gains", "x", QList<double>(11, 0.0), 135, 0, false},
        {"gain 6.5", "x", tooHigh, 135, 0, false},
        {"NaN gain", "x", withNaN, 135, 0, false},
        {"amplification 99.5", "x", ten, 99.5, 0, false},
        {"amplification 300.5", "x", ten, 300.5, 0, false},
        {"NaN amplification", "x", ten, nan, 0, false},
        {"room -1", "x", ten, 135, -1, false},
        {"room 5", "x", ten, 135, 5, false},
    };
    for (const Case& c : cases) {
        // Neither surround nor motion may influence validity, so each of the 14 cases runs in four
        // combinations, 56 checks in all.
        for (std::optional<bool> surround : {std::optional<bool>(), std::optional<bool>(true)}) {
            for (bool motion : {false, true}) {
                EXPECT_EQ(SoundProfile(c.name, c.eq, c.amplification, c.room, motion, surround).valid(),
                          c.valid)
                    << c.what;
            }
        }
    }
}

TEST(SoundProfileTest, NewProfilesGetDistinctRandomIds) {
    const SoundProfile a("A", kGains, 135, 0, false, true);
    const SoundProfile b("A", kGains, 135, 0, false, true);
    EXPECT_FALSE(a.id().isNull());
    EXPECT_NE(a.id(), b.id());
    EXPECT_EQ(a.idText(), a.id().toString(QUuid::WithoutBraces).toUpper());
}

TEST(SoundProfileTest, ProfileListFailsAsAWholeWhenOneElementDoesNotDecode) {
    const QByteArray good = *sample().encoded();
    const std::optional<QList<SoundProfile>> two =
        veltrane::decodeProfiles("[" + good + "," + *sample(std::nullopt).encoded() + "]");
    ASSERT_TRUE(two);
    ASSERT_EQ(two->size(), 2);
    EXPECT_EQ((*two)[1], sample(std::nullopt));

    QJsonObject missingName = QJsonDocument::fromJson(good).object();
    missingName.remove("name");
    // The element without a name follows a good one, so decoding must give up the profile it
    // already has.
    EXPECT_FALSE(veltrane::decodeProfiles(
        "[" + good + "," + QJsonDocument(missingName).toJson(QJsonDocument::Compact) + "]"));
    EXPECT_FALSE(veltrane::decodeProfiles("[" + good + ",7]"));
    EXPECT_FALSE(veltrane::decodeProfiles(good));  // an object, not a list
    // An empty list is a success holding no profiles, distinct from the empty optional that
    // reports failure.
    EXPECT_EQ(veltrane::decodeProfiles("[]"), QList<SoundProfile>());
    EXPECT_EQ(veltrane::encodeProfiles({}), QByteArray("[]"));
    // Equal profiles are both written; the list is not a set.
    EXPECT_EQ(veltrane::encodeProfiles({sample(), sample()}), "[" + good + "," + good + "]");
}
