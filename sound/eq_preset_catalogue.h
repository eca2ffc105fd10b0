// SPDX-License-Identifier: GPL-3.0-or-later
// The fixed catalogue of named equaliser curves behind the preset menus, and
// the rule that names the current curve.
#pragma once

#include <QList>
#include <QString>

namespace veltrane {

struct EQPreset {
    QString name;
    QList<double> gains;  // decibels, bands 31 Hz … 16 kHz, lowest first
};

struct EQPresetGroup {
    QString name;
    QList<EQPreset> presets;
};

class EQPresetCatalogue {
public:
    static const QString& flatName();    // "Flat"
    static const QString& customName();  // "Custom"

    // Built once, never changes: Bass & Tone, Music Genres, Voice & Screen.
    static const QList<EQPresetGroup>& groups();
    // The preset called `name`, or null.
    static const EQPreset* preset(const QString& name);

    // Same length and every pair numerically equal; NaN equals nothing.
    static bool same(const QList<double>& a, const QList<double>& b);
    // True when every gain is exactly 0 (an empty curve counts as flat).
    static bool isFlat(const QList<double>& eq);
    // "Flat", the first preset equal to `eq` in menu order, or "Custom".
    static QString selectedName(const QList<double>& eq);
    // Whether a preset entry carries the check mark for `eq`; "Flat" never does.
    static bool marked(const EQPreset& preset, const QList<double>& eq);
};

}  // namespace veltrane
