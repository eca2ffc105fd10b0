// SPDX-License-Identifier: GPL-3.0-or-later
// The sound page in passthrough with a preset applied, two saved profiles (one
// assigned to the output) and both groups expanded, at the minimum and
// default sizes; and the sound page stopped, as at launch.
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "shots.h"

namespace veltrane::shots {
namespace {

void expandGroups(testing::ViewHarness& h) {
    for (const char* name : {"profilesGroup", "diagnosticsGroup"}) {
        if (QQuickItem* group = h.find(QString::fromLatin1(name))) group->setProperty("expanded", true);
    }
}

// A fixed test signal in the spectrum: bass, a voice-like band of partials
// and a little noise, in place of what the simulated device plays.
void showFixedSpectrum(testing::ViewHarness& h) {
    SpectrumAnalyser& spectrum = *h.route().spectrum();
    spectrum.setEffectsRunning(false);
    std::vector<float> signal(48000);
    std::mt19937 random(28);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    const std::pair<double, double> partials[] = {{55, 0.25}, {110, 0.18}, {220, 0.1}, {440, 0.08},
                                                 {880, 0.05}, {1760, 0.03}, {3520, 0.015}, {7040, 0.006}};
    for (size_t i = 0; i < signal.size(); ++i) {
        double v = noise(random);
        for (auto [f, a] : partials) v += a * std::sin(2 * M_PI * f * double(i) / 48000.0);
        signal[i] = float(v);
    }
    spectrum.analyse(signal);
    h.settle();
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
    showFixedSpectrum(h);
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
    showFixedSpectrum(h);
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

// An AutoEq headphone correction imported from the profiles panel: its sheet
// over the sound page.
void stageImportSheet(testing::ViewHarness& h, QSize size) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Sennheiser HD 600 ParametricEQ.txt"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("Preamp: -6.4 dB\r\n"
                   "Filter 1: ON LSC Fc 105 Hz Gain 5.5 dB Q 0.70\r\n"
                   "Filter 2: ON PK Fc 155 Hz Gain -3.1 dB Q 0.46\r\n"
                   "Filter 3: ON PK Fc 1136 Hz Gain -1.4 dB Q 1.35\r\n"
                   "Filter 4: ON PK Fc 2533 Hz Gain 3.6 dB Q 2.15\r\n"
                   "Filter 5: ON PK Fc 3520 Hz Gain -2.4 dB Q 3.54\r\n"
                   "Filter 6: ON PK Fc 5344 Hz Gain 2.2 dB Q 4.10\r\n"
                   "Filter 7: ON PK Fc 6240 Hz Gain -2.9 dB Q 3.65\r\n"
                   "Filter 8: ON PK Fc 7640 Hz Gain 1.6 dB Q 2.60\r\n"
                   "Filter 9: ON PK Fc 269 Hz Gain 0.9 dB Q 1.50\r\n"
                   "Filter 10: ON HSC Fc 10000 Hz Gain 2.3 dB Q 0.70\r\n");
    file.close();
    showStudio(h, size, WorkspacePage::Sound);
    expandGroups(h);
    h.route().profiles()->importCorrection(path);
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
        add({QStringLiteral("sound-import-sheet") + suffix,
             [size](testing::ViewHarness& h) { stageImportSheet(h, size); }, true});
    }
    add({QStringLiteral("sound-profile-options"), stageProfileOptions});
    add({QStringLiteral("sound-preset-menu"), stagePresetMenu});
    return true;
}();

}  // namespace
}  // namespace veltrane::shots
