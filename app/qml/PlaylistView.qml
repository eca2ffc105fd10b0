// Placeholder until this view is built.
import QtQuick
import QtQuick.Controls

Item {
    property var player
    implicitWidth: 320
    implicitHeight: 60
    Label { anchors.centerIn: parent; text: "PlaylistView"; opacity: 0.5 }
}
