// SPDX-License-Identifier: GPL-3.0-or-later
// Root of the studio window: the page sidebar beside the detail column, which
// shows the chosen page in a scrolling column above the playback bar.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Veltrane.Shell

Pane {
    id: root
    objectName: "mainView"
    required property AudioRoute route
    required property AudioPlayer player
    // Given by the shell with the route and the player.
    required property WorkspaceSelection selection
    // Kept for as long as the window lives, so the radio search survives page changes.
    readonly property StationDirectory stationDirectory: StationDirectory {}

    readonly property bool pageChosen: selection !== null && selection !== undefined && selection.page >= 0
    readonly property int shownPage: pageChosen ? selection.page : WorkspacePage.Sound
    // The shown page's name, as its sidebar row reads; the page's own heading
    // titles it in the window.
    readonly property string navigationTitle: AppDelegate.title(shownPage)

    implicitWidth: 960
    implicitHeight: 700
    padding: 0

    // The desktop's palette, for the controls as for every other item.
    Component.onCompleted: Theme.followDesktop(root.palette)
    Connections {
        target: Theme
        function onDesktopPaletteChanged() { Theme.followDesktop(root.palette) }
    }

    // Called by the shell each time the window is shown.
    function appeared() {
        if (route) route.inspect()
    }

    SplitView {
        anchors.fill: parent
        orientation: Qt.Horizontal

        // A hairline that can be grabbed a few pixels either side.
        handle: Rectangle {
            id: hairline
            implicitWidth: 1
            color: SplitHandle.pressed || SplitHandle.hovered ? root.palette.highlight
                                                              : Qt.rgba(root.palette.windowText.r, root.palette.windowText.g,
                                                                        root.palette.windowText.b, 0.16)
            containmentMask: Item { x: -4; width: 9; height: hairline.height }
        }

        Rectangle {
            id: sidebar
            objectName: "sidebar"
            // Wide enough for the longest page name in the user's font.
            readonly property real widestRow: {
                let widest = 0
                for (let i = 0; i < rows.count; ++i) {
                    const row = rows.itemAt(i)
                    if (row) widest = Math.max(widest, row.implicitWidth)
                }
                return widest + 16
            }
            // Never wider than its ideal width or what leaves the page column
            // its minimum, whichever is more: longer names (German at a large
            // font) are elided, whole in a tooltip.
            readonly property real widest: Math.max(185, root.width - detail.SplitView.minimumWidth - 1)
            SplitView.minimumWidth: Math.min(Math.max(165, widestRow), widest)
            SplitView.preferredWidth: Math.min(Math.max(185, widestRow), widest)
            SplitView.maximumWidth: widest
            color: Qt.rgba(root.palette.windowText.r, root.palette.windowText.g, root.palette.windowText.b, 0.045)

            ColumnLayout {
                objectName: "sidebarList"
                anchors.fill: parent
                anchors.topMargin: 12
                // The rows are a list of pages for assistive technology.
                Accessible.role: Accessible.List
                Accessible.name: qsTr("Veltrane")
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                spacing: 2

                Label {
                    objectName: "sidebarHeader"
                    Layout.fillWidth: true
                    Layout.leftMargin: 8
                    Layout.bottomMargin: 4
                    text: "Veltrane"
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pointSize: Theme.secondarySize
                    font.weight: Font.DemiBold
                    color: Theme.secondaryText(palette.windowText)
                }

                Repeater {
                    id: rows
                    model: AppDelegate.pages

                    delegate: ItemDelegate {
                        id: row
                        required property int modelData
                        required property int index
                        readonly property bool chosen: root.pageChosen && root.selection.page === modelData
                        objectName: "sidebarRow" + modelData
                        Layout.fillWidth: true
                        implicitHeight: Theme.grow(30)
                        leftPadding: 8
                        rightPadding: 8
                        highlighted: chosen
                        focusPolicy: Qt.StrongFocus
                        text: qsTranslate("WorkspacePage", AppDelegate.title(modelData))
                        Accessible.name: text
                        ToolTip.text: text
                        ToolTip.visible: hovered && rowTitle.truncated
                        ToolTip.delay: 600
                        Accessible.selectable: true
                        Accessible.selected: chosen

                        contentItem: RowLayout {
                            spacing: 8
                            Symbol {
                                objectName: "sidebarSymbol" + row.modelData
                                Layout.preferredWidth: Theme.grow(20)
                                name: AppDelegate.symbol(row.modelData)
                                size: 17
                                color: row.chosen ? row.palette.highlightedText : row.palette.highlight
                            }
                            Label {
                                id: rowTitle
                                objectName: "sidebarRowTitle" + row.modelData
                                Layout.fillWidth: true
                                text: row.text
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pointSize: Theme.bodySize
                                color: row.chosen ? row.palette.highlightedText : row.palette.windowText
                            }
                        }
                        background: Rectangle {
                            radius: 6
                            color: row.chosen ? row.palette.highlight
                                 : row.down ? Theme.quaternaryFill(row.palette.windowText)
                                 : row.hovered ? Qt.rgba(row.palette.windowText.r, row.palette.windowText.g,
                                                         row.palette.windowText.b, 0.05)
                                 : "transparent"
                            border.width: row.visualFocus ? 2 : 0
                            border.color: row.chosen ? row.palette.highlightedText : row.palette.highlight
                        }

                        onClicked: root.selection.page = modelData
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                        Keys.onUpPressed: root.moveSelection(index - 1)
                        Keys.onDownPressed: root.moveSelection(index + 1)
                    }
                }

                Item { Layout.fillHeight: true }

                // Where no tray icon offers it, the window is where Veltrane is quit.
                PushButton {
                    objectName: "quitButton"
                    symbol: "power"
                    visible: AppDelegate.quitOffered
                    Layout.fillWidth: true
                    wraps: true
                    Layout.bottomMargin: 10
                    text: qsTr("Quit Veltrane")
                    Accessible.name: text
                    onClicked: AppDelegate.terminate()
                }
            }
        }

        ColumnLayout {
            id: detail
            objectName: "detail"
            SplitView.fillWidth: true
            SplitView.minimumWidth: 575
            spacing: 0

            ScrollView {
                id: scroller
                objectName: "pageScroller"
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentWidth: availableWidth
                // Shown whenever the page is taller than the window, not only while scrolling.
                ScrollBar.vertical: LegibleScrollBar {
                    parent: scroller
                    x: scroller.mirrored ? 0 : scroller.width - width
                    y: scroller.topPadding
                    height: scroller.availableHeight
                    policy: scroller.availableHeight > 0 && scroller.contentHeight > scroller.availableHeight
                        ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
                }
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
                background: Rectangle {
                    color: "transparent"
                    border.width: pageArea.activeFocus ? 2 : 0
                    border.color: root.palette.highlight
                }
                Keys.onPressed: (event) => root.scrollByKey(event)

                // A stop of its own on the way through the window, so a page
                // without controls (Help) still scrolls from the keyboard. A
                // plain item: the scroll view is a focus scope, and as a stop
                // it would hand Tab to whatever it last held, even on a
                // hidden page.
                Item {
                    id: pageArea
                    objectName: "pageArea"
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Pane
                    Accessible.name: root.navigationTitle
                    width: scroller.availableWidth
                    implicitHeight: pageColumn.implicitHeight + 2 * 28

                    // At most 900 wide with 28 of padding around it; the padded
                    // column is centred in the detail area.
                    ColumnLayout {
                        id: pageColumn
                        objectName: "pageColumn"
                        width: Math.max(0, Math.min(900, parent.width - 2 * 28))
                        x: Math.round((parent.width - width) / 2)
                        y: 28
                        spacing: 22

                        // Each page is made the first time it is shown and then
                        // kept, so what was typed or opened on it stays.
                        Repeater {
                            // By page value: Applications, the newest, comes last.
                            // Each page's view and what it is given.
                            model: [
                                {view: "SoundStudio.qml", given: {route: root.route}},
                                {view: "PlaylistView.qml", given: {player: root.player}},
                                {view: "RadioView.qml", given: {player: root.player, directory: root.stationDirectory}},
                                {view: "SettingsPage.qml", given: {route: root.route}},
                                {view: "VeltraneHelp.qml", given: {}},
                                {view: "ApplicationsPage.qml", given: {route: root.route}}
                            ]
                            delegate: Loader {
                                required property var modelData
                                required property int index
                                readonly property bool shown: root.shownPage === index
                                property bool made: false
                                objectName: ["soundPage", "playlistPage", "radioPage", "settingsPage", "helpPage",
                                             "applicationsPage"][index]
                                Layout.fillWidth: true
                                Layout.alignment: Qt.AlignLeft | Qt.AlignTop
                                visible: shown
                                active: shown || made
                                onShownChanged: if (shown) made = true
                                Component.onCompleted: {
                                    setSource(modelData.view, modelData.given)
                                    if (shown) made = true
                                }
                            }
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

    onShownPageChanged: scroller.contentItem.contentY = 0

    // Tabbing onto an item of the page scrolls it into view.
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() { root.revealFocus() }
    }

    function revealFocus() {
        const item = root.Window.window ? root.Window.window.activeFocusItem : null
        if (!item) return
        // Items without a focus reason are revealed only as Tab stops: a
        // page's loader takes the focus back when the focused button is
        // disabled (Save Current, once saved), and the page must not jump.
        if (item.focusReason !== undefined ? item.focusReason !== Qt.TabFocusReason
                                             && item.focusReason !== Qt.BacktabFocusReason
                                           : !item.activeFocusOnTab) return
        let inside = item
        while (inside && inside !== pageColumn) inside = inside.parent
        if (!inside) return
        const flick = scroller.contentItem
        const top = item.mapToItem(flick.contentItem, 0, 0).y
        const margin = 12
        if (top - margin < flick.contentY)
            flick.contentY = Math.max(0, top - margin)
        else if (top + item.height + margin > flick.contentY + flick.height)
            flick.contentY = Math.max(0, Math.min(flick.contentHeight - flick.height, top + item.height + margin - flick.height))
    }

    // Page Up/Down, Home/End and the arrows scroll the page wherever the
    // focus is on it, once the focused control has not used the key.
    function scrollByKey(event) {
        const flick = scroller.contentItem
        const bottom = Math.max(0, flick.contentHeight - flick.height)
        const step = 40
        const pageStep = Math.max(step, flick.height - step)
        let to
        switch (event.key) {
        case Qt.Key_PageDown: to = flick.contentY + pageStep; break
        case Qt.Key_PageUp: to = flick.contentY - pageStep; break
        case Qt.Key_Down: to = flick.contentY + step; break
        case Qt.Key_Up: to = flick.contentY - step; break
        case Qt.Key_Home: to = 0; break
        case Qt.Key_End: to = bottom; break
        default: return
        }
        flick.contentY = Math.max(0, Math.min(bottom, to))
        event.accepted = true
    }

    function moveSelection(to) {
        if (to < 0 || to >= rows.count) return
        root.selection.page = AppDelegate.pages[to]
        rows.itemAt(to).forceActiveFocus(Qt.TabFocusReason)
    }
}
