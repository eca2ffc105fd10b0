// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures for reviewing what the everyday ones leave out: the keyboard
// focus on each kind of control, names too long for their place (elided on
// one line, whole in a menu), and names with an "&".
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include "shots.h"

namespace veltrane::shots {
namespace {

void addFiles(testing::ViewHarness& h, const QStringList& files) {
    h.dialogs->answer(files);
    h.player().chooseFile();
    (void)QTest::qWaitFor([&] { return h.player().playlist().size() == files.size(); }, 2000);
}

// The item named `name` takes the focus as Tab would give it.
void tabFocus(testing::ViewHarness& h, const QString& name) {
    h.delegate().mainWindow()->requestActivate();
    (void)QTest::qWaitForWindowActive(h.delegate().mainWindow());
    if (QQuickItem* item = h.find(name)) item->forceActiveFocus(Qt::TabFocusReason);
    h.settle();
}

const QString kLongOutput =
    QStringLiteral("Family 17h/19h HD Audio Controller Headphones + Line Out (Analog Stereo) in the next room");

const bool reviewScenes = [] {
    // The keyboard focus: the sidebar, a fader and a switch, a playlist row's
    // buttons and the radio link each show where it is.
    add({QStringLiteral("focus-sidebar-760x540"),
         [](testing::ViewHarness& h) {
             showStudio(h, QSize(760, 540), WorkspacePage::Radio);
             QQuickItem* sidebar = h.find(QStringLiteral("sidebar"));
             QList<QQuickItem*> rows;
             for (QQuickItem* item : sidebar ? sidebar->findChildren<QQuickItem*>() : QList<QQuickItem*>())
                 if (item->inherits("QQuickItemDelegate")) rows << item;
             h.delegate().mainWindow()->requestActivate();
             (void)QTest::qWaitForWindowActive(h.delegate().mainWindow());
             if (rows.size() > 1) rows[1]->forceActiveFocus(Qt::TabFocusReason);
             h.settle();
         },
         true});
    add({QStringLiteral("focus-fader-960x700"),
         [](testing::ViewHarness& h) {
             showStudio(h, QSize(960, 700), WorkspacePage::Sound);
             tabFocus(h, QStringLiteral("fader3"));
         },
         true});
    add({QStringLiteral("focus-switch-960x700"),
         [](testing::ViewHarness& h) {
             showStudio(h, QSize(960, 700), WorkspacePage::Sound);
             tabFocus(h, QStringLiteral("surroundSwitch"));
         },
         true});
    add({QStringLiteral("focus-track-options-760x540"),
         [](testing::ViewHarness& h) {
             addFiles(h, {QStringLiteral("/music/Morning Light.flac"), QStringLiteral("/music/Slow Rivers.mp3")});
             showStudio(h, QSize(760, 540), WorkspacePage::Playlist);
             tabFocus(h, QStringLiteral("trackOptionsButton"));
         },
         true});
    add({QStringLiteral("focus-panel-switch"),
         [](testing::ViewHarness& h) {
             h.show(QStringLiteral("RouteMenu"), h.panelModels());
             h.window()->requestActivate();
             (void)QTest::qWaitForWindowActive(h.window());
             if (QQuickItem* item = h.find(QStringLiteral("motionSwitch"))) item->forceActiveFocus(Qt::TabFocusReason);
             h.settle();
         }});

    // Long names: the output and a profile on one line each, a track in its
    // row and in the bar; the profile's "Use for" entry names the output whole.
    add({QStringLiteral("long-names-sound-760x540"),
         [](testing::ViewHarness& h) {
             h.hardware->setDeviceName(SimulatedHardware::kDefaultDevice, kLongOutput.toStdString());
             h.route().inspect();
             h.settle();
             h.route().profiles()->save(h.route().profile(
                 QStringLiteral("Evening music for the long drive home through the mountains, with the windows down")));
             showStudio(h, QSize(760, 540), WorkspacePage::Sound);
             if (QQuickItem* group = h.find(QStringLiteral("profilesGroup"))) group->setProperty("expanded", true);
             h.settle();
             (void)h.delegate().mainWindow()->grabWindow();
             if (QQuickItem* row = h.find(QStringLiteral("profileRow0"))) {
                 QQuickItem* scroller = h.find(QStringLiteral("pageScroller"));
                 auto* flick = scroller ? scroller->property("contentItem").value<QQuickItem*>() : nullptr;
                 if (flick) flick->setProperty("contentY", row->mapToItem(flick->property("contentItem").value<QQuickItem*>(), QPointF()).y() - 200);
             }
             h.settle();
             if (QQuickItem* options = h.find(QStringLiteral("profileOptions0"))) h.click(options);
             h.settle();
         },
         true});
    add({QStringLiteral("long-names-playlist-760x540"),
         [](testing::ViewHarness& h) {
             addFiles(h, {QStringLiteral("/music/The Complete Recordings of the Autumn Sessions, Disc Two - "
                                         "Harbour Lights (Extended Live Version at the Old Theatre, 1998).flac")});
             h.player().play(h.player().playlist().at(0));
             showStudio(h, QSize(760, 540), WorkspacePage::Playlist);
         },
         true});
    // An "&" in the output's name and in the preset groups, in the panel.
    add({QStringLiteral("panel-ampersands"),
         [](testing::ViewHarness& h) {
             h.hardware->setDeviceName(SimulatedHardware::kDefaultDevice, std::string("Speakers & Headphones"));
             h.route().inspect();
             h.route().choosePreset(QStringLiteral("R&B"));
             h.settle();
             showPanelMenu(h, QStringLiteral("presetMenu"));
             h.settle();
         }});
    return true;
}();

}  // namespace
}  // namespace veltrane::shots
