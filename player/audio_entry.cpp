// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio_entry.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

namespace veltrane {

AudioEntry::AudioEntry(QUrl url, QString title)
    : AudioEntry(QUuid::createUuid(), std::move(url), std::move(title)) {}

AudioEntry::AudioEntry(QUuid id, QUrl url, QString title)
    : id(id), url(std::move(url)), title(std::move(title)) {}

AudioEntry AudioEntry::forFile(const QString& path) {
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QUrl url = QUrl::fromLocalFile(clean);
    return AudioEntry(url, titleForFile(url.fileName()));
}

QString AudioEntry::titleForFile(const QString& fileName) {
    // A leading dot starts a hidden name, not an extension.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? fileName.left(dot) : fileName;
}

QString AudioEntry::idText() const {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

}  // namespace veltrane
