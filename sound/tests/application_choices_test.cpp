// SPDX-License-Identifier: GPL-3.0-or-later
// The stored choice of applications: what decodes, what is ignored, and that
// reading never changes the record.
#include <gtest/gtest.h>

#include "application_choices.h"
#include "preferences.h"

namespace veltrane {
namespace {

// Checks how a choice of applications survives the trip through the real Preferences store. One
// test writes a choice, reads it back and asks it about applications in both modes; the other
// plants broken records and expects a refusal with a reason and an untouched record. The fixture
// removes the key before and after each test, so neither sees what the other stored.
class ApplicationChoicesTest : public ::testing::Test {
protected:
    void SetUp() override { preferences.remove(ApplicationChoices::key()); }
    void TearDown() override { preferences.remove(ApplicationChoices::key()); }
    Preferences preferences;
};

TEST_F(ApplicationChoicesTest, AWrittenChoiceReadsBackAndDecidesEachMode) {
    EXPECT_FALSE(ApplicationChoices::read(preferences));
    ApplicationChoices choices;
    choices.exclude("org.example.Call");
    choices.include("mpv");
    choices.names["org.example.Call"] = "Call";
    choices.names["never-chosen"] = "Gone";  // not remembered: not stored
    choices.write(preferences);
    auto read = ApplicationChoices::read(preferences);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->excluded, QSet<QString>{"org.example.Call"});
    EXPECT_EQ(read->included, QSet<QString>{"mpv"});
    EXPECT_EQ(read->names, (QMap<QString, QString>{{"org.example.Call", "Call"}}));
    // firefox is in neither list, so the mode alone decides: processed under "except", and not
    // under "only" further down.
    EXPECT_TRUE(read->processes("firefox"));
    EXPECT_FALSE(read->processes("org.example.Call"));
    // Changes the copy in memory; the stored record keeps its mode.
    read->mode = ProcessingMode::Only;
    EXPECT_FALSE(read->processes("firefox"));
    EXPECT_TRUE(read->processes("mpv"));
    EXPECT_EQ(read->rule().included, std::set<std::string>{"mpv"});
    // The application was excluded until here; including it must be enough for "only" to process
    // it.
    read->include("org.example.Call");
    EXPECT_TRUE(read->processes("org.example.Call"));
    read->forget("org.example.Call");
    EXPECT_FALSE(read->remembers("org.example.Call"));
}

TEST_F(ApplicationChoicesTest, ARecordThatDoesNotDecodeIsIgnoredAndLeftAsItIs) {
    const struct {
        // A QVariant, because the first case stores a string where bytes are expected.
        QVariant stored;
        const char* problem;
    } cases[] = {
        {QStringLiteral("except"), "it is not a record of bytes"},
        {QByteArray("{not json"), "it is not a JSON object"},
        {QByteArray("[\"mpv\"]"), "it is not a JSON object"},
        {QByteArray(R"({"mode":"sometimes","excluded":[],"included":[]})"), "its mode is"},
        {QByteArray(R"({"excluded":[],"included":[]})"), "its mode is"},
        {QByteArray(R"({"mode":"except","excluded":"mpv","included":[]})"), "its applications are not a list"},
        {QByteArray(R"({"mode":"only","excluded":[],"included":["mpv",3]})"), "its applications are not a list"},
        {QByteArray(R"({"mode":"only","excluded":[],"included":[""]})"), "its applications are not a list"},
        {QByteArray(R"({"mode":"only","excluded":[]})"), "its applications are not a list"},
    };
    for (const auto& c : cases) {
        // Several cases share a problem text, so this narrows a failure down to a group of cases.
        SCOPED_TRACE(c.problem);
        preferences.setRaw(ApplicationChoices::key(), c.stored);
        QString problem;
        EXPECT_FALSE(ApplicationChoices::read(preferences, &problem));
        // Compares the beginning only, which leaves the message free to go on with details such as
        // the mode it found.
        EXPECT_TRUE(problem.startsWith(QString::fromLatin1(c.problem))) << problem.toStdString();
        // Reading must not repair or delete a record it can't use.
        EXPECT_EQ(preferences.raw(ApplicationChoices::key()), c.stored);
    }
    // Names only make rows readable: bad ones go, the choice stays.
    preferences.setData(ApplicationChoices::key(),
                        R"({"mode":"only","excluded":[],"included":["mpv"],"names":{"mpv":3},"extra":true})");
    // The number given as mpv's name costs that name only, and the unknown key "extra" does not
    // make the record invalid.
    auto read = ApplicationChoices::read(preferences);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->included, QSet<QString>{"mpv"});
    EXPECT_TRUE(read->names.isEmpty());
}

}  // namespace
}  // namespace veltrane
