// SPDX-License-Identifier: GPL-3.0-or-later
// The studio window's frame on each page, at the minimum and default sizes.
#include "shots.h"

namespace veltrane::shots {
namespace {

const bool studioScenes = [] {
    for (QSize size : kStudioSizes) {
        const QString suffix = sizeSuffix(size);
        add({QStringLiteral("studio-first-open") + suffix,
             [size](testing::ViewHarness& h) { showStudio(h, size, std::nullopt); }, true});
    }
    return true;
}();

}  // namespace
}  // namespace veltrane::shots
