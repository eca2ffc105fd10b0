// SPDX-License-Identifier: GPL-3.0-or-later
// A scroll bar whose handle keeps 3 : 1 on the window, light or dark (the
// style's was 1.1 : 1 on a dark one).
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls

ScrollBar {
    id: bar
    contentItem: Rectangle {
        implicitWidth: bar.interactive ? 8 : 4
        implicitHeight: bar.interactive ? 8 : 4
        radius: width / 2
        color: bar.pressed ? bar.palette.highlight : Theme.outline(bar.palette.active.windowText)
        opacity: bar.policy === ScrollBar.AlwaysOn || (bar.active && bar.size < 1.0) ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
    }
}
