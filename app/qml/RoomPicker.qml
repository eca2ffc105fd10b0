// The room picker of the panel and the sound page: five rooms by number.
// `selection` shows the room; picking one emits `picked` with its number,
// which the host writes (usually to the route's `room`).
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
    font.pixelSize: Theme.calloutSize
    Accessible.name: "Room"
    onActivated: (index) => picked(index)
}
