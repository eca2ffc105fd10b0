// SPDX-License-Identifier: GPL-3.0-or-later
// The record in which sound settings travel: the last settings, the library's
// profiles, the A/B slots and the profile file all share this value and its
// one JSON form.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <optional>

namespace veltrane {

class SoundProfile {
    Q_GADGET
    Q_PROPERTY(QString id READ idText)
    Q_PROPERTY(QString name READ name)
    Q_PROPERTY(QList<double> eq READ eq)
    Q_PROPERTY(double amplification READ amplification)
    Q_PROPERTY(qint64 room READ room)
    Q_PROPERTY(bool motion READ motion)
    // Null when the record predates the setting.
    Q_PROPERTY(QVariant surround READ surroundValue)
    Q_PROPERTY(bool valid READ valid)

public:
    // An empty, invalid profile with a new random id.
    SoundProfile();
    SoundProfile(QString name, QList<double> eq, double amplification, qint64 room, bool motion,
                 std::optional<bool> surround);
    SoundProfile(QUuid id, QString name, QList<double> eq, double amplification, qint64 room,
                 bool motion, std::optional<bool> surround);

    QUuid id() const { return id_; }
    void setId(QUuid id) { id_ = id; }
    // Canonical 36-character form, upper case: the form stored in records.
    QString idText() const;

    QString name() const { return name_; }
    void setName(const QString& name) { name_ = name; }

    QList<double> eq() const { return eq_; }
    double amplification() const { return amplification_; }
    qint64 room() const { return room_; }
    bool motion() const { return motion_; }
    std::optional<bool> surround() const { return surround_; }
    QVariant surroundValue() const;

    // Non-blank name, ten gains within ±6 dB, amplification 100…300 %, room 0…4.
    bool valid() const;
    // What makes the profile not valid, in words ("the room is outside 0 to 4"); empty when valid.
    QString rangeProblem() const;

    // Every field equal; gains element by element, so a NaN equals nothing; an
    // absent surround equals only an absent one.
    friend bool operator==(const SoundProfile& a, const SoundProfile& b);

    // Compact JSON, keys in the order id, name, eq, amplification, room,
    // motion, surround (only when present). Absent when a number is not
    // finite, which JSON cannot carry.
    std::optional<QByteArray> encoded() const;
    // One JSON object. Fails on a missing required key or a wrong type, on an
    // id that is not a canonical UUID and on a room that is no 64-bit integer
    // (a fraction, or beyond the range); ignores unknown keys. Does not check
    // `valid`, so a room of 3000000000 decodes and is then out of range.
    // `problem`, when given, receives what stops the record ("“room” is missing").
    static std::optional<SoundProfile> decode(const QByteArray& json, QString* problem = nullptr);
    static std::optional<SoundProfile> fromJsonObject(const QJsonObject& object, QString* problem = nullptr);

private:
    QUuid id_;
    QString name_;
    QList<double> eq_;
    double amplification_ = 0;
    qint64 room_ = 0;
    bool motion_ = false;
    std::optional<bool> surround_;
};

// The library record: a JSON array of profiles in list order.
std::optional<QByteArray> encodeProfiles(const QList<SoundProfile>& profiles);
// Fails as a whole when the text is not an array or one element does not decode.
std::optional<QList<SoundProfile>> decodeProfiles(const QByteArray& json);

// The library record read entry by entry: the valid profiles in order, and
// each entry left out named with why ("Second (“room” is not a whole number)").
// No list at all when the text is no JSON array.
struct ProfileListRead {
    std::optional<QList<SoundProfile>> profiles;
    QStringList skipped;
};
ProfileListRead readProfileList(const QByteArray& json);

}  // namespace veltrane

Q_DECLARE_METATYPE(veltrane::SoundProfile)
