// SPDX-License-Identifier: GPL-3.0-or-later
// The equaliser's curve over a light dB grid (±12 dB, lines at 0 and ±6),
// with the output's spectrum behind it; described as a whole to a screen reader.
pragma ComponentBehavior: Bound
import QtQuick
import Veltrane.Graphs

EqualiserGraph {
    id: graph
    objectName: "equaliserCurve"
    property var route
    // A SpectrumAnalyser, or null for no spectrum.
    property var spectrum: null

    gains: graph.route ? graph.route.eq : []
    sampleRate: graph.route ? graph.route.sampleRate : 0
    spectrumFrequencies: graph.spectrum ? graph.spectrum.frequencies : []
    spectrumLevels: graph.spectrum ? graph.spectrum.levels : []
    color: Theme.studioMint
    gridColor: Qt.rgba(1, 1, 1, 0.09)

    // One decimal, a true minus sign below 0 and a plus sign otherwise.
    function signedDecibels(value) {
        const rounded = Math.round(value * 10) / 10
        return (rounded < 0 ? "\u2212" : "+") + Math.abs(rounded).toFixed(1)
    }

    Accessible.role: Accessible.Graphic
    Accessible.name: qsTr("Equaliser curve, from %1 to %2 dB").arg(graph.signedDecibels(graph.lowest))
        .arg(graph.signedDecibels(graph.highest))
}
