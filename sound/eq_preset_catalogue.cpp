// SPDX-License-Identifier: GPL-3.0-or-later
#include "eq_preset_catalogue.h"

namespace veltrane {

namespace {

QList<EQPresetGroup> buildCatalogue() {
    using G = QList<double>;
    return {
        {QStringLiteral("Bass & Tone"),
         {
             {QStringLiteral("Bass Boost"), G{4, 6, 5, 2, 0, 0, 0, 0, 0, 0}},
             {QStringLiteral("Deep Bass"), G{6, 5, 2, 0, 0, 0, 0, 0, 0, 0}},
             {QStringLiteral("Tight Bass"), G{0, 3, 4, -1, -2, 0, 0, 0, 0, 0}},
             {QStringLiteral("Bass Reducer"), G{-6, -5, -3, -2, 0, 0, 0, 0, 0, 0}},
             {QStringLiteral("Warm"), G{1, 2, 3, 2, 1, 0, -1, -1, -2, -2}},
             {QStringLiteral("Bright"), G{-1, -1, 0, 0, 0, 0, 1, 2, 4, 3}},
             {QStringLiteral("Treble Softener"), G{0, 0, 0, 0, 0, 0, 0, -1, -3, -4}},
             {QStringLiteral("Midrange Focus"), G{-2, -2, -1, 0, 2, 3, 3, 1, -1, -2}},
             {QStringLiteral("Loudness Curve"), G{3, 4, 2, 0, -1, -1, 0, 1, 3, 3}},
         }},
        {QStringLiteral("Music Genres"),
         {
             {QStringLiteral("Pop"), G{2, 3, 2, 0, -1, 1, 2, 2, 1, 1}},
             {QStringLiteral("Country"), G{0, 1, 2, 1, 0, 1, 2, 3, 2, 0}},
             {QStringLiteral("R&B"), G{4, 4, 3, 1, 0, -1, 1, 2, 2, 1}},
             {QStringLiteral("Hip-Hop"), G{5, 5, 3, 0, -1, 0, 1, 2, 1, 0}},
             {QStringLiteral("Rock"), G{3, 3, 2, 0, -1, 0, 2, 3, 2, 1}},
             {QStringLiteral("Metal"), G{3, 4, 1, -2, -2, 0, 3, 3, 1, 0}},
             {QStringLiteral("Jazz"), G{2, 2, 1, 1, 0, 1, 1, 2, 2, 1}},
             {QStringLiteral("Classical"), G{1, 1, 0, 0, 0, 0, 1, 2, 2, 1}},
             {QStringLiteral("Dance"), G{4, 4, 2, 0, -1, -1, 1, 2, 3, 2}},
             {QStringLiteral("House"), G{4, 5, 2, -1, -1, 0, 1, 1, 2, 1}},
             {QStringLiteral("Techno"), G{5, 4, 1, -1, -2, 0, 1, 2, 2, 1}},
             {QStringLiteral("Drum & Bass"), G{5, 4, 2, -1, 0, 0, 1, 2, 3, 1}},
             {QStringLiteral("Acoustic"), G{0, 0, 1, 2, 1, 0, 1, 2, 1, 0}},
             {QStringLiteral("Folk"), G{-1, 0, 1, 2, 1, 1, 2, 1, 0, 0}},
             {QStringLiteral("Reggae"), G{3, 5, 4, 1, -1, 0, 1, 1, 0, 0}},
             {QStringLiteral("Blues"), G{1, 2, 2, 1, 1, 2, 1, 0, 0, -1}},
             {QStringLiteral("Soul"), G{2, 3, 2, 1, 1, 1, 2, 1, 0, 0}},
             {QStringLiteral("Gospel"), G{2, 2, 1, 0, 1, 2, 3, 2, 1, 0}},
             {QStringLiteral("Afrobeats"), G{4, 4, 2, 0, -1, 0, 2, 2, 2, 1}},
             {QStringLiteral("Amapiano"), G{6, 5, 3, 0, -1, -1, 1, 1, 2, 1}},
             {QStringLiteral("Latin"), G{2, 3, 2, 0, 0, 1, 2, 3, 2, 1}},
             {QStringLiteral("Ambient"), G{1, 1, 0, 0, -1, -1, 0, 1, 2, 2}},
             {QStringLiteral("Lo-Fi"), G{1, 2, 2, 1, 0, 0, -1, -2, -3, -4}},
             {QStringLiteral("Disco"), G{2, 4, 2, 0, -1, 1, 2, 2, 3, 2}},
         }},
        {QStringLiteral("Voice & Screen"),
         {
             {QStringLiteral("Spoken Word"), G{-4, -3, -2, 0, 1, 2, 3, 2, 0, -1}},
             {QStringLiteral("Podcast"), G{-5, -4, -2, -1, 1, 3, 4, 2, -1, -2}},
             {QStringLiteral("Dialogue Clarity"), G{-4, -3, -1, -1, 0, 2, 4, 3, 0, -1}},
             {QStringLiteral("Audiobook"), G{-3, -2, -1, 0, 1, 2, 2, 1, -1, -2}},
             {QStringLiteral("Cinema"), G{4, 3, 1, 0, -1, 1, 2, 2, 1, 1}},
             {QStringLiteral("Gaming"), G{-2, -1, 0, 0, 1, 2, 3, 3, 1, 0}},
             {QStringLiteral("Late Night EQ"), G{-5, -4, -2, -1, 0, 1, 2, 1, -1, -2}},
         }},
    };
}

}  // namespace

const QString& EQPresetCatalogue::flatName() {
    static const QString name = QStringLiteral("Flat");
    return name;
}

const QString& EQPresetCatalogue::customName() {
    static const QString name = QStringLiteral("Custom");
    return name;
}

const QList<EQPresetGroup>& EQPresetCatalogue::groups() {
    static const QList<EQPresetGroup> catalogue = buildCatalogue();
    return catalogue;
}

const EQPreset* EQPresetCatalogue::preset(const QString& name) {
    for (const EQPresetGroup& group : groups())
        for (const EQPreset& p : group.presets)
            if (p.name == name) return &p;
    return nullptr;
}

bool EQPresetCatalogue::same(const QList<double>& a, const QList<double>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i])) return false;  // NaN compares unequal to everything
    return true;
}

bool EQPresetCatalogue::isFlat(const QList<double>& eq) {
    for (double gain : eq)
        if (!(gain == 0.0)) return false;
    return true;
}

QString EQPresetCatalogue::selectedName(const QList<double>& eq) {
    if (isFlat(eq)) return flatName();
    for (const EQPresetGroup& group : groups())
        for (const EQPreset& p : group.presets)
            if (same(p.gains, eq)) return p.name;
    return customName();
}

bool EQPresetCatalogue::marked(const EQPreset& preset, const QList<double>& eq) {
    return same(preset.gains, eq);
}

}  // namespace veltrane
