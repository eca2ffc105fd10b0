// SPDX-License-Identifier: GPL-3.0-or-later
// The amplification slider of the panel and the sound page: 100 to 300 %
// in steps of 5, written to the route as it moves, with a ring while the
// keyboard is on it (Fusion's own mark on the handle is faint beside the
// tinted groove).
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Veltrane.Shell

Slider {
    id: slider
    objectName: "amplificationSlider"
    required property AudioRoute route

    from: 100
    to: 300
    stepSize: 5
    snapMode: Slider.SnapAlways
    value: route.amplification
    Accessible.name: qsTr("Amplification")
    onMoved: route.amplification = value

    Rectangle {
        objectName: "focusRing"
        anchors.fill: parent
        anchors.margins: -2
        radius: 4
        color: "transparent"
        border.width: 1.5
        border.color: Theme.studioMint
        visible: slider.visualFocus
    }
}
