// SPDX-License-Identifier: GPL-3.0-or-later
#include "station_list_model.h"

namespace veltrane {

StationListModel::StationListModel(QObject* parent) : QAbstractListModel(parent) {}

int StationListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant StationListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const DirectoryStation& s = stations_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole: return s.name;
    case StationUuidRole: return s.stationuuid;
    case CountryRole: return s.country;
    case TagsRole: return s.tags;
    case UrlResolvedRole: return s.url_resolved;
    case StationRole: return QVariant::fromValue(s);
    default: return {};
    }
}

QHash<int, QByteArray> StationListModel::roleNames() const {
    return {{StationUuidRole, "stationuuid"}, {NameRole, "name"},
            {CountryRole, "country"},         {TagsRole, "tags"},
            {UrlResolvedRole, "url_resolved"}, {StationRole, "station"}};
}

void StationListModel::replace(const QList<DirectoryStation>& stations) {
    const bool countChanges = stations.size() != stations_.size();
    beginResetModel();
    stations_ = stations;
    endResetModel();
    if (countChanges) emit countChanged();
}

void StationListModel::append(const QList<DirectoryStation>& stations) {
    if (stations.isEmpty()) return;
    const int first = count();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(stations.size()) - 1);
    stations_.append(stations);
    endInsertRows();
    emit countChanged();
}

}  // namespace veltrane
