// SPDX-License-Identifier: GPL-3.0-or-later
#include "playlist_model.h"

namespace veltrane {

PlaylistModel::PlaylistModel(QObject* parent) : QAbstractListModel(parent) {}

int PlaylistModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant PlaylistModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const AudioEntry& entry = entries_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole: return entry.title;
    case IdRole: return entry.idText();
    case UrlRole: return entry.url;
    case CurrentRole: return current_ == entry.id;
    case EntryRole: return QVariant::fromValue(entry);
    default: return {};
    }
}

QHash<int, QByteArray> PlaylistModel::roleNames() const {
    return {{IdRole, "id"},           {UrlRole, "url"},     {TitleRole, "title"},
            {CurrentRole, "current"}, {EntryRole, "entry"}};
}

void PlaylistModel::rowsChanged(qsizetype first, qsizetype last, const QList<int>& roles) {
    if (first > last) return;
    emit dataChanged(index(int(first)), index(int(last)), roles);
}

bool PlaylistModel::applyAppend(const QList<AudioEntry>& entries) {
    const qsizetype old = entries_.size();
    if (entries.size() <= old) return false;
    for (qsizetype i = 0; i < old; ++i)
        if (!(entries[i] == entries_[i])) return false;
    beginInsertRows(QModelIndex(), int(old), int(entries.size() - 1));
    entries_ = entries;
    endInsertRows();
    return true;
}

bool PlaylistModel::applyRemoval(const QList<AudioEntry>& entries) {
    const qsizetype removed = entries_.size() - entries.size();
    if (removed <= 0) return false;
    qsizetype first = 0;
    while (first < entries.size() && entries[first] == entries_[first]) ++first;
    for (qsizetype i = first; i < entries.size(); ++i)
        if (!(entries[i] == entries_[i + removed])) return false;
    beginRemoveRows(QModelIndex(), int(first), int(first + removed - 1));
    entries_ = entries;
    endRemoveRows();
    return true;
}

bool PlaylistModel::applySwap(const QList<AudioEntry>& entries) {
    if (entries.size() != entries_.size()) return false;
    qsizetype first = 0;
    while (first < entries.size() && entries[first] == entries_[first]) ++first;
    if (first + 1 >= entries.size()) return false;
    if (!(entries[first] == entries_[first + 1]) || !(entries[first + 1] == entries_[first]))
        return false;
    for (qsizetype i = first + 2; i < entries.size(); ++i)
        if (!(entries[i] == entries_[i])) return false;
    // Row `first + 1` moves above row `first`.
    beginMoveRows(QModelIndex(), int(first + 1), int(first + 1), QModelIndex(), int(first));
    entries_ = entries;
    endMoveRows();
    return true;
}

void PlaylistModel::setEntries(const QList<AudioEntry>& entries) {
    const qsizetype before = entries_.size();
    if (entries.size() == before) {
        qsizetype first = 0;
        while (first < before && entries[first] == entries_[first]) ++first;
        if (first == before) return;
    }
    if (!applyAppend(entries) && !applyRemoval(entries) && !applySwap(entries)) {
        // Same length and the same ids in place: only fields changed.
        bool sameIds = entries.size() == before;
        for (qsizetype i = 0; sameIds && i < before; ++i) sameIds = entries[i].id == entries_[i].id;
        if (sameIds) {
            entries_ = entries;
            rowsChanged(0, before - 1);
        } else {
            beginResetModel();
            entries_ = entries;
            endResetModel();
        }
    }
    if (entries_.size() != before) emit countChanged();
}

void PlaylistModel::setCurrentTrack(std::optional<QUuid> id) {
    if (id == current_) return;
    const std::optional<QUuid> previous = current_;
    current_ = id;
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        const QUuid& entry = entries_[i].id;
        if (previous == entry || id == entry) rowsChanged(i, i, {CurrentRole});
    }
}

}  // namespace veltrane
