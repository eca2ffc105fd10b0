// SPDX-License-Identifier: GPL-3.0-or-later
// The user's choice of which applications Veltrane processes, as stored in
// the preferences under "veltrane.processed-applications.v1": the mode, the
// applications switched off and those switched on, and the names they last
// played under (for rows of applications that no longer play).
//
//   {"mode":"except","excluded":["org.example.Call"],"included":[],"names":{"org.example.Call":"Call"}}
//
// In "except" mode every application is processed but the excluded ones; in
// "only" mode only the included ones. A record that does not decode is
// ignored (the defaults stay: every application) and left as it is until
// the user changes the choice.
#pragma once

#include <QMap>
#include <QSet>
#include <QString>

#include "playing_applications.h"
#include "preferences.h"

namespace veltrane {

struct ApplicationChoices {
    ProcessingMode mode = ProcessingMode::Except;
    QSet<QString> excluded;
    QSet<QString> included;
    QMap<QString, QString> names;

    static const QString& key();  // "veltrane.processed-applications.v1"
    static QString modeName(ProcessingMode mode);  // "except" or "only"
    static std::optional<ProcessingMode> modeNamed(const QString& name);

    // The stored choice; nullopt when absent, or when it does not decode
    // (then `problem`, when given, says why).
    static std::optional<ApplicationChoices> read(const Preferences& preferences, QString* problem = nullptr);
    void write(Preferences& preferences) const;

    void exclude(const QString& identity);
    void include(const QString& identity);
    void forget(const QString& identity);
    bool remembers(const QString& identity) const { return excluded.contains(identity) || included.contains(identity); }
    bool processes(const QString& identity) const;

    ApplicationRule rule() const;
    bool operator==(const ApplicationChoices&) const = default;
};

}  // namespace veltrane
