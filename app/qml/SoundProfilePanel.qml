// SPDX-License-Identifier: GPL-3.0-or-later
// Saving, applying, assigning, exchanging and comparing sound profiles. Every
// row is drawn from the route and its library; the panel keeps nothing.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Veltrane.Shell
import QtQuick.Layouts

Rectangle {
    id: panel
    objectName: "soundProfilePanel"
    required property AudioRoute route
    // The route's own library, never absent.
    readonly property SoundProfileLibrary library: route.profiles

    // The profile assigned to the output the route last saw, or null.
    readonly property var assigned: {
        if (!library || !route) return null
        library.assignments
        library.profiles
        const profile = library.assignedProfileValue(route.outputUID)
        return profile === undefined ? null : profile
    }
    readonly property string outputUID: route ? route.outputUID : ""

    implicitWidth: column.implicitWidth + 32
    implicitHeight: column.implicitHeight + 32
    radius: 13
    color: Qt.rgba(1, 1, 1, 0.045)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        RowLayout {
            objectName: "profilesTitle"
            spacing: 8
            Symbol {
                name: "bookmark"
                size: 17
                color: Theme.darkText
            }
            Label {
                text: qsTr("Sound Profiles")
                font.pointSize: Theme.headingSize
                font.weight: Font.DemiBold
            }
        }

        // The buttons go under the name where one row would leave the name
        // narrower than its placeholder.
        GridLayout {
            id: saveRow
            objectName: "saveRow"
            readonly property real fieldWidth: Math.max(80, Math.ceil(placeholderWidth.advanceWidth)
                                                            + nameField.leftPadding + nameField.rightPadding + 2)
            readonly property bool oneRow: width >= fieldWidth + columnSpacing + saveButtons.implicitWidth
            Layout.fillWidth: true
            Layout.minimumWidth: Math.max(fieldWidth, saveButtons.implicitWidth)
            columns: oneRow ? 2 : 1
            columnSpacing: 8
            rowSpacing: 8
            TextMetrics { id: placeholderWidth; font: nameField.font; text: nameField.placeholderText }
            TextField {
                id: nameField
                objectName: "profileNameField"
                Layout.fillWidth: true
                Layout.minimumWidth: saveRow.fieldWidth
                placeholderText: qsTr("Profile name")
                Accessible.name: placeholderText
                text: panel.library.name
                onTextEdited: panel.library.name = text
                // Return saves, as the button would.
                onAccepted: if (saveButton.enabled) saveButton.clicked()
            }
            RowLayout {
                id: saveButtons
                spacing: 8
                PushButton {
                    id: saveButton
                    objectName: "saveCurrentButton"
                    text: qsTr("Save Current")
                    enabled: panel.library.name.trim() !== ""
                    onClicked: panel.library.save(panel.route.profile(panel.library.name.trim()))
                }
                PushButton {
                    objectName: "importButton"
                    text: qsTr("Import…")
                    onClicked: panel.library.importProfile()
                }
            }
        }

        Repeater {
            objectName: "profileRows"
            model: panel.library.profiles
            delegate: RowLayout {
                id: row
                required property var modelData
                required property int index
                objectName: "profileRow" + index
                Layout.fillWidth: true
                spacing: 8
                Label {
                    objectName: "profileName" + row.index
                    Layout.fillWidth: true
                    text: row.modelData.name
                    // Names come from imported files too: drawn as the characters they are.
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                PushButton {
                    objectName: "applyButton" + row.index
                    text: qsTr("Apply")
                    onClicked: panel.route.applyProfile(row.modelData)
                }
                ToolButton {
                    id: optionsButton
                    objectName: "profileOptions" + row.index
                    Accessible.role: Accessible.ButtonMenu
                    Accessible.name: qsTr("Options for %1").arg(row.modelData.name)
                    contentItem: Symbol {
                        name: "ellipsis.circle"
                        size: 18
                        color: Theme.darkText
                    }
                    onClicked: options.open()
                    MenuFocus { control: optionsButton; menu: options }

                    Menu {
                        id: options
                        objectName: "profileMenu" + row.index
                        y: optionsButton.height
                        // Under its button, its right edge at the button's.
                        x: optionsButton.width - width
                        // As wide as "Use for" and the device's whole name, within the window.
                        width: Math.min(Math.max(200, useFor.implicitWidth + leftPadding + rightPadding),
                                        optionsButton.Window.width - 12)
                        MenuItem {
                            id: useFor
                            objectName: "useForItem" + row.index
                            readonly property string name: qsTr("Use for %1").arg(panel.route ? panel.route.output : "")
                            // The device's name may hold an "&", or look like markup
                            // ("<i>Desk</i> Speakers"): drawn as its characters.
                            text: Theme.menuText(name)
                            contentItem: Label {
                                text: useFor.name
                                textFormat: Text.PlainText
                                font: useFor.font
                                color: useFor.highlighted ? useFor.palette.highlightedText : useFor.palette.text
                                verticalAlignment: Text.AlignVCenter
                                elide: Text.ElideRight
                            }
                            Accessible.name: name
                            enabled: panel.outputUID !== ""
                            onTriggered: panel.library.assignValue(row.modelData, panel.outputUID)
                        }
                        MenuItem {
                            objectName: "exportItem" + row.index
                            text: qsTr("Export…")
                            onTriggered: panel.library.exportProfile(row.modelData)
                        }
                        MenuItem {
                            id: removeItem
                            objectName: "removeItem" + row.index
                            text: qsTr("Remove Profile")
                            // Destructive: drawn in red, and as any entry on the highlight.
                            palette.windowText: Theme.destructive
                            palette.text: Theme.destructive
                            onTriggered: panel.library.remove(row.modelData)
                        }
                    }
                }
            }
        }

        RowLayout {
            objectName: "assignmentLine"
            visible: panel.assigned !== null
            Layout.fillWidth: true
            spacing: 8
            Label {
                objectName: "assignmentText"
                Layout.fillWidth: true
                text: panel.assigned !== null ? qsTr("On this output: %1").arg(panel.assigned.name) : ""
                textFormat: Text.PlainText
                font.pointSize: Theme.captionSize
                color: Theme.darkSecondaryText
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            }
            PushButton {
                objectName: "clearAssignmentButton"
                text: qsTr("Clear Assignment")
                onClicked: panel.library.assignValue(null, panel.outputUID)
            }
        }

        Rectangle {
            objectName: "abDivider"
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.darkDivider
        }

        Label {
            objectName: "abHeading"
            text: qsTr("A/B Comparison")
            font.pointSize: Theme.secondarySize
            font.weight: Font.DemiBold
        }

        // A's pair at the start, B's at the end; B's under A's where one
        // row would not hold both (long languages, large fonts).
        GridLayout {
            id: comparison
            objectName: "comparisonRow"
            readonly property bool oneRow: width >= pairA.implicitWidth + pairB.implicitWidth + 2 * columnSpacing
            Layout.fillWidth: true
            // Its whole row's width in either form, down to what one column
            // needs: sized by its form's own needs it would never change form.
            Layout.maximumWidth: Infinity
            Layout.minimumWidth: Math.max(pairA.implicitWidth, pairB.implicitWidth)
            columns: oneRow ? 3 : 1
            columnSpacing: 8
            rowSpacing: 8
            RowLayout {
                id: pairA
                spacing: 8
                PushButton {
                    objectName: "captureAButton"
                    text: qsTr("Capture A")
                    onClicked: panel.library.comparisonA = panel.route.profile("A")
                }
                PushButton {
                    objectName: "listenAButton"
                    text: qsTr("Listen to A")
                    enabled: panel.library.comparisonA !== null && panel.library.comparisonA !== undefined
                    onClicked: panel.route.applyProfile(panel.library.comparisonA)
                }
            }
            Item { visible: comparison.oneRow; Layout.fillWidth: true }
            RowLayout {
                id: pairB
                spacing: 8
                PushButton {
                    objectName: "captureBButton"
                    text: qsTr("Capture B")
                    onClicked: panel.library.comparisonB = panel.route.profile("B")
                }
                PushButton {
                    objectName: "listenBButton"
                    text: qsTr("Listen to B")
                    enabled: panel.library.comparisonB !== null && panel.library.comparisonB !== undefined
                    onClicked: panel.route.applyProfile(panel.library.comparisonB)
                }
            }
        }

        Label {
            objectName: "abNote"
            Layout.fillWidth: true
            text: qsTr("A and B recall the captured settings, including their amplification.")
            font.pointSize: Theme.captionSize
            color: Theme.darkSecondaryText
            wrapMode: Text.Wrap
        }

        Label {
            objectName: "libraryMessage"
            visible: text !== ""
            Layout.fillWidth: true
            text: panel.library.message
            textFormat: Text.PlainText
            font.pointSize: Theme.captionSize
            color: Theme.darkSecondaryText
            wrapMode: Text.Wrap
        }
    }

    // An imported headphone correction, before it is saved.
    CorrectionSheet {
        route: panel.route
        library: panel.library
    }
}
