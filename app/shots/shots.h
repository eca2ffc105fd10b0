// SPDX-License-Identifier: GPL-3.0-or-later
// veltrane-shots: renders the panel and the studio window's pages to PNG on
// the offscreen platform, over the simulated audio layer and temporary
// settings, with a fixed font. Each view's file registers its own scenes.
#pragma once

#include <QDir>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>

#include "view_harness.h"

namespace veltrane::shots {

struct Scene {
    QString name;  // the PNG's file name without ".png"
    // Prepares the models and shows the view in `harness`; the tool then
    // saves `harness.grab()` (or the studio window when `studio` is true).
    std::function<void(testing::ViewHarness& harness)> stage;
    bool studio = false;
};

// Registers a scene; returns true so it can initialise a static.
bool add(Scene scene);

// The studio window at `size`, with `page` chosen (or none).
void showStudio(testing::ViewHarness& harness, QSize size, std::optional<WorkspacePage::Page> page);

// The studio window's minimum and default sizes, at which its pages are shot,
// and how a scene's name ends for one: "-760x540".
inline const QSize kStudioSizes[] = {QSize(760, 540), QSize(960, 700)};
QString sizeSuffix(QSize size);

// The panel with the menu of its button `button` opened; the menu.
QObject* showPanelMenu(testing::ViewHarness& harness, const QString& button);

}  // namespace veltrane::shots
