// SPDX-License-Identifier: GPL-3.0-or-later
#include "processed_applications.h"

#include <QFileInfo>

#include <algorithm>
#include <map>

namespace veltrane {

// Merges two sources into one sorted list of rows: the applications playing now and the ones the
// stored choice remembers. A user's edit runs through change(), which edits the choice, writes it,
// hands over the new rule, rebuilds the rows and then signals. A change on disk takes the other
// way in: the watcher starts a short timer, and reload() reads the record and takes it over if it
// differs. setPlaying() replaces the playing list alone. These paths meet in rebuild(), which
// turns the old rows into the new ones step by step so that views can follow.
ProcessedApplications::ProcessedApplications(std::function<void(const ApplicationRule&)> applyRule, QObject* parent)
    : QAbstractListModel(parent), applyRule_(std::move(applyRule)) {
    reloadSoon_.setSingleShot(true);
    reloadSoon_.setInterval(20);  // a settings file is written in a few steps
    connect(&reloadSoon_, &QTimer::timeout, this, &ProcessedApplications::reload);
    // Starting a running timer begins its wait again, so a burst of changes ends in one reload:
    // changes at 0, 5 and 12 ms give a single reload at about 32 ms.
    connect(&watcher_, &QFileSystemWatcher::fileChanged, &reloadSoon_, qOverload<>(&QTimer::start));
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, &reloadSoon_, qOverload<>(&QTimer::start));
    reload();
    // reload() hands a rule over only when the stored choice differs from the default one, so
    // without this call the audio layer would get no rule for a default or absent record.
    if (applyRule_) applyRule_(choices_.rule());  // the stored choice holds from the first stream on
    watchStore();
}

int ProcessedApplications::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ProcessedApplications::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rows_.size()) return {};
    const Row& row = rows_[index.row()];
    switch (role) {
    case IdentityRole: return row.identity;
    case Qt::DisplayRole:
    case NameRole: return row.name;
    case IconNameRole: return row.iconName;
    case PlayingRole: return row.streams > 0;
    case StreamsRole: return row.streams;
    // Asked of the choice at each read and not kept in the row, so a change of mode alters this
    // answer while the Row itself stays equal.
    case ProcessedRole: return choices_.processes(row.identity);
    case RememberedRole: return choices_.remembers(row.identity);
    }
    return {};
}

QHash<int, QByteArray> ProcessedApplications::roleNames() const {
    return {{IdentityRole, "identity"}, {NameRole, "name"},         {IconNameRole, "iconName"},
            {PlayingRole, "playing"},   {StreamsRole, "streams"},   {ProcessedRole, "processed"},
            {RememberedRole, "remembered"}};
}

void ProcessedApplications::setMode(const QString& mode) {
    const auto chosen = ApplicationChoices::modeNamed(mode);
    // An unknown mode name is dropped, and the current mode again causes no write and no signal.
    if (!chosen || *chosen == choices_.mode) return;
    change([&](ApplicationChoices& choices) { choices.mode = *chosen; });
}

void ProcessedApplications::setProcessed(const QString& identity, bool processed) {
    if (identity.isEmpty()) return;
    change([&](ApplicationChoices& choices) {
        if (processed)
            choices.include(identity);
        else
            choices.exclude(identity);
    });
}

void ProcessedApplications::forget(const QString& identity) {
    if (!choices_.remembers(identity)) return;
    change([&](ApplicationChoices& choices) { choices.forget(identity); });
}

void ProcessedApplications::change(const std::function<void(ApplicationChoices&)>& edit) {
    // Taken before the edit, which may overwrite it; the comparison below decides whether
    // modeChanged() is due.
    const ProcessingMode mode = choices_.mode;
    edit(choices_);
    // The names the remembered applications play under, for when they no longer do.
    for (const PlayingApplication& application : playing_) {
        // The name has to be kept while the application still plays: once it leaves playing_,
        // rebuild() has just this map to name its row from.
        const QString identity = QString::fromStdString(application.identity);
        if (choices_.remembers(identity)) choices_.names[identity] = QString::fromStdString(application.name);
    }
    choices_.write(preferences_);
    if (applyRule_) applyRule_(choices_.rule());
    // The rows are rebuilt before the signals go out, so a slot that reads the model finds the new
    // state.
    rebuild();
    if (mode != choices_.mode) emit modeChanged();
    emit choicesChanged();
}

void ProcessedApplications::setPlaying(const PlayingApplications& playing) {
    playing_ = playing;
    rebuild();
}

void ProcessedApplications::reload() {
    watchStore();  // the file may have been replaced, and the watch gone with it
    QString problem;
    std::optional<ApplicationChoices> stored = ApplicationChoices::read(preferences_, &problem);
    if (!problem.isEmpty()) {
        // The same problem is logged once, however often the file changes; a record that reads
        // without a problem clears the memory, so a later relapse is logged again.
        if (problem != warned_)
            qWarning("Veltrane ignores the stored choice of applications (%s): %s. Every application is processed "
                     "until the choice is changed.",
                     qPrintable(ApplicationChoices::key()), qPrintable(problem));
        warned_ = problem;
        return;
    }
    warned_.clear();
    // No record counts as the default choice, so removing the stored one during a run brings the
    // defaults back.
    ApplicationChoices next = stored.value_or(ApplicationChoices{});
    // A write by change() also reaches this point through the watcher; a record equal to the
    // current choice ends here, without a second rule, rebuild or signal.
    if (next == choices_) return;
    const ProcessingMode mode = choices_.mode;
    choices_ = std::move(next);
    if (applyRule_) applyRule_(choices_.rule());
    rebuild();
    if (mode != choices_.mode) emit modeChanged();
    emit choicesChanged();
}

// The file, its folder, and while there is no folder yet the one above it,
// so that the first record written by another process is seen too.
void ProcessedApplications::watchStore() {
    const QString file = preferences_.fileName();
    const QString folder = QFileInfo(file).absolutePath();
    const QString above = QFileInfo(folder).absolutePath();
    for (const QString& path : {above, folder, file}) {
        // The watcher can't take a path that doesn't exist, so this is called again at each reload
        // to add what has appeared since.
        if (!QFileInfo::exists(path) || watcher_.files().contains(path) || watcher_.directories().contains(path))
            continue;
        // For a file /a/b/c with /a/b missing, /a alone is watched. Creating /a/b triggers a
        // reload, which adds /a/b, and the file if it is there, and drops /a below.
        if (path == above && QFileInfo::exists(folder)) continue;
        watcher_.addPath(path);
    }
    if (QFileInfo::exists(folder) && watcher_.directories().contains(above)) watcher_.removePath(above);
}

// Rows by name, then identity: what plays now and what is remembered. Rows
// that stay are updated in place, so a view keeps its delegates.
void ProcessedApplications::rebuild() {
    std::map<QString, Row> wanted;
    for (const PlayingApplication& application : playing_) {
        Row row;
        row.identity = QString::fromStdString(application.identity);
        row.name = QString::fromStdString(application.name);
        row.iconName = QString::fromStdString(application.iconName);
        row.streams = static_cast<int>(application.streams);
        wanted[row.identity] = row;
    }
    for (const QSet<QString>* set : {&choices_.excluded, &choices_.included}) {
        for (const QString& identity : *set) {
            // A playing application has its row already, with live name, icon and streams; the
            // remembered entry must not replace it with a silent one.
            if (wanted.count(identity)) continue;
            Row row;
            row.identity = identity;
            row.name = choices_.names.value(identity, identity);
            wanted[identity] = row;
        }
    }
    QList<Row> next;
    for (auto& [identity, row] : wanted) next.append(row);
    std::sort(next.begin(), next.end(), [](const Row& a, const Row& b) {
        const int byName = a.name.compare(b.name, Qt::CaseInsensitive);
        // The identity settles equal names, so two applications with the same name don't swap
        // places between rebuilds.
        return byName != 0 ? byName < 0 : a.identity < b.identity;
    });

    const int before = count();
    // Backwards, so that a removal doesn't shift the rows still to be checked. Afterwards rows_
    // holds wanted identities only.
    for (int i = static_cast<int>(rows_.size()) - 1; i >= 0; --i) {
        if (wanted.count(rows_[i].identity)) continue;
        beginRemoveRows({}, i, i);
        rows_.removeAt(i);
        endRemoveRows();
    }
    // Before step i, the rows ahead of i already match next. From A B C to C A B: at 0, C is taken
    // out of place 2 and inserted in front, then A and B match where they stand and are updated in
    // place.
    for (int i = 0; i < next.size(); ++i) {
        if (i < rows_.size() && rows_[i].identity == next[i].identity) {
            rows_[i] = next[i];
            continue;
        }
        // A row that moved goes from where it was; it comes back here.
        for (int j = i + 1; j < rows_.size(); ++j) {
            if (rows_[j].identity != next[i].identity) continue;
            beginRemoveRows({}, j, j);
            rows_.removeAt(j);
            endRemoveRows();
            break;
        }
        beginInsertRows({}, i, i);
        rows_.insert(i, next[i]);
        endInsertRows();
    }
    // Covers the whole list because the processed and remembered roles come from the choice and
    // can change for a row that was not touched above.
    if (!rows_.isEmpty()) emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1));
    if (before != count()) emit countChanged();
}

}  // namespace veltrane
