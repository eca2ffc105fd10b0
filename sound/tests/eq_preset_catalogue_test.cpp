// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QSet>

#include <cmath>
#include <iterator>
#include <limits>

#include "eq_preset_catalogue.h"

namespace veltrane {
namespace {

// Checks the equalizer preset catalogue through its static functions, with no fixture or state
// shared between tests. Group sizes, boundary names and a full expected table pin down the data
// and its order, while general rules on length, range, uniqueness and non-flatness cover each
// curve. The remaining tests feed curves back into the lookup, so a gain list must lead to a
// preset name, Flat or Custom by exact comparison. Size checks that guard later indexing use
// ASSERT, which ends the test, and independent value checks use EXPECT so that one run reports
// several mismatches.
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
    // Holds just the curves already visited, so each pair is compared once and a preset is never
    // compared with itself.
    QList<QList<double>> curves;
    for (const auto& group : EQPresetCatalogue::groups()) {
        for (const auto& preset : group.presets) {
            SCOPED_TRACE(preset.name.toStdString());
            // A wrong length ends the whole test here, not just this iteration.
            ASSERT_EQ(preset.gains.size(), 10);
            for (double g : preset.gains) {
                // The bound applies to cuts as well as boosts: Bass Reducer's -6 and Deep Bass's 6
                // both sit exactly on the limit and pass.
                EXPECT_LE(std::abs(g), 6.0);
                EXPECT_EQ(g, std::round(g));
            }
            // An all-zero preset would be indistinguishable from the Flat state, so selectedName
            // could not report it by its own name.
            EXPECT_FALSE(EQPresetCatalogue::isFlat(preset.gains));
            // This must run before the curve is appended below, or every preset would match itself
            // and fail.
            for (const auto& other : curves) EXPECT_FALSE(EQPresetCatalogue::same(other, preset.gains));
            curves << preset.gains;
            names << preset.name;
            // Each curve names itself and only itself is marked.
            EXPECT_EQ(EQPresetCatalogue::selectedName(preset.gains), preset.name);
        }
    }
    // The set drops duplicates, so two presets sharing a name would leave 39 entries here even
    // though 40 were visited.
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
        // Lookup by name yields a pointer, and the null check has to stop the test before the
        // gains are read through it.
        const EQPreset* preset = EQPresetCatalogue::preset(name);
        ASSERT_NE(preset, nullptr) << name.toStdString();
        // Exact equality on doubles is sound here because small whole numbers are represented
        // without rounding.
        EXPECT_EQ(preset->gains, gains) << name.toStdString();
    }
}

TEST(EQPresetCatalogue, EveryPresetHasItsGroupNameAndCurveInMenuOrder) {
    // Rows follow menu order, group by group, because the loop below pairs them with presets by
    // position. Moving a preset in the catalogue means moving its row too.
    const struct {
        const char* group;
        const char* name;
        QList<double> gains;
    } table[] = {
        {"Bass & Tone", "Bass Boost", {4, 6, 5, 2, 0, 0, 0, 0, 0, 0}},
        {"Bass & Tone", "Deep Bass", {6, 5, 2, 0, 0, 0, 0, 0, 0, 0}},
        {"Bass & Tone", "Tight Bass", {0, 3, 4, -1, -2, 0, 0, 0, 0, 0}},
        {"Bass & Tone", "Bass Reducer", {-6, -5, -3, -2, 0, 0, 0, 0, 0, 0}},
        {"Bass & Tone", "Warm", {1, 2, 3, 2, 1, 0, -1, -1, -2, -2}},
        {"Bass & Tone", "Bright", {-1, -1, 0, 0, 0, 0, 1, 2, 4, 3}},
        {"Bass & Tone", "Treble Softener", {0, 0, 0, 0, 0, 0, 0, -1, -3, -4}},
        {"Bass & Tone", "Midrange Focus", {-2, -2, -1, 0, 2, 3, 3, 1, -1, -2}},
        {"Bass & Tone", "Loudness Curve", {3, 4, 2, 0, -1, -1, 0, 1, 3, 3}},
        {"Music Genres", "Pop", {2, 3, 2, 0, -1, 1, 2, 2, 1, 1}},
        {"Music Genres", "Country", {0, 1, 2, 1, 0, 1, 2, 3, 2, 0}},
        {"Music Genres", "R&B", {4, 4, 3, 1, 0, -1, 1, 2, 2, 1}},
        {"Music Genres", "Hip-Hop", {5, 5, 3, 0, -1, 0, 1, 2, 1, 0}},
        {"Music Genres", "Rock", {3, 3, 2, 0, -1, 0, 2, 3, 2, 1}},
        {"Music Genres", "Metal", {3, 4, 1, -2, -2, 0, 3, 3, 1, 0}},
        {"Music Genres", "Jazz", {2, 2, 1, 1, 0, 1, 1, 2, 2, 1}},
        {"Music Genres", "Classical", {1, 1, 0, 0, 0, 0, 1, 2, 2, 1}},
        {"Music Genres", "Dance", {4, 4, 2, 0, -1, -1, 1, 2, 3, 2}},
        {"Music Genres", "House", {4, 5, 2, -1, -1, 0, 1, 1, 2, 1}},
        {"Music Genres", "Techno", {5, 4, 1, -1, -2, 0, 1, 2, 2, 1}},
        {"Music Genres", "Drum & Bass", {5, 4, 2, -1, 0, 0, 1, 2, 3, 1}},
        {"Music Genres", "Acoustic", {0, 0, 1, 2, 1, 0, 1, 2, 1, 0}},
        {"Music Genres", "Folk", {-1, 0, 1, 2, 1, 1, 2, 1, 0, 0}},
        {"Music Genres", "Reggae", {3, 5, 4, 1, -1, 0, 1, 1, 0, 0}},
        {"Music Genres", "Blues", {1, 2, 2, 1, 1, 2, 1, 0, 0, -1}},
        {"Music Genres", "Soul", {2, 3, 2, 1, 1, 1, 2, 1, 0, 0}},
        {"Music Genres", "Gospel", {2, 2, 1, 0, 1, 2, 3, 2, 1, 0}},
        {"Music Genres", "Afrobeats", {4, 4, 2, 0, -1, 0, 2, 2, 2, 1}},
        {"Music Genres", "Amapiano", {6, 5, 3, 0, -1, -1, 1, 1, 2, 1}},
        {"Music Genres", "Latin", {2, 3, 2, 0, 0, 1, 2, 3, 2, 1}},
        {"Music Genres", "Ambient", {1, 1, 0, 0, -1, -1, 0, 1, 2, 2}},
        {"Music Genres", "Lo-Fi", {1, 2, 2, 1, 0, 0, -1, -2, -3, -4}},
        {"Music Genres", "Disco", {2, 4, 2, 0, -1, 1, 2, 2, 3, 2}},
        {"Voice & Screen", "Spoken Word", {-4, -3, -2, 0, 1, 2, 3, 2, 0, -1}},
        {"Voice & Screen", "Podcast", {-5, -4, -2, -1, 1, 3, 4, 2, -1, -2}},
        {"Voice & Screen", "Dialogue Clarity", {-4, -3, -1, -1, 0, 2, 4, 3, 0, -1}},
        {"Voice & Screen", "Audiobook", {-3, -2, -1, 0, 1, 2, 2, 1, -1, -2}},
        {"Voice & Screen", "Cinema", {4, 3, 1, 0, -1, 1, 2, 2, 1, 1}},
        {"Voice & Screen", "Gaming", {-2, -1, 0, 0, 1, 2, 3, 3, 1, 0}},
        {"Voice & Screen", "Late Night EQ", {-5, -4, -2, -1, 0, 1, 2, 1, -1, -2}},
    };
    // Runs on across group boundaries: the first group uses rows 0 to 8, so Pop is row 9 and
    // Spoken Word is row 33.
    qsizetype index = 0;
    for (const auto& group : EQPresetCatalogue::groups()) {
        for (const auto& preset : group.presets) {
            // Must precede the read below, since a catalogue with more presets than rows would
            // otherwise index past the end of the table.
            ASSERT_LT(index, qsizetype(std::size(table)));
            const auto& row = table[index++];
            SCOPED_TRACE(row.name);
            EXPECT_EQ(group.name, row.group);
            EXPECT_EQ(preset.name, row.name);
            EXPECT_EQ(preset.gains, row.gains);
        }
    }
    // Catches the opposite case, a catalogue that ends early: 39 presets would match their rows
    // and still leave the index one short of 40.
    EXPECT_EQ(index, qsizetype(std::size(table)));
}

TEST(EQPresetCatalogue, NamesTheCurveFlatCustomOrByExactComparison) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QList<double> deepBass = EQPresetCatalogue::preset("Deep Bass")->gains;
    // QList copies detach on write, so editing each variant leaves deepBass intact for the others.
    QList<double> nudged = deepBass;
    nudged[3] += 0.5;
    QList<double> tiny = deepBass;
    // Band 9 of Deep Bass is 0, so this differs by far less than anyone could hear. A comparison
    // with a tolerance would wrongly still report Deep Bass.
    tiny[9] = 1e-12;
    // Drops just the trailing 0, so the nine values left all agree with the preset and only the
    // length tells them apart.
    QList<double> nine = deepBass.mid(0, 9);
    QList<double> eleven = deepBass;
    eleven << 0;
    QList<double> withNaN = deepBass;
    // NaN compares unequal to everything, itself included, so this curve can match no preset.
    withNaN[0] = nan;
    // Flat depends on values and not on length, so empty and three-entry lists count as flat, and
    // -0.0 equals 0.0. A NaN must not pass as zero, which a test such as abs(g) > 0 would let
    // through.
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
            // A flat curve selects no preset, so nothing in the menu may be marked for it.
            EXPECT_FALSE(EQPresetCatalogue::marked(preset, QList<double>(10, 0.0)));
            if (EQPresetCatalogue::marked(preset, deepBass)) {
                ++marked;
                EXPECT_EQ(preset.name, "Deep Bass");
            }
        }
    // Without this count the test would also pass if no preset were ever marked, as the name check
    // above runs only on a match.
    EXPECT_EQ(marked, 1);
}

}  // namespace
}  // namespace veltrane
