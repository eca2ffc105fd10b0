// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of `veltrane`.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace veltrane {

// What a command asks of the running Veltrane (see ControlClient).
enum class RemoteCommand {
    None,
    StartEffects,
    StopEffects,
    ToggleEffects,
    ApplyProfile,  // takes the profile's name
    ShowStudio,
    Quit,
    Status,
};

struct CommandLine {
    bool help = false;
    bool version = false;
    bool routeProbe = false;  // exactly "--route-probe"
    bool headless = false;
    bool verbose = false;  // --verbose: the audio layer's diagnostics on standard error
    bool followOutput = false;  // --follow-output: "Follow the output" on for this run, not stored
    std::optional<QString> profile;  // --profile FILE
    // One command for the running instance, and its argument (a profile's name).
    RemoteCommand command = RemoteCommand::None;
    QString commandArgument;
    // Which applications are processed: list what plays, or change the
    // stored choice (a running Veltrane takes the change up at once).
    bool listApplications = false;  // --list-applications
    QStringList excludeApplications;  // --exclude-application ID, in order given
    QStringList includeApplications;  // --include-application ID
    std::optional<QString> processingMode;  // --processing-mode except|only
    bool aboutApplications = false;  // one of these four was given, usable or not
    // Arguments no switch claims (desktop launchers pass file names and
    // switches of their own): ignored, and named in one warning.
    QStringList unknown;
    QString error;  // non-empty: the switches given cannot be used together

    static CommandLine parse(const QStringList& arguments);  // without the program name
    // One of the switches about applications: they run on their own and exit.
    bool applicationCommand() const { return aboutApplications; }
    static QString usage();
    // The option that names `command` ("--quit"); empty for None.
    static QString option(RemoteCommand command);
    // Whether the command, with no instance running, starts one (as a plain
    // launch would) and then acts on it.
    static bool startsInstance(RemoteCommand command);
    // One line naming every unknown argument, control characters escaped so
    // it stays one line; empty when there are none.
    QString unknownWarning() const;
};

}  // namespace veltrane
