#include "command_line.h"

namespace veltrane {

namespace {

// The value of `name VALUE` or `name=VALUE` at `i` (moving past it), an empty
// one when the value is missing; nullopt when the argument is another.
std::optional<QString> valueOf(const QStringList& arguments, qsizetype& i, const QString& name) {
    const QString& a = arguments[i];
    if (a == name) return i + 1 < arguments.size() ? arguments[++i] : QString();
    if (a.startsWith(name + QLatin1Char('='))) return a.mid(name.size() + 1);
    return std::nullopt;
}

}  // namespace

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
            if (i + 1 >= arguments.size()) {
                line.error = QStringLiteral("--profile needs a file: --profile FILE");
                return line;
            }
            line.profile = arguments[++i];
        } else if (a.startsWith(QLatin1String("--profile="))) {
            line.profile = a.mid(10);
        } else if (a == QLatin1String("--list-applications")) {
            line.listApplications = line.aboutApplications = true;
        } else if (const auto taken = valueOf(arguments, i, QStringLiteral("--exclude-application"))) {
            line.aboutApplications = true;
            if (taken->isEmpty()) {
                line.error = QStringLiteral("--exclude-application needs an application: --exclude-application ID");
                return line;
            }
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
            if (*taken != QLatin1String("except") && *taken != QLatin1String("only")) {
                line.error = QStringLiteral("--processing-mode takes except or only: --processing-mode except|only");
                return line;
            }
            line.processingMode = *taken;
        } else {
            line.unknown.append(a);
        }
    }
    if (line.profile && line.profile->isEmpty()) line.error = QStringLiteral("--profile needs a file: --profile FILE");
    if (line.profile && line.routeProbe)
        line.error = QStringLiteral("--profile applies to the effects, not to --route-probe");
    if (line.applicationCommand() && (line.headless || line.routeProbe || line.profile))
        line.error = QStringLiteral("--list-applications, --exclude-application, --include-application and "
                                    "--processing-mode run on their own, without --headless, --route-probe or "
                                    "--profile");
    return line;
}

QString CommandLine::usage() {
    return QStringLiteral(
        "Usage: veltrane [--headless] [--profile FILE] [--follow-output] | --route-probe | --help | --version\n"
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
        "Only one Veltrane runs per user; a second one exits at once with status 0.\n"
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
        quoted.append(QStringLiteral("“") + shown + QStringLiteral("”"));
    }
    return QStringLiteral("veltrane: ignoring %1 %2").arg(
        unknown.size() == 1 ? QStringLiteral("unknown argument") : QStringLiteral("unknown arguments"),
        quoted.join(QStringLiteral(", ")));
}

}  // namespace veltrane
