// SPDX-License-Identifier: GPL-3.0-or-later
// A filled button in the accent colour for a page's main action, with an
// optional symbol before its title.
pragma ComponentBehavior: Bound
import QtQuick

PushButton {
    prominent: true
}
