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
    // QJsonDocument serialises only an array or an object, so the value travels inside a
    // one-element array and the brackets are cut off again: the text Bass becomes ["Bass"], and
    // bytes 1 to size - 2 leave "Bass" with its quotes and escapes intact.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

bool finite(double value) { return std::isfinite(value); }

// Guards QUuid::fromString, which also takes a braced form and answers malformed text with a null
// id instead of an error. Both letter cases pass here; idText later writes upper case.
bool canonicalUuid(const QString& text) {
    // Static, so the expression is compiled once. The \A and \z anchors demand the whole text; a
    // plain $ would also let a trailing newline through.
    static const QRegularExpression pattern(QStringLiteral(
        "\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    return pattern.match(text).hasMatch();
}

}  // namespace

SoundProfile::SoundProfile() : id_(QUuid::createUuid()) {}

// Each call draws a new random id, so two profiles built from the same settings still compare
// unequal. Use the constructor below to keep a known id.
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

// QUuid prints lower case, hence toUpper. Output assignments store this text and are matched by
// string comparison, so a change of case or form here would detach them from their profiles.
QString SoundProfile::idText() const { return id_.toString(QUuid::WithoutBraces).toUpper(); }

QVariant SoundProfile::surroundValue() const {
    // An absent setting gives an invalid QVariant, which stays distinct from one that holds false.
    return surround_ ? QVariant(*surround_) : QVariant();
}

// Applies the same limits as rangeProblem, and the two must change together: readProfileFile
// decides by this method and takes the words from the other, while readProfileList decides by
// rangeProblem alone.
bool SoundProfile::valid() const {
    if (name_.trimmed().isEmpty()) return false;
    if (eq_.size() != 10) return false;
    for (double gain : eq_)
        if (!(std::fabs(gain) <= 6.0)) return false;  // a NaN fails too
    // Stated as the negation of being inside, like the gains above: every comparison with a NaN is
    // false, so a NaN is refused, which a test for below 100 or above 300 would let through.
    if (!(amplification_ >= 100.0 && amplification_ <= 300.0)) return false;
    return room_ >= 0 && room_ <= 4;
}

namespace {

// Element by element: QList's own comparison takes shared data as equal, so a
// NaN would equal itself.
bool sameGains(const QList<double>& a, const QList<double>& b) {
    // Must come first, as the loop indexes both lists by the length of `a`.
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}

}  // namespace

// The id counts too, so an imported copy, which gets a new id, differs from the profile it was
// exported from.
bool operator==(const SoundProfile& a, const SoundProfile& b) {
    return a.id_ == b.id_ && a.name_ == b.name_ && sameGains(a.eq_, b.eq_) &&
           a.amplification_ == b.amplification_ && a.room_ == b.room_ &&
           a.motion_ == b.motion_ && a.surround_ == b.surround_;
}

// Checks only that numbers are finite, not that they are in range. Qt would write a NaN or an
// infinity as null, and decoding would then refuse the record because null is not a number.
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
    // The gains already form an array document, so their brackets stay and jsonValue is not
    // needed: two gains of 0 and 1.5 give [0,1.5].
    out += ",\"eq\":" + QJsonDocument(gains).toJson(QJsonDocument::Compact);
    out += ",\"amplification\":" + jsonValue(amplification_);
    out += ",\"room\":" + jsonValue(room_);
    out += ",\"motion\":" + jsonValue(motion_);
    // An unset value leaves the key out instead of writing null. Reading treats both as absent, so
    // the difference between unset and false survives a round trip.
    if (surround_) out += ",\"surround\":" + jsonValue(*surround_);
    out += '}';
    return out;
}

std::optional<SoundProfile> SoundProfile::decode(const QByteArray& json, QString* problem) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        if (problem) *problem = QStringLiteral("it is not JSON");
        return std::nullopt;
    }
    // Well-formed JSON with another top level, such as the array that encodeProfiles writes,
    // parses without error and is turned away here.
    if (!document.isObject()) {
        if (problem) *problem = QStringLiteral("it is not one JSON object");
        return std::nullopt;
    }
    return fromJsonObject(document.object(), problem);
}

namespace {

QString quoted(const char* key) { return QStringLiteral("“") + QLatin1String(key) + QStringLiteral("”"); }

// Why the field stops the record, or empty when it is there with its type.
QString fieldProblem(const QJsonObject& object, const char* key, const char* what,
                     bool (*fits)(const QJsonValue&)) {
    // A missing key comes back undefined, while an explicit null is a value. So {"room":null} is
    // reported as not a whole number, not as missing.
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined()) return quoted(key) + QStringLiteral(" is missing");
    if (!fits(value)) return quoted(key) + QStringLiteral(" is not ") + QLatin1String(what);
    return {};
}

}  // namespace

std::optional<SoundProfile> SoundProfile::fromJsonObject(const QJsonObject& object, QString* problem) {
    const auto fail = [problem](const QString& why) -> std::optional<SoundProfile> {
        if (problem) *problem = why;
        return std::nullopt;
    };
    const QJsonValue id = object.value(QLatin1String("id"));
    const QJsonValue name = object.value(QLatin1String("name"));
    const QJsonValue eq = object.value(QLatin1String("eq"));
    const QJsonValue amplification = object.value(QLatin1String("amplification"));
    const QJsonValue room = object.value(QLatin1String("room"));
    const QJsonValue motion = object.value(QLatin1String("motion"));
    const QJsonValue surround = object.value(QLatin1String("surround"));

    // These checks capture nothing, which lets them convert to the plain function pointer that
    // fieldProblem takes.
    const auto isString = [](const QJsonValue& v) { return v.isString(); };
    const auto isNumber = [](const QJsonValue& v) { return v.isDouble(); };
    const auto isBool = [](const QJsonValue& v) { return v.isBool(); };
    // An empty list passes, as does one of any length; the count of ten is left to `valid`.
    const auto isNumbers = [](const QJsonValue& v) {
        if (!v.isArray()) return false;
        for (const QJsonValue& gain : v.toArray())
            if (!gain.isDouble()) return false;
        return true;
    };
    // The room is an integer: a number with a fraction, or one beyond 64 bits,
    // does not decode; its range is for `valid` to judge.
    const auto isInteger = [](const QJsonValue& v) { return jsonInteger(v).has_value(); };
    const auto isUuid = [](const QJsonValue& v) { return v.isString() && canonicalUuid(v.toString()); };
    // The braces run every check before the loop starts, and the loop reports the first failure in
    // record order: with both “eq” and “room” missing, the message names “eq”.
    for (const QString& why : {fieldProblem(object, "id", "a UUID", isUuid),
                               fieldProblem(object, "name", "a text", isString),
                               fieldProblem(object, "eq", "a list of numbers", isNumbers),
                               fieldProblem(object, "amplification", "a number", isNumber),
                               fieldProblem(object, "room", "a whole number", isInteger),
                               fieldProblem(object, "motion", "true or false", isBool)})
        if (!why.isEmpty()) return fail(why);
    // The one optional key: missing and null are accepted and leave the setting unset, but a
    // number or a text stops the record.
    if (!surround.isUndefined() && !surround.isNull() && !surround.isBool())
        return fail(quoted("surround") + QStringLiteral(" is not true or false"));

    QList<double> gains;
    const QJsonArray gainArray = eq.toArray();
    gains.reserve(gainArray.size());
    for (const QJsonValue& gain : gainArray) gains.append(gain.toDouble());

    std::optional<bool> surroundValue;
    if (surround.isBool()) surroundValue = surround.toBool();

    // Dereferencing jsonInteger relies on isInteger having passed above. The file's id is kept, so
    // a caller that wants a separate profile must set a new one.
    return SoundProfile(QUuid::fromString(id.toString()), name.toString(), std::move(gains),
                        amplification.toDouble(), *jsonInteger(room), motion.toBool(), surroundValue);
}

// Returns the first limit broken, in the order name, number of gains, gain size, amplification,
// room. An empty result means valid, and readProfileList relies on that.
QString SoundProfile::rangeProblem() const {
    if (name_.trimmed().isEmpty()) return QStringLiteral("the name is blank");
    if (eq_.size() != 10)
        return QStringLiteral("“eq” has %1 gains instead of 10").arg(eq_.size());
    for (double gain : eq_)
        if (!(std::fabs(gain) <= 6.0))
            return QStringLiteral("an equaliser gain is outside −6 to +6 dB");
    if (!(amplification_ >= 100.0 && amplification_ <= 300.0))
        return QStringLiteral("the amplification is outside 100 to 300 %");
    if (!(room_ >= 0 && room_ <= 4)) return QStringLiteral("the room is outside 0 to 4");
    return {};
}

// All or nothing: one profile with a non-finite number gives no text, so a caller cannot store a
// shortened list by mistake. An empty list gives [].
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

// The strict counterpart of readProfileList: the first bad element discards the whole list. It
// does not check ranges, so its profiles may still fail `valid`.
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

ProfileListRead readProfileList(const QByteArray& json) {
    ProfileListRead read;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return read;
    // From here on the list exists even if every entry is skipped, which lets the caller tell an
    // unreadable record from one with no usable profiles.
    read.profiles.emplace();
    const QJsonArray elements = document.array();
    for (qsizetype index = 0; index < elements.size(); ++index) {
        // toObject on something that is no object gives an empty one, so the name lookup below is
        // harmless and the label falls back to the position, counted from 1: index 2 becomes
        // “entry 3”.
        const QJsonValue element = elements[index];
        // Named as the user knows it where the entry has a name at all.
        const QJsonValue name = element.toObject().value(QLatin1String("name"));
        const QString label = name.isString() && !name.toString().trimmed().isEmpty()
                                  ? name.toString()
                                  : QStringLiteral("entry %1").arg(index + 1);
        QString problem;
        std::optional<SoundProfile> profile;
        if (!element.isObject())
            problem = QStringLiteral("it is not a JSON object");
        else
            profile = SoundProfile::fromJsonObject(element.toObject(), &problem);
        // A decoded profile must also be in range. When decoding failed, `problem` still holds the
        // reason from fromJsonObject.
        if (profile) problem = profile->rangeProblem();
        // An empty problem implies that `profile` is set, which the dereference below depends on.
        // A named entry with room 7 is listed as “Second (the room is outside 0 to 4)”.
        if (!problem.isEmpty()) {
            read.skipped.append(label + QStringLiteral(" (") + problem + QStringLiteral(")"));
            continue;
        }
        read.profiles->append(std::move(*profile));
    }
    return read;
}

}  // namespace veltrane
