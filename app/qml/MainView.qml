// Root of the studio window: the page sidebar, the selected page in a
// scrolling column, and the playback bar under every page.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Veltrane.Shell

Item {
    id: root
    objectName: "mainView"
    property var route
    property var player
    property var selection: AppDelegate.selection
    // Kept for as long as the window lives, so the radio search survives page changes.
    property StationDirectory stationDirectory: StationDirectory {}

    readonly property int shownPage: selection && selection.page >= 0 ? selection.page : WorkspacePage.Sound
    readonly property string navigationTitle: selection && selection.page >= 0
        ? AppDelegate.title(selection.page) : AppDelegate.title(WorkspacePage.Sound)

    implicitWidth: 960
    implicitHeight: 700

    function appeared() {
        AppDelegate.route = route
        if (route) route.inspect()
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Pane {
            objectName: "sidebar"
            Layout.fillHeight: true
            Layout.preferredWidth: 185
            Layout.minimumWidth: 165
            padding: 0
            ColumnLayout {
                anchors.fill: parent
                spacing: 2
                Label {
                    text: "Veltrane"
                    font.bold: true
                    opacity: 0.6
                    Layout.margins: 10
                }
                Repeater {
                    model: AppDelegate.pages
                    delegate: ItemDelegate {
                        required property int modelData
                        objectName: "sidebarRow" + modelData
                        Layout.fillWidth: true
                        highlighted: root.selection && root.selection.page === modelData
                        text: AppDelegate.title(modelData)
                        onClicked: root.selection.page = modelData
                    }
                }
                Item { Layout.fillHeight: true }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            ScrollView {
                id: scroller
                objectName: "pageScroller"
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentWidth: availableWidth

                Item {
                    width: scroller.availableWidth
                    implicitHeight: pageColumn.implicitHeight + 56
                    ColumnLayout {
                        id: pageColumn
                        objectName: "pageColumn"
                        x: Math.max(28, (parent.width - width) / 2)
                        y: 28
                        width: Math.min(900, parent.width - 56)
                        spacing: 22
                        Loader {
                            objectName: "pageLoader"
                            Layout.fillWidth: true
                            sourceComponent: [soundPage, playlistPage, radioPage, settingsPage, helpPage][root.shownPage]
                        }
                    }
                }
            }

            PlaybackBar {
                objectName: "playbackBar"
                Layout.fillWidth: true
                player: root.player
            }
        }
    }

    Component { id: soundPage; SoundStudio { route: root.route } }
    Component { id: playlistPage; PlaylistView { player: root.player } }
    Component { id: radioPage; RadioView { player: root.player; directory: root.stationDirectory } }
    Component { id: settingsPage; SettingsPage { route: root.route } }
    Component { id: helpPage; VeltraneHelp {} }
}
