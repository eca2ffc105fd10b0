// SPDX-License-Identifier: GPL-3.0-or-later
#include "eq_preset_catalogue.h"

namespace veltrane {

namespace {

// Holds the equaliser presets as grouped ten-gain curves and works out which name fits a given
// curve. The table is built on first use and then kept, so lookup by name, naming of a curve and
// the check mark all read the same lists. Going from name to gains is a search for equal text;
// going from gains to name compares the numbers, with the flat and custom names covering curves
// that match no entry. Nothing here remembers a selection: the answer is derived each time from
// the gains passed in.
QList<EQPresetGroup> buildCatalogue() {
    using G = QList<double>;
    // QT_TRANSLATE_NOOP only marks a text for the translation tools and leaves it unchanged, so
    // the stored names are the English source texts and lookups compare against those. Order
    // matters as well: searches run from top to bottom and stop at the first hit, so moving an
    // entry can change which name wins if two curves are equal.
    return {
        {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Bass & Tone")),
         {
             {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Bass Boost")), G{4, 6, 5, 2, 0, 0, 0, 0, 0, 0}},
             {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Deep Bass")), G{6, 5, 2, 0, 0, 0, 0, 0, 0, 0}},
             {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Tight Bass")), G{0, 3, 4, -1, -2, 0, 0, 0, 0, 0}},
             {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Bass Reducer")), G{-6, -5, -3, -2, 0, 0, 0, 0, 0, 0}},
             {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Warm")), G{1, 2, 3, 2, 1, 0, -1, -1, -2, -2}},
             {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Bright")), G{-1, -1, 0, 0, 0, 0, 1, 2, 4, 3}},
             {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Treble Softener")), G{0, 0, 0, 0, 0, 0, 0, -1, -3, -4}},
             {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Midrange Focus")), G{-2, -2, -1, 0, 2, 3, 3, 1, -1, -2}},
             {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Loudness Curve")), G{3, 4, 2, 0, -1, -1, 0, 1, 3, 3}},
         }},
        {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Music Genres")),
         {
             {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Pop")), G{2, 3, 2, 0, -1, 1, 2, 2, 1, 1}},
             {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Country")), G{0, 1, 2, 1, 0, 1, 2, 3, 2, 0}},
             {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "R&B")), G{4, 4, 3, 1, 0, -1, 1, 2, 2, 1}},
             {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Hip-Hop")), G{5, 5, 3, 0, -1, 0, 1, 2, 1, 0}},
             {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Rock")), G{3, 3, 2, 0, -1, 0, 2, 3, 2, 1}},
             {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Metal")), G{3, 4, 1, -2, -2, 0, 3, 3, 1, 0}},
             {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Jazz")), G{2, 2, 1, 1, 0, 1, 1, 2, 2, 1}},
             {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Classical")), G{1, 1, 0, 0, 0, 0, 1, 2, 2, 1}},
             {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Dance")), G{4, 4, 2, 0, -1, -1, 1, 2, 3, 2}},
             {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "House")), G{4, 5, 2, -1, -1, 0, 1, 1, 2, 1}},
             {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Techno")), G{5, 4, 1, -1, -2, 0, 1, 2, 2, 1}},
             {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Drum & Bass")), G{5, 4, 2, -1, 0, 0, 1, 2, 3, 1}},
             {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Acoustic")), G{0, 0, 1, 2, 1, 0, 1, 2, 1, 0}},
             {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Folk")), G{-1, 0, 1, 2, 1, 1, 2, 1, 0, 0}},
             {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Reggae")), G{3, 5, 4, 1, -1, 0, 1, 1, 0, 0}},
             {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Blues")), G{1, 2, 2, 1, 1, 2, 1, 0, 0, -1}},
             {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Soul")), G{2, 3, 2, 1, 1, 1, 2, 1, 0, 0}},
             {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Gospel")), G{2, 2, 1, 0, 1, 2, 3, 2, 1, 0}},
             {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Afrobeats")), G{4, 4, 2, 0, -1, 0, 2, 2, 2, 1}},
             {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Amapiano")), G{6, 5, 3, 0, -1, -1, 1, 1, 2, 1}},
             {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Latin")), G{2, 3, 2, 0, 0, 1, 2, 3, 2, 1}},
             {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Ambient")), G{1, 1, 0, 0, -1, -1, 0, 1, 2, 2}},
             {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Lo-Fi")), G{1, 2, 2, 1, 0, 0, -1, -2, -3, -4}},
             {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Disco")), G{2, 4, 2, 0, -1, 1, 2, 2, 3, 2}},
         }},
        {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Voice & Screen")),
         {
             {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Spoken Word")), G{-4, -3, -2, 0, 1, 2, 3, 2, 0, -1}},
             {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Podcast")), G{-5, -4, -2, -1, 1, 3, 4, 2, -1, -2}},
             {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Dialogue Clarity")), G{-4, -3, -1, -1, 0, 2, 4, 3, 0, -1}},
             {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Audiobook")), G{-3, -2, -1, 0, 1, 2, 2, 1, -1, -2}},
             {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Cinema")), G{4, 3, 1, 0, -1, 1, 2, 2, 1, 1}},
             {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Gaming")), G{-2, -1, 0, 0, 1, 2, 3, 3, 1, 0}},
             {QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Late Night EQ")), G{-5, -4, -2, -1, 0, 1, 2, 1, -1, -2}},
         }},
    };
}

}  // namespace

// This name stands outside the groups, so looking it up with preset() gives null; a caller has to
// handle the flat curve itself.
const QString& EQPresetCatalogue::flatName() {
    static const QString name = QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Flat"));
    return name;
}

// The fallback result of selectedName(). Like the flat name it has no gains stored with it, and
// preset() returns null for it.
const QString& EQPresetCatalogue::customName() {
    static const QString name = QStringLiteral(QT_TRANSLATE_NOOP("EQPresetCatalogue", "Custom"));
    return name;
}

// The function-local static is initialised once, even if threads race to the first call. Since the
// list is const and lives until program exit, references and pointers into it stay valid between
// calls.
const QList<EQPresetGroup>& EQPresetCatalogue::groups() {
    static const QList<EQPresetGroup> catalogue = buildCatalogue();
    return catalogue;
}

// Matches the whole name, case included. The returned pointer aims into the static catalogue, so
// the caller must not delete it.
const EQPreset* EQPresetCatalogue::preset(const QString& name) {
    for (const EQPresetGroup& group : groups())
        for (const EQPreset& p : group.presets)
            if (p.name == name) return &p;
    return nullptr;
}

// The comparison is exact, with no tolerance: a gain of 3.999 does not match 4. The presets use
// whole numbers, which a double holds exactly. The length check comes first because the loop
// indexes b by the size of a.
bool EQPresetCatalogue::same(const QList<double>& a, const QList<double>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i])) return false;  // NaN compares unequal to everything
    return true;
}

// Length is not checked, so five zeros are as flat as ten. Negative zero passes too, while NaN
// fails the equality and makes the curve not flat.
bool EQPresetCatalogue::isFlat(const QList<double>& eq) {
    for (double gain : eq)
        if (!(gain == 0.0)) return false;
    return true;
}

// For example, {4, 6, 5, 2, 0, 0, 0, 0, 0, 0} gives "Bass Boost"; change the first gain to 4.5 and
// no entry matches, so the result is "Custom".
QString EQPresetCatalogue::selectedName(const QList<double>& eq) {
    // Tested before the search because no catalogue entry is all zeros; without this step a flat
    // or empty curve would end up as "Custom".
    if (isFlat(eq)) return flatName();
    for (const EQPresetGroup& group : groups())
        for (const EQPreset& p : group.presets)
            if (same(p.gains, eq)) return p.name;
    return customName();
}

// Looks at this one entry only, without the first-match rule of selectedName(): two presets with
// equal gains would both be marked.
bool EQPresetCatalogue::marked(const EQPreset& preset, const QList<double>& eq) {
    return same(preset.gains, eq);
}

}  // namespace veltrane
