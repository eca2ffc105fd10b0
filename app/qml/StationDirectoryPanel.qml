// Placeholder until this view is built.
import QtQuick
import QtQuick.Controls

Item {
    property var player
    property var directory
    implicitWidth: 320
    implicitHeight: 60
    Label { anchors.centerIn: parent; text: "StationDirectoryPanel"; opacity: 0.5 }
}
