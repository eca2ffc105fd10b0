// SPDX-License-Identifier: GPL-3.0-or-later
// The user's named sound profiles, their assignment to outputs and the two
// unsaved comparison slots. Profiles and assignments are written to the
// preferences at every change; the slots live only in memory. Main thread only.
// A failed write shows "Couldn’t save …: <reason>." and the change stays in
// memory for the next write; stored entries that cannot be read are skipped,
// named, and copied aside before anything replaces them.
#pragma once

#include "file_dialogs.h"
#include "preferences.h"
#include "sound_profile.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace veltrane {

class SoundProfileLibrary : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<veltrane::SoundProfile> profiles READ profiles NOTIFY profilesChanged)
    // Output UID → id text of the assigned profile.
    Q_PROPERTY(QVariantMap assignments READ assignmentsMap NOTIFY assignmentsChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    // A SoundProfile, or null when the slot is empty.
    Q_PROPERTY(QVariant comparisonA READ comparisonAValue WRITE setComparisonAValue NOTIFY comparisonAChanged)
    Q_PROPERTY(QVariant comparisonB READ comparisonBValue WRITE setComparisonBValue NOTIFY comparisonBChanged)
    // A headphone correction imported and fitted, waiting to be saved or
    // cancelled: name, gains (ten whole dB), largestError, meanError (dB),
    // frequencies, target and fitted (for drawing). Empty when there is none.
    Q_PROPERTY(QVariantMap correction READ correction NOTIFY correctionChanged)

public:
    // Loads the stored profiles and assignments. File dialogs are the
    // desktop's own unless others are given.
    explicit SoundProfileLibrary(QObject* parent = nullptr);
    explicit SoundProfileLibrary(std::shared_ptr<FileDialogs> dialogs, QObject* parent = nullptr);
    ~SoundProfileLibrary() override;

    // Preference key of the profile list; the assignments use key() + ".outputs".
    static QString key();
    static QString outputsKey();

    void setFileDialogs(std::shared_ptr<FileDialogs> dialogs);

    QList<SoundProfile> profiles() const { return profiles_; }
    QMap<QString, QString> assignments() const { return assignments_; }
    QVariantMap assignmentsMap() const;

    QString name() const { return name_; }
    void setName(const QString& name);

    // The result of the last operation; only the next message replaces it.
    QString message() const { return message_; }

    std::optional<SoundProfile> comparisonA() const { return comparisonA_; }
    void setComparisonA(const std::optional<SoundProfile>& profile);
    std::optional<SoundProfile> comparisonB() const { return comparisonB_; }
    void setComparisonB(const std::optional<SoundProfile>& profile);
    QVariant comparisonAValue() const;
    void setComparisonAValue(const QVariant& profile);
    QVariant comparisonBValue() const;
    void setComparisonBValue(const QVariant& profile);

    // Appends a valid profile, stores the list, empties `name`. An invalid
    // profile changes nothing.
    Q_INVOKABLE void save(const veltrane::SoundProfile& profile);
    // The first profile whose id matches the output's assignment.
    std::optional<SoundProfile> assignedProfile(const QString& outputUID) const;
    // Sets or (with none) clears the output's assignment; nothing at all
    // without an output UID.
    void assign(const std::optional<SoundProfile>& profile, const QString& outputUID);
    // Removes the profile (by id) and every assignment that points to it.
    Q_INVOKABLE void remove(const veltrane::SoundProfile& profile);
    // Asks for a profile file and adds its profile under a new id.
    // Also takes an AutoEq headphone correction (.txt): it is fitted and
    // waits in `correction` for saveCorrection() or cancelCorrection().
    Q_INVOKABLE void importProfile();
    QVariantMap correction() const { return correction_; }
    // Saves `base` (the current settings) under the correction's name with its fitted gains.
    Q_INVOKABLE void saveCorrection(const veltrane::SoundProfile& base);
    Q_INVOKABLE void cancelCorrection();
    // The import of a correction file at `path` (what a picked .txt file gets).
    void importCorrection(const QString& path);
    // Asks for a place and writes the profile there.
    Q_INVOKABLE void exportProfile(const veltrane::SoundProfile& profile);

    // The same for views: null stands for none.
    Q_INVOKABLE QVariant assignedProfileValue(const QString& outputUID) const;
    Q_INVOKABLE void assignValue(const QVariant& profile, const QString& outputUID);

signals:
    void profilesChanged();
    void assignmentsChanged();
    void nameChanged();
    void messageChanged();
    void comparisonAChanged();
    void comparisonBChanged();
    void correctionChanged();

private:
    void load();
    WriteOutcome persist();
    WriteOutcome storeAssignments();
    QString setAside(const QString& recordKey, const QString& what);
    WriteOutcome clearToReplace(const QString& recordKey);
    static QString couldNotSave(const QString& what, const WriteOutcome& outcome);
    void setProfiles(QList<SoundProfile> profiles);
    void setAssignments(QMap<QString, QString> assignments);
    void setMessage(const QString& message);
    FileDialogs& dialogs();

    Preferences preferences_;
    std::shared_ptr<FileDialogs> dialogs_;
    QList<SoundProfile> profiles_;
    QMap<QString, QString> assignments_;
    QString name_;
    QString message_;
    QVariantMap correction_;
    std::optional<SoundProfile> comparisonA_;
    std::optional<SoundProfile> comparisonB_;
    QSet<QString> unsafeToReplace_;  // records not yet copied aside
};

}  // namespace veltrane
