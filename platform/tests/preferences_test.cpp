#include "preferences.h"
#include "stream_address.h"

#include <QFile>

#include <gtest/gtest.h>

using veltrane::Preferences;

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override { QFile::remove(Preferences().fileName()); }
};

TEST_F(PreferencesTest, RecordsSurviveANewObjectOnTheSameFile) {
    {
        Preferences p;
        p.setData("veltrane.settings.v1", R"({"room":2})");
        p.setText("veltrane.output.v1", "Speakers");
        p.setBoolean("veltrane.update-checks", false);
        p.setDictionary("veltrane.profiles.v1.outputs", {{"uid-a", "A"}, {"uid-b", "B"}});
    }
    Preferences p;
    EXPECT_EQ(p.data("veltrane.settings.v1"), QByteArray(R"({"room":2})"));
    EXPECT_EQ(p.text("veltrane.output.v1"), QString("Speakers"));
    EXPECT_EQ(p.boolean("veltrane.update-checks"), false);
    auto outputs = p.dictionary("veltrane.profiles.v1.outputs");
    ASSERT_TRUE(outputs.has_value());
    EXPECT_EQ(outputs->value("uid-b"), "B");
    EXPECT_TRUE(p.fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
}

TEST_F(PreferencesTest, ValuesOfAnotherTypeReadAsAbsent) {
    Preferences p;
    p.setRaw("bytes", 5);
    p.setRaw("flag", "maybe");
    p.setRaw("map", QVariantMap{{"uid", 3}});
    EXPECT_FALSE(p.data("bytes").has_value());
    EXPECT_FALSE(p.boolean("flag").has_value());
    EXPECT_FALSE(p.dictionary("map").has_value());
    EXPECT_FALSE(p.text("missing").has_value());
}

TEST(StreamAddressTest, OnlyHttpsWithAHostAndNoCredentialsPlays) {
    struct Case { const char* text; bool playable; };
    const Case cases[] = {
        {"https://radio.example/live.mp3", true},
        {"HTTPS://radio.example/live", true},
        {"http://radio.example/live", false},
        {"https:///nohost", false},
        {"https://user@radio.example/", false},
        {"https://user:secret@radio.example/", false},
        {"", false},
        {" https://radio.example/", false},
        {"radio.example/live", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(veltrane::playableStreamAddress(c.text).has_value(), c.playable) << c.text;
}
