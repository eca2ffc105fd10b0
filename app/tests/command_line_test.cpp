// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "command_line.h"

namespace veltrane {
namespace {

// Each row is one command line and what parse must make of it. A switch matches only as a whole
// word, so "--route-probe=1" lands in unknown and leaves the probe off, while --profile takes its
// value either from the next argument or after an equals sign. An unknown argument is not an
// error: "--frobnicate --help" still sets help.
TEST(CommandLine, ReadsTheSwitchesAndSetsAsideWhatItDoesNotKnow) {
    const struct {
        QStringList arguments;
        bool probe, headless, help, version;
        // nullptr means no profile was given, which is different from an empty one. "--profile="
        // does carry a value, an empty one, and is expected to be an error.
        const char* profile;
        // Says only whether there is an error; its wording is not compared in this table.
        bool error;
        // Expected in the order given: "song.ogg --headless -x" leaves song.ogg, then -x.
        QStringList unknown;
    } cases[] = {
        {{}, false, false, false, false, nullptr, false, {}},
        {{"--route-probe"}, true, false, false, false, nullptr, false, {}},
        {{"--route-probe=1"}, false, false, false, false, nullptr, false, {"--route-probe=1"}},
        {{"--headless", "--profile", "p.json"}, false, true, false, false, "p.json", false, {}},
        {{"--headless", "--profile=p.json"}, false, true, false, false, "p.json", false, {}},
        {{"--headless", "--profile"}, false, true, false, false, nullptr, true, {}},
        {{"--profile="}, false, false, false, false, "", true, {}},
        {{"--route-probe", "--profile", "p.json"}, true, false, false, false, "p.json", true, {}},
        {{"--help"}, false, false, true, false, nullptr, false, {}},
        {{"-h"}, false, false, true, false, nullptr, false, {}},
        {{"--version"}, false, false, false, true, nullptr, false, {}},
        {{"--frobnicate"}, false, false, false, false, nullptr, false, {"--frobnicate"}},
        {{"song.ogg", "--headless", "-x"}, false, true, false, false, nullptr, false, {"song.ogg", "-x"}},
        {{"--frobnicate", "--help"}, false, false, true, false, nullptr, false, {"--frobnicate"}},
    };
    for (const auto& c : cases) {
        // Puts the row's arguments into any failure message below, since the rows share the same
        // assertions.
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CommandLine line = CommandLine::parse(c.arguments);
        EXPECT_EQ(!line.error.isEmpty(), c.error) << line.error.toStdString();
        // Once parsing fails the other fields are not part of the contract here, so the remaining
        // columns of such a row are never compared.
        if (c.error) continue;
        EXPECT_EQ(line.unknown, c.unknown);
        EXPECT_EQ(line.routeProbe, c.probe);
        EXPECT_EQ(line.headless, c.headless);
        EXPECT_EQ(line.help, c.help);
        EXPECT_EQ(line.version, c.version);
        EXPECT_EQ(line.profile.has_value(), c.profile != nullptr);
        if (c.profile) {
            EXPECT_EQ(*line.profile, c.profile);
        }
    }
}

TEST(CommandLine, UnknownArgumentsAreNamedInOneLine) {
    const struct {
        QStringList unknown;
        const char* warning;
    } cases[] = {
        {{}, ""},
        {{"--frobnicate"}, "veltrane: ignoring unknown argument “--frobnicate”"},
        {{"a b.ogg", "--route-probe=1"}, "veltrane: ignoring unknown arguments “a b.ogg”, “--route-probe=1”"},
        {{"two\nlines\r\x1b[2J"}, "veltrane: ignoring unknown argument “two\\u000alines\\u000d\\u001b[2J”"},
        {{QString::fromUtf8("b\u00fccher\u2028.ogg")}, "veltrane: ignoring unknown argument “bücher\\u2028.ogg”"},
    };
    for (const auto& c : cases) {
        CommandLine line;
        // Filled in directly rather than through parse, so a failure here points at the wording
        // and not at the parsing.
        line.unknown = c.unknown;
        EXPECT_EQ(line.unknownWarning(), QString::fromUtf8(c.warning));
        // States the one-line rule separately from the exact texts, so it still holds if someone
        // rewords a row.
        EXPECT_FALSE(line.unknownWarning().contains('\n'));
    }
}

TEST(CommandLine, UsageNamesEveryOption) {
    const QString usage = CommandLine::usage();
    // Options that take a value are listed with their placeholder, so usage has to show "--profile
    // FILE" and not just the bare option.
    for (const char* option : {"--headless", "--profile FILE", "--follow-output", "--route-probe", "--help", "--version",
                               "--start-effects", "--stop-effects", "--toggle-effects", "--apply-profile NAME",
                               "--show-studio", "--quit", "--status"})
        EXPECT_TRUE(usage.contains(option)) << option;
}

// At most one distinct command is allowed, and it excludes --route-probe and --profile but not
// --headless. Repeating the same command is harmless: "--quit --quit" is simply Quit.
TEST(CommandLine, ReadsOneCommandForTheRunningInstanceAndRefusesWhatCannotGoWithIt) {
    using C = RemoteCommand;
    const struct {
        QStringList arguments;
        // Compared on error rows too. The command is recorded even when its name is missing, and
        // of two different commands the later one stays: "--stop-effects --quit" ends as Quit with
        // an error naming both.
        RemoteCommand command;
        // Compared only on rows without an error. The word after --apply-profile is taken as it
        // stands, so "--apply-profile --quit" asks for a profile called "--quit" and does not
        // quit.
        const char* argument;
        const char* error;  // nullptr: none
    } cases[] = {
        {{"--start-effects"}, C::StartEffects, "", nullptr},
        {{"--stop-effects"}, C::StopEffects, "", nullptr},
        {{"--toggle-effects"}, C::ToggleEffects, "", nullptr},
        {{"--show-studio"}, C::ShowStudio, "", nullptr},
        {{"--quit"}, C::Quit, "", nullptr},
        {{"--status"}, C::Status, "", nullptr},
        {{"--apply-profile", "Head phones"}, C::ApplyProfile, "Head phones", nullptr},
        {{"--apply-profile=Loud"}, C::ApplyProfile, "Loud", nullptr},
        {{"--apply-profile", "--quit"}, C::ApplyProfile, "--quit", nullptr},  // a name may look like anything
        {{"--headless", "--start-effects"}, C::StartEffects, "", nullptr},
        {{"--quit", "--quit"}, C::Quit, "", nullptr},
        {{"--apply-profile"}, C::ApplyProfile, "", "--apply-profile needs a name: --apply-profile NAME"},
        {{"--apply-profile="}, C::ApplyProfile, "", "--apply-profile needs a name: --apply-profile NAME"},
        {{"--stop-effects", "--quit"}, C::Quit, "",
         "--stop-effects and --quit cannot be used together: give one command at a time"},
        {{"--status", "--route-probe"}, C::Status, "", "--status and --route-probe cannot be used together"},
        {{"--profile", "p.json", "--start-effects"}, C::StartEffects, "",
         "--start-effects and --profile cannot be used together"},
        {{"--quit=now"}, C::None, "", nullptr},  // unknown, as ever
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CommandLine line = CommandLine::parse(c.arguments);
        EXPECT_EQ(line.command, c.command);
        // The whole message is compared, and nullptr turns into an empty string, so a row without
        // an error also proves that none was reported.
        EXPECT_EQ(line.error, QString::fromUtf8(c.error ? c.error : ""));
        if (!c.error) {
            EXPECT_EQ(line.commandArgument, QString::fromUtf8(c.argument));
        }
    }
    // The table above shows only that no command results; this shows that the argument is kept for
    // the warning instead of being dropped.
    EXPECT_EQ(CommandLine::parse({"--quit=now"}).unknown, QStringList{"--quit=now"});
    // Starting effects and applying a profile make sense with no instance running, so they may
    // launch one. The commands in the loop below must not, since stopping, quitting or asking for
    // the status needs something already there.
    EXPECT_TRUE(CommandLine::startsInstance(C::StartEffects));
    EXPECT_TRUE(CommandLine::startsInstance(C::ApplyProfile));
    for (RemoteCommand command : {C::StopEffects, C::ToggleEffects, C::ShowStudio, C::Quit, C::Status, C::None})
        EXPECT_FALSE(CommandLine::startsInstance(command));
}

TEST(CommandLine, VerboseGoesWithEveryModeAndIsNamedInTheUsage) {
    // The element type is spelled out because a range-for cannot deduce one from nested braces.
    // The second list matters most: --route-probe refuses --profile, yet accepts --verbose.
    for (const QStringList& arguments : {QStringList{"--verbose"}, QStringList{"--route-probe", "--verbose"},
                                         QStringList{"--verbose", "--headless", "--profile", "p.json"}}) {
        const CommandLine line = CommandLine::parse(arguments);
        EXPECT_TRUE(line.error.isEmpty()) << line.error.toStdString();
        EXPECT_TRUE(line.verbose);
    }
    // The flag stays off unless asked for; without this check a parser that always set it would
    // pass the loop.
    EXPECT_FALSE(CommandLine::parse({"--headless"}).verbose);
    EXPECT_TRUE(CommandLine::usage().contains("--verbose"));
}

TEST(CommandLine, FollowOutputGoesWithOrWithoutHeadless) {
    // The last list also shows that --profile does not depend on --headless.
    for (const QStringList& arguments : {QStringList{"--follow-output"}, QStringList{"--headless", "--follow-output"},
                                         QStringList{"--follow-output", "--profile", "p.json"}}) {
        const CommandLine line = CommandLine::parse(arguments);
        EXPECT_TRUE(line.error.isEmpty()) << line.error.toStdString();
        EXPECT_TRUE(line.followOutput);
        // An argument the parser did not recognise would not be an error, so an empty unknown list
        // is checked as well.
        EXPECT_TRUE(line.unknown.isEmpty());
    }
    EXPECT_FALSE(CommandLine::parse({"--headless"}).followOutput);
}

}  // namespace
}  // namespace veltrane

namespace veltrane {
namespace {

TEST(CommandLine, ReadsTheApplicationSwitchesAndRefusesWhatCannotBeUsed) {
    const struct {
        QStringList arguments;
        bool list;
        // Both options may be repeated and collect their values in order, in either spelling:
        // "--exclude-application=a --exclude-application b" gives a, then b.
        QStringList excluded, included;
        const char* mode;
        // Only the start is compared, which leaves the rest of the message free. When these
        // switches are mixed with --headless or --route-probe, the message opens with
        // --list-applications even if another of them was used.
        const char* error;  // what the message begins with; nullptr: none
    } cases[] = {
        {{"--list-applications"}, true, {}, {}, nullptr, nullptr},
        {{"--exclude-application", "org.example.Call"}, false, {"org.example.Call"}, {}, nullptr, nullptr},
        {{"--exclude-application=a", "--exclude-application", "b", "--include-application", "c"},
         false, {"a", "b"}, {"c"}, nullptr, nullptr},
        {{"--processing-mode", "only", "--include-application=mpv"}, false, {}, {"mpv"}, "only", nullptr},
        {{"--processing-mode=except", "--list-applications"}, true, {}, {}, "except", nullptr},
        {{"--exclude-application"}, false, {}, {}, nullptr, "--exclude-application needs an application"},
        {{"--include-application="}, false, {}, {}, nullptr, "--include-application needs an application"},
        {{"--processing-mode", "sometimes"}, false, {}, {}, nullptr, "--processing-mode takes except or only"},
        {{"--processing-mode"}, false, {}, {}, nullptr, "--processing-mode takes except or only"},
        {{"--headless", "--exclude-application", "a"}, false, {}, {}, nullptr, "--list-applications, "},
        {{"--list-applications", "--route-probe"}, false, {}, {}, nullptr, "--list-applications, "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CommandLine line = CommandLine::parse(c.arguments);
        // Checked before the error branch, so a command line that is refused still counts as an
        // application command.
        EXPECT_TRUE(line.applicationCommand());
        if (c.error) {
            EXPECT_TRUE(line.error.startsWith(QString::fromLatin1(c.error))) << line.error.toStdString();
            continue;
        }
        EXPECT_EQ(line.error, QString());
        EXPECT_EQ(line.listApplications, c.list);
        EXPECT_EQ(line.excludeApplications, c.excluded);
        EXPECT_EQ(line.includeApplications, c.included);
        // value_or folds an unset mode into an empty string, matching the nullptr rows.
        EXPECT_EQ(line.processingMode.value_or(QString()), QString::fromLatin1(c.mode ? c.mode : ""));
    }
    EXPECT_FALSE(CommandLine::parse({"--headless"}).applicationCommand());
    for (const char* option : {"--list-applications", "--exclude-application ID", "--include-application ID",
                               "--processing-mode except|only"})
        EXPECT_TRUE(CommandLine::usage().contains(option)) << option;
}

}  // namespace
}  // namespace veltrane
