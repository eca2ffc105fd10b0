// Placeholder until this view is built.
import QtQuick
import QtQuick.Controls

Item {
    property var route
    property int band
    implicitWidth: 320
    implicitHeight: 60
    Label { anchors.centerIn: parent; text: "VerticalEQSlider"; opacity: 0.5 }
}
