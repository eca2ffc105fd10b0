#include "shots.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace veltrane::shots {

namespace {

std::vector<Scene>& scenes() {
    static std::vector<Scene> all;
    return all;
}

}  // namespace

bool add(Scene scene) {
    scenes().push_back(std::move(scene));
    return true;
}

void showStudio(testing::ViewHarness& harness, QSize size, std::optional<WorkspacePage::Page> page) {
    AppDelegate::showWindow(&harness.route(), &harness.player(), page);
    QQuickView* window = AppDelegate::mainWindow();
    window->resize(size);
    if (!QTest::qWaitForWindowExposed(window)) std::fprintf(stderr, "veltrane-shots: the studio window was not exposed\n");
}

}  // namespace veltrane::shots

using namespace veltrane;

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: veltrane-shots OUTDIR\n"
                             "Renders the panel and the studio window's pages to OUTDIR/*.png.\n");
        return 64;
    }
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    const QByteArray config = (home.path() + QStringLiteral("/config")).toUtf8();
    const QByteArray runtime = (home.path() + QStringLiteral("/runtime")).toUtf8();
    QDir().mkpath(QString::fromUtf8(config));
    QDir().mkpath(QString::fromUtf8(runtime));
    QFile::setPermissions(QString::fromUtf8(runtime),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setenv("XDG_CONFIG_HOME", config.constData(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_QUICK_BACKEND", "software", 0);

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Veltrane"));
    QCoreApplication::setApplicationName(QStringLiteral("Veltrane"));
    QFont font(QStringLiteral("Noto Sans"));
    font.setPixelSize(13);
    QApplication::setFont(font);

    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "veltrane-shots: cannot create %s\n", argv[1]);
        return 1;
    }
    int failures = 0;
    for (const shots::Scene& scene : shots::scenes()) {
        testing::ViewHarness harness;
        scene.stage(harness);
        harness.settle();
        QImage image;
        if (scene.studio && AppDelegate::mainWindow()) {
            image = AppDelegate::mainWindow()->grabWindow();
        } else {
            image = harness.grab();
        }
        const QString path = out.filePath(scene.name + QStringLiteral(".png"));
        if (image.isNull() || !image.save(path, "PNG")) {
            std::fprintf(stderr, "veltrane-shots: cannot write %s\n", qPrintable(path));
            ++failures;
            continue;
        }
        std::printf("%s\n", qPrintable(path));
    }
    return failures ? 1 : 0;
}
