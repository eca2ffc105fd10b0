// SPDX-License-Identifier: GPL-3.0-or-later
// The directory's station list as a list model for views: one row per
// station, one role per field of the station record.
#pragma once

#include "directory_station.h"

#include <QAbstractListModel>
#include <QList>

namespace veltrane {

class StationListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        StationUuidRole = Qt::UserRole + 1,
        NameRole,
        CountryRole,
        TagsRole,
        UrlResolvedRole,
        StationRole,  // the whole DirectoryStation, for handing a row to the player
    };
    Q_ENUM(Role)

    explicit StationListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(stations_.size()); }
    const QList<DirectoryStation>& stations() const { return stations_; }

    void replace(const QList<DirectoryStation>& stations);
    void append(const QList<DirectoryStation>& stations);

signals:
    void countChanged();

private:
    QList<DirectoryStation> stations_;
};

}  // namespace veltrane
