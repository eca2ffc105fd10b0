// The tray panel in its three everyday states: stopped; listening (the
// route built, waiting for clean input); passthrough with a preset applied
// over an output whose name needs two lines.
#include "shots.h"

namespace veltrane::shots {
namespace {

QVariantMap panelModels(testing::ViewHarness& h) {
    return {{QStringLiteral("route"), QVariant::fromValue<QObject*>(&h.route())},
            {QStringLiteral("player"), QVariant::fromValue<QObject*>(&h.player())},
            {QStringLiteral("services"), QVariant::fromValue<QObject*>(&h.services())}};
}

const bool registered = [] {
    add({QStringLiteral("panel-stopped"), [](testing::ViewHarness& h) {
             h.route().inspect();
             h.settle();
             h.show(QStringLiteral("RouteMenu"), panelModels(h));
         }});
    add({QStringLiteral("panel-listening"), [](testing::ViewHarness& h) {
             h.route().startEffects();
             h.settle();
             h.show(QStringLiteral("RouteMenu"), panelModels(h));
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
             h.show(QStringLiteral("RouteMenu"), panelModels(h));
         }});
    return true;
}();

}  // namespace
}  // namespace veltrane::shots
