// The studio window's frame on each page, at the minimum and default sizes.
#include "shots.h"

namespace veltrane::shots {
namespace {

const bool registered = [] {
    for (QSize size : {QSize(760, 540), QSize(960, 700)}) {
        const QString suffix = QStringLiteral("-%1x%2").arg(size.width()).arg(size.height());
        add({QStringLiteral("studio-first-open") + suffix,
             [size](testing::ViewHarness& h) { showStudio(h, size, std::nullopt); }, true});
    }
    return true;
}();

}  // namespace
}  // namespace veltrane::shots
