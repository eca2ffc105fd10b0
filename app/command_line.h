// The command line of `veltrane`.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace veltrane {

struct CommandLine {
    bool help = false;
    bool version = false;
    bool routeProbe = false;  // exactly "--route-probe"
    bool headless = false;
    bool verbose = false;  // --verbose: the audio layer's diagnostics on standard error
    bool followOutput = false;  // --follow-output: "Follow the output" on for this run, not stored
    std::optional<QString> profile;  // --profile FILE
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
    // One line naming every unknown argument, control characters escaped so
    // it stays one line; empty when there are none.
    QString unknownWarning() const;
};

}  // namespace veltrane
