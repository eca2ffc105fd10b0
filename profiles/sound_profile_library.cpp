// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound_profile_library.h"

#include "profile_file.h"

#include <QPointer>

#include <utility>

namespace veltrane {

namespace {

QStringList jsonFilters() { return {QStringLiteral("JSON (*.json)")}; }

std::optional<SoundProfile> profileFromValue(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<SoundProfile>()) return value.value<SoundProfile>();
    return std::nullopt;
}

QVariant valueFromProfile(const std::optional<SoundProfile>& profile) {
    return profile ? QVariant::fromValue(*profile) : QVariant();
}

}  // namespace

SoundProfileLibrary::SoundProfileLibrary(QObject* parent) : SoundProfileLibrary(nullptr, parent) {}

SoundProfileLibrary::SoundProfileLibrary(std::shared_ptr<FileDialogs> dialogs, QObject* parent)
    : QObject(parent), dialogs_(std::move(dialogs)) {
    load();
}

SoundProfileLibrary::~SoundProfileLibrary() = default;

QString SoundProfileLibrary::key() { return QStringLiteral("Veltrane.soundProfiles.v1"); }

QString SoundProfileLibrary::outputsKey() { return key() + QStringLiteral(".outputs"); }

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
    // Undecodable records are treated as empty and replaced at the next store.
    assignments_ = preferences_.dictionary(outputsKey()).value_or(QMap<QString, QString>());
    if (const std::optional<QByteArray> data = preferences_.data(key())) {
        if (const std::optional<QList<SoundProfile>> stored = decodeProfiles(*data)) {
            for (const SoundProfile& profile : *stored)
                if (profile.valid()) profiles_.append(profile);
        }
    }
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

void SoundProfileLibrary::setProfiles(QList<SoundProfile> profiles) {
    profiles_ = std::move(profiles);
    emit profilesChanged();
}

void SoundProfileLibrary::setAssignments(QMap<QString, QString> assignments) {
    assignments_ = std::move(assignments);
    emit assignmentsChanged();
}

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
void SoundProfileLibrary::setComparisonAValue(const QVariant& profile) {
    setComparisonA(profileFromValue(profile));
}
void SoundProfileLibrary::setComparisonBValue(const QVariant& profile) {
    setComparisonB(profileFromValue(profile));
}

void SoundProfileLibrary::persist() {
    // A list that cannot be encoded leaves the stored record as it was.
    if (const std::optional<QByteArray> json = encodeProfiles(profiles_))
        preferences_.setData(key(), *json);
}

void SoundProfileLibrary::storeAssignments() { preferences_.setDictionary(outputsKey(), assignments_); }

void SoundProfileLibrary::save(const SoundProfile& profile) {
    if (!profile.valid()) return;
    QList<SoundProfile> profiles = profiles_;
    profiles.append(profile);
    setProfiles(std::move(profiles));
    persist();
    setName(QString());
    setMessage(QStringLiteral("Saved ") + profile.name() + QStringLiteral("."));
}

std::optional<SoundProfile> SoundProfileLibrary::assignedProfile(const QString& outputUID) const {
    const auto entry = assignments_.constFind(outputUID);
    if (entry == assignments_.cend()) return std::nullopt;
    for (const SoundProfile& profile : profiles_)
        if (profile.idText() == entry.value()) return profile;
    return std::nullopt;
}

void SoundProfileLibrary::assign(const std::optional<SoundProfile>& profile,
                                 const QString& outputUID) {
    if (outputUID.isEmpty()) return;
    QMap<QString, QString> assignments = assignments_;
    if (profile)
        assignments.insert(outputUID, profile->idText());
    else
        assignments.remove(outputUID);
    setAssignments(std::move(assignments));
    storeAssignments();
    setMessage(profile ? QStringLiteral("Will use ") + profile->name() +
                             QStringLiteral(" when effects start on this output.")
                       : QStringLiteral("Output assignment cleared."));
}

void SoundProfileLibrary::remove(const SoundProfile& profile) {
    QList<SoundProfile> profiles = profiles_;
    profiles.removeIf([&](const SoundProfile& p) { return p.id() == profile.id(); });
    QMap<QString, QString> assignments;
    const QString id = profile.idText();
    for (auto it = assignments_.cbegin(); it != assignments_.cend(); ++it)
        if (it.value() != id) assignments.insert(it.key(), it.value());
    setProfiles(std::move(profiles));
    setAssignments(std::move(assignments));
    storeAssignments();
    persist();
    setMessage(QStringLiteral("Removed ") + profile.name() + QStringLiteral("."));
}

void SoundProfileLibrary::importProfile() {
    OpenFilesRequest request;
    request.nameFilters = jsonFilters();
    request.multiple = false;
    QPointer<SoundProfileLibrary> self(this);
    dialogs().chooseFilesToOpen(request, [self](QStringList paths) {
        if (!self || paths.isEmpty() || paths.first().isEmpty()) return;
        ProfileFileRead read = readProfileFile(paths.first());
        if (!read.profile) {
            self->setMessage(read.message);
            return;
        }
        // An imported profile never replaces one already here, even one that
        // came from this library.
        read.profile->setId(QUuid::createUuid());
        self->save(*read.profile);
    });
}

void SoundProfileLibrary::exportProfile(const SoundProfile& profile) {
    SaveFileRequest request;
    request.nameFilters = jsonFilters();
    request.suggestedName = QStringLiteral("Veltrane Profile.json");
    QPointer<SoundProfileLibrary> self(this);
    dialogs().chooseFileToSave(request, [self, profile](std::optional<QString> path) {
        if (!self || !path || path->isEmpty()) return;
        if (writeProfileFile(*path, profile))
            self->setMessage(QStringLiteral("Exported ") + profile.name() + QStringLiteral("."));
        else
            self->setMessage(QStringLiteral("Couldn’t save the profile file."));
    });
}

QVariant SoundProfileLibrary::assignedProfileValue(const QString& outputUID) const {
    return valueFromProfile(assignedProfile(outputUID));
}

void SoundProfileLibrary::assignValue(const QVariant& profile, const QString& outputUID) {
    assign(profileFromValue(profile), outputUID);
}

}  // namespace veltrane
