// SPDX-License-Identifier: GPL-3.0-or-later
// The playlist as a list model for views: one row per entry in listening
// order, one role per field, and whether the row is the current track.
#pragma once

#include "audio_entry.h"

#include <QAbstractListModel>
#include <QList>
#include <QUuid>

#include <optional>

namespace veltrane {

class PlaylistModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        UrlRole,
        TitleRole,
        CurrentRole,  // the row's entry is the player's current track
        EntryRole,    // the whole AudioEntry, for handing a row to the player
    };
    Q_ENUM(Role)

    explicit PlaylistModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(entries_.size()); }
    const QList<AudioEntry>& entries() const { return entries_; }

    // Takes the new list, telling views about an append, a removal or a swap
    // of neighbours as such so they keep their place; anything else resets.
    void setEntries(const QList<AudioEntry>& entries);
    // None when no entry is loaded; any id, the nil UUID too, marks its rows.
    void setCurrentTrack(std::optional<QUuid> id);

signals:
    void countChanged();

private:
    bool applyAppend(const QList<AudioEntry>& entries);
    bool applyRemoval(const QList<AudioEntry>& entries);
    bool applySwap(const QList<AudioEntry>& entries);
    void rowsChanged(qsizetype first, qsizetype last, const QList<int>& roles = {});

    QList<AudioEntry> entries_;
    std::optional<QUuid> current_;
};

}  // namespace veltrane
