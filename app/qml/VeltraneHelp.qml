// SPDX-License-Identifier: GPL-3.0-or-later
// The help page: a title and five topic cards of fixed text.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ColumnLayout {
    id: help
    spacing: 20

    readonly property var topics: [
        {
            title: qsTr("Get started"),
            symbol: "waveform",
            paragraphs: [
                qsTr("Veltrane starts from the system tray. Click the waveform icon to open its controls or choose Open Studio for the full mixer."),
                qsTr("Play audio in another app. When Sound Studio shows Live, adjust Amplification, choose an EQ preset, or try 3D Surround. Use Restore Audio to return to normal playback.")
            ]
        },
        {
            title: qsTr("If the sound doesn\u2019t change"),
            symbol: "speaker.wave.2",
            paragraphs: [
                qsTr("Check that your other app is playing and Sound Studio shows Live. Veltrane captures system audio through PipeWire; a sandboxed Veltrane needs access to it. You can see what plays where with wpctl status."),
                qsTr("After changing speakers or headphones, check the output shown in Sound Studio. If effects stopped, choose Start Effects again. The built-in playlist and radio player use normal output.")
            ]
        },
        {
            title: qsTr("Playlist and radio"),
            symbol: "music.note.list",
            paragraphs: [
                qsTr("Choose Playlist \u2192 Add Files to queue local audio. In Radio, browse popular stations or search by name, country, or genre. You can also paste a direct HTTPS audio or HLS URL.")
            ]
        },
        {
            title: qsTr("Privacy"),
            symbol: "lock.shield",
            paragraphs: [
                qsTr("Veltrane processes captured audio on your computer. It does not save or upload captured audio. Playlist references, radio results, and sound profiles are stored locally."),
                qsTr("Radio searches go to Radio Browser. Playing a stream connects to the broadcaster. A configured release checks its update feed, and Send Feedback opens the support page.")
            ]
        },
        {
            title: qsTr("Updates and feedback"),
            symbol: "questionmark.circle",
            paragraphs: [
                qsTr("Open the tray panel and choose the ellipsis for Check for Updates or Send Feedback. Unconfigured beta builds offer a copyable feedback template; updates come with your distribution's packages."),
                qsTr("When reporting a problem, include your Linux distribution and version, output device, and steps to reproduce it.")
            ]
        }
    ]

    PageTitle {
        Layout.fillWidth: true
        title: qsTr("Veltrane Help")
        subtitle: qsTr("Set up your sound, find stations, and get support.")
    }

    Repeater {
        model: help.topics

        delegate: Control {
            id: card
            required property var modelData
            required property int index
            objectName: "helpTopic" + index
            Layout.fillWidth: true
            padding: 16

            background: Rectangle {
                radius: 12
                readonly property color fill: Theme.quaternaryFill(card.palette.windowText)
                color: Qt.rgba(fill.r, fill.g, fill.b, fill.a * 0.45)
            }

            contentItem: ColumnLayout {
                spacing: 9

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 7
                    Symbol {
                        objectName: "helpTopicSymbol" + card.index
                        name: card.modelData.symbol
                        size: 18
                        color: card.palette.windowText
                    }
                    // A Text, not a Label: a Label announces itself as static text whatever its role.
                    Text {
                        objectName: "helpTopicTitle" + card.index
                        Layout.fillWidth: true
                        text: card.modelData.title
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pointSize: Theme.headingSize
                        font.weight: Font.DemiBold
                        color: card.palette.windowText
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                }

                Repeater {
                    model: card.modelData.paragraphs
                    delegate: Label {
                        required property string modelData
                        required property int index
                        objectName: "helpTopic" + card.index + "Paragraph" + index
                        Layout.fillWidth: true
                        text: modelData
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pointSize: Theme.controlSize
                        color: Theme.secondaryText(palette.windowText)
                    }
                }
            }
        }
    }
}
