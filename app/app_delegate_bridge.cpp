#include "app_delegate_bridge.h"

#include "app_delegate.h"
#include "audio_player.h"

namespace veltrane {

WorkspaceSelection* AppDelegateBridge::selection() const { return &AppDelegate::selection(); }

QObject* AppDelegateBridge::route() const { return AppDelegate::route().data(); }

void AppDelegateBridge::setRoute(QObject* route) {
    AppDelegate::route() = qobject_cast<AudioRoute*>(route);
    emit routeChanged();
}

QList<int> AppDelegateBridge::pages() const {
    QList<int> pages;
    for (WorkspacePage::Page page : WorkspacePage::allCases()) pages << int(page);
    return pages;
}

QString AppDelegateBridge::title(int page) const {
    if (page < WorkspacePage::Sound || page > WorkspacePage::Applications) return {};
    return WorkspacePage::title(WorkspacePage::Page(page));
}

QString AppDelegateBridge::symbol(int page) const {
    if (page < WorkspacePage::Sound || page > WorkspacePage::Applications) return {};
    return WorkspacePage::symbol(WorkspacePage::Page(page));
}

void AppDelegateBridge::showWindow(QObject* route, QObject* player, int page) {
    std::optional<WorkspacePage::Page> chosen;
    if (page >= WorkspacePage::Sound && page <= WorkspacePage::Applications) chosen = WorkspacePage::Page(page);
    AppDelegate::showWindow(qobject_cast<AudioRoute*>(route), qobject_cast<AudioPlayer*>(player), chosen);
}

void AppDelegateBridge::terminate() { AppDelegate::requestTermination(); }

}  // namespace veltrane
