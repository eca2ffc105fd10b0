// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_delegate.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>

#include "accessibility.h"
#include "app_delegate_bridge.h"
#include "audio_player.h"
#include "equaliser_curve_model.h"
#include "login_item.h"
#include "panel_window.h"
#include "quick_renderer.h"
#include "release_services.h"
#include "station_directory.h"
#include "window_fit.h"

Q_IMPORT_QML_PLUGIN(VeltranePlugin)
Q_IMPORT_QML_PLUGIN(Veltrane_GraphsPlugin)
Q_IMPORT_QML_PLUGIN(Veltrane_DesktopPlugin)

void qml_register_types_Veltrane_Shell();

namespace veltrane {

namespace {

// The shell's types are registered by the module Veltrane.Shell when its
// registration is linked in: this keeps it from being dropped.
[[maybe_unused]] void (*const keepShellTypes)() = &qml_register_types_Veltrane_Shell;

}  // namespace

AppDelegate::AppDelegate(AudioRoute::Dependencies dependencies, QObject* parent)
    : AppDelegate(Dependencies{std::move(dependencies), {}, {}}, parent) {}

AppDelegate::AppDelegate(Dependencies dependencies, QObject* parent)
    : QObject(parent), audioRoute_(std::make_unique<AudioRoute>(std::move(dependencies.route))) {
    if (dependencies.player) audioPlayer_ = dependencies.player();
    if (dependencies.releaseServices) releaseServices_ = dependencies.releaseServices();
}

AppDelegate::~AppDelegate() {
    // The window first, then the engine and with it every value its script
    // heap still holds, while the models they point at still exist.
    panel_.reset();
    studioWindow_.reset();
    viewEngine_.reset();
}

QQmlEngine& AppDelegate::viewEngine() {
    if (!viewEngine_) {
        // Fusion draws every control on the software renderer; the panel and
        // the sound page give it their dark palette.
        if (QQuickStyle::name().isEmpty()) QQuickStyle::setStyle(QStringLiteral("Fusion"));
        chooseQuickRenderer();  // before the first window
        installAccessibility();  // before any item is asked for its interface
        // A child as well, so that the engine's "AppDelegate" finds its delegate.
        viewEngine_ = std::make_unique<QQmlEngine>(this);
        viewEngine_->addImportPath(QStringLiteral("qrc:/qt/qml"));
    }
    return *viewEngine_;
}

AppDelegate* AppDelegate::owning(const QQmlEngine* engine) {
    return engine ? qobject_cast<AppDelegate*>(engine->parent()) : nullptr;
}

void AppDelegate::showWindow(std::optional<WorkspacePage::Page> page) {
    if (page) selection_.setPage(page);
    if (!studioWindow_) {
        studioWindow_ = std::make_unique<QQuickView>(&viewEngine(), nullptr);
        QQuickView* window = studioWindow_.get();
        window->setTitle(QStringLiteral("Veltrane"));
        window->setResizeMode(QQuickView::SizeRootObjectToView);
        window->setMinimumSize(QSize(760, 540));
        WindowFit::place(*window, QSize(960, 700));
        window->setInitialProperties(
            {{QStringLiteral("route"), QVariant::fromValue<QObject*>(audioRoute_.get())},
             {QStringLiteral("player"), QVariant::fromValue<QObject*>(audioPlayer_.get())},
             {QStringLiteral("selection"), QVariant::fromValue<QObject*>(&selection_)}});
        window->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Veltrane/MainView.qml")));
        for (const QQmlError& error : window->errors()) qWarning("%s", qPrintable(error.toString()));
    }
    QQuickView* window = studioWindow_.get();
    if (window->windowState() & Qt::WindowMinimized) window->setWindowState(Qt::WindowNoState);
    const bool appearing = !window->isVisible();
    window->show();
    window->raise();
    window->requestActivate();
    if (appearing && window->rootObject()) QMetaObject::invokeMethod(window->rootObject(), "appeared");
}

void AppDelegate::destroyMainWindow() { studioWindow_.reset(); }

PanelWindow& AppDelegate::panel() {
    if (!panel_) panel_ = std::make_unique<PanelWindow>(*this);
    return *panel_;
}

void AppDelegate::destroyPanel() { panel_.reset(); }

void AppDelegate::applicationDidFinishLaunching() {
    audioRoute_->startEffects();
    if (releaseServices_) releaseServices_->start();
}

AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate(std::function<void(bool)> reply) {
    if (audioRoute_->cleanupComplete()) return TerminateReply::Now;
    audioRoute_->stop(AudioRoute::defaultStopHeadline(), std::move(reply));
    return TerminateReply::Later;
}

void AppDelegate::setQuitOffered(bool offered) {
    if (quitOffered_ == offered) return;
    quitOffered_ = offered;
    emit quitOfferedChanged();
}

void AppDelegate::requestTermination() {
    if (terminationHandler_) {
        terminationHandler_();
        return;
    }
    const TerminateReply reply = applicationShouldTerminate([](bool quit) {
        if (quit) QCoreApplication::quit();
    });
    if (reply == TerminateReply::Now) QCoreApplication::quit();
}

}  // namespace veltrane
