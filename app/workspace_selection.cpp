// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace_selection.h"

namespace veltrane {

namespace WorkspacePage {

// Turns page values into titles and symbol names, finds a page by its title, and keeps the
// selected page behind a change signal. fromTitle walks allCases and compares titles, so a page
// left out of that list could not be found by text. setPageNumber converts an integer and passes
// it through setPage, where page_ is written and the signal sent.
QList<Page> allCases() { return {Sound, Applications, Playlist, Radio, Settings, Help}; }

QString title(Page page) {
    switch (page) {
    case Sound: return QStringLiteral(QT_TRANSLATE_NOOP("WorkspacePage", "Sound Studio"));
    case Playlist: return QStringLiteral(QT_TRANSLATE_NOOP("WorkspacePage", "Playlist"));
    case Radio: return QStringLiteral(QT_TRANSLATE_NOOP("WorkspacePage", "Radio"));
    case Settings: return QStringLiteral(QT_TRANSLATE_NOOP("WorkspacePage", "Settings"));
    case Help: return QStringLiteral(QT_TRANSLATE_NOOP("WorkspacePage", "Help"));
    case Applications: return QStringLiteral(QT_TRANSLATE_NOOP("WorkspacePage", "Applications"));
    }
    return {};
}

QString symbol(Page page) {
    switch (page) {
    case Sound: return QStringLiteral("slider.horizontal.3");
    case Playlist: return QStringLiteral("music.note.list");
    case Radio: return QStringLiteral("dot.radiowaves.left.and.right");
    case Settings: return QStringLiteral("gearshape");
    case Help: return QStringLiteral("questionmark.circle");
    case Applications: return QStringLiteral("square.grid.2x2");
    }
    return {};
}

std::optional<Page> fromTitle(const QString& text) {
    for (Page page : allCases()) {
        if (title(page) == text) return page;
    }
    return std::nullopt;
}

}  // namespace WorkspacePage

void WorkspaceSelection::setPage(std::optional<WorkspacePage::Page> page) {
    page_ = page;
    // Sent even when the same page is set again, so a listener may hear it without a change.
    emit pageChanged();
}

void WorkspaceSelection::setPageNumber(int page) {
    // The bounds are the first and last enumerators: 0 to 5 select a page, while -1 or 6 clears
    // the selection. An enumerator added after Applications is refused until the upper bound moves
    // to it.
    if (page >= WorkspacePage::Sound && page <= WorkspacePage::Applications) {
        setPage(WorkspacePage::Page(page));
    } else {
        setPage(std::nullopt);
    }
}

}  // namespace veltrane
