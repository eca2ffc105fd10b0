// Placeholder until this view is built.
import QtQuick
import QtQuick.Controls

Item {
    property var route
    property var player
    property var services
    implicitWidth: 320
    implicitHeight: 60
    Label { anchors.centerIn: parent; text: "RouteMenu"; opacity: 0.5 }
}
