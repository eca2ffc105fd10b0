// SPDX-License-Identifier: GPL-3.0-or-later
// The equaliser's curve over a light dB grid (±12 dB, lines at 0 and ±6),
// with the output's spectrum as a filled area behind it, both on one
// frequency axis that puts each band's centre under its fader. Repainted when
// something changes, at most once a frame; described as a whole to a screen
// reader.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import Veltrane.Shell

Canvas {
    id: graph
    objectName: "equaliserCurve"
    property var route
    readonly property EqualiserCurveModel model: EqualiserCurveModel {
        gains: graph.route ? graph.route.eq : []
        sampleRate: graph.route ? graph.route.sampleRate : 0
        spectrum: graph.route ? graph.route.spectrum : null
        // The spectrum is analysed only while it can be seen.
        seen: graph.visible && graph.Window.window !== null && graph.Window.window.visible
              && graph.Window.window.visibility !== Window.Minimized
    }
    readonly property var levels: graph.route && graph.route.spectrum ? graph.route.spectrum.levels : []
    readonly property var bands: graph.route && graph.route.spectrum ? graph.route.spectrum.frequencies : []
    // How often it has painted, for the tests of the redraw.
    property int paints: 0
    property color color: Theme.studioMint
    property color gridColor: Qt.rgba(1, 1, 1, 0.09)

    // One decimal, a true minus sign below 0 and a plus sign otherwise.
    function signedDecibels(value) {
        const rounded = Math.round(value * 10) / 10
        return (rounded < 0 ? "\u2212" : "+") + Math.abs(rounded).toFixed(1)
    }

    Accessible.role: Accessible.Graphic
    Accessible.name: qsTr("Equaliser curve, from %1 to %2 dB").arg(graph.signedDecibels(graph.model.lowest))
        .arg(graph.signedDecibels(graph.model.highest))

    Connections {
        target: graph.model
        function onCurveChanged() { graph.requestPaint() }
    }
    onLevelsChanged: requestPaint()
    onAvailableChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        graph.paints += 1
        const ctx = getContext("2d")
        const w = width, h = height
        const m = graph.model
        ctx.reset()
        ctx.lineWidth = 1
        ctx.strokeStyle = graph.gridColor
        ctx.beginPath()
        for (const db of [-6, 6]) {
            ctx.moveTo(0, m.yFor(db, h))
            ctx.lineTo(w, m.yFor(db, h))
        }
        for (let k = 0; k < 10; ++k) {
            const x = m.xFor(31.25 * Math.pow(2, k), w)
            ctx.moveTo(x, 0)
            ctx.lineTo(x, h)
        }
        ctx.stroke()
        ctx.strokeStyle = Qt.rgba(graph.gridColor.r, graph.gridColor.g, graph.gridColor.b,
                                  Math.min(1, graph.gridColor.a * 2))
        ctx.beginPath()
        ctx.moveTo(0, m.yFor(0, h))
        ctx.lineTo(w, m.yFor(0, h))
        ctx.stroke()

        // The spectrum: 0 dBFS at the top edge.
        const count = Math.min(graph.levels.length, graph.bands.length)
        if (count > 1) {
            ctx.fillStyle = Qt.rgba(graph.color.r, graph.color.g, graph.color.b, 0.22)
            ctx.beginPath()
            ctx.moveTo(m.xFor(graph.bands[0], w), h)
            for (let i = 0; i < count; ++i)
                ctx.lineTo(m.xFor(graph.bands[i], w), m.levelY(graph.levels[i], h))
            ctx.lineTo(m.xFor(graph.bands[count - 1], w), h)
            ctx.closePath()
            ctx.fill()
        }

        // The curve, with a faint fill towards 0 dB.
        const f = m.frequencies, c = m.curve
        if (c.length < 2) return
        ctx.beginPath()
        ctx.moveTo(m.xFor(f[0], w), m.yFor(0, h))
        for (let i = 0; i < c.length; ++i) ctx.lineTo(m.xFor(f[i], w), m.yFor(c[i], h))
        ctx.lineTo(m.xFor(f[c.length - 1], w), m.yFor(0, h))
        ctx.closePath()
        ctx.fillStyle = Qt.rgba(graph.color.r, graph.color.g, graph.color.b, 0.12)
        ctx.fill()
        ctx.beginPath()
        for (let i = 0; i < c.length; ++i) {
            const x = m.xFor(f[i], w), y = m.yFor(c[i], h)
            if (i === 0) ctx.moveTo(x, y); else ctx.lineTo(x, y)
        }
        ctx.lineWidth = 2
        ctx.lineJoin = "round"
        ctx.lineCap = "round"
        ctx.strokeStyle = graph.color
        ctx.stroke()
    }
}
