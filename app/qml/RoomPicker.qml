// Placeholder until this view is built.
import QtQuick
import QtQuick.Controls

Item {
    property int selection
    implicitWidth: 320
    implicitHeight: 60
    Label { anchors.centerIn: parent; text: "RoomPicker"; opacity: 0.5 }
}
