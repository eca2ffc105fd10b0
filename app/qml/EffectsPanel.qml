// Placeholder until this view is built.
import QtQuick
import QtQuick.Controls

Item {
    property var route
    implicitWidth: 320
    implicitHeight: 60
    Label { anchors.centerIn: parent; text: "EffectsPanel"; opacity: 0.5 }
}
