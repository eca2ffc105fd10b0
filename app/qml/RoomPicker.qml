// The room picker of the panel and the sound page: five rooms by number.
// `selection` shows the room; picking one writes its number to `selection`
// and emits `picked`. Hosts bind `selection` with a Binding element (which a
// pick cannot cut) and write the route's `room` when it changes.
import QtQuick
import QtQuick.Controls

ComboBox {
    id: picker
    objectName: "roomPicker"
    property int selection: 0
    signal picked(int room)

    model: ["Dry", "Studio", "Lounge", "Hall", "Empty Room"]
    currentIndex: selection
    implicitContentWidthPolicy: ComboBox.WidestText
    // Its natural size: the widest room's name and the indicator.
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    font.pointSize: Theme.controlSize
    Accessible.name: "Room"
    onActivated: (index) => {
        selection = index
        picked(index)
    }
}
