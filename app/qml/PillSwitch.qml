// SPDX-License-Identifier: GPL-3.0-or-later
// The switch of the panel and the sound page: a pill in the tint when on, so
// on and off read at a glance on the dark scheme, with its title (if any)
// after it and a ring around the pill while it has the keyboard focus.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls

Switch {
    id: toggle
    padding: 0
    spacing: 8
    // The title's padding leaves room for the pill; the ring is drawn
    // outside, so the pill lines up with the controls above and below.
    implicitWidth: text !== "" ? implicitContentWidth : implicitIndicatorWidth
    implicitHeight: Math.max(implicitIndicatorHeight, implicitContentHeight)

    indicator: Rectangle {
        implicitWidth: 34
        implicitHeight: 19
        x: toggle.leftPadding
        y: toggle.topPadding + (toggle.availableHeight - height) / 2
        radius: height / 2
        color: toggle.checked ? Theme.studioMint : Theme.outline(toggle.palette.windowText)
        border.color: Qt.rgba(toggle.palette.windowText.r, toggle.palette.windowText.g, toggle.palette.windowText.b, 0.10)
        Rectangle {
            width: 15
            height: 15
            radius: 7.5
            y: 2
            x: toggle.checked ? parent.width - width - 2 : 2
            color: "#ffffff"
        }
        Rectangle {
            objectName: "focusRing"
            anchors.fill: parent
            anchors.margins: -2
            radius: height / 2
            color: "transparent"
            border.width: 1.5
            border.color: toggle.palette.windowText
            visible: toggle.visualFocus
        }
    }
    contentItem: Label {
        visible: toggle.text !== ""
        leftPadding: toggle.indicator.width + toggle.spacing
        verticalAlignment: Text.AlignVCenter
        text: toggle.text
        font: toggle.font
        color: toggle.palette.windowText
    }
    Accessible.name: text
}
