// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound_profile.h"

#include "json_integer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>

#include <cmath>
#include <utility>

namespace veltrane {

namespace {

// QJsonObject would sort the keys; the record keeps the field order, so the
// object is written by hand with Qt's own escaping of each value.
QByteArray jsonValue(const QJsonValue& value) {
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

bool finite(double value) { return std::isfinite(value); }

bool canonicalUuid(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(
        "\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    return pattern.match(text).hasMatch();
}

}  // namespace

SoundProfile::SoundProfile() : id_(QUuid::createUuid()) {}

SoundProfile::SoundProfile(QString name, QList<double> eq, double amplification, qint64 room,
                           bool motion, std::optional<bool> surround)
    : SoundProfile(QUuid::createUuid(), std::move(name), std::move(eq), amplification, room,
                   motion, surround) {}

SoundProfile::SoundProfile(QUuid id, QString name, QList<double> eq, double amplification,
                           qint64 room, bool motion, std::optional<bool> surround)
    : id_(id),
      name_(std::move(name)),
      eq_(std::move(eq)),
      amplification_(amplification),
      room_(room),
      motion_(motion),
      surround_(surround) {}

QString SoundProfile::idText() const { return id_.toString(QUuid::WithoutBraces).toUpper(); }

QVariant SoundProfile::surroundValue() const {
    return surround_ ? QVariant(*surround_) : QVariant();
}

bool SoundProfile::valid() const {
    if (name_.trimmed().isEmpty()) return false;
    if (eq_.size() != 10) return false;
    for (double gain : eq_)
        if (!(std::fabs(gain) <= 6.0)) return false;  // a NaN fails too
    if (!(amplification_ >= 100.0 && amplification_ <= 300.0)) return false;
    return room_ >= 0 && room_ <= 4;
}

namespace {

// Element by element: QList's own comparison takes shared data as equal, so a
// NaN would equal itself.
bool sameGains(const QList<double>& a, const QList<double>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}

}  // namespace

bool operator==(const SoundProfile& a, const SoundProfile& b) {
    return a.id_ == b.id_ && a.name_ == b.name_ && sameGains(a.eq_, b.eq_) &&
           a.amplification_ == b.amplification_ && a.room_ == b.room_ &&
           a.motion_ == b.motion_ && a.surround_ == b.surround_;
}

std::optional<QByteArray> SoundProfile::encoded() const {
    if (!finite(amplification_)) return std::nullopt;
    QJsonArray gains;
    for (double gain : eq_) {
        if (!finite(gain)) return std::nullopt;
        gains.append(gain);
    }
    QByteArray out;
    out += "{\"id\":" + jsonValue(idText());
    out += ",\"name\":" + jsonValue(name_);
    out += ",\"eq\":" + QJsonDocument(gains).toJson(QJsonDocument::Compact);
    out += ",\"amplification\":" + jsonValue(amplification_);
    out += ",\"room\":" + jsonValue(room_);
    out += ",\"motion\":" + jsonValue(motion_);
    if (surround_) out += ",\"surround\":" + jsonValue(*surround_);
    out += '}';
    return out;
}

std::optional<SoundProfile> SoundProfile::decode(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return fromJsonObject(document.object());
}

std::optional<SoundProfile> SoundProfile::fromJsonObject(const QJsonObject& object) {
    const QJsonValue id = object.value(QLatin1String("id"));
    const QJsonValue name = object.value(QLatin1String("name"));
    const QJsonValue eq = object.value(QLatin1String("eq"));
    const QJsonValue amplification = object.value(QLatin1String("amplification"));
    const QJsonValue room = object.value(QLatin1String("room"));
    const QJsonValue motion = object.value(QLatin1String("motion"));
    const QJsonValue surround = object.value(QLatin1String("surround"));

    if (!id.isString() || !canonicalUuid(id.toString())) return std::nullopt;
    if (!name.isString() || !eq.isArray() || !amplification.isDouble() || !room.isDouble() ||
        !motion.isBool())
        return std::nullopt;
    if (!surround.isUndefined() && !surround.isNull() && !surround.isBool()) return std::nullopt;

    QList<double> gains;
    const QJsonArray gainArray = eq.toArray();
    gains.reserve(gainArray.size());
    for (const QJsonValue& gain : gainArray) {
        if (!gain.isDouble()) return std::nullopt;
        gains.append(gain.toDouble());
    }

    // The room is an integer: a number with a fraction, or one beyond 64 bits,
    // does not decode; its range is for `valid` to judge.
    const std::optional<qint64> roomNumber = jsonInteger(room);
    if (!roomNumber) return std::nullopt;

    std::optional<bool> surroundValue;
    if (surround.isBool()) surroundValue = surround.toBool();

    return SoundProfile(QUuid::fromString(id.toString()), name.toString(), std::move(gains),
                        amplification.toDouble(), *roomNumber, motion.toBool(),
                        surroundValue);
}

std::optional<QByteArray> encodeProfiles(const QList<SoundProfile>& profiles) {
    QByteArray out = "[";
    for (qsizetype i = 0; i < profiles.size(); ++i) {
        const std::optional<QByteArray> element = profiles[i].encoded();
        if (!element) return std::nullopt;
        if (i > 0) out += ',';
        out += *element;
    }
    out += ']';
    return out;
}

std::optional<QList<SoundProfile>> decodeProfiles(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    QList<SoundProfile> profiles;
    for (const QJsonValue& element : document.array()) {
        if (!element.isObject()) return std::nullopt;
        std::optional<SoundProfile> profile = SoundProfile::fromJsonObject(element.toObject());
        if (!profile) return std::nullopt;
        profiles.append(std::move(*profile));
    }
    return profiles;
}

}  // namespace veltrane
