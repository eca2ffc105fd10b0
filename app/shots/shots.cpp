// SPDX-License-Identifier: GPL-3.0-or-later
#include "shots.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <vector>

#include "translations.h"

namespace veltrane::shots {

namespace {

// The list is a local static, so it is built on the first call. Scenes are registered by static
// initialisers in several files, whose order across files is not fixed; a plain global here might
// still be unbuilt when the first add() reaches it.
std::vector<Scene>& scenes() {
    static std::vector<Scene> all;
    return all;
}

// A dark desktop theme, as KDE's Breeze Dark gives Qt applications.
QPalette darkPalette() {
    QPalette p;
    const QColor window(0x2a, 0x2e, 0x32), text(0xfc, 0xfc, 0xfc), base(0x1b, 0x1e, 0x20);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0x23, 0x26, 0x29));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x31, 0x36, 0x3b));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, QColor(0x40, 0x46, 0x4c));
    p.setColor(QPalette::Midlight, QColor(0x36, 0x3b, 0x40));
    p.setColor(QPalette::Mid, QColor(0x1d, 0x20, 0x23));
    p.setColor(QPalette::Dark, QColor(0x14, 0x16, 0x18));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
    p.setColor(QPalette::HighlightedText, text);
    p.setColor(QPalette::Link, QColor(0x1d, 0x99, 0xf3));
    p.setColor(QPalette::ToolTipBase, QColor(0x31, 0x36, 0x3b));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0xa1, 0xa9, 0xb1));
    // setColor() without a group sets the active, inactive and disabled shades alike, so these
    // disabled ones must come after the calls above or be overwritten.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0x6e, 0x71, 0x73));
    p.setColor(QPalette::Disabled, QPalette::Button, QColor(0x2c, 0x30, 0x34));
    return p;
}

// A scroll bar flashes while a page first lays itself out, then fades in
// about 650 ms; the picture shows the window after that.
void waitForScrollBars(QQuickWindow* window) {
    // Looks at the whole item tree afresh on each call, matching the class by name. A bar counts
    // while it is visible and its handle has any opacity left; one whose policy is 2 is passed
    // over, however opaque its handle.
    const auto fading = [window] {
        for (QQuickItem* bar : window->contentItem()->findChildren<QQuickItem*>()) {
            if (!bar->inherits("QQuickScrollBar") || !bar->isVisible()) continue;
            auto* handle = bar->property("contentItem").value<QQuickItem*>();
            if (bar->property("policy").toInt() != 2 && handle && handle->opacity() > 0) return true;
        }
        return false;
    };
    // Costs nothing when no handle shows. The wait's result is dropped: a bar still visible after
    // 1500 ms ends up in the picture rather than stopping the run.
    if (fading()) (void)QTest::qWaitFor([&] { return !fading(); }, 1500);
}

// The handler that was in place before quietRaise; null until main() has installed that one.
QtMessageHandler standardHandler = nullptr;

// Drops only a message that matches this text exactly. Everything else goes on to the earlier
// handler, or to stderr while there is none.
void quietRaise(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message == QLatin1String("This plugin does not support raise()")) return;
    if (standardHandler)
        standardHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

}  // namespace

// Runs before main(), when no QApplication exists yet, so it only stores the scene; `stage` is
// called later from main()'s loop. Names must differ, since two scenes of one name would write the
// same PNG.
bool add(Scene scene) {
    scenes().push_back(std::move(scene));
    return true;
}

// showWindow() comes first, as the window is fetched and resized after it. A window that is not
// exposed in time is only reported, and the scene carries on.
void showStudio(testing::ViewHarness& harness, QSize size, std::optional<WorkspacePage::Page> page) {
    harness.delegate().showWindow(page);
    QQuickView* window = harness.delegate().mainWindow();
    window->resize(size);
    if (!QTest::qWaitForWindowExposed(window)) std::fprintf(stderr, "veltrane-shots: the studio window was not exposed\n");
}

QString sizeSuffix(QSize size) { return QStringLiteral("-%1x%2").arg(size.width()).arg(size.height()); }

// `button` must name an item inside the panel whose "menu" property holds an object. The menu is
// known here only as a QObject, hence the call to its "open" by name.
QObject* showPanelMenu(testing::ViewHarness& harness, const QString& button) {
    QQuickItem* panel = harness.show(QStringLiteral("RouteMenu"), harness.panelModels());
    QObject* menu = testing::ViewHarness::find(panel, button)->property("menu").value<QObject*>();
    QMetaObject::invokeMethod(menu, "open");
    return menu;
}

}  // namespace veltrane::shots

using namespace veltrane;

int main(int argc, char** argv) {
    bool dark = false;
    const char* language = nullptr;
    double points = 0;
    int at = 1;
    // Options come before the folder, and one with a value steps `at` once more. With "--dark
    // --points 12 out", argc is 5 and the loop stops at 4, the folder's place, which is what the
    // check below wants.
    for (; at < argc && argv[at][0] == '-'; ++at) {
        if (std::strcmp(argv[at], "--dark") == 0) {
            dark = true;
        } else if (std::strcmp(argv[at], "--lang") == 0 && at + 1 < argc) {
            language = argv[++at];
        } else if (std::strcmp(argv[at], "--points") == 0 && at + 1 < argc) {
            char* end = nullptr;
            points = std::strtod(argv[++at], &end);
            // `end` catches trailing text, as in "12pt". The range is written as a negated
            // "inside" test so that "nan", which strtod() accepts, is refused too; an empty value
            // reads as 0 and fails it as well.
            if (*end != '\0' || !(points >= 4 && points <= 72)) {
                std::fprintf(stderr, "veltrane-shots: --points takes a font size from 4 to 72\n");
                return 64;
            }
        } else {
            break;
        }
    }
    if (at != argc - 1) {
        std::fprintf(stderr, "usage: veltrane-shots [--dark] [--lang LANGUAGE] [--points SIZE] OUTDIR\n"
                             "Renders the panel and the studio window's pages to OUTDIR/*.png;\n"
                             "--dark gives the application a dark desktop palette first, --lang\n"
                             "shows it in LANGUAGE (de, fr_FR, es_ES.UTF-8, ...), --points with\n"
                             "the desktop's font at SIZE points instead of 13 pixels.\n");
        return 64;
    }
    const char* outdir = argv[argc - 1];
    // Declared before the application, so it is destroyed after it, and the folder is removed only
    // once nothing in main() uses it.
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    const QByteArray config = (home.path() + QStringLiteral("/config")).toUtf8();
    const QByteArray runtime = (home.path() + QStringLiteral("/runtime")).toUtf8();
    QDir().mkpath(QString::fromUtf8(config));
    QDir().mkpath(QString::fromUtf8(runtime));
    // SingleInstance::runtimeDirectory() takes XDG_RUNTIME_DIR only when it is closed to group and
    // others, which a folder made under a usual umask is not.
    QFile::setPermissions(QString::fromUtf8(runtime),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // These replace the user's own values, and must be set before QApplication is constructed, as
    // it picks its platform plugin then.
    setenv("XDG_CONFIG_HOME", config.constData(), 1);
    setenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8().constData(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The views are drawn by the renderer the application chooses
    // (the delegate's viewEngine()); the offscreen platform cannot raise windows.
    shots::standardHandler = qInstallMessageHandler(shots::quietRaise);

    QApplication app(argc, argv);
    // As a dark desktop theme gives it, before any view exists.
    if (dark) QApplication::setPalette(shots::darkPalette());
    if (language) {
        // Cuts the encoding off: "es_ES.UTF-8" becomes "es_ES". A result of "en" counts as a
        // missing catalogue unless some form of English, such as "en_GB", was asked for.
        const QString asked = QString::fromLocal8Bit(language).section(QLatin1Char('.'), 0, 0);
        if (Translations::install({asked}) == QLatin1String("en") && !asked.startsWith(QLatin1String("en"))) {
            std::fprintf(stderr, "veltrane-shots: no catalogue for %s\n", language);
            return 64;
        }
    }
    QCoreApplication::setOrganizationName(QStringLiteral("Veltrane"));
    QCoreApplication::setApplicationName(QStringLiteral("Veltrane"));
    QFont font(QStringLiteral("Noto Sans"));
    // Zero means --points was not given, since the range check lets nothing below 4 through. The
    // default is in pixels, so it does not depend on the screen's resolution.
    if (points > 0) {
        font.setPointSizeF(points);
    } else {
        font.setPixelSize(13);
    }
    QApplication::setFont(font);

    const QDir out(QString::fromLocal8Bit(outdir));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "veltrane-shots: cannot create %s\n", outdir);
        return 1;
    }
    int failures = 0;
    for (const shots::Scene& scene : shots::scenes()) {
        // A new harness for each scene, gone at the end of the round, so the models one scene
        // changed are not handed to the next.
        testing::ViewHarness harness;
        scene.stage(harness);
        harness.settle();
        // A studio scene without a main window falls back to the harness's own, and the grab below
        // makes the same choice, so the window waited for is the one pictured.
        QQuickWindow* shown = scene.studio && harness.delegate().mainWindow() ? harness.delegate().mainWindow() : harness.window();
        if (shown) shots::waitForScrollBars(shown);
        QImage image;
        if (scene.studio && harness.delegate().mainWindow()) {
            image = harness.delegate().mainWindow()->grabWindow();
        } else {
            image = harness.grab();
        }
        const QString path = out.filePath(scene.name + QStringLiteral(".png"));
        // A failed picture is counted and the rest are still made; the exit status turns 1 at the
        // end. Only saved paths go to stdout.
        if (image.isNull() || !image.save(path, "PNG")) {
            std::fprintf(stderr, "veltrane-shots: cannot write %s\n", qPrintable(path));
            ++failures;
            continue;
        }
        std::printf("%s\n", qPrintable(path));
    }
    return failures ? 1 : 0;
}
