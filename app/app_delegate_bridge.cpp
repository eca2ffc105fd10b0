// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_delegate_bridge.h"

#include "app_delegate.h"

namespace veltrane {

// Passes calls from QML on to the delegate that made the engine and hands back its page selection
// and quit flag. The delegate is held by a QPointer, so calls that need it test it first and do
// nothing, or return null or false, once it is gone. Pages cross as plain ints.
AppDelegateBridge::AppDelegateBridge(AppDelegate* delegate, QObject* parent) : QObject(parent), delegate_(delegate) {
    if (delegate) connect(delegate, &AppDelegate::quitOfferedChanged, this, &AppDelegateBridge::quitOfferedChanged);
}

WorkspaceSelection* AppDelegateBridge::selection() const { return delegate_ ? &delegate_->selection() : nullptr; }

bool AppDelegateBridge::quitOffered() const { return delegate_ && delegate_->quitOffered(); }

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

void AppDelegateBridge::showWindow(int page) {
    if (!delegate_) return;
    std::optional<WorkspacePage::Page> chosen;
    // Any page out of range, such as the default -1, leaves chosen empty, and the delegate keeps
    // its selection.
    if (page >= WorkspacePage::Sound && page <= WorkspacePage::Applications) chosen = WorkspacePage::Page(page);
    delegate_->showWindow(chosen);
}

void AppDelegateBridge::terminate() {
    if (delegate_) delegate_->requestTermination();
}

// An engine whose parent is no AppDelegate gets a bridge over null.
AppDelegateBridge* AppDelegateBridge::create(QQmlEngine* engine, QJSEngine*) {
    return new AppDelegateBridge(AppDelegate::owning(engine));
}

}  // namespace veltrane
