// SPDX-License-Identifier: GPL-3.0-or-later
#include "application_commands.h"

#include <cstdio>
#include <cstring>

#include "application_choices.h"
#include "pipewire_hardware.h"
#include "preferences.h"

namespace veltrane {

namespace {

// Carries out the command line's application switches: reads the stored choice, applies and stores
// the changes, then prints the playing applications if asked, one tab-separated line for each. The
// list is made under the changed rule, so one call can change the choice and show the result.
void printLine(std::FILE* stream, const QString& text) {
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

// A tab or a line break in a name would make another column or line.
QString oneField(const std::string& text) {
    // Each such character becomes one space: "a\tb" is printed as "a b".
    QString field = QString::fromStdString(text);
    for (QChar& c : field)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) c = QLatin1Char(' ');
    return field;
}

}  // namespace

int runApplicationCommands(const CommandLine& line) {
    Preferences preferences;
    QString problem;
    std::optional<ApplicationChoices> stored = ApplicationChoices::read(preferences, &problem);
    if (!problem.isEmpty())
        printLine(stderr, QStringLiteral("veltrane: the stored choice of applications (%1) is ignored: %2.\n")
                          .arg(ApplicationChoices::key(), problem));
    // With nothing usable stored, the changes below start from a default choice.
    ApplicationChoices choices = stored.value_or(ApplicationChoices{});

    const bool changing =
        !line.excludeApplications.isEmpty() || !line.includeApplications.isEmpty() || line.processingMode;
    if (changing) {
        // Exclusions go first, so include has the last word on an identity named in both lists.
        for (const QString& identity : line.excludeApplications) choices.exclude(identity);
        for (const QString& identity : line.includeApplications) choices.include(identity);
        if (line.processingMode) choices.mode = *ApplicationChoices::modeNamed(*line.processingMode);
        choices.write(preferences);
    }
    if (!line.listApplications) return 0;

    PipeWireHardware hardware;
    hardware.setApplicationRule(choices.rule());
    PlayingApplications applications;
    // The status is a negative errno on failure, hence the sign change for strerror.
    if (const Errno status = hardware.playingApplications(applications); status < 0) {
        printLine(stderr, QStringLiteral("veltrane: cannot list the applications: PipeWire cannot be reached (%1).\n")
                          .arg(QString::fromLocal8Bit(std::strerror(-status))));
        return 2;
    }
    QString out;
    for (const PlayingApplication& application : applications)
        out += oneField(application.identity) + QLatin1Char('\t') + oneField(application.name) + QLatin1Char('\t') +
               (application.processed ? QStringLiteral("processed") : QStringLiteral("excluded")) +
               QLatin1Char('\n');
    // When nothing plays, this prints an empty text and the exit status is still 0.
    printLine(stdout, out);
    return 0;
}

}  // namespace veltrane
