// SPDX-License-Identifier: GPL-3.0-or-later
// The tray panel: the everyday controls over the route, the output, and the
// commands to open the studio, reach the release menu and quit. Always dark,
// on studioSurface with studioMint as the tint; it keeps nothing of its own.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Veltrane.Shell

Pane {
    id: root
    objectName: "routeMenu"
    required property AudioRoute route
    required property AudioPlayer player
    required property ReleaseServices services

    readonly property bool effectsRequested: route ? route.effectsRequested : false

    // Wider only where a large font or a long language needs it: for the
    // footer's commands and the release menu, which opens inside the panel.
    implicitWidth: Math.ceil(Math.max(340, footer.implicitWidth + 32, releaseMenu.menu.widestEntry))
    padding: 0
    font.pointSize: Theme.controlSize
    Component.onCompleted: Theme.darkScheme(root.palette)
    // Rounded, with a hairline of the mid tone, so its edges show on a dark
    // desktop too; the window's mask cuts the corners.
    background: Rectangle {
        objectName: "panelBackground"
        color: Theme.studioSurface
        radius: Theme.panelRadius
        border.width: 1
        border.color: Theme.darkMid
    }

    // A label with its symbol, as the rows of the panel show it.
    component SymbolLabel: RowLayout {
        property alias text: label.text
        property alias symbol: glyph.name
        property real textSize: Theme.controlSize
        property real symbolSize: 15
        spacing: 6
        Symbol { id: glyph; size: parent.symbolSize; color: Theme.darkText }
        Label { id: label; font.pointSize: parent.textSize; color: Theme.darkText }
    }
    component Divider: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Theme.darkDivider
    }
    // A borderless command: its symbol and its title.
    component FooterButton: Button {
        id: command
        property string symbol
        flat: true
        padding: 4
        leftPadding: 6
        rightPadding: 6
        font.pointSize: Theme.controlSize
        contentItem: RowLayout {
            spacing: 5
            Symbol { visible: command.symbol !== ""; name: command.symbol; size: 15; color: Theme.darkText }
            Label { text: command.text; font: command.font; color: Theme.darkText }
        }
    }

    contentItem: ColumnLayout {
        spacing: 0

        // Header
        RowLayout {
            objectName: "header"
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 12

            Rectangle {
                objectName: "iconTile"
                Layout.preferredWidth: Theme.grow(42)
                Layout.preferredHeight: Theme.grow(42)
                radius: 11
                color: Qt.rgba(Theme.studioMint.r, Theme.studioMint.g, Theme.studioMint.b, 0.12)
                Accessible.ignored: true
                Symbol {
                    anchors.centerIn: parent
                    name: "waveform"
                    size: 20
                    font.weight: Font.Medium
                    color: Theme.studioMint
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3
                Label {
                    text: "Veltrane"
                    font.pointSize: Theme.sectionTitleSize
                    font.weight: Font.DemiBold
                    color: Theme.darkText
                }
                Label {
                    objectName: "status"
                    Layout.fillWidth: true
                    text: qsTranslate("AudioRoute", root.route.status)
                    textFormat: Text.PlainText
                    font.pointSize: Theme.captionSize
                    color: Theme.darkSecondaryText
                    wrapMode: Text.Wrap
                }
            }
            Item { Layout.minimumWidth: 6 }
            Button {
                id: power
                objectName: "powerButton"
                readonly property string help: root.effectsRequested ? qsTr("Stop effects and restore audio") : qsTr("Start effects")
                implicitWidth: Theme.grow(38)
                implicitHeight: Theme.grow(30)
                padding: 4
                background: ButtonFace { control: power }
                contentItem: Symbol {
                    objectName: "powerSymbol"
                    name: "power"
                    size: 18
                    color: root.effectsRequested ? Theme.studioMint : Theme.darkSecondaryText
                }
                Accessible.name: help
                ToolTip.text: help
                ToolTip.visible: hovered
                ToolTip.delay: 600
                // A tip still waiting to show keeps the text it was asked with.
                ToolTip.onTextChanged: if (hovered) ToolTip.show(ToolTip.text)
                onClicked: {
                    if (root.route.effectsRequested) root.route.stop()
                    else root.route.startEffects()
                }
            }
        }

        Divider {}

        // Controls
        ColumnLayout {
            objectName: "controls"
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                SymbolLabel { text: qsTr("Amplification"); symbol: "speaker.wave.3" }
                Item { Layout.fillWidth: true }
                Label {
                    objectName: "amplificationValue"
                    text: Math.trunc(root.route.amplification) + "%"
                    font.pointSize: Theme.bodySize
                    font.weight: Font.DemiBold
                    color: Theme.studioMint
                }
            }
            AmplificationSlider {
                Layout.fillWidth: true
                route: root.route
            }
            Divider {}
            RowLayout {
                Layout.fillWidth: true
                SymbolLabel { text: qsTr("Equalizer"); symbol: "slider.vertical.3" }
                Item { Layout.fillWidth: true }
                EQPresetMenu { objectName: "presetMenu"; route: root.route }
            }
            RowLayout {
                Layout.fillWidth: true
                SymbolLabel { text: qsTr("Room"); symbol: "cube" }
                Item { Layout.fillWidth: true }
                RoomPicker {
                    id: roomPicker
                    objectName: "roomPicker"
                    onSelectionChanged: if (root.route && root.route.room !== selection) root.route.room = selection
                }
                Binding {
                    target: roomPicker
                    property: "selection"
                    value: root.route.room
                }
            }
            RowLayout {
                Layout.fillWidth: true
                SymbolLabel { text: qsTr("3D Surround"); symbol: "speaker.wave.2" }
                Item { Layout.fillWidth: true }
                PillSwitch {
                    objectName: "surroundSwitch"
                    checked: root.route.surround
                    Accessible.name: qsTr("3D Surround")
                    onToggled: root.route.surround = checked
                }
            }
            RowLayout {
                Layout.fillWidth: true
                SymbolLabel { text: qsTr("4D Motion"); symbol: "waveform.path" }
                Item { Layout.fillWidth: true }
                PillSwitch {
                    objectName: "motionSwitch"
                    checked: root.route.motion
                    Accessible.name: qsTr("4D Motion")
                    onToggled: root.route.motion = checked
                }
            }
        }

        Divider {}

        // Output
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            spacing: 9
            SymbolLabel { text: qsTr("Output"); symbol: "headphones"; textSize: Theme.captionSize; symbolSize: 13; Layout.alignment: Qt.AlignTop }
            Label {
                objectName: "outputName"
                Layout.fillWidth: true
                text: qsTranslate("AudioRoute", root.route.output)
                // A device's description is drawn as its characters, never as markup.
                textFormat: Text.PlainText
                font.pointSize: Theme.captionSize
                color: Theme.darkSecondaryText
                horizontalAlignment: Text.AlignRight
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }

        Divider {}

        // Footer
        Item {
            Layout.fillWidth: true
            implicitHeight: footer.implicitHeight + 24
            // Its tint to every edge, the panel's lower corners rounded.
            Rectangle {
                anchors.fill: parent
                radius: Theme.panelRadius
                color: Qt.rgba(1, 1, 1, 0.045)
            }
            Rectangle {
                width: parent.width
                height: Theme.panelRadius
                color: Qt.rgba(1, 1, 1, 0.045)
            }
            RowLayout {
                id: footer
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.topMargin: 12
                anchors.bottomMargin: 12
                spacing: 8
                FooterButton {
                    objectName: "openStudioButton"
                    text: qsTr("Open Studio")
                    symbol: "arrow.up.right.square"
                    onClicked: AppDelegate.showWindow(-1)
                }
                Item { Layout.fillWidth: true }
                ReleaseMenu {
                    id: releaseMenu
                    objectName: "releaseMenu"
                    services: root.services
                    openHelp: function() { AppDelegate.showWindow(WorkspacePage.Help) }
                }
                FooterButton {
                    objectName: "quitButton"
                    text: qsTr("Quit Veltrane")
                    onClicked: AppDelegate.terminate()
                }
            }
        }
    }
}
