// Palette, text sizes and metrics shared by every view. One unit of the
// layout is one device-independent pixel at the default font size.
pragma Singleton
import QtQuick
import Veltrane.Desktop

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

    // Text sizes by role, in points, derived from the application font
    // (which follows the user's settings) with the layout's relative sizes:
    // the body is 13 of the layout's units. No text that says something is
    // drawn smaller than the desktop's small font.
    readonly property real bodySize: DesktopFonts.pointSize
    readonly property real smallSize: DesktopFonts.smallPointSize
    function role(units) { return bodySize * units / 13 }
    readonly property real displaySize: role(32)      // the sound page's title
    readonly property real pageTitleSize: role(26)    // a page's heading
    readonly property real emptyTitleSize: role(17)   // an empty state's title
    readonly property real sectionTitleSize: role(15) // a section's or the panel's title
    readonly property real headingSize: role(13)      // a card's or a row's title, semibold
    readonly property real controlSize: Math.max(role(12), smallSize)  // the panel's and the controls' text
    readonly property real secondarySize: Math.max(role(11), smallSize)
    readonly property real captionSize: Math.max(role(10), smallSize)
    // Symbols grow and shrink with the text; a metric that holds text or a
    // symbol grows with it but never shrinks below the layout's own.
    readonly property real fontScale: bodySize / 9.75
    function grow(units) { return Math.max(units, Math.ceil(units * fontScale)) }

    readonly property string monospaceFamily: "monospace"
    readonly property string iconFont: DesktopFonts.symbolFamily
}
