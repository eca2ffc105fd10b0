// SPDX-License-Identifier: GPL-3.0-or-later
// A filled button in the accent colour for a page's main action, with an
// optional symbol before its title.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Button {
    id: control
    property string symbol

    // Disabled: the palette's disabled text colour, already dimmed, as other buttons draw.
    readonly property color foreground: enabled ? palette.highlightedText : palette.buttonText

    padding: 5
    leftPadding: 10
    rightPadding: 10

    contentItem: RowLayout {
        spacing: 6
        Symbol {
            visible: control.symbol !== ""
            name: control.symbol
            size: 16
            color: control.foreground
        }
        Label {
            text: control.text
            font: control.font
            color: control.foreground
        }
    }

    background: Rectangle {
        implicitWidth: 80
        implicitHeight: 24
        radius: 5
        color: !control.enabled ? Theme.quaternaryFill(control.palette.buttonText)
             : control.down ? Qt.darker(control.palette.highlight, 1.2)
             : control.hovered ? Qt.lighter(control.palette.highlight, 1.08)
             : control.palette.highlight
        border.width: control.visualFocus ? 2 : 0
        border.color: Qt.darker(control.palette.highlight, 1.4)
    }
}
