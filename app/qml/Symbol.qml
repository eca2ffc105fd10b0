// SPDX-License-Identifier: GPL-3.0-or-later
// A named symbol drawn as a glyph of the Material Icons font. `size` is in
// the layout's units: it follows the desktop's font size as the texts do.
pragma ComponentBehavior: Bound
import QtQuick

Text {
    id: symbol
    property string name
    property real size: 13

    readonly property var glyphs: ({
        "waveform": "\ue1b8",
        "waveform.path": "\ue6e1",
        "power": "\ue8ac",
        "speaker.wave.3": "\ue050",
        "speaker.wave.2": "\ue04d",
        "slider.vertical.3": "\ue01d",
        "slider.horizontal.3": "\ue429",
        "cube": "\ue9fe",
        "headphones": "\uf01f",
        "arrow.up.right.square": "\ue89e",
        "ellipsis.circle": "\ue5d3",
        "checkmark": "\ue5ca",
        "circle": "\ue836",
        "music.note": "\ue405",
        "music.note.list": "\ue03d",
        "dot.radiowaves.left.and.right": "\ue51e",
        "gearshape": "\ue8b8",
        "questionmark.circle": "\ue8fd",
        "bookmark": "\ue866",
        "lock.shield": "\ue32a",
        "plus": "\ue145",
        "play.fill": "\ue037",
        "play.circle": "\ue039",
        "pause.fill": "\ue034",
        "stop.fill": "\ue047",
        "backward.fill": "\ue020",
        "forward.fill": "\ue01f",
        "chevron.right": "\ue5cc",
        "chevron.up.chevron.down": "\ue5d7",
        "chevron.down": "\ue5cf",
        "square.grid.2x2": "\ue5c3"
    })

    text: glyphs[name] !== undefined ? glyphs[name] : ""
    font.family: Theme.iconFont
    font.pixelSize: Math.max(1, Math.round(size * Theme.fontScale))
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
