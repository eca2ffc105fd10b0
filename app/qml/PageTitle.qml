// SPDX-License-Identifier: GPL-3.0-or-later
// The title and subtitle a page begins with; the title is the page's
// heading for assistive technology.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ColumnLayout {
    id: pageTitle
    property string title
    property string subtitle

    spacing: 6

    // A Text, not a Label: a Label announces itself as static text whatever its role.
    Text {
        objectName: "pageTitle"
        Layout.fillWidth: true
        text: pageTitle.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pointSize: Theme.pageTitleSize
        font.weight: Font.DemiBold
        color: palette.windowText
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Label {
        objectName: "pageSubtitle"
        Layout.fillWidth: true
        text: pageTitle.subtitle
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pointSize: Theme.bodySize
        color: Theme.secondaryText(palette.windowText)
    }
}
