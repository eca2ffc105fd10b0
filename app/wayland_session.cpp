// SPDX-License-Identifier: GPL-3.0-or-later
#include "wayland_session.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstring>

#include <wayland-client.h>

namespace veltrane {

namespace {

void global(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
    if (std::strcmp(interface, wl_seat_interface.name) == 0) *static_cast<bool*>(data) = true;
}

void globalRemoved(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {.global = global, .global_remove = globalRemoved};

// Qt takes Wayland when the platform names it, or when nothing is named and
// the session is not an X11 one (the xcb plugin is tried first otherwise).
bool qtWillUseWayland() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty()) return platform.startsWith("wayland");
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return false;
    return qgetenv("XDG_SESSION_TYPE") != "x11" || qEnvironmentVariableIsEmpty("DISPLAY");
}

}  // namespace

bool waylandSeatAvailable() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return true;
    bool seat = false;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &seat);
    const bool answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return seat || !answered;
}

void avoidSeatlessInputContext() {
    if (!qEnvironmentVariableIsEmpty("QT_IM_MODULE") || !qtWillUseWayland()) return;
    if (!waylandSeatAvailable()) qputenv("QT_IM_MODULE", "compose");
}

}  // namespace veltrane
