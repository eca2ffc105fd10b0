// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound_profile_library.h"

#include "correction_fit.h"
#include "profile_file.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

#include <utility>

namespace veltrane {

namespace {

QStringList jsonFilters() { return {QStringLiteral("JSON (*.json)")}; }

// Profile files, and AutoEq's headphone corrections beside them.
QStringList importFilters() {
    return {QStringLiteral("Profiles and headphone corrections (*.json *.txt)"), QStringLiteral("JSON (*.json)"),
            QStringLiteral("AutoEq headphone corrections (*.txt)")};
}

QVariantList toVariants(const std::vector<double>& values) {
    QVariantList list;
    for (double v : values) list.append(v);
    return list;
}

// Asks for the exact type and attempts no conversion. Anything else, an invalid QVariant included,
// means no profile, which is how callers clear a comparison slot or an assignment.
std::optional<SoundProfile> profileFromValue(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<SoundProfile>()) return value.value<SoundProfile>();
    return std::nullopt;
}

// The inverse of profileFromValue: no profile becomes an invalid QVariant.
QVariant valueFromProfile(const std::optional<SoundProfile>& profile) {
    return profile ? QVariant::fromValue(*profile) : QVariant();
}

}  // namespace

// Passes no dialogs, so the system ones are made on first use.
SoundProfileLibrary::SoundProfileLibrary(QObject* parent) : SoundProfileLibrary(nullptr, parent) {}

SoundProfileLibrary::SoundProfileLibrary(std::shared_ptr<FileDialogs> dialogs, QObject* parent)
    : QObject(parent), dialogs_(std::move(dialogs)) {
    // Load assigns the members directly instead of using the setters, so no change signals are
    // sent while the object is being constructed.
    load();
}

SoundProfileLibrary::~SoundProfileLibrary() = default;

// Stored records are found by this text, and the assignments key is derived from it. Changing it
// would leave both existing records unread.
QString SoundProfileLibrary::key() { return QStringLiteral("Veltrane.soundProfiles.v1"); }

QString SoundProfileLibrary::outputsKey() { return key() + QStringLiteral(".outputs"); }

// Takes effect from the next request. Passing null brings back the system dialogs the next time
// one is needed.
void SoundProfileLibrary::setFileDialogs(std::shared_ptr<FileDialogs> dialogs) {
    dialogs_ = std::move(dialogs);
}

FileDialogs& SoundProfileLibrary::dialogs() {
    // Made only when first needed, so a library without a desktop never
    // touches widgets.
    if (!dialogs_) dialogs_ = std::make_shared<SystemFileDialogs>();
    return *dialogs_;
}

void SoundProfileLibrary::load() {
    // Entry by entry: one bad entry costs only itself. What is left out, and a
    // record that does not decode at all, is copied aside before the next
    // store replaces it, and the message says where.
    QStringList notes;
    // Read untyped, so that a record of the wrong type can be told from one that is absent.
    const QVariant outputs = preferences_.raw(outputsKey());
    if (outputs.typeId() == QMetaType::QVariantMap) {
        QStringList skipped;
        const QVariantMap map = outputs.toMap();
        // An entry needs only a text value to be kept. Whether that id belongs to a loaded profile
        // is not checked here; assignedProfile finds nothing for one that does not.
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (it.value().typeId() == QMetaType::QString)
                assignments_.insert(it.key(), it.value().toString());
            else
                skipped << it.key();
        }
        // The count is filled in first, then the plural ending and the names in one call, so a %2
        // or %3 inside an output's key is not taken for a placeholder.
        if (!skipped.isEmpty())
            notes << QStringLiteral("Skipped %1 saved output assignment%2 that could not be read: %3.")
                         .arg(skipped.size())
                         .arg(skipped.size() == 1 ? QString() : QStringLiteral("s"), skipped.join(QStringLiteral(", ")))
                  << setAside(outputsKey(), QStringLiteral("the saved assignments"));
    } else if (outputs.isValid()) {
        // Reached only when something is stored under the key but is not a map. With nothing
        // stored, as on a first run, the value is invalid and no note is added.
        notes << QStringLiteral("The saved output assignments could not be read.")
              << setAside(outputsKey(), QStringLiteral("them"));
    }

    if (const std::optional<QByteArray> data = preferences_.data(key())) {
        ProfileListRead read = readProfileList(*data);
        if (!read.profiles) {
            notes << QStringLiteral("The saved profiles could not be read.")
                  << setAside(key(), QStringLiteral("them"));
        } else {
            // Valid entries keep their stored order. The next persist writes only these, which is
            // why the skipped ones call for a copy of the whole record.
            profiles_ = std::move(*read.profiles);
            if (!read.skipped.isEmpty())
                notes << QStringLiteral("Skipped %1 saved profile%2 that could not be read: %3.")
                             .arg(read.skipped.size())
                             .arg(read.skipped.size() == 1 ? QString() : QStringLiteral("s"),
                                  read.skipped.join(QStringLiteral(", ")))
                      << setAside(key(), QStringLiteral("the saved list"));
        }
    } else if (preferences_.contains(key())) {
        // The key exists but gave no bytes, so the value has another type. Without this branch the
        // library would look empty and nobody would learn that a record was there.
        notes << QStringLiteral("The saved profiles could not be read.") << setAside(key(), QStringLiteral("them"));
    }
    // Notes on assignments come before those on profiles. With nothing to report, the message
    // keeps its initial value.
    if (!notes.isEmpty()) message_ = notes.join(QLatin1Char(' '));
}

// Tries to copy the record and returns the sentence that tells the user the result. With `what` as
// “them” and a successful copy, it reads “A copy of them is in”, followed by the path.
QString SoundProfileLibrary::setAside(const QString& recordKey, const QString& what) {
    const Preferences::AsideCopy copy = preferences_.keepAside(recordKey);
    if (copy.outcome) {
        QString sentence = QStringLiteral("A copy of ") + what + QStringLiteral(" is in ") + copy.path +
                           QStringLiteral(".");
        sentence[0] = sentence[0].toUpper();
        return sentence;
    }
    // Blocks writes to this key until clearToReplace manages a copy; otherwise the next store
    // would destroy the only remains of the unreadable data.
    unsafeToReplace_.insert(recordKey);
    return QStringLiteral("It is kept as it is until a copy can be made: ") + copy.outcome.reason() +
           QStringLiteral(".");
}

// Must run before each write to a record. A default outcome counts as success, so a key that was
// never marked passes straight through.
WriteOutcome SoundProfileLibrary::clearToReplace(const QString& recordKey) {
    if (!unsafeToReplace_.contains(recordKey)) return {};
    // The copy is tried again at each store, so a passing failure heals itself. While it fails,
    // the reason is returned and the caller must not write.
    const Preferences::AsideCopy copy = preferences_.keepAside(recordKey);
    if (!copy.outcome) return copy.outcome;
    // Once copied, the key is free, and later stores make no further copies.
    unsafeToReplace_.remove(recordKey);
    return {};
}

QVariantMap SoundProfileLibrary::assignmentsMap() const {
    QVariantMap map;
    for (auto it = assignments_.cbegin(); it != assignments_.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

// Every assignment notifies, as views expect of published state, even when
// the value is the same.
void SoundProfileLibrary::setName(const QString& name) {
    name_ = name;
    emit nameChanged();
}

void SoundProfileLibrary::setMessage(const QString& message) {
    message_ = message;
    emit messageChanged();
}

// Changes memory and notifies only; the caller has to follow with persist. Any view that reacts to
// the signal therefore sees the new list before it is stored.
void SoundProfileLibrary::setProfiles(QList<SoundProfile> profiles) {
    profiles_ = std::move(profiles);
    emit profilesChanged();
}

// As with the profiles, storing is a separate step, storeAssignments.
void SoundProfileLibrary::setAssignments(QMap<QString, QString> assignments) {
    assignments_ = std::move(assignments);
    emit assignmentsChanged();
}

// An empty optional clears the slot. The comparison slots are not written to the preferences here.
void SoundProfileLibrary::setComparisonA(const std::optional<SoundProfile>& profile) {
    comparisonA_ = profile;
    emit comparisonAChanged();
}

void SoundProfileLibrary::setComparisonB(const std::optional<SoundProfile>& profile) {
    comparisonB_ = profile;
    emit comparisonBChanged();
}

QVariant SoundProfileLibrary::comparisonAValue() const { return valueFromProfile(comparisonA_); }
QVariant SoundProfileLibrary::comparisonBValue() const { return valueFromProfile(comparisonB_); }
// A value that holds no SoundProfile clears the slot instead of being refused.
void SoundProfileLibrary::setComparisonAValue(const QVariant& profile) {
    setComparisonA(profileFromValue(profile));
}
void SoundProfileLibrary::setComparisonBValue(const QVariant& profile) {
    setComparisonB(profileFromValue(profile));
}

WriteOutcome SoundProfileLibrary::persist() {
    // A list that cannot be encoded leaves the stored record as it was.
    if (const WriteOutcome clear = clearToReplace(key()); !clear) return clear;
    // Encodes the current profiles_, so setProfiles has to come before this call.
    if (const std::optional<QByteArray> json = encodeProfiles(profiles_))
        return preferences_.setData(key(), *json);
    return {};
}

// Writes the current assignments_, so setAssignments has to come first. The two records are
// guarded separately: a blocked profile list does not stop assignments from being stored.
WriteOutcome SoundProfileLibrary::storeAssignments() {
    if (const WriteOutcome clear = clearToReplace(outputsKey()); !clear) return clear;
    return preferences_.setDictionary(outputsKey(), assignments_);
}

// The closing full stop is added here, after the reason: “Couldn’t save the output assignment: ”,
// then the reason, then the stop.
QString SoundProfileLibrary::couldNotSave(const QString& what, const WriteOutcome& outcome) {
    return QStringLiteral("Couldn’t save ") + what + QStringLiteral(": ") + outcome.reason() + QStringLiteral(".");
}

void SoundProfileLibrary::save(const SoundProfile& profile) {
    // An invalid profile is dropped without a message; storing it would only have it skipped at
    // the next load.
    if (!profile.valid()) return;
    QList<SoundProfile> profiles = profiles_;
    // Always appended, with no search for the same id, so saving a profile twice lists it twice.
    profiles.append(profile);
    setProfiles(std::move(profiles));
    // Kept in the list either way; the preferences write it with the next change or at quit.
    const WriteOutcome outcome = persist();
    setName(QString());
    setMessage(outcome ? QCoreApplication::translate("SoundProfileLibrary", "Saved %1.").arg(profile.name())
                       : couldNotSave(profile.name(), outcome));
}

// Follows two steps, output to id text and id text to profile. An output with no assignment and an
// id with no matching profile both give nothing. With repeated ids, the first in the list wins.
std::optional<SoundProfile> SoundProfileLibrary::assignedProfile(const QString& outputUID) const {
    const auto entry = assignments_.constFind(outputUID);
    if (entry == assignments_.cend()) return std::nullopt;
    for (const SoundProfile& profile : profiles_)
        if (profile.idText() == entry.value()) return profile;
    return std::nullopt;
}

void SoundProfileLibrary::assign(const std::optional<SoundProfile>& profile,
                                 const QString& outputUID) {
    // An empty UID names no output and would otherwise become a map entry of its own.
    if (outputUID.isEmpty()) return;
    // Works on a copy, so that the change is published once, complete, by setAssignments.
    QMap<QString, QString> assignments = assignments_;
    if (profile)
        assignments.insert(outputUID, profile->idText());
    else
        assignments.remove(outputUID);
    setAssignments(std::move(assignments));
    // On failure the assignment still holds in memory; only the message differs.
    if (const WriteOutcome outcome = storeAssignments(); !outcome) {
        setMessage(couldNotSave(QStringLiteral("the output assignment"), outcome));
        return;
    }
    setMessage(profile ? QCoreApplication::translate("SoundProfileLibrary", "Will use %1 when effects start on this output.")
                             .arg(profile->name())
                       : QCoreApplication::translate("SoundProfileLibrary", "Output assignment cleared."));
}

// Removes a profile together with each assignment that names it, matching by id alone, so an older
// copy with a different name still removes the entry.
void SoundProfileLibrary::remove(const SoundProfile& profile) {
    QList<SoundProfile> profiles = profiles_;
    // Removes every entry with this id, not just the first.
    profiles.removeIf([&](const SoundProfile& p) { return p.id() == profile.id(); });
    QMap<QString, QString> assignments;
    const QString id = profile.idText();
    // Keeps the assignments that name other profiles. If two outputs use the removed one and a
    // third does not, only the third remains.
    for (auto it = assignments_.cbegin(); it != assignments_.cend(); ++it)
        if (it.value() != id) assignments.insert(it.key(), it.value());
    setProfiles(std::move(profiles));
    setAssignments(std::move(assignments));
    // Both writes are attempted even if the first fails. Assignments go first, so an interruption
    // between the two leaves a profile without its assignments rather than assignments to a
    // missing profile.
    const WriteOutcome stored = storeAssignments();
    const WriteOutcome persisted = persist();
    // One message has to cover two writes. A failed list write takes precedence, since the profile
    // would then still be in the stored record.
    if (!persisted)
        setMessage(couldNotSave(QStringLiteral("the removal of ") + profile.name(), persisted));
    else if (!stored)
        setMessage(couldNotSave(QStringLiteral("the removal of ") + profile.name(), stored));
    else
        setMessage(QCoreApplication::translate("SoundProfileLibrary", "Removed %1.").arg(profile.name()));
}

void SoundProfileLibrary::importProfile() {
    OpenFilesRequest request;
    request.nameFilters = importFilters();
    request.multiple = false;
    // The dialog may answer after this library has been destroyed. The QPointer then reads as null
    // and the callback does nothing.
    QPointer<SoundProfileLibrary> self(this);
    dialogs().chooseFilesToOpen(request, [self](QStringList paths) {
        // A cancelled dialog arrives as an empty list or path and leaves the current message
        // alone.
        if (!self || paths.isEmpty() || paths.first().isEmpty()) return;
        // The extension alone picks the reader, in either letter case: “phones.TXT” is read as a
        // correction, and any other name as a JSON profile.
        if (paths.first().endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive)) {
            self->importCorrection(paths.first());
            return;
        }
        ProfileFileRead read = readProfileFile(paths.first());
        if (!read.profile) {
            self->setMessage(read.message);
            return;
        }
        // An imported profile never replaces one already here, even one that
        // came from this library.
        read.profile->setId(QUuid::createUuid());
        // readProfileFile returns only valid profiles, so save appends this one, stores the list
        // and sets the message.
        self->save(*read.profile);
    });
}

// Prepares a correction for the user to accept. Nothing joins the list until saveCorrection;
// cancelCorrection discards it.
void SoundProfileLibrary::importCorrection(const QString& path) {
    const QFileInfo file(path);
    const correction::CorrectionRead read = correction::readCorrectionFile(path.toStdString());
    if (!read.correction) {
        // Nothing is stored, and a correction waiting from before stays.
        setMessage(QCoreApplication::translate("SoundProfileLibrary", "Couldn’t import “%1”: %2.")
                       .arg(file.fileName(), QString::fromStdString(read.problem)));
        return;
    }
    const correction::Fit fit = correction::fitCorrection(*read.correction);
    QVariantList gains;
    for (double g : fit.gains) gains.append(g);
    // Drops only the last suffix, so “Studio.v2.txt” gives “Studio.v2”. A file named just “.txt”
    // leaves nothing, and the fallback is needed because `valid` refuses a blank name.
    QString name = file.completeBaseName().trimmed();
    if (name.isEmpty()) name = QStringLiteral("Headphone Correction");
    // Replaces any correction still waiting. saveCorrection reads back only “name” and “gains”, so
    // those two keys must match there; the rest describes the fit for whoever reads the map.
    correction_ = {{QStringLiteral("name"), name},
                   {QStringLiteral("fileName"), file.fileName()},
                   {QStringLiteral("gains"), gains},
                   {QStringLiteral("largestError"), fit.largestError},
                   {QStringLiteral("meanError"), fit.meanError},
                   {QStringLiteral("frequencies"), toVariants(fit.frequencies)},
                   {QStringLiteral("target"), toVariants(fit.target)},
                   {QStringLiteral("fitted"), toVariants(fit.fitted)}};
    emit correctionChanged();
}

// Combines the correction's name and gains with the amplification, room, motion and surround of
// `base`. The name, gains and id of `base` are not used, and the new profile gets its own id.
void SoundProfileLibrary::saveCorrection(const SoundProfile& base) {
    if (correction_.isEmpty()) return;
    QList<double> eq;
    for (const QVariant& g : correction_.value(QStringLiteral("gains")).toList()) eq.append(g.toDouble());
    const SoundProfile profile(correction_.value(QStringLiteral("name")).toString(), eq, base.amplification(),
                               base.room(), base.motion(), base.surround());
    // Returns before the clearing below, so a correction that cannot form a valid profile, for
    // instance because `base` has an amplification of 50, stays waiting.
    if (!profile.valid()) return;
    // Cleared only after the profile has taken its values from the map, and before save, so views
    // see the correction gone by the time the list changes.
    correction_.clear();
    emit correctionChanged();
    // Appended and stored as any imported profile is.
    save(profile);
}

void SoundProfileLibrary::cancelCorrection() {
    // With nothing waiting, no signal is sent.
    if (correction_.isEmpty()) return;
    correction_.clear();
    emit correctionChanged();
}

void SoundProfileLibrary::exportProfile(const SoundProfile& profile) {
    SaveFileRequest request;
    request.nameFilters = jsonFilters();
    request.suggestedName = QStringLiteral("Veltrane Profile.json");
    QPointer<SoundProfileLibrary> self(this);
    // The profile is captured by value, because the caller's reference may no longer exist when
    // the dialog answers. What is written is the profile as it was when the export was requested.
    dialogs().chooseFileToSave(request, [self, profile](std::optional<QString> path) {
        // A cancelled dialog gives no path and leaves the message as it was.
        if (!self || !path || path->isEmpty()) return;
        if (writeProfileFile(*path, profile))
            self->setMessage(QCoreApplication::translate("SoundProfileLibrary", "Exported %1.").arg(profile.name()));
        else
            self->setMessage(QCoreApplication::translate("SoundProfileLibrary", "Couldn’t save the profile file."));
    });
}

QVariant SoundProfileLibrary::assignedProfileValue(const QString& outputUID) const {
    return valueFromProfile(assignedProfile(outputUID));
}

// An invalid QVariant clears the output's assignment, as an empty optional does in `assign`.
void SoundProfileLibrary::assignValue(const QVariant& profile, const QString& outputUID) {
    assign(profileFromValue(profile), outputUID);
}

}  // namespace veltrane
