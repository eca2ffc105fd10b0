// SPDX-License-Identifier: GPL-3.0-or-later
// What assistive technology reads of the views, where Qt Quick 6.4 leaves it
// wrong: a disabled control is reported enabled, and a Controls slider
// (from/to) has no range.
#pragma once

namespace veltrane {

// Puts Veltrane's accessible items before Qt Quick's own. Call once the QML
// engine has imported QtQuick (which installs Qt's factory); calling again
// is harmless.
void installAccessibility();

}  // namespace veltrane
