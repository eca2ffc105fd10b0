#include <gtest/gtest.h>

#include <QSet>

#include <cmath>
#include <limits>

#include "eq_preset_catalogue.h"

namespace veltrane {
namespace {

TEST(EQPresetCatalogue, HoldsFortyPresetsInThreeGroupsInMenuOrder) {
    const auto& groups = EQPresetCatalogue::groups();
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].name, "Bass & Tone");
    EXPECT_EQ(groups[1].name, "Music Genres");
    EXPECT_EQ(groups[2].name, "Voice & Screen");
    EXPECT_EQ(groups[0].presets.size(), 9);
    EXPECT_EQ(groups[1].presets.size(), 24);
    EXPECT_EQ(groups[2].presets.size(), 7);
    EXPECT_EQ(groups[0].presets.front().name, "Bass Boost");
    EXPECT_EQ(groups[0].presets.back().name, "Loudness Curve");
    EXPECT_EQ(groups[1].presets.front().name, "Pop");
    EXPECT_EQ(groups[1].presets.back().name, "Disco");
    EXPECT_EQ(groups[2].presets.front().name, "Spoken Word");
    EXPECT_EQ(groups[2].presets.back().name, "Late Night EQ");
}

TEST(EQPresetCatalogue, EveryCurveIsTenWholeDecibelsWithinRangeNotFlatAndUnique) {
    QSet<QString> names;
    QList<QList<double>> curves;
    for (const auto& group : EQPresetCatalogue::groups()) {
        for (const auto& preset : group.presets) {
            SCOPED_TRACE(preset.name.toStdString());
            ASSERT_EQ(preset.gains.size(), 10);
            for (double g : preset.gains) {
                EXPECT_LE(std::abs(g), 6.0);
                EXPECT_EQ(g, std::round(g));
            }
            EXPECT_FALSE(EQPresetCatalogue::isFlat(preset.gains));
            for (const auto& other : curves) EXPECT_FALSE(EQPresetCatalogue::same(other, preset.gains));
            curves << preset.gains;
            names << preset.name;
            // Each curve names itself and only itself is marked.
            EXPECT_EQ(EQPresetCatalogue::selectedName(preset.gains), preset.name);
        }
    }
    EXPECT_EQ(names.size(), 40);
}

TEST(EQPresetCatalogue, SpotChecksOfTheTable) {
    const QList<std::pair<QString, QList<double>>> rows = {
        {"Tight Bass", {0, 3, 4, -1, -2, 0, 0, 0, 0, 0}},
        {"Midrange Focus", {-2, -2, -1, 0, 2, 3, 3, 1, -1, -2}},
        {"R&B", {4, 4, 3, 1, 0, -1, 1, 2, 2, 1}},
        {"Metal", {3, 4, 1, -2, -2, 0, 3, 3, 1, 0}},
        {"Amapiano", {6, 5, 3, 0, -1, -1, 1, 1, 2, 1}},
        {"Lo-Fi", {1, 2, 2, 1, 0, 0, -1, -2, -3, -4}},
        {"Podcast", {-5, -4, -2, -1, 1, 3, 4, 2, -1, -2}},
        {"Late Night EQ", {-5, -4, -2, -1, 0, 1, 2, 1, -1, -2}},
    };
    for (const auto& [name, gains] : rows) {
        const EQPreset* preset = EQPresetCatalogue::preset(name);
        ASSERT_NE(preset, nullptr) << name.toStdString();
        EXPECT_EQ(preset->gains, gains) << name.toStdString();
    }
}

TEST(EQPresetCatalogue, NamesTheCurveFlatCustomOrByExactComparison) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QList<double> deepBass = EQPresetCatalogue::preset("Deep Bass")->gains;
    QList<double> nudged = deepBass;
    nudged[3] += 0.5;
    QList<double> tiny = deepBass;
    tiny[9] = 1e-12;
    QList<double> nine = deepBass.mid(0, 9);
    QList<double> eleven = deepBass;
    eleven << 0;
    QList<double> withNaN = deepBass;
    withNaN[0] = nan;
    const struct {
        const char* what;
        QList<double> eq;
        QString name;
    } cases[] = {
        {"ten zeros", QList<double>(10, 0.0), "Flat"},
        {"negative zeros", QList<double>(10, -0.0), "Flat"},
        {"empty", {}, "Flat"},
        {"three zeros", QList<double>(3, 0.0), "Flat"},
        {"a NaN among zeros", {0, 0, 0, 0, nan, 0, 0, 0, 0, 0}, "Custom"},
        {"Deep Bass", deepBass, "Deep Bass"},
        {"one band moved by 0.5 dB", nudged, "Custom"},
        {"one band moved by a hair", tiny, "Custom"},
        {"nine entries", nine, "Custom"},
        {"eleven entries", eleven, "Custom"},
        {"a NaN in a preset", withNaN, "Custom"},
    };
    for (const auto& c : cases) EXPECT_EQ(EQPresetCatalogue::selectedName(c.eq), c.name) << c.what;
}

TEST(EQPresetCatalogue, OnlyTheMatchingPresetIsMarked) {
    const QList<double> deepBass = EQPresetCatalogue::preset("Deep Bass")->gains;
    int marked = 0;
    for (const auto& group : EQPresetCatalogue::groups())
        for (const auto& preset : group.presets) {
            EXPECT_FALSE(EQPresetCatalogue::marked(preset, QList<double>(10, 0.0)));
            if (EQPresetCatalogue::marked(preset, deepBass)) {
                ++marked;
                EXPECT_EQ(preset.name, "Deep Bass");
            }
        }
    EXPECT_EQ(marked, 1);
}

}  // namespace
}  // namespace veltrane
