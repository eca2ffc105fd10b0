// SPDX-License-Identifier: GPL-3.0-or-later
// The sheet of an imported headphone correction: the target and what the ten
// bands make of it, the largest and the mean error, and the choice to save it
// as a profile or not. Shown while the library holds a fitted correction.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Popup {
    id: sheet
    objectName: "correctionSheet"
    property var route
    property var library
    readonly property var correction: library ? library.correction : ({})
    readonly property bool pending: correction.name !== undefined
    readonly property var bandLabels: ["31", "63", "125", "250", "500", "1k", "2k", "4k", "8k", "16k"]

    function decibels(value) {
        return value.toLocaleString(Qt.locale(), "f", 1) + " dB"
    }
    function signedGain(value) {
        return (value > 0 ? "+" : value < 0 ? "\u2212" : "") + Math.abs(value)
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    // Fits the smallest window (760 wide) with room to spare.
    width: 520
    modal: true
    focus: true
    visible: pending
    padding: 20
    closePolicy: Popup.CloseOnEscape
    // Escape is Cancel: nothing is saved.
    onClosed: if (sheet.pending && sheet.library) sheet.library.cancelCorrection()

    palette.window: Theme.studioSurface
    background: Rectangle {
        radius: 13
        color: Theme.studioSurface
        border.color: Theme.darkDivider
    }

    contentItem: ColumnLayout {
        spacing: 12

        Label {
            objectName: "correctionTitle"
            Layout.fillWidth: true
            text: sheet.pending ? sheet.correction.name : ""
            textFormat: Text.PlainText
            font.pointSize: Theme.headingSize
            font.weight: Font.DemiBold
            color: Theme.darkText
            wrapMode: Text.Wrap
        }
        Label {
            Layout.fillWidth: true
            text: qsTr("A headphone correction, fitted to the ten equalizer bands.")
            font.pointSize: Theme.captionSize
            color: Theme.darkSecondaryText
            wrapMode: Text.Wrap
        }

        Canvas {
            id: plot
            objectName: "correctionPlot"
            Layout.fillWidth: true
            Layout.preferredHeight: 150
            readonly property var frequencies: sheet.pending ? sheet.correction.frequencies : []
            readonly property var target: sheet.pending ? sheet.correction.target : []
            readonly property var fitted: sheet.pending ? sheet.correction.fitted : []
            // ±12 dB, or wider when the target goes beyond.
            readonly property real range: {
                let most = 12
                for (const v of plot.target) most = Math.max(most, Math.abs(v))
                return Math.ceil(most / 6) * 6
            }
            Accessible.role: Accessible.Graphic
            Accessible.name: qsTr("Target and fitted curves")
            onFrequenciesChanged: requestPaint()
            onAvailableChanged: requestPaint()
            onWidthChanged: requestPaint()
            function xFor(f) { return Math.log(f / 20) / Math.log(1000) * width }
            function yFor(db) { return (plot.range - Math.max(-plot.range, Math.min(plot.range, db))) / (2 * plot.range) * height }
            function line(ctx, values, colour, width, dash) {
                if (values.length < 2) return
                ctx.beginPath()
                for (let i = 0; i < values.length; ++i) {
                    const x = xFor(plot.frequencies[i]), y = yFor(values[i])
                    if (i === 0) ctx.moveTo(x, y); else ctx.lineTo(x, y)
                }
                ctx.lineWidth = width
                ctx.setLineDash(dash)
                ctx.strokeStyle = colour
                ctx.stroke()
                ctx.setLineDash([])
            }
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.fillStyle = Qt.rgba(0, 0, 0, 0.18)
                ctx.fillRect(0, 0, width, height)
                ctx.lineWidth = 1
                ctx.strokeStyle = Qt.rgba(1, 1, 1, 0.09)
                ctx.beginPath()
                for (let db = -plot.range; db <= plot.range; db += 6) {
                    ctx.moveTo(0, yFor(db))
                    ctx.lineTo(width, yFor(db))
                }
                for (const f of [100, 1000, 10000]) {
                    ctx.moveTo(xFor(f), 0)
                    ctx.lineTo(xFor(f), height)
                }
                ctx.stroke()
                line(ctx, plot.target, Qt.rgba(1, 1, 1, 0.75), 1.5, [4, 3])
                line(ctx, plot.fitted, Theme.studioMint, 2, [])
            }
        }

        RowLayout {
            spacing: 16
            RowLayout {
                spacing: 6
                Rectangle { implicitWidth: 16; implicitHeight: 2; color: Qt.rgba(1, 1, 1, 0.75) }
                Label { text: qsTr("Target"); font.pointSize: Theme.captionSize; color: Theme.darkSecondaryText }
            }
            RowLayout {
                spacing: 6
                Rectangle { implicitWidth: 16; implicitHeight: 2; color: Theme.studioMint }
                Label { text: qsTr("Fitted"); font.pointSize: Theme.captionSize; color: Theme.darkSecondaryText }
            }
        }

        // The ten gains under their band labels.
        GridLayout {
            objectName: "correctionGains"
            Layout.fillWidth: true
            columns: 10
            rowSpacing: 2
            columnSpacing: 3
            Repeater {
                model: sheet.pending ? sheet.correction.gains : []
                delegate: Label {
                    required property var modelData
                    required property int index
                    Layout.fillWidth: true
                    Layout.row: 0
                    Layout.column: index
                    horizontalAlignment: Text.AlignHCenter
                    text: sheet.signedGain(modelData)
                    font.pointSize: Theme.captionSize
                    color: Theme.studioMint
                }
            }
            Repeater {
                model: sheet.bandLabels
                delegate: Label {
                    required property string modelData
                    required property int index
                    Layout.fillWidth: true
                    Layout.row: 1
                    Layout.column: index
                    horizontalAlignment: Text.AlignHCenter
                    text: modelData
                    font.pointSize: Theme.captionSize
                    color: Theme.darkSecondaryText
                }
            }
        }

        Label {
            objectName: "correctionErrors"
            Layout.fillWidth: true
            text: sheet.pending ? qsTr("Largest error %1 · mean error %2").arg(sheet.decibels(sheet.correction.largestError))
                                  .arg(sheet.decibels(sheet.correction.meanError)) : ""
            font.pointSize: Theme.captionSize
            color: Theme.darkText
            wrapMode: Text.Wrap
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Item { Layout.fillWidth: true }
            PushButton {
                objectName: "correctionCancelButton"
                text: qsTr("Cancel")
                onClicked: if (sheet.library) sheet.library.cancelCorrection()
            }
            ProminentButton {
                objectName: "saveCorrectionButton"
                text: qsTr("Save as Profile")
                onClicked: if (sheet.library && sheet.route)
                    sheet.library.saveCorrection(sheet.route.profile(sheet.correction.name))
            }
        }
    }
}
