#include "app_delegate.h"

namespace veltrane {

AppDelegate::AppDelegate(AudioRoute::Dependencies dependencies, QObject* parent)
    : QObject(parent), audioRoute_(std::make_unique<AudioRoute>(std::move(dependencies))) {}

AppDelegate::~AppDelegate() = default;

QPointer<AudioRoute>& AppDelegate::route() {
    static QPointer<AudioRoute> current;
    return current;
}

void AppDelegate::applicationDidFinishLaunching() {
    route() = audioRoute_.get();
    audioRoute_->startEffects();
}

AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate(std::function<void(bool)> reply) {
    AudioRoute* current = route();
    if (!current || current->cleanupComplete()) return TerminateReply::Now;
    current->stop(AudioRoute::defaultStopHeadline(), std::move(reply));
    return TerminateReply::Later;
}

}  // namespace veltrane
