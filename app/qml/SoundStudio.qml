// SPDX-License-Identifier: GPL-3.0-or-later
// The sound page: one dark card with the output and its start/restore command,
// amplification, the effects, the saved profiles and the signal diagnostics.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Veltrane.Shell
import QtQuick.Layouts

Control {
    id: studio
    objectName: "soundStudio"
    required property AudioRoute route

    readonly property bool running: route.running
    readonly property bool forwarding: route.forwarding

    padding: 20
    implicitWidth: 520

    // The dark scheme with studioMint as tint, whatever the system's palette.
    Component.onCompleted: Theme.darkScheme(studio.palette)

    background: Rectangle {
        radius: 20
        color: Theme.studioCard
    }

    // Ctrl+. restores the audio while a route runs and the page is shown.
    Shortcut {
        objectName: "restoreShortcut"
        sequence: "Ctrl+."
        context: Qt.WindowShortcut
        enabled: studio.running && studio.visible
        onActivated: studio.route.stop()
    }

    // A titled group that shows its content only when expanded; collapsed at first.
    component Disclosure: ColumnLayout {
        id: group
        property string title
        property real titleSize: Theme.bodySize
        property real chevronSize: 19
        property bool expanded: false
        property string headerName
        default property alias content: body.data
        spacing: 0

        AbstractButton {
            id: header
            objectName: group.headerName
            Layout.fillWidth: true
            text: group.title
            checkable: false
            Accessible.role: Accessible.Button
            Accessible.name: group.title
            // Announced as a toggle that is on while the group is open.
            Accessible.checkable: true
            Accessible.checked: group.expanded
            onClicked: group.expanded = !group.expanded
            contentItem: RowLayout {
                spacing: 6
                Symbol {
                    name: "chevron.right"
                    size: group.chevronSize
                    color: Theme.darkSecondaryText
                    rotation: group.expanded ? 90 : 0
                }
                Label {
                    Layout.fillWidth: true
                    text: group.title
                    font.pointSize: group.titleSize
                    font.weight: Font.Medium
                    elide: Text.ElideRight
                }
            }
            // Only the keyboard focus shows.
            background: Rectangle {
                color: "transparent"
                radius: 6
                border.width: header.visualFocus ? 2 : 0
                border.color: Theme.studioMint
            }
        }
        ColumnLayout {
            id: body
            Layout.fillWidth: true
            Layout.topMargin: 8
            visible: group.expanded
            spacing: 0
        }
    }

    contentItem: ColumnLayout {
        spacing: 16

        RowLayout {
            objectName: "studioHeader"
            Layout.fillWidth: true
            spacing: 12
            // The title takes a second line where a long language at a
            // large font leaves it no room beside the pill.
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 5
                Label {
                    objectName: "studioEyebrow"
                    text: qsTr("VELTRANE STUDIO")
                    font.pointSize: Theme.captionSize
                    font.weight: Font.DemiBold
                    font.letterSpacing: 2.4
                    color: Theme.studioMint
                }
                Label {
                    objectName: "studioTitle"
                    Layout.fillWidth: true
                    text: qsTr("Sound mixer")
                    font.pointSize: Theme.displaySize
                    font.weight: Font.DemiBold
                    wrapMode: Text.Wrap
                }
            }
            Rectangle {
                objectName: "statusPill"
                Layout.alignment: Qt.AlignVCenter
                implicitWidth: pillRow.implicitWidth + 22
                implicitHeight: pillRow.implicitHeight + 14
                radius: height / 2
                color: Qt.rgba(1, 1, 1, 0.07)
                Accessible.role: Accessible.StaticText
                Accessible.name: pillText.text
                RowLayout {
                    id: pillRow
                    anchors.centerIn: parent
                    spacing: 5
                    Symbol {
                        objectName: "statusPillSymbol"
                        name: studio.forwarding ? "waveform" : "circle"
                        size: 14
                        color: studio.forwarding ? Theme.studioMint : Theme.darkText
                    }
                    Label {
                        id: pillText
                        objectName: "statusPillText"
                        text: studio.forwarding ? qsTr("Live") : studio.running ? qsTr("Listening") : qsTr("Stopped")
                        font.pointSize: Theme.captionSize
                        font.weight: Font.DemiBold
                    }
                }
            }
        }

        Rectangle {
            objectName: "outputPanel"
            Layout.fillWidth: true
            implicitHeight: output.implicitHeight + 32
            radius: 13
            color: Theme.studioSurface

            ColumnLayout {
                id: output
                anchors.fill: parent
                anchors.margins: 16
                spacing: 11

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 9
                    Symbol {
                        name: "speaker.wave.2"
                        size: 17
                        color: Theme.darkText
                    }
                    Label {
                        objectName: "outputName"
                        Layout.fillWidth: true
                        text: qsTranslate("AudioRoute", studio.route.output)
                        // The device's own name: drawn as the characters it is.
                        textFormat: Text.PlainText
                        font.pointSize: Theme.secondarySize
                        font.weight: Font.Medium
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    // One command at a time: restoring while a route runs, else
                    // starting, in the prominent style.
                    PushButton {
                        objectName: "restoreAudioButton"
                        visible: studio.running
                        text: qsTr("Restore Audio")
                        onClicked: studio.route.stop()
                    }
                    ProminentButton {
                        objectName: "startEffectsButton"
                        visible: !studio.running
                        text: qsTr("Start Effects")
                        onClicked: studio.route.startEffects()
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 14
                    Label {
                        text: qsTr("Amplification")
                        font.pointSize: Theme.controlSize
                        font.weight: Font.Medium
                    }
                    AmplificationSlider {
                        Layout.fillWidth: true
                        route: studio.route
                    }
                    Label {
                        objectName: "amplificationValue"
                        Layout.preferredWidth: Theme.grow(65)
                        horizontalAlignment: Text.AlignRight
                        text: Math.trunc(studio.route.amplification) + "%"
                        font.family: Theme.monospaceFamily
                        font.pointSize: Theme.sectionTitleSize
                        font.weight: Font.DemiBold
                        color: Theme.studioMint
                    }
                }

                Label {
                    objectName: "routeDetail"
                    Layout.fillWidth: true
                    text: qsTranslate("AudioRoute", studio.route.detail)
                    textFormat: Text.PlainText
                    font.pointSize: Theme.captionSize
                    color: Theme.darkSecondaryText
                    wrapMode: Text.Wrap
                }
            }
        }

        EffectsPanel {
            Layout.fillWidth: true
            route: studio.route
        }

        Disclosure {
            objectName: "profilesGroup"
            headerName: "profilesGroupHeader"
            Layout.fillWidth: true
            title: qsTr("Saved profiles and A/B")
            SoundProfilePanel {
                Layout.fillWidth: true
                route: studio.route
            }
        }

        Disclosure {
            objectName: "diagnosticsGroup"
            headerName: "diagnosticsGroupHeader"
            Layout.fillWidth: true
            title: qsTr("Signal diagnostics")
            titleSize: Theme.captionSize
            chevronSize: 16
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 5
                Label {
                    objectName: "diagnosticsFormat"
                    Layout.fillWidth: true
                    text: qsTr("%1 Hz · %n channels", "", studio.route.channels).arg(Math.trunc(studio.route.sampleRate))
                    font.pointSize: Theme.captionSize
                    color: Theme.darkSecondaryText
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "diagnosticsCounters"
                    Layout.fillWidth: true
                    text: [qsTr("%n callbacks", "", studio.route.callbacks), qsTr("%n short buffers", "", studio.route.shortBuffers),
                           qsTr("%n overloads", "", studio.route.overloads)].join(" · ")
                    font.pointSize: Theme.captionSize
                    color: Theme.darkSecondaryText
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "diagnosticsCPU"
                    Layout.fillWidth: true
                    text: qsTr("CPU %1%").arg(Number(studio.route.cpu).toLocaleString(Qt.locale(), "f", 1))
                    font.pointSize: Theme.captionSize
                    color: Theme.darkSecondaryText
                    wrapMode: Text.Wrap
                }
            }
        }

        // Keeps the items at the top when the card is given more height than it needs.
        Item { Layout.fillHeight: true }
    }
}
