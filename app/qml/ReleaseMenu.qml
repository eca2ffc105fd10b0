// Placeholder until this view is built.
import QtQuick
import QtQuick.Controls

Item {
    property var services
    property var openHelp
    implicitWidth: 320
    implicitHeight: 60
    Label { anchors.centerIn: parent; text: "ReleaseMenu"; opacity: 0.5 }
}
