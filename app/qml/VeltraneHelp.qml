// Placeholder until this view is built.
import QtQuick
import QtQuick.Controls

Item {
    implicitWidth: 320
    implicitHeight: 60
    Label { anchors.centerIn: parent; text: "VeltraneHelp"; opacity: 0.5 }
}
