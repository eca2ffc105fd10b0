// SPDX-License-Identifier: GPL-3.0-or-later
// The radio directory's search form, its status line and the stations found.
// Names and tags come from the directory: they are shown as plain text only.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Veltrane.Shell
import QtQuick.Layouts

ColumnLayout {
    id: root
    objectName: "stationDirectoryPanel"
    required property AudioPlayer player
    required property StationDirectory directory

    readonly property bool loading: directory ? directory.loading : false
    readonly property color secondary: Theme.secondaryText(palette.windowText)
    readonly property color accent: palette.highlight
    readonly property string siteAddress: "https://www.radio-browser.info"

    spacing: 12

    // The second line of a station row: the non-empty ones of country and tags.
    function detailLine(country, tags) {
        return [country, tags].filter(part => part !== "").join(" \u00b7 ")
    }

    // Each time the panel is shown (on the page, in a shown window), the
    // first popular-stations load when nothing is listed yet.
    readonly property bool shown: visible && Window.window !== null && Window.window.visible
    onShownChanged: if (shown && directory) directory.browseIfNeeded()
    Component.onCompleted: if (shown && directory) directory.browseIfNeeded()

    // Never narrower than its placeholder, which names the field.
    component FormField: TextField {
        id: field
        Layout.fillWidth: true
        Layout.minimumWidth: Math.max(90, Math.ceil(placeholderWidth.advanceWidth) + leftPadding + rightPadding + 2)
        selectByMouse: true
        TextMetrics { id: placeholderWidth; font: field.font; text: field.placeholderText }
    }

    RowLayout {
        Layout.fillWidth: true
        Label {
            text: qsTr("Station Directory")
            font.pointSize: Theme.sectionTitleSize
            font.weight: Font.DemiBold
        }
        Item { Layout.fillWidth: true }
        PushButton {
            objectName: "popularStationsButton"
            text: qsTr("Popular Stations")
            enabled: !root.loading
            onClicked: {
                root.directory.name = ""
                root.directory.country = ""
                root.directory.genre = ""
                root.directory.search()
            }
        }
    }

    RowLayout {
        objectName: "searchForm"
        Layout.fillWidth: true
        spacing: 8

        FormField {
            objectName: "stationNameField"
            placeholderText: qsTr("Station name")
            Accessible.name: placeholderText
            text: root.directory ? root.directory.name : ""
            onTextEdited: root.directory.name = text
            onAccepted: root.directory.search()
        }
        FormField {
            objectName: "countryField"
            placeholderText: qsTr("Country")
            Accessible.name: placeholderText
            text: root.directory ? root.directory.country : ""
            onTextEdited: root.directory.country = text
            onAccepted: root.directory.search()
        }
        FormField {
            objectName: "genreField"
            placeholderText: qsTr("Genre")
            Accessible.name: placeholderText
            text: root.directory ? root.directory.genre : ""
            onTextEdited: root.directory.genre = text
            onAccepted: root.directory.search()
        }
        ProminentButton {
            objectName: "searchButton"
            text: qsTr("Search")
            enabled: !root.loading
            onClicked: root.directory.search()
        }
    }

    RowLayout {
        objectName: "directoryStatusRow"
        Layout.fillWidth: true
        spacing: 6

        BusyIndicator {
            objectName: "loadingIndicator"
            visible: root.loading
            running: root.loading
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            padding: 0
        }
        Label {
            objectName: "directoryMessage"
            Layout.fillWidth: true
            text: root.directory ? qsTranslate("StationDirectory", root.directory.message) : ""
            textFormat: Text.PlainText
            font.pointSize: Theme.captionSize
            color: root.secondary
            // Said whole, on a second line where the user's font or language needs it.
            wrapMode: Text.Wrap
        }
        // A Text, not a Label: a Label takes the role of static text back when
        // a screen reader comes, and this is a link.
        Text {
            id: link
            objectName: "radioBrowserLink"
            text: "Radio Browser"
            textFormat: Text.PlainText
            font.pointSize: Theme.captionSize
            font.underline: linkHover.hovered || activeFocus
            color: Theme.link(root.palette)
            // Reached with Tab and opened with Return or Space, like the buttons.
            activeFocusOnTab: true
            Keys.onReturnPressed: Qt.openUrlExternally(root.siteAddress)
            Keys.onEnterPressed: Qt.openUrlExternally(root.siteAddress)
            Keys.onSpacePressed: Qt.openUrlExternally(root.siteAddress)
            Rectangle {
                anchors.fill: parent
                anchors.margins: -1
                color: "transparent"
                radius: 2
                border.width: link.activeFocus ? 1 : 0
                border.color: root.palette.highlight
            }
            Accessible.role: Accessible.Link
            Accessible.name: text
            Accessible.onPressAction: Qt.openUrlExternally(root.siteAddress)
            HoverHandler { id: linkHover; cursorShape: Qt.PointingHandCursor }
            TapHandler { onTapped: Qt.openUrlExternally(root.siteAddress) }
        }
    }

    Column {
        objectName: "stationList"
        Layout.fillWidth: true

        Repeater {
            objectName: "stationRows"
            model: root.directory ? root.directory.stationModel : null

            delegate: Column {
                id: entry
                required property int index
                required property string name
                required property string country
                required property string tags
                required property var station
                width: parent ? parent.width : 0

                AbstractButton {
                    id: stationRow
                    objectName: "stationRow" + entry.index
                    width: parent.width
                    padding: 10
                    hoverEnabled: true
                    Accessible.name: stationName.text
                    onClicked: root.player.playDirectoryStation(entry.station)

                    background: Rectangle {
                        color: stationRow.down ? Theme.quaternaryFill(palette.windowText)
                             : stationRow.hovered ? Qt.rgba(0.455, 0.455, 0.5, 0.04) : "transparent"
                        radius: 6
                        border.width: stationRow.visualFocus ? 2 : 0
                        border.color: palette.highlight
                    }

                    contentItem: RowLayout {
                        spacing: 12
                        Symbol {
                            name: "dot.radiowaves.left.and.right"
                            size: 18
                            color: root.accent
                        }
                        ColumnLayout {
                            spacing: 3
                            Layout.fillWidth: true
                            Label {
                                id: stationName
                                objectName: "stationName"
                                Layout.fillWidth: true
                                text: entry.name.trim()
                                textFormat: Text.PlainText
                                font.pointSize: Theme.headingSize
                                font.weight: Font.DemiBold
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            Label {
                                objectName: "stationDetail"
                                Layout.fillWidth: true
                                text: root.detailLine(entry.country, entry.tags)
                                textFormat: Text.PlainText
                                font.pointSize: Theme.captionSize
                                color: root.secondary
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                        }
                        Symbol {
                            name: "play.circle"
                            size: 22
                            color: palette.windowText
                        }
                    }
                }
                Rectangle {
                    width: parent.width
                    height: 1
                    color: palette.mid
                    opacity: 0.5
                }
            }
        }
    }

    PushButton {
        objectName: "loadMoreButton"
        text: qsTr("Load More")
        visible: root.directory ? root.directory.more : false
        enabled: !root.loading
        onClicked: root.directory.loadPage()
    }
}
