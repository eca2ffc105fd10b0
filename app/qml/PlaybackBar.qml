// SPDX-License-Identifier: GPL-3.0-or-later
// The transport bar under every page of the studio window: what is loaded,
// the player's status, the four transport buttons and, while the item has a
// length, the position slider.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Veltrane.Shell
import QtQuick.Layouts

Rectangle {
    id: root
    objectName: "playbackBarView"
    required property AudioPlayer player

    readonly property bool loaded: player ? player.loaded : false
    readonly property bool playing: player ? player.playing : false
    readonly property double duration: player ? player.duration : 0
    // Neighbours change with the current track and with the list's order.
    readonly property var previousEntry: neighbour(-1, player ? player.currentTrack : undefined,
                                                   player ? player.playlist : undefined)
    readonly property var nextEntry: neighbour(1, player ? player.currentTrack : undefined,
                                               player ? player.playlist : undefined)
    readonly property color secondary: Theme.secondaryText(palette.windowText)

    function neighbour(offset, track, playlist) {
        if (!player) return null
        const entry = player.adjacentTrackValue(offset)
        return entry === undefined || entry === null ? null : entry
    }

    implicitWidth: row.implicitWidth + 48
    implicitHeight: row.implicitHeight + 28 + divider.height
    color: palette.window

    Rectangle {
        id: divider
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 1
        color: palette.mid
    }

    // A borderless transport button drawing one symbol.
    component TransportButton: ToolButton {
        id: button
        property string symbol
        property real symbolSize: 18
        contentItem: Symbol {
            name: button.symbol
            size: button.symbolSize
            // The palette's disabled colour when disabled, as other buttons draw.
            color: button.palette.buttonText
        }
        ToolTip.visible: hovered
        ToolTip.delay: 600
        // A tip still waiting to show keeps the text it was asked with ("Play" after a click on it).
        ToolTip.onTextChanged: if (hovered) ToolTip.show(ToolTip.text)
        Accessible.name: ToolTip.text
    }

    RowLayout {
        id: row
        anchors {
            fill: parent
            topMargin: 14 + divider.height
            bottomMargin: 14
            leftMargin: 24
            rightMargin: 24
        }
        spacing: 18

        Rectangle {
            objectName: "artworkTile"
            Layout.preferredWidth: Theme.grow(42)
            Layout.preferredHeight: Theme.grow(42)
            radius: 9
            color: Theme.quaternaryFill(palette.windowText)
            Accessible.ignored: true
            Symbol {
                anchors.centerIn: parent
                name: "music.note"
                size: 22
                font.weight: Font.Medium
                color: palette.windowText
            }
        }

        ColumnLayout {
            objectName: "nowPlayingText"
            spacing: 4
            Layout.fillWidth: true
            Layout.minimumWidth: 100
            Layout.preferredWidth: 220
            Layout.maximumWidth: 220

            Label {
                objectName: "nowPlayingTitle"
                Layout.fillWidth: true
                text: root.loaded ? qsTranslate("AudioPlayer", root.player.title) : qsTr("Now Playing")
                textFormat: Text.PlainText
                font.pointSize: Theme.headingSize
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Label {
                objectName: "playerStatus"
                Layout.fillWidth: true
                text: root.player ? qsTranslate("AudioPlayer", root.player.status) : ""
                textFormat: Text.PlainText
                font.pointSize: Theme.captionSize
                color: root.secondary
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
            }
        }

        Item { Layout.fillWidth: true }

        RowLayout {
            spacing: 12
            TransportButton {
                objectName: "previousButton"
                symbol: "backward.fill"
                enabled: root.previousEntry !== null
                ToolTip.text: qsTr("Previous track")
                onClicked: if (root.previousEntry) root.player.play(root.previousEntry)
            }
            TransportButton {
                objectName: "playPauseButton"
                symbol: root.playing ? "pause.fill" : "play.fill"
                symbolSize: 24
                implicitWidth: Math.max(24, implicitContentWidth + leftPadding + rightPadding)
                enabled: root.loaded
                ToolTip.text: root.playing ? qsTr("Pause") : qsTr("Play")
                onClicked: root.player.togglePlayback()
            }
            TransportButton {
                objectName: "nextButton"
                symbol: "forward.fill"
                enabled: root.nextEntry !== null
                ToolTip.text: qsTr("Next track")
                onClicked: if (root.nextEntry) root.player.play(root.nextEntry)
            }
            TransportButton {
                objectName: "stopButton"
                symbol: "stop.fill"
                enabled: root.loaded
                ToolTip.text: qsTr("Stop playback")
                onClicked: root.player.stop()
            }
        }

        Slider {
            id: position
            objectName: "positionSlider"
            visible: root.duration > 0
            // 160 when there is room; narrow windows shrink it down to 60.
            Layout.fillWidth: true
            Layout.minimumWidth: 60
            Layout.maximumWidth: 160
            Layout.preferredWidth: 160
            from: 0
            to: Math.max(root.duration, 0)
            Accessible.name: qsTr("Playback position")
            // Only what the user does seeks; while the thumb is held, the
            // player's periodic position does not pull it back.
            onMoved: root.player.seek(value)
            Binding on value {
                when: !position.pressed
                value: root.player ? Math.min(root.player.elapsed, root.duration) : 0
                restoreMode: Binding.RestoreNone
            }
        }
    }
}
