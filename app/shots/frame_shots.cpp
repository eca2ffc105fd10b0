// SPDX-License-Identifier: GPL-3.0-or-later
// The settings and help pages in the studio window, at the minimum and
// default sizes; settings also after launch at login was switched on.
#include "shots.h"

#include <QQuickItem>

#include "login_item.h"

namespace veltrane::shots {
namespace {

const bool frameScenes = [] {
    for (QSize size : kStudioSizes) {
        const QString suffix = sizeSuffix(size);
        add({QStringLiteral("studio-settings") + suffix,
             [size](testing::ViewHarness& h) { showStudio(h, size, WorkspacePage::Settings); }, true});
        add({QStringLiteral("studio-help") + suffix,
             [size](testing::ViewHarness& h) { showStudio(h, size, WorkspacePage::Help); }, true});
    }
    // The last cards of the help page at the smallest window.
    add({QStringLiteral("studio-help-760x540-end"),
         [](testing::ViewHarness& h) {
             showStudio(h, QSize(760, 540), WorkspacePage::Help);
             h.settle();
             QQuickItem* scroller = h.find(QStringLiteral("pageScroller"));
             auto* flickable = scroller ? scroller->property("contentItem").value<QQuickItem*>() : nullptr;
             if (flickable)
                 flickable->setProperty("contentY", flickable->property("contentHeight").toDouble() -
                                                        flickable->height());
         },
         true});
    add({QStringLiteral("studio-settings-login-enabled"),
         [](testing::ViewHarness& h) {
             showStudio(h, QSize(960, 700), WorkspacePage::Settings);
             h.click(h.find(QStringLiteral("loginButton")));
             LoginItem().unregisterItem();
         },
         true});
    // Where no tray shows the icon, the sidebar offers "Quit Veltrane".
    for (QSize size : kStudioSizes)
        add({QStringLiteral("studio-without-tray") + sizeSuffix(size),
             [size](testing::ViewHarness& h) {
                 h.delegate().setQuitOffered(true);
                 showStudio(h, size, WorkspacePage::Sound);
             },
             true});
    return true;
}();

}  // namespace
}  // namespace veltrane::shots
