// SPDX-License-Identifier: GPL-3.0-or-later
// The sound page's equaliser (preset menu, ten faders, input and output
// levels) and soundstage (room, surround, motion) sections.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Veltrane.Shell
import QtQuick.Layouts

ColumnLayout {
    id: panel
    objectName: "effectsPanel"
    required property AudioRoute route
    // One label per band, lowest first.
    property var frequencies: ["31", "63", "125", "250", "500", "1k", "2k", "4k", "8k", "16k"]

    spacing: 12

    // "%+.0f dB": the sign always shown (also for −0), halves rounded to even as printf does.
    function gainText(gain) {
        if (isNaN(gain)) return "nan dB"
        const negative = gain < 0 || (gain === 0 && 1 / gain < 0)
        const magnitude = Math.abs(gain)
        if (!isFinite(magnitude)) return (negative ? "-" : "+") + "inf dB"
        let whole = Math.floor(magnitude)
        const rest = magnitude - whole
        if (rest > 0.5 || (rest === 0.5 && whole % 2 === 1)) whole += 1
        return (negative ? "-" : "+") + whole + " dB"
    }

    // "1k" → "1 kilohertz", "31" → "31 hertz".
    function spokenLabel(label) {
        return label.endsWith("k") ? qsTr("%1 kilohertz").arg(label.slice(0, -1)) : qsTr("%1 hertz").arg(label)
    }

    // A peak level on the 60 dB scale, in single precision as the meters are:
    // −60 dBFS or below is empty, 0 dBFS or above full.
    function levelValue(peak) {
        let p = Math.fround(peak)
        if (!(p > Math.fround(0.000001))) p = Math.fround(0.000001)
        const dB = Math.fround(20 * Math.fround(Math.log10(p)))
        const value = Math.fround((dB + 60) / 60)
        return Math.min(1, Math.max(0, value))
    }

    component LevelBar: RowLayout {
        id: bar
        property string name
        property real peak
        property string meterName
        property string spokenName
        spacing: 6
        Label {
            text: bar.name
            font.pointSize: Theme.captionSize
            color: Theme.darkSecondaryText
        }
        ProgressBar {
            id: meter
            objectName: bar.meterName
            Layout.fillWidth: true
            from: 0
            to: 1
            value: panel.levelValue(bar.peak)
            Accessible.name: bar.spokenName
            implicitHeight: 6
            background: Rectangle {
                implicitWidth: 80
                implicitHeight: 6
                radius: 3
                color: Qt.rgba(1, 1, 1, 0.1)
            }
            contentItem: Item {
                implicitHeight: 6
                Rectangle {
                    width: meter.visualPosition * parent.width
                    height: parent.height
                    radius: 3
                    color: Theme.studioMint
                }
            }
        }
    }

    Rectangle {
        objectName: "equalizerSection"
        Layout.fillWidth: true
        implicitWidth: equalizer.implicitWidth + 32
        implicitHeight: equalizer.implicitHeight + 32
        radius: 13
        color: Theme.studioSurface

        ColumnLayout {
            id: equalizer
            anchors.fill: parent
            anchors.margins: 16
            spacing: 14

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Symbol {
                    name: "slider.vertical.3"
                    size: 17
                    color: Theme.darkText
                }
                Label {
                    text: qsTr("Equalizer")
                    font.pointSize: Theme.headingSize
                    font.weight: Font.DemiBold
                }
                Item { Layout.fillWidth: true }
                EQPresetMenu {
                    objectName: "eqPresetMenu"
                    route: panel.route
                }
            }

            // Its width is the faders' row's, so each band's centre lies under its fader.
            EqualiserCurve {
                Layout.fillWidth: true
                Layout.preferredHeight: 84
                route: panel.route
            }

            RowLayout {
                objectName: "faders"
                Layout.fillWidth: true
                spacing: 3
                Repeater {
                    model: panel.frequencies.length
                    delegate: ColumnLayout {
                        id: bandColumn
                        required property int index
                        readonly property string frequency: panel.frequencies[bandColumn.index]
                        objectName: "band" + bandColumn.index
                        // Equal shares of the row, however wide.
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.maximumWidth: Infinity
                        spacing: 7
                        Label {
                            objectName: "faderValue" + bandColumn.index
                            Layout.alignment: Qt.AlignHCenter
                            text: panel.gainText(bandColumn.index < panel.route.eq.length ? panel.route.eq[bandColumn.index] : 0)
                            font.pointSize: Theme.captionSize
                            color: Theme.studioMint
                        }
                        VerticalEQSlider {
                            objectName: "fader" + bandColumn.index
                            Layout.alignment: Qt.AlignHCenter
                            Layout.preferredWidth: 30
                            Layout.preferredHeight: 108
                            route: panel.route
                            band: bandColumn.index
                            label: panel.spokenLabel(bandColumn.frequency)
                        }
                        Label {
                            objectName: "bandLabel" + bandColumn.index
                            Layout.alignment: Qt.AlignHCenter
                            text: bandColumn.frequency
                            font.pointSize: Theme.captionSize
                            font.weight: Font.Medium
                            color: Theme.darkSecondaryText
                        }
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 14
                LevelBar {
                    objectName: "inLevelRow"
                    Layout.fillWidth: true
                    name: qsTr("In")
                    spokenName: qsTr("In signal")
                    peak: panel.route.inputPeak
                    meterName: "inLevel"
                }
                LevelBar {
                    objectName: "outLevelRow"
                    Layout.fillWidth: true
                    name: qsTr("Out")
                    spokenName: qsTr("Out signal")
                    peak: panel.route.outputPeak
                    meterName: "outLevel"
                }
            }
        }
    }

    Rectangle {
        id: soundstage
        objectName: "soundstageSection"
        Layout.fillWidth: true
        readonly property real controlsWidth: roomRow.implicitWidth + surroundSwitch.implicitWidth
            + motionSwitch.implicitWidth + 2 * 14
        // The controls move under the title, and wrap, when one row would not fit.
        readonly property bool oneRow: width - 32 >= title.implicitWidth + 14 + controlsWidth
        implicitWidth: title.implicitWidth + 14 + controlsWidth + 32
        implicitHeight: stage.implicitHeight + 32
        radius: 13
        color: Theme.studioSurface

        GridLayout {
            id: stage
            anchors.fill: parent
            anchors.margins: 16
            columns: soundstage.oneRow ? 3 : 1
            columnSpacing: 14
            rowSpacing: 12

            RowLayout {
                id: title
                spacing: 8
                Symbol {
                    name: "waveform.path"
                    size: 17
                    color: Theme.darkText
                }
                Label {
                    text: qsTr("Soundstage")
                    font.pointSize: Theme.headingSize
                    font.weight: Font.DemiBold
                }
            }
            Item {
                visible: soundstage.oneRow
                Layout.fillWidth: true
            }
            Flow {
                id: controls
                // One height for all, so each line of the flow is centred.
                readonly property real lineHeight: Math.max(roomRow.implicitHeight, surroundSwitch.implicitHeight,
                                                            motionSwitch.implicitHeight)
                Layout.fillWidth: !soundstage.oneRow
                Layout.preferredWidth: soundstage.oneRow ? soundstage.controlsWidth : -1
                spacing: 14
                RowLayout {
                    id: roomRow
                    height: controls.lineHeight
                    spacing: 8
                    Label {
                        objectName: "roomTitle"
                        text: qsTr("Room")
                        font.pointSize: Theme.controlSize
                    }
                    RoomPicker {
                        id: roomPicker
                        objectName: "roomPicker"
                    }
                }
                // A Binding element, which the picker's own write on a pick cannot cut.
                Binding {
                    target: roomPicker
                    property: "selection"
                    value: panel.route.room
                }
                Connections {
                    target: roomPicker
                    ignoreUnknownSignals: true
                    function onPicked(room) { panel.route.room = room }
                }
                PillSwitch {
                    id: surroundSwitch
                    objectName: "surroundSwitch"
                    height: controls.lineHeight
                    text: qsTr("3D Surround")
                    checked: panel.route.surround
                    onToggled: panel.route.surround = checked
                }
                PillSwitch {
                    id: motionSwitch
                    objectName: "motionSwitch"
                    height: controls.lineHeight
                    text: qsTr("4D Motion")
                    checked: panel.route.motion
                    onToggled: panel.route.motion = checked
                }
            }
        }
    }
}
