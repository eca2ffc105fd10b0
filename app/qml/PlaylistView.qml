// SPDX-License-Identifier: GPL-3.0-or-later
// The playlist page: the tool row with the track count, then either the
// empty-state placeholder or a card with one row per entry.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Veltrane.Shell
import QtQuick.Layouts

ColumnLayout {
    id: root
    objectName: "playlistView"
    required property AudioPlayer player

    readonly property int count: player ? player.playlistModel.count : 0
    readonly property color secondary: Theme.secondaryText(palette.windowText)
    readonly property color accent: palette.highlight

    spacing: 20

    PageTitle {
        Layout.fillWidth: true
        title: qsTr("Playlist")
        subtitle: qsTr("Your local music, in listening order.")
    }

    RowLayout {
        objectName: "playlistToolRow"
        Layout.fillWidth: true
        spacing: 8

        ProminentButton {
            objectName: "addFilesButton"
            text: qsTr("Add Files")
            symbol: "plus"
            onClicked: root.player.chooseFile()
        }
        PushButton {
            objectName: "playAllButton"
            text: qsTr("Play All")
            symbol: "play.fill"
            visible: root.count > 0
            onClicked: root.player.play(root.player.playlist[0])
        }
        Item { Layout.fillWidth: true }
        Label {
            objectName: "trackCount"
            text: qsTr("%n tracks", "", root.count)
            color: root.secondary
        }
    }

    Label {
        objectName: "playlistMessage"
        visible: text.length > 0
        text: root.player.playlistMessage
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }

    Item {
        objectName: "emptyPlaylist"
        visible: root.count === 0
        Layout.fillWidth: true
        implicitHeight: placeholder.implicitHeight + 80

        Column {
            id: placeholder
            anchors.centerIn: parent
            spacing: 8

            Symbol {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "music.note.list"
                size: 44
                color: root.secondary
            }
            Label {
                objectName: "emptyPlaylistTitle"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Your playlist is empty")
                font.pointSize: Theme.emptyTitleSize
                font.weight: Font.Bold
            }
            Label {
                objectName: "emptyPlaylistDescription"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Add audio files to start a playlist.")
                color: root.secondary
            }
        }
    }

    Rectangle {
        id: card
        objectName: "playlistCard"
        visible: root.count > 0
        Layout.fillWidth: true
        implicitHeight: rows.implicitHeight
        radius: 12
        // The faintest fill at 45 %, applied to the colour so the rows stay opaque.
        readonly property color fill: Theme.quaternaryFill(palette.windowText)
        color: Qt.rgba(fill.r, fill.g, fill.b, fill.a * 0.45)

        Column {
            id: rows
            width: parent.width

            Repeater {
                objectName: "playlistRows"
                model: root.player ? root.player.playlistModel : null

                delegate: Item {
                    id: row
                    required property int index
                    required property string title
                    required property bool current
                    required property var entry
                    readonly property bool first: index === 0
                    readonly property bool last: index === root.count - 1

                    objectName: "playlistRow" + index
                    width: rows.width
                    implicitHeight: content.implicitHeight + 24

                    RowLayout {
                        id: content
                        anchors.fill: parent
                        anchors.leftMargin: 16
                        anchors.rightMargin: 16
                        anchors.topMargin: 12
                        anchors.bottomMargin: 12
                        spacing: 14

                        Label {
                            objectName: "trackNumber"
                            Layout.preferredWidth: Theme.grow(24)
                            horizontalAlignment: Text.AlignRight
                            text: row.index + 1
                            color: root.secondary
                        }
                        Symbol {
                            objectName: "trackIcon"
                            Layout.preferredWidth: Theme.grow(22)
                            name: row.current ? "waveform" : "music.note"
                            size: 18
                            color: row.current ? root.accent : root.secondary
                        }
                        Label {
                            objectName: "trackTitle"
                            Layout.fillWidth: true
                            text: row.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        ToolButton {
                            objectName: "playTrackButton"
                            contentItem: Symbol { name: "play.fill"; size: 18; color: palette.buttonText }
                            ToolTip.text: qsTr("Play %1").arg(row.title)
                            ToolTip.visible: hovered
                            ToolTip.delay: 600
                            Accessible.name: ToolTip.text
                            // The window's one shared tip draws a file's name as its
                            // characters ("<i>Loud.flac"), never as markup.
                            onHoveredChanged: if (hovered) ToolTip.toolTip.contentItem.textFormat = Text.PlainText
                            onClicked: root.player.play(row.entry)
                        }
                        ToolButton {
                            id: options
                            objectName: "trackOptionsButton"
                            contentItem: Symbol { name: "ellipsis.circle"; size: 18; color: palette.buttonText }
                            Accessible.name: qsTr("Track options")
                            // Under its button, its right edge at the button's.
                            onClicked: menu.popup(options, options.width - menu.width, options.height)
                            MenuFocus { control: options; menu: menu }

                            Menu {
                                id: menu
                                objectName: "trackOptionsMenu"
                                MenuItem {
                                    objectName: "moveUpItem"
                                    text: qsTr("Move Up")
                                    enabled: !row.first
                                    onTriggered: root.player.move(row.entry, -1)
                                }
                                MenuItem {
                                    objectName: "moveDownItem"
                                    text: qsTr("Move Down")
                                    enabled: !row.last
                                    onTriggered: root.player.move(row.entry, 1)
                                }
                                MenuSeparator {}
                                MenuItem {
                                    id: removeItem
                                    objectName: "removeItem"
                                    text: qsTr("Remove from Playlist")
                                    // Destructive: drawn in red.
                                    contentItem: Label {
                                        leftPadding: removeItem.indicator ? removeItem.indicator.width + removeItem.spacing : 0
                                        text: removeItem.text
                                        color: removeItem.highlighted ? removeItem.palette.highlightedText
                                             : removeItem.palette.window.hslLightness < 0.5 ? Theme.destructive : "#d70015"
                                    }
                                    onTriggered: root.player.remove(row.entry)
                                }
                            }
                        }
                    }

                    Rectangle {
                        objectName: "rowDivider"
                        visible: !row.last
                        x: 56
                        anchors.bottom: parent.bottom
                        width: parent.width - 56
                        height: 1
                        color: palette.mid
                        opacity: 0.5
                    }
                }
            }
        }
    }
}
