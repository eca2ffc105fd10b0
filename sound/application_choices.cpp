// SPDX-License-Identifier: GPL-3.0-or-later
#include "application_choices.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>

namespace veltrane {

namespace {

// All or nothing: one entry that is empty or not a string rejects the whole list. A missing key is
// not an array and is rejected too, while an empty array gives an empty set and duplicates fall
// together.
std::optional<QSet<QString>> stringSet(const QJsonValue& value) {
    if (!value.isArray()) return std::nullopt;
    QSet<QString> set;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString() || item.toString().isEmpty()) return std::nullopt;
        set.insert(item.toString());
    }
    return set;
}

// A QSet has no fixed order of iteration, so the names are sorted to give equal sets the same
// stored text: {"b", "a"} is written as ["a","b"].
QJsonArray sortedArray(const QSet<QString>& set) {
    QStringList list(set.begin(), set.end());
    list.sort();
    return QJsonArray::fromStringList(list);
}

}  // namespace

const QString& ApplicationChoices::key() {
    static const QString key = QStringLiteral("veltrane.processed-applications.v1");
    return key;
}

QString ApplicationChoices::modeName(ProcessingMode mode) {
    return mode == ProcessingMode::Only ? QStringLiteral("only") : QStringLiteral("except");
}

// The match is exact and case-sensitive: "Only" or an empty string gives nullopt, which read()
// reports as a bad mode instead of falling back to a default.
std::optional<ProcessingMode> ApplicationChoices::modeNamed(const QString& name) {
    if (name == QLatin1String("except")) return ProcessingMode::Except;
    if (name == QLatin1String("only")) return ProcessingMode::Only;
    return std::nullopt;
}

std::optional<ApplicationChoices> ApplicationChoices::read(const Preferences& preferences, QString* problem) {
    auto fail = [&](const QString& why) -> std::optional<ApplicationChoices> {
        if (problem) *problem = why;
        return std::nullopt;
    };
    // The text is cleared first so that a caller can tell the two nullopt results apart: it stays
    // empty when nothing is stored and holds a reason when the record does not decode.
    if (problem) problem->clear();
    if (!preferences.contains(key())) return std::nullopt;
    const std::optional<QByteArray> data = preferences.data(key());
    if (!data) return fail(QStringLiteral("it is not a record of bytes"));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return fail(QStringLiteral("it is not a JSON object"));
    const QJsonObject object = document.object();
    ApplicationChoices choices;
    // toString() gives an empty string for a missing or non-string value, so those cases fail in
    // modeNamed() like any unknown name.
    const auto mode = modeNamed(object.value(QStringLiteral("mode")).toString());
    if (!mode) return fail(QStringLiteral("its mode is neither \"except\" nor \"only\""));
    choices.mode = *mode;
    const auto excluded = stringSet(object.value(QStringLiteral("excluded")));
    const auto included = stringSet(object.value(QStringLiteral("included")));
    if (!excluded || !included) return fail(QStringLiteral("its applications are not a list of names"));
    // Both sets have to be filled before the names are read, because remembers() looks an identity
    // up in them; earlier, every name would be dropped.
    choices.excluded = *excluded;
    choices.included = *included;
    // Names only make rows readable: a bad one is left out, the choice stays.
    const QJsonObject names = object.value(QStringLiteral("names")).toObject();
    for (auto it = names.begin(); it != names.end(); ++it)
        if (it.value().isString() && choices.remembers(it.key())) choices.names.insert(it.key(), it.value().toString());
    return choices;
}

void ApplicationChoices::write(Preferences& preferences) const {
    // Names whose identity is in neither set are left out, so the record does not grow with
    // applications that carry no choice.
    QJsonObject names;
    for (auto it = this->names.cbegin(); it != this->names.cend(); ++it)
        if (remembers(it.key())) names.insert(it.key(), it.value());
    const QJsonObject object{{QStringLiteral("mode"), modeName(mode)},
                             {QStringLiteral("excluded"), sortedArray(excluded)},
                             {QStringLiteral("included"), sortedArray(included)},
                             {QStringLiteral("names"), names}};
    preferences.setData(key(), QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void ApplicationChoices::exclude(const QString& identity) {
    // Taking the identity out of the other set keeps it in one set at a time, whichever mode is in
    // force.
    included.remove(identity);
    excluded.insert(identity);
}

void ApplicationChoices::include(const QString& identity) {
    excluded.remove(identity);
    included.insert(identity);
}

void ApplicationChoices::forget(const QString& identity) {
    // With no entry left the mode alone decides: processes() then answers true in "except" mode
    // and false in "only" mode.
    excluded.remove(identity);
    included.remove(identity);
    names.remove(identity);
}

bool ApplicationChoices::processes(const QString& identity) const {
    // Exclusion is tested first and wins in both modes, also for a stored record that lists one
    // identity in both sets.
    if (excluded.contains(identity)) return false;
    return mode == ProcessingMode::Except || included.contains(identity);
}

ApplicationRule ApplicationChoices::rule() const {
    ApplicationRule rule;
    rule.mode = mode;
    for (const QString& identity : excluded) rule.excluded.insert(identity.toStdString());
    for (const QString& identity : included) rule.included.insert(identity.toStdString());
    return rule;
}

}  // namespace veltrane
