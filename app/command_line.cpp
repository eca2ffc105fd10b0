// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_line.h"

namespace veltrane {

namespace {

// The value of `name VALUE` or `name=VALUE` at `i` (moving past it), an empty
// one when the value is missing; nullopt when the argument is another.
std::optional<QString> valueOf(const QStringList& arguments, qsizetype& i, const QString& name) {
    // The reference stays on the option even after i moves on to its value, because i is only an
    // index and the list itself does not change.
    const QString& a = arguments[i];
    // The next argument is taken whatever it looks like, so "--exclude-application --headless"
    // yields "--headless" as the value. At the end of the list the result is an empty string
    // rather than nullopt, which lets the caller report a missing value instead of an unknown
    // argument.
    if (a == name) return i + 1 < arguments.size() ? arguments[++i] : QString();
    // The "=" is part of the prefix, so a longer word such as "--processing-modes" does not match.
    // "--processing-mode=only" has a 17-character name, and mid(18) leaves "only".
    if (a.startsWith(name + QLatin1Char('='))) return a.mid(name.size() + 1);
    return std::nullopt;
}

// The commands for the running instance: one row each.
struct RemoteOption {
    RemoteCommand command;
    const char* option;
    const char* valueName;  // non-null: takes a value ("--apply-profile NAME")
};

// Both directions use this table: readRemoteCommand goes from text to command, remoteOption from
// command to text. A new RemoteCommand needs a row here, or it can be neither typed nor named in a
// message. None has no row on purpose.
constexpr RemoteOption kRemoteOptions[] = {
    {RemoteCommand::StartEffects, "--start-effects", nullptr},
    {RemoteCommand::StopEffects, "--stop-effects", nullptr},
    {RemoteCommand::ToggleEffects, "--toggle-effects", nullptr},
    {RemoteCommand::ApplyProfile, "--apply-profile", "NAME"},
    {RemoteCommand::ShowStudio, "--show-studio", nullptr},
    {RemoteCommand::Quit, "--quit", nullptr},
    {RemoteCommand::Status, "--status", nullptr},
};

// The pointer leads into the constant table, so it stays valid for the whole run. None gives null,
// which callers have to check.
const RemoteOption* remoteOption(RemoteCommand command) {
    for (const RemoteOption& row : kRemoteOptions)
        if (row.command == command) return &row;
    return nullptr;
}

// Reads a command at `i` (its value too); false when `a` names none.
bool readRemoteCommand(const QStringList& arguments, qsizetype& i, CommandLine& line) {
    // Keeps naming the option itself once i has moved to the value.
    const QString& a = arguments[i];
    for (const RemoteOption& row : kRemoteOptions) {
        const QLatin1String option(row.option);
        QString value;
        if (a == option) {
            // Moving i onto the value keeps parse from reading it again as an argument of its own.
            // With nothing after the option, value stays empty and the check below reports it.
            if (row.valueName && i + 1 < arguments.size()) value = arguments[++i];
        } else if (row.valueName && a.startsWith(option + QLatin1Char('='))) {
            // "--apply-profile=Rock" gives "Rock". Only rows with a valueName accept the "=" form,
            // so "--quit=now" matches no row and ends up among the unknown arguments.
            value = a.mid(option.size() + 1);
        } else {
            continue;
        }
        // Two different commands conflict, while the same one given twice passes. This has to run
        // before line.command is overwritten, since the message names both the earlier and the new
        // option.
        if (line.command != RemoteCommand::None && line.command != row.command && line.error.isEmpty())
            line.error = QStringLiteral("%1 and %2 cannot be used together: give one command at a time")
                             .arg(CommandLine::option(line.command), option);
        line.command = row.command;
        // The conflict above wins over a missing value: "--quit --apply-profile" reports the
        // conflict. Alone, "--apply-profile" gives "--apply-profile needs a name: --apply-profile
        // NAME".
        if (row.valueName && value.isEmpty() && line.error.isEmpty())
            line.error = QStringLiteral("%1 needs a %2: %1 %3")
                             .arg(option, QString::fromLatin1(row.valueName).toLower(), QLatin1String(row.valueName));
        // A repeated option replaces the earlier value, so after "--apply-profile A
        // --apply-profile B" the argument is B.
        line.commandArgument = value;
        // True means the argument was recognised, not that it was usable; parse has to look at
        // line.error as well.
        return true;
    }
    return false;
}

}  // namespace

// Gives an empty string for None, which has no row in the table.
QString CommandLine::option(RemoteCommand command) {
    const RemoteOption* row = remoteOption(command);
    return row ? QString::fromLatin1(row->option) : QString();
}

// Keep this in step with usage(), which marks the same two commands with "starts Veltrane when
// none runs".
bool CommandLine::startsInstance(RemoteCommand command) {
    return command == RemoteCommand::StartEffects || command == RemoteCommand::ApplyProfile;
}

// Works in two stages. The loop reads the arguments from left to right and returns at the first
// unusable one, leaving the rest unread. The checks after it compare options with each other, so
// they give the same answer whatever order the options came in. Callers should test error first,
// because the other fields may be partly filled when it is set.
CommandLine CommandLine::parse(const QStringList& arguments) {
    CommandLine line;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            line.help = true;
        } else if (a == QLatin1String("--version")) {
            line.version = true;
        } else if (a == QLatin1String("--route-probe")) {
            line.routeProbe = true;
        } else if (a == QLatin1String("--headless")) {
            line.headless = true;
        } else if (a == QLatin1String("--verbose")) {
            line.verbose = true;
        } else if (a == QLatin1String("--follow-output")) {
            line.followOutput = true;
        } else if (a == QLatin1String("--profile")) {
            // Only a missing argument is caught here. An empty one, as in --profile "", passes and
            // is refused after the loop.
            if (i + 1 >= arguments.size()) {
                line.error = QStringLiteral("--profile needs a file: --profile FILE");
                return line;
            }
            line.profile = arguments[++i];
        } else if (a.startsWith(QLatin1String("--profile="))) {
            // "--profile=" is 10 characters long. With nothing after it, profile holds an empty
            // string but is still set, which the check after the loop relies on.
            line.profile = a.mid(10);
        } else if (a == QLatin1String("--list-applications")) {
            line.listApplications = line.aboutApplications = true;
        } else if (const auto taken = valueOf(arguments, i, QStringLiteral("--exclude-application"))) {
            // Set before the value is checked, so applicationCommand() is true even when parse
            // returns with an error.
            line.aboutApplications = true;
            if (taken->isEmpty()) {
                line.error = QStringLiteral("--exclude-application needs an application: --exclude-application ID");
                return line;
            }
            // Repeated options add up, and an ID given twice is kept twice.
            line.excludeApplications.append(*taken);
        } else if (const auto taken = valueOf(arguments, i, QStringLiteral("--include-application"))) {
            line.aboutApplications = true;
            if (taken->isEmpty()) {
                line.error = QStringLiteral("--include-application needs an application: --include-application ID");
                return line;
            }
            line.includeApplications.append(*taken);
        } else if (const auto taken = valueOf(arguments, i, QStringLiteral("--processing-mode"))) {
            line.aboutApplications = true;
            // The comparison is exact, so "Only" is refused. A missing value arrives as an empty
            // string and fails here too, so one message covers both cases.
            if (*taken != QLatin1String("except") && *taken != QLatin1String("only")) {
                line.error = QStringLiteral("--processing-mode takes except or only: --processing-mode except|only");
                return line;
            }
            // Unlike the two application lists, a later mode replaces an earlier one.
            line.processingMode = *taken;
        } else if (readRemoteCommand(arguments, i, line)) {
            if (!line.error.isEmpty()) return line;
        } else {
            // Not an error: parsing goes on, and unknownWarning() names these later.
            line.unknown.append(a);
        }
    }
    // Catches the empty value that both spellings of --profile let through the loop.
    if (line.profile && line.profile->isEmpty()) line.error = QStringLiteral("--profile needs a file: --profile FILE");
    if (line.profile && line.routeProbe)
        line.error = QStringLiteral("--profile applies to the effects, not to --route-probe");
    // --verbose and --follow-output are not in this list, so they may accompany the application
    // options. The test on error keeps an earlier, more specific message.
    if (line.applicationCommand() && line.error.isEmpty() &&
        (line.headless || line.routeProbe || line.profile || line.command != RemoteCommand::None))
        line.error = QStringLiteral("--list-applications, --exclude-application, --include-application and "
                                    "--processing-mode run on their own, without --headless, --route-probe, "
                                    "--profile or a command");
    // --headless is not refused beside a command; only --route-probe and --profile are.
    if (line.command != RemoteCommand::None && line.error.isEmpty()) {
        // A command acts on the running instance; what starts one stays apart.
        if (line.routeProbe)
            line.error = QStringLiteral("%1 and --route-probe cannot be used together").arg(option(line.command));
        else if (line.profile)
            line.error = QStringLiteral("%1 and --profile cannot be used together").arg(option(line.command));
    }
    return line;
}

// Written by hand and not built from kRemoteOptions, so a new or renamed option has to be changed
// here too.
QString CommandLine::usage() {
    return QStringLiteral(
        "Usage: veltrane [--headless] [--profile FILE] [--follow-output]\n"
        "       veltrane COMMAND | --route-probe | --help | --version\n"
        "       veltrane --list-applications\n"
        "       veltrane [--exclude-application ID] [--include-application ID]\n"
        "                [--processing-mode except|only]\n"
        "\n"
        "Applies sound effects to everything the other applications play. Without options\n"
        "Veltrane runs in the system tray (or opens its studio window where there is no tray).\n"
        "\n"
        "  --headless        run without any window: start effects at once and print every\n"
        "                    change as \"status: …\" and \"detail: …\" lines; SIGINT or SIGTERM\n"
        "                    restore normal playback and quit (exit 3 if cleanup stays incomplete)\n"
        "  --profile FILE    apply a Veltrane profile file (JSON) before effects start; a file\n"
        "                    that is refused is named on standard error (exit 2)\n"
        "  --follow-output   keep effects on when the output changes or the audio server\n"
        "                    restarts, for this run (the settings page stores it)\n"
        "  --route-probe     capture for about eight seconds without changing what you hear and\n"
        "                    print a report; exit 0 when audio flowed, 2 when none arrived,\n"
        "                    3 when cleanup stayed incomplete\n"
        "  --list-applications\n"
        "                    print each application that plays now: its identity, a tab, its\n"
        "                    name, a tab and \"processed\" or \"excluded\"; exit 2 when PipeWire\n"
        "                    cannot be reached\n"
        "  --exclude-application ID, --include-application ID\n"
        "                    switch an application off or on (by the identity the list prints)\n"
        "  --processing-mode except|only\n"
        "                    process every application except those switched off, or only\n"
        "                    those switched on; a running Veltrane applies these at once\n"
        "  --verbose         print the audio layer's diagnostics on standard error\n"
        "  --help            show this help\n"
        "  --version         show the version\n"
        "\n"
        "Commands for the Veltrane that runs (exit 0; 1 when none runs or it cannot be\n"
        "reached; 2 when it refuses):\n"
        "  --start-effects        start effects (starts Veltrane when none runs)\n"
        "  --stop-effects         stop effects and restore normal playback\n"
        "  --toggle-effects       start or stop effects\n"
        "  --apply-profile NAME   apply the saved profile NAME (starts Veltrane when none runs)\n"
        "  --show-studio          show the studio window\n"
        "  --quit                 restore normal playback and quit\n"
        "  --status               print its \"status: …\" and \"detail: …\" lines\n"
        "\n"
        "Only one Veltrane runs per user: launched again, it shows the running one's studio\n"
        "window and exits with status 0 (with --profile it imports nothing and says so).\n"
        "The running one answers on the session bus as audio.veltrane.nuvel.\n"
        "Other arguments are ignored with a warning.\n");
}

QString CommandLine::unknownWarning() const {
    if (unknown.isEmpty()) return {};
    QStringList quoted;
    for (const QString& argument : unknown) {
        QString shown;
        for (const QChar c : argument) {
            if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
                shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                shown += c;
        }
        // Joined with + rather than arg(), so a "%1" typed by the user is not taken for a
        // placeholder.
        quoted.append(QStringLiteral("“") + shown + QStringLiteral("”"));
    }
    // Both values go into one arg() call, which fills the placeholders in a single pass and leaves
    // a "%2" inside an argument as typed. Arguments a and b give: veltrane: ignoring unknown
    // arguments “a”, “b”.
    return QStringLiteral("veltrane: ignoring %1 %2").arg(
        unknown.size() == 1 ? QStringLiteral("unknown argument") : QStringLiteral("unknown arguments"),
        quoted.join(QStringLiteral(", ")));
}

}  // namespace veltrane
