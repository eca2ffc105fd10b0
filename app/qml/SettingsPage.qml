// SPDX-License-Identifier: GPL-3.0-or-later
// Settings: launch at login and following the output. The registration belongs to the desktop (the
// autostart entry) and the result line to the route, so the page keeps no
// state of its own.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Veltrane.Shell

ColumnLayout {
    id: settings
    required property AudioRoute route

    spacing: 16

    PageTitle {
        Layout.fillWidth: true
        title: qsTr("Settings")
        subtitle: qsTr("Choose how Veltrane starts.")
    }

    PushButton {
        objectName: "loginButton"
        // Read again whenever the page is shown or the window comes forward,
        // and after every press (each press sets the route's message).
        text: {
            settings.route.loginMessage
            settings.visible
            settings.Window.active
            return LoginItem.status() === LoginItem.Enabled ? qsTr("Disable launch at login") : qsTr("Enable launch at login")
        }
        onClicked: {
            const failure = LoginItem.status() === LoginItem.Enabled ? LoginItem.unregisterItem()
                                                                     : LoginItem.registerItem()
            settings.route.loginMessage = failure === ""
                ? qsTr("Login preference updated. Sound effects start automatically when Veltrane launches.")
                : failure
        }
    }

    Label {
        objectName: "loginMessage"
        Layout.fillWidth: true
        text: qsTranslate("AudioRoute", settings.route.loginMessage)
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pointSize: Theme.bodySize
        color: Theme.secondaryText(palette.windowText)
    }

    // Follow the output: effects start again by themselves on a new output.
    PillSwitch {
        objectName: "followOutputSwitch"
        text: qsTr("Keep effects on when the output changes")
        Accessible.name: text
        checked: settings.route.followOutput
        onToggled: settings.route.followOutput = checked
    }

    Label {
        objectName: "followOutputNote"
        Layout.fillWidth: true
        Layout.topMargin: -12
        text: qsTr("Veltrane starts its effects again on the new output, with the profile assigned to it.")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pointSize: Theme.bodySize
        color: Theme.secondaryText(palette.windowText)
    }

    Label {
        objectName: "playerNote"
        Layout.fillWidth: true
        text: qsTr("Player audio goes directly to your output. Sound Studio processes audio from other apps.")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pointSize: Theme.controlSize
        color: Theme.secondaryText(palette.windowText)
    }
}
