// SPDX-License-Identifier: GPL-3.0-or-later
// Palette, text sizes and metrics shared by every view. One point of the
// layout is one device-independent pixel.
pragma Singleton
import QtQuick

QtObject {
    readonly property color studioMint: Qt.rgba(0.42, 0.92, 0.78, 1)
    readonly property color studioSurface: Qt.rgba(0.105, 0.13, 0.16, 1)

    // The dark scheme of the panel and the sound page.
    readonly property color darkText: "#f2f4f5"
    readonly property color darkSecondaryText: Qt.rgba(0.92, 0.94, 0.96, 0.62)
    readonly property color darkDivider: Qt.rgba(1, 1, 1, 0.12)
    readonly property color darkControl: Qt.rgba(1, 1, 1, 0.08)
    // The sound page's card, darker than studioSurface.
    readonly property color studioCard: Qt.rgba(0.056, 0.071, 0.092, 1)
    readonly property color destructive: "#ff6b6b"
    // The rest of the dark palette the controls draw with.
    readonly property color darkBase: "#232a33"
    readonly property color darkButton: "#2b333d"
    readonly property color darkMid: "#3a434e"
    readonly property color darkLight: "#4a5561"
    readonly property color darkShadow: "#0b0e11"
    readonly property color darkDisabledText: Qt.rgba(0.92, 0.94, 0.96, 0.38)

    // Pages on the system palette derive their secondary text and their
    // subtle fills from its text colour, so a dark system palette works too.
    function secondaryText(text) { return Qt.rgba(text.r, text.g, text.b, 0.64) }
    function quaternaryFill(text) { return Qt.rgba(text.r, text.g, text.b, 0.10) }
    // A link's colour: the palette's own on a light window; on a dark one
    // (whose link colour the desktop's palette does not hand the controls)
    // its accent, lightened to read on the dark ground.
    function link(palette) {
        return palette.window.hslLightness < 0.5 ? Qt.lighter(palette.highlight, 1.25) : palette.link
    }

    // A menu entry's, a menu title's or a button's text for `name`: they take
    // "&" as the mark of a mnemonic (underlining the next letter and making
    // Alt+letter a shortcut), and draw "&&" as one "&". Accessibility names
    // and stored values keep the name itself.
    function menuText(name) { return String(name).replace(/&/g, "&&") }

    // Named text styles.
    readonly property int largeTitleSize: 26
    readonly property int titleSize: 22
    readonly property int title2Size: 17
    readonly property int title3Size: 15
    readonly property int headlineSize: 13
    readonly property int bodySize: 13
    readonly property int calloutSize: 12
    readonly property int subheadlineSize: 11
    readonly property int footnoteSize: 10
    readonly property int captionSize: 10
    readonly property int caption2Size: 10

    readonly property string monospaceFamily: "monospace"

    readonly property string iconFont: symbolFont.name
    property FontLoader symbolFont: FontLoader {
        source: "file:///usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"
    }
}
