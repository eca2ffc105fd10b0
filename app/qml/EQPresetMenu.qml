// SPDX-License-Identifier: GPL-3.0-or-later
// The equaliser preset menu of the panel and the sound page: titled with the
// current curve's name ("Flat", a preset's name or "Custom"); "Flat", then
// one submenu per group of the catalogue, a preset marked when the curve
// equals its gains exactly.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Veltrane.Shell
import QtQuick.Layouts

Button {
    id: control
    objectName: "eqPresetMenu"
    required property AudioRoute route
    readonly property string selectedName: route.selectedName
    // Names are the catalogue's; the menu draws them in the user's language.
    readonly property string shownName: qsTranslate("EQPresetCatalogue", selectedName)
    // The menu itself, for hosts and tests.
    readonly property alias menu: presetMenu
    // The groups' entries are made when the menu first opens: forty items
    // nobody may look at would take a third of the panel's first opening.
    property bool built: false

    // The same drop-down as the room picker beside it.
    padding: 4
    leftPadding: Theme.buttonPadding
    rightPadding: 6
    implicitHeight: Theme.buttonHeight
    font.pointSize: Theme.controlSize
    background: ButtonFace { control: control }
    Layout.fillWidth: false
    // "R&B" and "Drum & Bass" are names, not mnemonics.
    text: Theme.menuText(shownName)
    contentItem: RowLayout {
        spacing: 4
        Label {
            Layout.fillWidth: true
            text: control.shownName
            textFormat: Text.PlainText
            font: control.font
            color: control.palette.buttonText
        }
        Symbol { name: "chevron.up.chevron.down"; size: 14; color: control.palette.buttonText }
    }
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: qsTr("EQ preset")
    Accessible.description: shownName
    onClicked: presetMenu.opened ? presetMenu.close() : presetMenu.open()
    MenuFocus { control: control; menu: presetMenu }

    // One entry of the menu, with room for the check mark; `name` is the
    // preset's, as drawn and announced.
    component PresetItem: MenuItem {
        id: entry
        property string name
        readonly property string shownName: qsTranslate("EQPresetCatalogue", name)
        property bool marked: false
        text: Theme.menuText(shownName)
        implicitHeight: Theme.grow(26)
        padding: 4
        leftPadding: 6
        contentItem: RowLayout {
            spacing: 4
            Symbol {
                objectName: "checkmark"
                Layout.preferredWidth: Theme.grow(16)
                name: "checkmark"
                size: 14
                visible: entry.marked
                opacity: visible ? 1 : 0
                color: entry.highlighted ? entry.palette.highlightedText : entry.palette.text
            }
            Item { Layout.preferredWidth: Theme.grow(16); visible: !entry.marked }
            Label {
                Layout.fillWidth: true
                text: entry.shownName
                textFormat: Text.PlainText
                font: entry.font
                color: entry.highlighted ? entry.palette.highlightedText : entry.palette.text
            }
        }
        Accessible.name: shownName
        Accessible.checkable: marked
        Accessible.checked: marked
    }

    Menu {
        id: presetMenu
        objectName: "eqPresetPopup"
        // A group opens over the menu rather than beside it: a panel is
        // narrower than a menu and its submenu side by side.
        cascade: false
        onAboutToShow: control.built = true
        y: control.height
        x: control.width - width
        // As wide as its longest entry, within the window.
        width: Math.min(control.Window.width, Math.max(implicitBackgroundWidth, Theme.widestEntry(presetMenu)))
        font.pointSize: Theme.controlSize
        // A group's entry, announced by the group's own name, its title
        // in line with "Flat" beside the check marks' room.
        delegate: MenuItem {
            leftPadding: 26
            Accessible.name: subMenu && subMenu.name !== undefined ? subMenu.name : text
        }

        PresetItem {
            objectName: "presetItemFlat"
            name: "Flat"
            onTriggered: control.route.chooseFlat()
        }
        MenuSeparator {}
    }

    Instantiator {
        active: control.built
        model: control.route.presetGroups
        delegate: Menu {
            id: group
            required property var modelData
            required property int index
            objectName: "presetGroup_" + modelData.name
            readonly property string name: qsTranslate("EQPresetCatalogue", modelData.name)
            title: Theme.menuText(name)
            font.pointSize: Theme.controlSize
            width: Math.min(control.Window.width, Math.max(190, Theme.widestEntry(group)))

            // A group taller than the window (24 genres in the panel) scrolls:
            // its bar shows that more entries follow.
            contentItem: ListView {
                implicitHeight: contentHeight
                model: group.contentModel
                interactive: contentHeight > height
                clip: true
                currentIndex: group.currentIndex
                // The entry reached with the arrow keys comes into view.
                onCurrentIndexChanged: if (currentIndex >= 0) positionViewAtIndex(currentIndex, ListView.Contain)
                ScrollBar.vertical: ScrollBar {
                    objectName: "presetGroupScrollBar"
                    policy: parent && parent.contentHeight > parent.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                }
            }

            property Instantiator entries: Instantiator {
                model: group.modelData.presets
                delegate: PresetItem {
                    required property var modelData
                    objectName: "presetItem_" + modelData.name
                    name: modelData.name
                    marked: control.route.eq !== undefined && control.route.presetMarked(modelData.name)
                    onTriggered: control.route.choosePreset(modelData.name)
                }
                onObjectAdded: (index, object) => group.insertItem(index, object)
                onObjectRemoved: (index, object) => group.removeItem(object)
            }
        }
        onObjectAdded: (index, object) => presetMenu.insertMenu(2 + index, object)
        onObjectRemoved: (index, object) => presetMenu.removeMenu(object)
    }
}
