// SPDX-License-Identifier: GPL-3.0-or-later
// What Veltrane has to know of a Wayland session before Qt connects to it.
#pragma once

namespace veltrane {

// Qt 6.4's Wayland input context dereferences the seat's text input without
// checking that there is a seat, so the first text field crashes on a
// compositor that offers none (a headless or kiosk one). There Veltrane asks
// for the compose input context instead; it leaves a choice the user made,
// and every session with a seat, as they are. Call before the application
// object is made.
void avoidSeatlessInputContext();

// Whether the compositor named by the environment advertises a wl_seat;
// true where it cannot be asked (no Wayland display, no connection).
bool waylandSeatAvailable();

}  // namespace veltrane
