// SPDX-License-Identifier: GPL-3.0-or-later
// The user's preference records, in the native settings file
// (~/.config/Veltrane/Veltrane.conf). Records are bytes (JSON text), plain
// texts, Booleans or text-to-text dictionaries; a value of another type reads
// as absent, so a record that does not decode leaves the caller's defaults.
//
// A settings file that is not a regular file (a FIFO, a device, a folder, or
// a link to one) is left alone, before anything reads it: reading a FIFO
// would wait forever and writing would replace the device with a file. One
// line on standard error says so, once per run. The user's own file being
// such a thing means defaults for this run, with changes kept in memory
// until the process ends; a system-wide one means it is not read.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace veltrane {

class Preferences {
public:
    Preferences();

    std::optional<QByteArray> data(const QString& key) const;
    void setData(const QString& key, const QByteArray& value);

    std::optional<QString> text(const QString& key) const;
    void setText(const QString& key, const QString& value);

    std::optional<bool> boolean(const QString& key) const;
    void setBoolean(const QString& key, bool value);

    // Absent unless every value is a text.
    std::optional<QMap<QString, QString>> dictionary(const QString& key) const;
    void setDictionary(const QString& key, const QMap<QString, QString>& value);

    bool contains(const QString& key) const;
    void remove(const QString& key);

    // Untyped access, for records written by other versions and for tests.
    QVariant raw(const QString& key) const;
    void setRaw(const QString& key, const QVariant& value);

    // Where the records live (for diagnostics and tests).
    QString fileName() const;

private:
    QVariant value(const QString& key) const;
    void write(const QString& key, const QVariant& value);
    QString fileName_;
    std::unique_ptr<QSettings> settings_;  // none: this run keeps the records in memory
};

}  // namespace veltrane
