// SPDX-License-Identifier: GPL-3.0-or-later
// Which Qt Quick renderer draws the views.
#pragma once

namespace veltrane {

// The software renderer, unless the user chose one (QT_QUICK_BACKEND,
// QMLSCENE_DEVICE or QSG_RHI_BACKEND in the environment). Call before the
// first Qt Quick window is made.
void chooseQuickRenderer();

}  // namespace veltrane
