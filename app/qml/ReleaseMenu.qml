// SPDX-License-Identifier: GPL-3.0-or-later
// The release menu: help, update checks and feedback, behind the
// "ellipsis.circle" symbol.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Veltrane.Shell

ToolButton {
    id: control
    objectName: "releaseMenu"
    required property ReleaseServices services
    // What "Veltrane Help" does; given by the host view.
    required property var openHelp
    readonly property alias menu: releaseMenu

    padding: 4
    contentItem: Symbol { name: "ellipsis.circle"; size: 18; color: control.palette.buttonText }
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: qsTr("Updates and feedback")
    onClicked: releaseMenu.opened ? releaseMenu.close() : releaseMenu.open()
    MenuFocus { control: control; menu: releaseMenu }

    Menu {
        id: releaseMenu
        objectName: "releasePopup"
        // Over its button, its right edge at the button's where the panel
        // leaves room for it; as wide as its longest entry.
        y: -height
        x: control.width - width
        readonly property real widestEntry: Theme.widestEntry(releaseMenu)
        width: Math.min(control.Window.width, Math.max(implicitBackgroundWidth, widestEntry))
        font.pointSize: Theme.controlSize

        MenuItem {
            objectName: "helpItem"
            text: qsTr("Veltrane Help")
            onTriggered: if (control.openHelp) control.openHelp()
        }
        MenuSeparator {}
        MenuItem {
            objectName: "checkForUpdatesItem"
            text: qsTr("Check for Updates…")
            onTriggered: if (control.services) control.services.checkForUpdates()
        }
        MenuItem {
            objectName: "automaticChecksItem"
            text: qsTr("Check for Updates Automatically")
            checkable: true
            checked: control.services ? control.services.checksEnabled : false
            enabled: control.services ? !control.services.available : false
            onToggled: if (control.services) control.services.checksEnabled = checked
        }
        MenuItem {
            id: automaticInstall
            objectName: "automaticInstallItem"
            text: qsTr("Install Updates Automatically")
            checkable: true
            checked: control.services ? control.services.automatic : false
            // Disabled, drawn in the palette's disabled colour as any menu entry.
            enabled: control.services ? control.services.available : false
            // Changing it has no effect: it always shows the services' value.
            onToggled: checked = Qt.binding(() => control.services ? control.services.automatic : false)
        }
        MenuSeparator {}
        MenuItem {
            objectName: "feedbackItem"
            text: qsTr("Send Feedback…")
            onTriggered: if (control.services) control.services.sendFeedback()
        }
    }
}
