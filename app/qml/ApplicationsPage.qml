// SPDX-License-Identifier: GPL-3.0-or-later
// Applications: which applications Veltrane processes. The mode as two
// choices, then a card with one row per application that plays now or that
// the stored choice remembers; the model stores every change at once.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Veltrane.Graphs

ColumnLayout {
    id: root
    objectName: "applicationsView"
    property var route

    readonly property var applications: route ? route.applications : null
    readonly property int count: applications ? applications.count : 0
    readonly property color secondary: Theme.secondaryText(palette.windowText)

    spacing: 20

    PageTitle {
        Layout.fillWidth: true
        title: qsTr("Applications")
        subtitle: qsTr("Choose which applications Veltrane processes.")
    }

    ColumnLayout {
        objectName: "processingModes"
        Layout.fillWidth: true
        spacing: 2

        RadioButton {
            objectName: "exceptMode"
            Layout.fillWidth: true
            text: qsTr("Every application except those switched off")
            checked: root.applications !== null && root.applications.mode === "except"
            onClicked: if (root.applications) root.applications.mode = "except"
        }
        RadioButton {
            objectName: "onlyMode"
            Layout.fillWidth: true
            text: qsTr("Only the applications switched on")
            checked: root.applications !== null && root.applications.mode === "only"
            onClicked: if (root.applications) root.applications.mode = "only"
        }
    }

    Item {
        objectName: "noApplications"
        visible: root.count === 0
        Layout.fillWidth: true
        implicitHeight: placeholder.implicitHeight + 60

        Column {
            id: placeholder
            anchors.centerIn: parent
            spacing: 8

            Symbol {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "square.grid.2x2"
                size: 44
                color: root.secondary
            }
            Label {
                objectName: "noApplicationsTitle"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("No application is playing.")
                font.pointSize: Theme.emptyTitleSize
                font.weight: Font.Bold
            }
        }
    }

    Rectangle {
        objectName: "applicationsCard"
        visible: root.count > 0
        Layout.fillWidth: true
        implicitHeight: rows.implicitHeight
        radius: 12
        readonly property color fill: Theme.quaternaryFill(palette.windowText)
        color: Qt.rgba(fill.r, fill.g, fill.b, fill.a * 0.45)

        Column {
            id: rows
            width: parent.width

            Repeater {
                objectName: "applicationRows"
                model: root.applications

                delegate: Item {
                    id: row
                    required property int index
                    required property string identity
                    required property string name
                    required property string iconName
                    required property bool playing
                    required property bool processed
                    required property bool remembered

                    objectName: "applicationRow_" + identity
                    width: rows.width
                    implicitHeight: content.implicitHeight + 20

                    RowLayout {
                        id: content
                        anchors.fill: parent
                        anchors.leftMargin: 16
                        anchors.rightMargin: 12
                        anchors.topMargin: 10
                        anchors.bottomMargin: 10
                        spacing: 12

                        Item {
                            Layout.preferredWidth: Theme.grow(28)
                            Layout.preferredHeight: Theme.grow(28)
                            ThemeIcon {
                                id: icon
                                objectName: "applicationIcon"
                                anchors.fill: parent
                                name: row.iconName
                                visible: available
                            }
                            Symbol {
                                objectName: "applicationSymbol"
                                anchors.fill: parent
                                visible: !icon.available
                                name: "square.grid.2x2"
                                size: 22
                                color: root.secondary
                            }
                        }

                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                objectName: "applicationName"
                                Layout.fillWidth: true
                                text: row.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font.weight: Font.DemiBold
                                // A long name shown whole on hover.
                                ToolTip.text: row.name
                                ToolTip.visible: truncated && nameHover.hovered
                                ToolTip.delay: 600
                                HoverHandler { id: nameHover }
                            }
                            Label {
                                objectName: "applicationState"
                                Layout.fillWidth: true
                                text: row.playing ? qsTr("Playing") : qsTr("Not playing")
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pointSize: Theme.secondarySize
                                color: root.secondary
                            }
                        }

                        Switch {
                            objectName: "processSwitch"
                            text: qsTr("Process")
                            checked: row.processed
                            Accessible.name: qsTr("Process %1").arg(row.name)
                            onToggled: root.applications.setProcessed(row.identity, checked)
                        }

                        // Keeps its place on every row, so the switches line up.
                        Item {
                            Layout.preferredWidth: options.implicitWidth
                            Layout.preferredHeight: options.implicitHeight
                            ToolButton {
                                id: options
                                objectName: "applicationOptionsButton"
                                visible: row.remembered && !row.playing
                                contentItem: Symbol { name: "ellipsis.circle"; size: 18; color: palette.buttonText }
                                Accessible.name: qsTr("Options for %1").arg(row.name)
                                onClicked: menu.popup(options, 0, options.height)
                                MenuFocus { control: options; menu: menu }

                                Menu {
                                    id: menu
                                    objectName: "applicationOptionsMenu"
                                    MenuItem {
                                        objectName: "forgetItem"
                                        text: qsTr("Forget")
                                        onTriggered: root.applications.forget(row.identity)
                                    }
                                }
                            }
                        }
                    }

                    Rectangle {
                        objectName: "rowDivider"
                        visible: row.index < root.count - 1
                        x: 56
                        anchors.bottom: parent.bottom
                        width: parent.width - 56
                        height: 1
                        color: Theme.quaternaryFill(palette.windowText)
                    }
                }
            }
        }
    }
}
