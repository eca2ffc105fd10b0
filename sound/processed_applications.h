// SPDX-License-Identifier: GPL-3.0-or-later
// The "Applications" page's model: one row per application that plays now or
// that the stored choice remembers, with whether Veltrane processes it, and
// the mode. Every change the user makes is stored at once and handed to the
// audio layer, which applies it at its next graph event; a change another
// Veltrane process stores (the command line) is taken up as well.
#pragma once

#include <QAbstractListModel>
#include <QFileSystemWatcher>
#include <QList>
#include <QString>
#include <QTimer>

#include <functional>

#include "application_choices.h"
#include "playing_applications.h"
#include "preferences.h"

namespace veltrane {

class ProcessedApplications : public QAbstractListModel {
    Q_OBJECT
    // "except" (every application but those switched off) or "only" (only those switched on).
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdentityRole = Qt::UserRole + 1,
        NameRole,
        IconNameRole,
        PlayingRole,
        StreamsRole,
        ProcessedRole,
        RememberedRole,
    };

    // `applyRule` hands the rule to the audio layer: now, and at every change.
    explicit ProcessedApplications(std::function<void(const ApplicationRule&)> applyRule, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString mode() const { return ApplicationChoices::modeName(choices_.mode); }
    void setMode(const QString& mode);
    int count() const { return static_cast<int>(rows_.size()); }

    // The switch "Process" of a row.
    Q_INVOKABLE void setProcessed(const QString& identity, bool processed);
    // Drops a remembered application; a playing one keeps its row.
    Q_INVOKABLE void forget(const QString& identity);

    // What plays now, as the audio layer tells it.
    void setPlaying(const PlayingApplications& playing);
    const ApplicationChoices& choices() const { return choices_; }
    // Reads the stored choice again; a valid one replaces the current.
    void reload();

signals:
    void modeChanged();
    void countChanged();
    // The choice changed, by the user or from the stored record.
    void choicesChanged();

private:
    struct Row {
        QString identity;
        QString name;
        QString iconName;
        int streams = 0;  // 0: not playing
        bool operator==(const Row&) const = default;
    };
    void change(const std::function<void(ApplicationChoices&)>& edit);
    void rebuild();
    void watchStore();

    std::function<void(const ApplicationRule&)> applyRule_;
    Preferences preferences_;
    ApplicationChoices choices_;
    PlayingApplications playing_;
    QList<Row> rows_;
    QString warned_;  // the problem of the stored record last warned about
    QFileSystemWatcher watcher_;
    QTimer reloadSoon_;
};

}  // namespace veltrane
