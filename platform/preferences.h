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
//
// Every write says whether it reached the disk. A write that did not is kept
// in memory (reads see it) and tried again with the next write to the same
// file and by retryUnsaved(), which the application calls when it quits.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <utility>

namespace veltrane {

// What became of a write: success, or why the record is not on the disk
// ("the disk is full"), in words that can follow "Couldn’t save …: ".
class WriteOutcome {
public:
    WriteOutcome() = default;
    static WriteOutcome failure(QString reason) {
        WriteOutcome outcome;
        outcome.reason_ = std::move(reason);
        return outcome;
    }
    bool ok() const { return reason_.isEmpty(); }
    explicit operator bool() const { return ok(); }
    QString reason() const { return reason_; }

private:
    QString reason_;
};

class Preferences {
public:
    Preferences();

    std::optional<QByteArray> data(const QString& key) const;
    WriteOutcome setData(const QString& key, const QByteArray& value);

    std::optional<QString> text(const QString& key) const;
    WriteOutcome setText(const QString& key, const QString& value);

    std::optional<bool> boolean(const QString& key) const;
    WriteOutcome setBoolean(const QString& key, bool value);

    // Absent unless every value is a text.
    std::optional<QMap<QString, QString>> dictionary(const QString& key) const;
    WriteOutcome setDictionary(const QString& key, const QMap<QString, QString>& value);

    bool contains(const QString& key) const;
    WriteOutcome remove(const QString& key);

    // Untyped access, for records written by other versions and for tests.
    QVariant raw(const QString& key) const;
    WriteOutcome setRaw(const QString& key, const QVariant& value);

    // Copies the record stored under `key`, as it is, to a new file beside the
    // settings named with the key and the time
    // ("Veltrane.playlist.v1-2027-01-03-070512.json"), so that a record no reader understands
    // outlives the write that replaces it. The copy's path, or why there is none.
    struct AsideCopy {
        QString path;
        WriteOutcome outcome;
    };
    AsideCopy keepAside(const QString& key) const;

    // Writes what earlier writes left in memory; ok when nothing is left.
    static WriteOutcome retryUnsaved();
    // Whether writes are waiting in memory for the disk.
    static bool hasUnsaved();

    // Where the records live (for diagnostics and tests).
    QString fileName() const;

private:
    QVariant value(const QString& key) const;
    WriteOutcome write(const QString& key, const std::optional<QVariant>& value);
    WriteOutcome flush();
    void openSettings();
    QString fileName_;
    std::unique_ptr<QSettings> settings_;  // none: this run keeps the records in memory
    bool ownFileOnly_ = false;
};

}  // namespace veltrane
