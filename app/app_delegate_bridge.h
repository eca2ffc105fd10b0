// SPDX-License-Identifier: GPL-3.0-or-later
// The application delegate as QML sees it: the singleton "AppDelegate" of
// the Veltrane.Shell module, one per engine, over the delegate that made the
// engine. Views read from it and ask it to act; they never set its state.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqml.h>

#include "workspace_selection.h"

namespace veltrane {

class AppDelegate;

class AppDelegateBridge : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppDelegate)
    QML_SINGLETON
    Q_PROPERTY(veltrane::WorkspaceSelection* selection READ selection CONSTANT)
    Q_PROPERTY(QList<int> pages READ pages CONSTANT)
    // The studio window offers "Quit Veltrane": where no tray icon does.
    Q_PROPERTY(bool quitOffered READ quitOffered NOTIFY quitOfferedChanged)

public:
    explicit AppDelegateBridge(AppDelegate* delegate, QObject* parent = nullptr);
    // Each engine's own, over the delegate that made the engine.
    static AppDelegateBridge* create(QQmlEngine* engine, QJSEngine*);

    WorkspaceSelection* selection() const;
    QList<int> pages() const;
    bool quitOffered() const;

    Q_INVOKABLE QString title(int page) const;
    Q_INVOKABLE QString symbol(int page) const;
    // Opens the studio window; `page` -1 keeps the selection.
    Q_INVOKABLE void showWindow(int page = -1);
    Q_INVOKABLE void terminate();

signals:
    void quitOfferedChanged();

private:
    QPointer<AppDelegate> delegate_;
};

}  // namespace veltrane
