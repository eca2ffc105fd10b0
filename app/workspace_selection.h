// SPDX-License-Identifier: GPL-3.0-or-later
// The studio window's pages, and the page chosen in its sidebar (shared by
// the window and the panel's commands).
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqml.h>

#include <optional>

namespace veltrane {

namespace WorkspacePage {
Q_NAMESPACE
QML_ELEMENT
// Values stay as they were when a page is added, so a new page comes last;
// allCases() gives the sidebar's order.
enum Page { Sound, Playlist, Radio, Settings, Help, Applications };
Q_ENUM_NS(Page)

QList<Page> allCases();
// The page title ("Sound Studio", ...), which is also its raw value.
QString title(Page page);
QString symbol(Page page);
// Exactly one of the titles, case-sensitive.
std::optional<Page> fromTitle(const QString& title);
}  // namespace WorkspacePage

class WorkspaceSelection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Use AppDelegate.selection")
    // The chosen page, or -1 while none was chosen (the window then shows the sound page).
    Q_PROPERTY(int page READ pageNumber WRITE setPageNumber NOTIFY pageChanged)

public:
    using QObject::QObject;

    std::optional<WorkspacePage::Page> page() const { return page_; }
    void setPage(std::optional<WorkspacePage::Page> page);

    int pageNumber() const { return page_ ? int(*page_) : -1; }
    void setPageNumber(int page);

signals:
    void pageChanged();

private:
    std::optional<WorkspacePage::Page> page_;
};

}  // namespace veltrane
