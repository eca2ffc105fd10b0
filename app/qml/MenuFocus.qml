// SPDX-License-Identifier: GPL-3.0-or-later
// Gives the keyboard focus back to the button that opened `menu` once the
// menu (and any group opened from it) has closed: Qt hands it to the window
// instead, so the next Tab started over at the panel's power button. A ring
// the button showed comes back with it. A control the user went to
// meanwhile keeps the focus.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T

QtObject {
    id: keeper
    property Item control
    property T.Popup menu

    property bool pending: false
    property bool showedRing: false

    // Whether `item` is in a popup (the menu, a group of it) rather than the view.
    function inPopup(item) {
        const overlay = control ? control.Overlay.overlay : null
        for (let i = item; i; i = i.parent)
            if (i === overlay) return true
        return false
    }
    // Judged once the event that moved the focus is done: the menu closes
    // before a group opened from it takes the focus.
    function settle() { if (pending) Qt.callLater(keeper.settleNow) }
    function settleNow() {
        if (!pending || !control || (menu && menu.visible)) return
        const current = control.Window.activeFocusItem
        if (current && current !== control.Window.contentItem) {
            if (!inPopup(current)) pending = false  // the user went elsewhere
            return
        }
        pending = false
        if (control.visible && control.enabled)
            control.forceActiveFocus(showedRing ? Qt.TabFocusReason : Qt.PopupFocusReason)
    }

    property Connections opening: Connections {
        target: keeper.menu
        function onAboutToShow() {
            if (keeper.pending) return  // reopened while a group was open
            keeper.pending = keeper.control !== null && keeper.control.activeFocus
            keeper.showedRing = keeper.pending && keeper.control.visualFocus
        }
        function onClosed() { keeper.settle() }
    }
    property Connections focusing: Connections {
        target: keeper.control ? keeper.control.Window.window : null
        function onActiveFocusItemChanged() { keeper.settle() }
    }
}
