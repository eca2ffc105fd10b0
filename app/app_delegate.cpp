#include "app_delegate.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QScreen>

#include "app_delegate_bridge.h"
#include "audio_player.h"
#include "login_item.h"
#include "quick_renderer.h"
#include "release_services.h"
#include "station_directory.h"

#include <algorithm>

Q_IMPORT_QML_PLUGIN(VeltranePlugin)
Q_IMPORT_QML_PLUGIN(Veltrane_GraphsPlugin)
Q_IMPORT_QML_PLUGIN(Veltrane_DesktopPlugin)

namespace veltrane {

namespace {

// The top-left corner of a window of `size` centred in `area`; a window
// larger than the area starts at its top-left corner.
QPoint centred(const QSize& size, const QRect& area) {
    return {area.x() + std::max(0, (area.width() - size.width()) / 2),
            area.y() + std::max(0, (area.height() - size.height()) / 2)};
}

QQuickView*& studioWindow() {
    static QQuickView* window = nullptr;
    return window;
}

}  // namespace

AppDelegate::AppDelegate(AudioRoute::Dependencies dependencies, QObject* parent)
    : AppDelegate(Dependencies{std::move(dependencies), {}, {}}, parent) {}

AppDelegate::AppDelegate(Dependencies dependencies, QObject* parent)
    : QObject(parent), audioRoute_(std::make_unique<AudioRoute>(std::move(dependencies.route))) {
    if (dependencies.player) audioPlayer_ = dependencies.player();
    if (dependencies.releaseServices) releaseServices_ = dependencies.releaseServices();
}

AppDelegate::~AppDelegate() = default;

QPointer<AudioRoute>& AppDelegate::route() {
    static QPointer<AudioRoute> current;
    return current;
}

WorkspaceSelection& AppDelegate::selection() {
    static WorkspaceSelection* selection = new WorkspaceSelection;  // lives for the process
    return *selection;
}

QQuickView* AppDelegate::mainWindow() { return studioWindow(); }

QQmlEngine& AppDelegate::viewEngine() {
    static QQmlEngine* engine = [] {
        qmlRegisterSingletonInstance("Veltrane.Shell", 1, 0, "AppDelegate", new AppDelegateBridge);
        qmlRegisterUncreatableMetaObject(WorkspacePage::staticMetaObject, "Veltrane.Shell", 1, 0,
                                         "WorkspacePage", QStringLiteral("WorkspacePage is an enumeration"));
        qmlRegisterUncreatableType<WorkspaceSelection>("Veltrane.Shell", 1, 0, "WorkspaceSelection",
                                                       QStringLiteral("Use AppDelegate.selection"));
        qmlRegisterType<StationDirectory>("Veltrane.Shell", 1, 0, "StationDirectory");
        qmlRegisterSingletonType<LoginItem>("Veltrane.Shell", 1, 0, "LoginItem",
                                            [](QQmlEngine*, QJSEngine*) -> QObject* { return new LoginItem; });
        // Fusion draws every control on the software renderer; the panel and
        // the sound page give it their dark palette.
        if (QQuickStyle::name().isEmpty()) QQuickStyle::setStyle(QStringLiteral("Fusion"));
        chooseQuickRenderer();  // before the first window
        auto* made = new QQmlEngine;  // lives for the process, as the windows do
        made->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Gone with the application object: the window first, then the engine
        // and with it every value its script heap still holds.
        static QQmlEngine* torndown = made;
        qAddPostRoutine([] {
            AppDelegate::destroyMainWindow();
            delete torndown;
        });
        return made;
    }();
    return *engine;
}

void AppDelegate::showWindow(AudioRoute* route, AudioPlayer* player,
                             std::optional<WorkspacePage::Page> page) {
    AppDelegate::route() = route;
    if (page) selection().setPage(page);
    QQuickView*& window = studioWindow();
    if (!window) {
        window = new QQuickView(&viewEngine(), nullptr);
        window->setTitle(QStringLiteral("Veltrane"));
        window->setResizeMode(QQuickView::SizeRootObjectToView);
        window->setMinimumSize(QSize(760, 540));
        window->resize(960, 700);
        window->setInitialProperties({{QStringLiteral("route"), QVariant::fromValue<QObject*>(route)},
                                      {QStringLiteral("player"), QVariant::fromValue<QObject*>(player)}});
        window->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Veltrane/MainView.qml")));
        for (const QQmlError& error : window->errors()) qWarning("%s", qPrintable(error.toString()));
        if (QScreen* screen = window->screen())
            window->setPosition(centred(window->size(), screen->availableGeometry()));
    }
    if (window->windowState() & Qt::WindowMinimized) window->setWindowState(Qt::WindowNoState);
    const bool appearing = !window->isVisible();
    window->show();
    window->raise();
    window->requestActivate();
    if (appearing && window->rootObject()) QMetaObject::invokeMethod(window->rootObject(), "appeared");
}

void AppDelegate::destroyMainWindow() {
    delete studioWindow();
    studioWindow() = nullptr;
}

void AppDelegate::applicationDidFinishLaunching() {
    route() = audioRoute_.get();
    audioRoute_->startEffects();
    if (releaseServices_) releaseServices_->start();
}

AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate(std::function<void(bool)> reply) {
    AudioRoute* current = route();
    if (!current || current->cleanupComplete()) return TerminateReply::Now;
    current->stop(AudioRoute::defaultStopHeadline(), std::move(reply));
    return TerminateReply::Later;
}

std::function<void()>& AppDelegate::terminationHandler() {
    static std::function<void()> handler;
    return handler;
}

void AppDelegate::requestTermination() {
    if (terminationHandler()) {
        terminationHandler()();
        return;
    }
    const TerminateReply reply = applicationShouldTerminate([](bool quit) {
        if (quit) QCoreApplication::quit();
    });
    if (reply == TerminateReply::Now) QCoreApplication::quit();
}

}  // namespace veltrane
