// Placeholder until this view is built.
import QtQuick
import QtQuick.Controls

Item {
    property string title
    property string subtitle
    implicitWidth: 320
    implicitHeight: 60
    Label { anchors.centerIn: parent; text: "PageTitle"; opacity: 0.5 }
}
