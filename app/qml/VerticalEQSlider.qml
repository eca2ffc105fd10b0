// SPDX-License-Identifier: GPL-3.0-or-later
// One equaliser band's fader: −6 to +6 dB in whole steps. It writes the band
// alone while it is dragged, so the other bands are never rewritten from a
// stale copy, and follows the curve when a preset or a profile changes it.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Veltrane.Shell

Slider {
    id: fader
    required property AudioRoute route
    required property int band
    // Spoken by screen readers ("1 kilohertz").
    required property string label

    readonly property real gain: band >= 0 && band < route.eq.length ? route.eq[band] : 0

    orientation: Qt.Vertical
    from: -6
    to: 6
    stepSize: 1
    snapMode: Slider.SnapAlways
    live: true
    // Interaction sets the value from C++, which keeps this binding.
    value: gain
    implicitWidth: 30
    implicitHeight: 108
    padding: 0

    Accessible.name: label

    // One tick per whole decibel, beside the groove where the handle's centre stops.
    Repeater {
        model: 13
        delegate: Rectangle {
            required property int index
            readonly property real travel: fader.availableHeight - (fader.handle ? fader.handle.height : 0)
            x: fader.width - width - 1
            y: fader.topPadding + (fader.handle ? fader.handle.height / 2 : 0) + Math.round(index * travel / 12)
            width: index === 6 ? 6 : 4
            height: 1
            color: Theme.darkSecondaryText
            opacity: index === 6 ? 0.9 : 0.5
        }
    }
    // Where the keyboard is: Fusion's own mark on the handle is faint on the dark card.
    Rectangle {
        objectName: "focusRing"
        anchors.fill: parent
        anchors.margins: -2
        radius: 4
        color: "transparent"
        border.width: 1.5
        border.color: Theme.studioMint
        visible: fader.visualFocus
    }
    onMoved: {
        if (value !== gain) route.setEqBand(band, value)
    }
}
