// SPDX-License-Identifier: GPL-3.0-or-later
// The radio page: the station directory, then a field that opens a typed
// stream address with the player.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Veltrane.Shell
import QtQuick.Layouts

ColumnLayout {
    id: root
    objectName: "radioView"
    required property AudioPlayer player
    required property StationDirectory directory

    readonly property string address: player ? player.address : ""

    spacing: 22

    PageTitle {
        Layout.fillWidth: true
        title: qsTr("Radio")
        subtitle: qsTr("Browse live stations or open your own stream.")
    }

    StationDirectoryPanel {
        Layout.fillWidth: true
        player: root.player
        directory: root.directory
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: palette.mid
    }

    Label {
        text: qsTr("Open a stream")
        font.pointSize: Theme.headingSize
        font.weight: Font.DemiBold
    }

    RowLayout {
        objectName: "streamRow"
        Layout.fillWidth: true
        spacing: 8

        TextField {
            objectName: "streamAddressField"
            Layout.fillWidth: true
            placeholderText: qsTr("Direct HTTPS audio or HLS URL")
            Accessible.name: placeholderText
            selectByMouse: true
            inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
            text: root.address
            onTextEdited: root.player.address = text
            // Return opens even a blank address, so the player can say what it needs.
            onAccepted: root.player.openStream(root.player.address)
        }
        PushButton {
            objectName: "playStreamButton"
            text: qsTr("Play Stream")
            enabled: root.address.trim() !== ""
            onClicked: root.player.openStream(root.player.address)
        }
    }
}
