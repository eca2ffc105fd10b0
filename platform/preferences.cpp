#include "preferences.h"

namespace veltrane {

Preferences::Preferences()
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            QStringLiteral("Veltrane"),
                                            QStringLiteral("Veltrane"))) {}

std::optional<QByteArray> Preferences::data(const QString& key) const {
    settings_->sync();
    const QVariant v = settings_->value(key);
    if (v.typeId() != QMetaType::QByteArray) return std::nullopt;
    return v.toByteArray();
}

void Preferences::setData(const QString& key, const QByteArray& value) { write(key, value); }

std::optional<QString> Preferences::text(const QString& key) const {
    settings_->sync();
    const QVariant v = settings_->value(key);
    if (v.typeId() != QMetaType::QString) return std::nullopt;
    return v.toString();
}

void Preferences::setText(const QString& key, const QString& value) { write(key, value); }

std::optional<bool> Preferences::boolean(const QString& key) const {
    settings_->sync();
    const QVariant v = settings_->value(key);
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    // The text format keeps Booleans as words.
    if (v.typeId() == QMetaType::QString) {
        if (v.toString() == QLatin1String("true")) return true;
        if (v.toString() == QLatin1String("false")) return false;
    }
    return std::nullopt;
}

void Preferences::setBoolean(const QString& key, bool value) { write(key, value); }

std::optional<QMap<QString, QString>> Preferences::dictionary(const QString& key) const {
    settings_->sync();
    const QVariant v = settings_->value(key);
    if (v.typeId() != QMetaType::QVariantMap) return std::nullopt;
    QMap<QString, QString> result;
    const QVariantMap map = v.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QString) return std::nullopt;
        result.insert(it.key(), it.value().toString());
    }
    return result;
}

void Preferences::setDictionary(const QString& key, const QMap<QString, QString>& value) {
    QVariantMap map;
    for (auto it = value.cbegin(); it != value.cend(); ++it) map.insert(it.key(), it.value());
    write(key, map);
}

bool Preferences::contains(const QString& key) const {
    settings_->sync();
    return settings_->contains(key);
}

void Preferences::remove(const QString& key) {
    settings_->remove(key);
    settings_->sync();
}

QVariant Preferences::raw(const QString& key) const {
    settings_->sync();
    return settings_->value(key);
}

void Preferences::setRaw(const QString& key, const QVariant& value) { write(key, value); }

QString Preferences::fileName() const { return settings_->fileName(); }

void Preferences::write(const QString& key, const QVariant& value) {
    settings_->setValue(key, value);
    // Written through at once: a crash must not lose a saved record.
    settings_->sync();
}

}  // namespace veltrane
