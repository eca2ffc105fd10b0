// SPDX-License-Identifier: GPL-3.0-or-later
// The tray panel in its three everyday states: stopped; listening (the
// route built, waiting for clean input); passthrough with a preset applied
// over an output whose name needs two lines.
#include "shots.h"

namespace veltrane::shots {
namespace {

const bool panelScenes = [] {
    add({QStringLiteral("panel-stopped"), [](testing::ViewHarness& h) {
             h.route().inspect();
             h.settle();
             h.show(QStringLiteral("RouteMenu"), h.panelModels());
         }});
    add({QStringLiteral("panel-listening"), [](testing::ViewHarness& h) {
             h.route().startEffects();
             h.settle();
             h.show(QStringLiteral("RouteMenu"), h.panelModels());
         }});
    add({QStringLiteral("panel-passthrough"), [](testing::ViewHarness& h) {
             h.hardware->setDeviceName(SimulatedHardware::kDefaultDevice,
                                       "Family 17h/19h HD Audio Controller Headphones + Line Out (Analog Stereo)");
             h.reachPassthrough();
             h.route().choosePreset(QStringLiteral("Deep Bass"));
             h.route().setAmplification(150);
             h.route().setRoom(3);
             h.route().setSurround(true);
             h.settle();
             h.show(QStringLiteral("RouteMenu"), h.panelModels());
         }});
    // The menus open, to see that they fit the panel.
    add({QStringLiteral("panel-preset-menu"), [](testing::ViewHarness& h) {
             h.route().choosePreset(QStringLiteral("Rock"));
             QObject* menu = showPanelMenu(h, QStringLiteral("presetMenu"));
             QQuickItem* genres = nullptr;
             QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, genres), Q_ARG(int, 3));
             h.settle();
             h.click(genres);
             h.settle();
         }});
    add({QStringLiteral("panel-release-menu"), [](testing::ViewHarness& h) {
             showPanelMenu(h, QStringLiteral("releaseMenu"));
             h.settle();
         }});
    return true;
}();

}  // namespace
}  // namespace veltrane::shots
