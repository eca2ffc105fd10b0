// SPDX-License-Identifier: GPL-3.0-or-later
#include "quick_renderer.h"

#include <QQuickWindow>
#include <QSGRendererInterface>

namespace veltrane {

// The panel and the pages are flat and change about once a second. Where no
// GPU driver exists, OpenGL runs on Mesa's llvmpipe, which maps some 60 MB
// more, repaints the whole window on every change on a thread per core, and
// spends about 20 ms of CPU a second on the meters alone; the software
// renderer repaints only what changed (app/bench/desktop_bench.sh measures both).
void chooseQuickRenderer() {
    for (const char* name : {"QT_QUICK_BACKEND", "QMLSCENE_DEVICE", "QSG_RHI_BACKEND"})
        if (!qEnvironmentVariableIsEmpty(name)) return;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

}  // namespace veltrane
