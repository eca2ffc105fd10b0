// One equaliser band's fader: −6 to +6 dB in whole steps. It writes the band
// alone while it is dragged, so the other bands are never rewritten from a
// stale copy, and follows the curve when a preset or a profile changes it.
import QtQuick
import QtQuick.Controls

Slider {
    id: fader
    property var route
    property int band
    // Spoken by screen readers ("1 kilohertz").
    property string label

    readonly property real gain: route && band >= 0 && band < route.eq.length ? route.eq[band] : 0

    orientation: Qt.Vertical
    from: -6
    to: 6
    stepSize: 1
    snapMode: Slider.SnapAlways
    live: true
    // Interaction sets the value from C++, which keeps this binding.
    value: gain
    implicitWidth: 30
    implicitHeight: 108
    padding: 0

    Accessible.name: label
    onMoved: {
        if (route && value !== gain) route.setEqBand(band, value)
    }
}
