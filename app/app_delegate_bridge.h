// SPDX-License-Identifier: GPL-3.0-or-later
// The application delegate as QML sees it: the singleton "AppDelegate" of
// the Veltrane.Shell module, over the delegate's type-level state.
#pragma once

#include <QList>
#include <QObject>

#include "workspace_selection.h"

namespace veltrane {

class AppDelegateBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(veltrane::WorkspaceSelection* selection READ selection CONSTANT)
    Q_PROPERTY(QObject* route READ route WRITE setRoute NOTIFY routeChanged)
    Q_PROPERTY(QList<int> pages READ pages CONSTANT)

public:
    using QObject::QObject;

    WorkspaceSelection* selection() const;
    QObject* route() const;
    void setRoute(QObject* route);
    QList<int> pages() const;

    Q_INVOKABLE QString title(int page) const;
    Q_INVOKABLE QString symbol(int page) const;
    // `page` -1 keeps the selection.
    Q_INVOKABLE void showWindow(QObject* route, QObject* player, int page = -1);
    Q_INVOKABLE void terminate();

signals:
    void routeChanged();
};

}  // namespace veltrane
