// SPDX-License-Identifier: GPL-3.0-or-later
// Launch at login through an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/audio.veltrane.nuvel.desktop (~/.config/autostart
// without the variable), that starts the running executable. The session
// reads the folder at login; nothing else needs to be told.
//
//     LoginItem item;
//     const QString failure = item.status() == LoginItem::Enabled ? item.unregisterItem()
//                                                                 : item.registerItem();
//     if (!failure.isEmpty()) show(failure);   // "Permission denied"
#pragma once

#include <QObject>
#include <QString>

namespace veltrane {

class LoginItem : public QObject {
    Q_OBJECT
public:
    enum Status {
        NotRegistered,  // no entry, one of another program, or one switched off
        Enabled,
    };
    Q_ENUM(Status)

    // For the running executable.
    explicit LoginItem(QObject* parent = nullptr);
    // For `executable`, an absolute path (tests).
    explicit LoginItem(const QString& executable, QObject* parent = nullptr);

    // Read from the entry on every call, so a change made elsewhere shows.
    // Enabled when the entry exists, starts our executable and is neither
    // Hidden nor switched off with X-GNOME-Autostart-enabled=false.
    Q_INVOKABLE veltrane::LoginItem::Status status() const;
    // Each returns an empty text on success, otherwise the system's message
    // for what failed ("Permission denied"). Writing replaces the entry
    // atomically; removing an entry that is already gone succeeds.
    Q_INVOKABLE QString registerItem();
    Q_INVOKABLE QString unregisterItem();

    // Where the entry lives, from XDG_CONFIG_HOME as it is now.
    static QString entryPath();
    QString executable() const { return executable_; }

    // The entry's text for `executable` ("" for a path no entry can carry).
    static QString entryText(const QString& executable);
    // The program an entry's Exec value starts, unquoted and unescaped; empty
    // when the value does not parse.
    static QString execProgram(const QString& execValue);

private:
    QString executable_;
};

}  // namespace veltrane
