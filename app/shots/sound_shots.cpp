// SPDX-License-Identifier: GPL-3.0-or-later
// The sound page in passthrough with a preset applied, two saved profiles (one
// assigned to the output) and both groups expanded, at the minimum and
// default sizes; and the sound page stopped, as at launch.
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

#include "shots.h"

namespace veltrane::shots {
namespace {

void expandGroups(testing::ViewHarness& h) {
    for (const char* name : {"profilesGroup", "diagnosticsGroup"}) {
        if (QQuickItem* group = h.find(QString::fromLatin1(name))) group->setProperty("expanded", true);
    }
}

void stagePassthrough(testing::ViewHarness& h, QSize size) {
    h.processCPUSeconds = 1.0;
    h.reachPassthrough();
    h.route().choosePreset(QStringLiteral("Rock"));
    h.route().setAmplification(160);
    h.route().setRoom(3);
    SoundProfileLibrary& library = *h.route().profiles();
    library.save(h.route().profile(QStringLiteral("Evening music")));
    h.route().choosePreset(QStringLiteral("Podcast"));
    library.save(h.route().profile(QStringLiteral("Podcasts and talk radio")));
    library.assign(library.profiles().first(), h.route().outputUID());
    library.setComparisonA(h.route().profile(QStringLiteral("A")));
    h.route().choosePreset(QStringLiteral("Rock"));
    h.processCPUSeconds = 1.034;
    h.tick();
    showStudio(h, size, WorkspacePage::Sound);
    expandGroups(h);
}

// The whole page, as tall as it needs, at the page column's width in the
// studio window of `size`.
void stageWholePage(testing::ViewHarness& h, QSize size) {
    stagePassthrough(h, size);
    h.settle();
    QQuickItem* column = h.find(QStringLiteral("pageColumn"));
    const int width = column ? int(column->width()) : std::min(900, size.width() - 185 - 56);
    QQuickItem* page = h.show(QStringLiteral("SoundStudio"),
                              {{QStringLiteral("route"), QVariant::fromValue<QObject*>(&h.route())}});
    if (!page) return;
    expandGroups(h);
    page->setWidth(width);
    // Layouts settle when a frame is drawn; the height follows the width.
    for (int round = 0; round < 3; ++round) {
        h.settle();
        (void)h.grab();
        h.window()->resize(width, int(std::ceil(page->implicitHeight())));
    }
    h.settle();
}

// The profiles panel on the sound page's card colour with a row's options open.
void stageProfileOptions(testing::ViewHarness& h) {
    h.route().inspect();
    h.settle();
    SoundProfileLibrary& library = *h.route().profiles();
    library.save(h.route().profile(QStringLiteral("Evening music")));
    library.save(h.route().profile(QStringLiteral("Podcasts")));
    QQuickItem* studio = h.show(QStringLiteral("SoundStudio"),
                                {{QStringLiteral("route"), QVariant::fromValue<QObject*>(&h.route())}},
                                QSize(560, 1100));
    if (!studio) return;
    expandGroups(h);
    h.settle();
    (void)h.grab();
    if (QQuickItem* options = h.find(QStringLiteral("profileOptions0"))) h.click(options);
    h.settle();
}

// The equaliser section's preset menu open at a group, over the card.
void stagePresetMenu(testing::ViewHarness& h) {
    h.route().choosePreset(QStringLiteral("Rock"));
    if (!h.show(QStringLiteral("SoundStudio"),
                {{QStringLiteral("route"), QVariant::fromValue<QObject*>(&h.route())}}, QSize(560, 760)))
        return;
    h.settle();
    (void)h.grab();
    QQuickItem* button = h.find(QStringLiteral("eqPresetMenu"));
    QObject* menu = button ? button->property("menu").value<QObject*>() : nullptr;
    if (!menu) return;
    h.click(button);
    h.settle();
    (void)h.grab();
    QQuickItem* genres = nullptr;
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, genres), Q_ARG(int, 3));
    if (genres) h.click(genres);
    h.settle();
}

const bool soundScenes = [] {
    for (QSize size : kStudioSizes) {
        const QString suffix = sizeSuffix(size);
        add({QStringLiteral("sound-passthrough") + suffix,
             [size](testing::ViewHarness& h) { stagePassthrough(h, size); }, true});
        add({QStringLiteral("sound-stopped") + suffix,
             [size](testing::ViewHarness& h) { showStudio(h, size, WorkspacePage::Sound); }, true});
        add({QStringLiteral("sound-page-whole") + suffix,
             [size](testing::ViewHarness& h) { stageWholePage(h, size); }});
    }
    add({QStringLiteral("sound-profile-options"), stageProfileOptions});
    add({QStringLiteral("sound-preset-menu"), stagePresetMenu});
    return true;
}();

}  // namespace
}  // namespace veltrane::shots
