// SPDX-License-Identifier: GPL-3.0-or-later
// The room picker of the panel and the sound page: five rooms by number.
// `selection` shows the room; picking one writes its number to `selection`
// and emits `picked`. Hosts bind `selection` with a Binding element (which a
// pick cannot cut) and write the route's `room` when it changes.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls

ComboBox {
    id: picker
    objectName: "roomPicker"
    property int selection: 0
    signal picked(int room)

    model: [qsTr("Dry"), qsTr("Studio"), qsTr("Lounge"), qsTr("Hall"), qsTr("Empty Room")]
    currentIndex: selection
    // Its natural size: the widest room's name and the indicator.
    FontMetrics { id: metrics; font: picker.font }
    readonly property real widestRoom: Math.max(...model.map(name => Math.ceil(metrics.advanceWidth(name))))
    implicitWidth: widestRoom + leftPadding + rightPadding
    font.pointSize: Theme.controlSize
    // The same drop-down as the preset menu beside it.
    leftPadding: Theme.buttonPadding
    rightPadding: 6 + indicator.width + spacing
    spacing: 4
    implicitHeight: Theme.buttonHeight
    background: ButtonFace { control: picker }
    contentItem: Label {
        text: picker.displayText
        textFormat: Text.PlainText
        font: picker.font
        color: picker.palette.buttonText
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    indicator: Symbol {
        x: picker.width - width - 6
        y: (picker.height - height) / 2
        name: "chevron.up.chevron.down"
        size: 14
        color: picker.palette.buttonText
    }
    Accessible.name: qsTr("Room")
    // The box itself names the room; the style's text field inside it would
    // be read as a second, nameless control.
    Component.onCompleted: contentItem.Accessible.ignored = true
    onActivated: (index) => {
        selection = index
        picked(index)
    }
}
