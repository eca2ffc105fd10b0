// SPDX-License-Identifier: GPL-3.0-or-later
// The face of every push button and drop-down: filled with the palette's
// button colour (the accent when prominent) inside an outline that keeps
// 3 : 1 on the window; disabled, the outline alone; a ring for the keyboard.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T

Rectangle {
    id: face
    required property T.Control control
    property bool prominent: false
    readonly property bool down: control.down === true || control.pressed === true

    implicitWidth: Theme.grow(64)
    implicitHeight: Theme.buttonHeight
    radius: Theme.buttonRadius
    color: !control.enabled ? "transparent"
         : prominent ? (down ? Qt.darker(control.palette.highlight, 1.2)
                             : control.hovered ? Qt.lighter(control.palette.highlight, 1.08) : control.palette.highlight)
         : down ? Qt.darker(control.palette.button, 1.12)
         : control.hovered ? Qt.lighter(control.palette.button, 1.06) : control.palette.button
    border.width: control.visualFocus ? 2 : 1
    border.color: control.visualFocus ? (prominent ? Qt.darker(control.palette.highlight, 1.6) : control.palette.highlight)
                : prominent && control.enabled ? Qt.darker(control.palette.highlight, 1.25)
                : Theme.outline(control.palette.active.buttonText)
}
