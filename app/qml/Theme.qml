// SPDX-License-Identifier: GPL-3.0-or-later
// Palette, text sizes and metrics shared by every view. One unit of the
// layout is one device-independent pixel at the default font size.
pragma ComponentBehavior: Bound
pragma Singleton
import QtQuick
import Veltrane.Desktop

QtObject {
    id: theme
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
    // Disabled texts keep 4.5 : 1 on the dark faces; the face shows the state.
    readonly property color darkDisabledText: Qt.rgba(0.92, 0.94, 0.96, 0.6)

    // The one dark palette of the panel and the sound card, set group by
    // group: set for all groups at once, the text colours reached the
    // menus' disabled entries undimmed.
    function darkScheme(p) {
        const colours = {
            window: studioSurface, windowText: darkText, base: darkBase, alternateBase: darkControl,
            text: darkText, button: darkButton, buttonText: darkText, brightText: "#ffffff",
            light: darkLight, midlight: "#313a43", mid: darkMid, dark: darkShadow, shadow: "#000000",
            highlight: studioMint, highlightedText: studioSurface, link: studioMint,
            toolTipBase: darkBase, toolTipText: darkText, placeholderText: darkSecondaryText
        }
        for (const group of [p.active, p.inactive, p.disabled])
            for (const role in colours) group[role] = colours[role]
        p.disabled.windowText = darkDisabledText
        p.disabled.text = darkDisabledText
        p.disabled.buttonText = darkDisabledText
        p.disabled.button = "#232a31"
        p.disabled.highlight = "#3c5a52"
    }

    // The desktop's palette, for the controls as for every other item: the
    // controls' own palette is the style's, which plain items and Labels did
    // not share on a dark desktop. Followed when the desktop changes it.
    signal desktopPaletteChanged()
    readonly property var desktopRoles: ["window", "windowText", "base", "alternateBase", "text", "button",
        "buttonText", "light", "midlight", "mid", "dark", "shadow", "highlight", "highlightedText", "placeholderText"]
    property SystemPalette desktopActive: SystemPalette {
        colorGroup: SystemPalette.Active
        onPaletteChanged: theme.desktopPaletteChanged()
    }
    property SystemPalette desktopInactive: SystemPalette {
        colorGroup: SystemPalette.Inactive
        onPaletteChanged: theme.desktopPaletteChanged()
    }
    property SystemPalette desktopDisabled: SystemPalette {
        colorGroup: SystemPalette.Disabled
        onPaletteChanged: theme.desktopPaletteChanged()
    }
    function followDesktop(p) {
        for (const role of desktopRoles) {
            p.active[role] = desktopActive[role]
            p.inactive[role] = desktopInactive[role]
            p.disabled[role] = desktopDisabled[role]
        }
    }

    // Outlines, scroll bar handles and disabled texts on any palette: the
    // text colour at a strength that keeps 3 : 1 (controls) and 4.5 : 1
    // (texts) on light and dark windows alike.
    function outline(text) { return Qt.rgba(text.r, text.g, text.b, 0.45) }
    function disabledText(text) { return Qt.rgba(text.r, text.g, text.b, 0.64) }

    // One button family: push buttons and drop-downs share height, radius and padding.
    readonly property real buttonHeight: grow(28)
    readonly property real buttonRadius: 5
    readonly property real buttonPadding: 10
    // The panel's corners and its hairline border of the palette's mid tone.
    readonly property real panelRadius: 10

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

    // The width a menu needs for its longest entry, padding included.
    function widestEntry(menu) {
        let widest = 0
        for (let i = 0; i < menu.count; ++i) {
            const entry = menu.itemAt(i)
            if (entry) widest = Math.max(widest, entry.implicitWidth)
        }
        // Whole pixels: windows are sized in them.
        return Math.ceil(widest + menu.leftPadding + menu.rightPadding)
    }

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
