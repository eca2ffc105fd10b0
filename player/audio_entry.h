// SPDX-License-Identifier: GPL-3.0-or-later
// One playlist entry: a local audio file with the name shown for it.
#pragma once

#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QUuid>

namespace veltrane {

class AudioEntry {
    Q_GADGET
    Q_PROPERTY(QString id READ idText)
    Q_PROPERTY(QUrl url MEMBER url)
    Q_PROPERTY(QString title MEMBER title)

public:
    AudioEntry() = default;
    // A new entry under a new random id.
    AudioEntry(QUrl url, QString title);
    AudioEntry(QUuid id, QUrl url, QString title);

    // An entry for a chosen file: the path made absolute and clean, the title
    // the file name without its last extension ("Live.at.Home.flac" gives
    // "Live.at.Home").
    static AudioEntry forFile(const QString& path);
    static QString titleForFile(const QString& fileName);

    // Canonical 36-character form, upper case: the form stored in records.
    QString idText() const;

    QUuid id;
    QUrl url;
    QString title;

    bool operator==(const AudioEntry&) const = default;
};

}  // namespace veltrane

Q_DECLARE_METATYPE(veltrane::AudioEntry)
