// SPDX-License-Identifier: GPL-3.0-or-later
#include "bundle_info.h"
#include "preferences.h"

#include <QFile>

#include <gtest/gtest.h>

using veltrane::BundleInfo;
using veltrane::Preferences;

// Checks how BundleInfo::current() combines compiled-in values with overrides from Preferences,
// and how its version fields are turned into text and a number. The fixture deletes the settings
// file before each test, so an override exists only if the test stores it first. The build tests
// need no settings and fill a BundleInfo by hand.
class BundleInfoTest : public ::testing::Test {
protected:
    void SetUp() override { QFile::remove(Preferences().fileName()); }
};

TEST_F(BundleInfoTest, CompiledInFactsStandWithoutSettings) {
    const BundleInfo bundle = BundleInfo::current();
    EXPECT_EQ(bundle.identifier, "audio.veltrane.nuvel");
    EXPECT_EQ(bundle.shortVersion, QString(VELTRANE_VERSION));
    EXPECT_EQ(bundle.buildNumber, QString(VELTRANE_BUILD_NUMBER));
    EXPECT_EQ(bundle.makerHost, VELTRANE_MAKER_HOST);
    EXPECT_EQ(bundle.versionText(), QString(VELTRANE_VERSION " (" VELTRANE_BUILD_NUMBER ")"));
}

TEST_F(BundleInfoTest, SettingsOverrideTheFeedbackAddressAndTheMakersHost) {
    Preferences preferences;
    preferences.setText(BundleInfo::feedbackAddressKey, "https://feedback.example/veltrane");
    preferences.setText(BundleInfo::makerHostKey, "updates.example:8443");
    // Read after both settings are stored: current() returns a value, and the later change to the
    // address is checked through a fresh call.
    const BundleInfo bundle = BundleInfo::current();
    EXPECT_EQ(bundle.feedbackAddress, QString("https://feedback.example/veltrane"));
    EXPECT_EQ(bundle.makerHost, "updates.example:8443");

    // An empty address is no address.
    preferences.setText(BundleInfo::feedbackAddressKey, "");
    EXPECT_EQ(BundleInfo::current().feedbackAddress, std::nullopt);
}

TEST_F(BundleInfoTest, MakerHostSettingThatIsNotABareHostIsIgnored) {
    const char* bad[] = {"", "evil.example/path", "user@updates.example", "updates.example?q=1",
                         "updates.example#top", "updates example", "updates.example:99999",
                         "https://updates.example"};
    // A rejected setting falls back to the compiled-in host instead of leaving none. Port 99999 is
    // refused because ports end at 65535.
    for (const char* text : bad) {
        Preferences().setText(BundleInfo::makerHostKey, text);
        EXPECT_EQ(BundleInfo::current().makerHost, VELTRANE_MAKER_HOST) << text;
    }
    EXPECT_TRUE(veltrane::isValidMakerHost("127.0.0.1:4433"));
    EXPECT_TRUE(veltrane::isValidMakerHost("[::1]:4433"));
}

TEST(BundleInfoBuildTest, BuildIsADecimalIntegerOrZero) {
    struct Case { std::optional<QString> text; qint64 build; };
    // The whole text has to be a number: a sign is accepted, but surrounding spaces, a fraction or
    // a hex prefix give 0. The twenty-digit case exceeds the qint64 maximum of 9223372036854775807
    // and also gives 0, not the nearest value.
    const Case cases[] = {
        {QString("42"), 42}, {QString("+7"), 7}, {QString("-3"), -3},
        {QString("1.2"), 0}, {QString(""), 0}, {std::nullopt, 0}, {QString(" 42"), 0},
        {QString("42 "), 0}, {QString("0x10"), 0}, {QString("-"), 0},
        {QString("99999999999999999999"), 0},
    };
    for (const Case& c : cases) {
        BundleInfo bundle;
        bundle.buildNumber = c.text;
        EXPECT_EQ(bundle.build(), c.build) << c.text.value_or("(none)").toStdString();
    }
}

TEST(BundleInfoBuildTest, MissingVersionsReadUnknown) {
    // Neither version field is set here, so each half of the text falls back separately.
    BundleInfo bundle;
    EXPECT_EQ(bundle.versionText(), "Unknown (Unknown)");
}
