// SPDX-License-Identifier: GPL-3.0-or-later
// A push button of the one family the views use, with an optional symbol
// before its title; `prominent` fills it with the accent for a page's main action.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Button {
    id: control
    property string symbol
    property bool prominent: false
    // Its title takes more lines where the button is given less than its width.
    property bool wraps: false

    // Disabled: the text colour at a strength that stays legible on the window.
    readonly property color foreground: !enabled ? Theme.disabledText(palette.active.buttonText)
                                      : prominent ? palette.highlightedText : palette.buttonText

    padding: 4
    leftPadding: Theme.buttonPadding
    rightPadding: Theme.buttonPadding
    implicitHeight: Math.max(Theme.buttonHeight, implicitContentHeight + topPadding + bottomPadding)

    contentItem: RowLayout {
        spacing: 6
        Symbol {
            visible: control.symbol !== ""
            name: control.symbol
            size: 16
            color: control.foreground
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: control.text
            font: control.font
            color: control.foreground
            wrapMode: control.wraps ? Text.Wrap : Text.NoWrap
        }
    }

    background: ButtonFace {
        control: control
        prominent: control.prominent
    }
}
