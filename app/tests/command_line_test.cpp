#include <gtest/gtest.h>

#include "command_line.h"

namespace veltrane {
namespace {

TEST(CommandLine, ReadsTheSwitchesAndRefusesWhatItDoesNotKnow) {
    const struct {
        QStringList arguments;
        bool probe, headless, help, version;
        const char* profile;
        bool error;
    } cases[] = {
        {{}, false, false, false, false, nullptr, false},
        {{"--route-probe"}, true, false, false, false, nullptr, false},
        {{"--route-probe=1"}, false, false, false, false, nullptr, true},
        {{"--headless", "--profile", "p.json"}, false, true, false, false, "p.json", false},
        {{"--headless", "--profile=p.json"}, false, true, false, false, "p.json", false},
        {{"--headless", "--profile"}, false, true, false, false, nullptr, true},
        {{"--profile="}, false, false, false, false, "", true},
        {{"--route-probe", "--profile", "p.json"}, true, false, false, false, "p.json", true},
        {{"--help"}, false, false, true, false, nullptr, false},
        {{"-h"}, false, false, true, false, nullptr, false},
        {{"--version"}, false, false, false, true, nullptr, false},
        {{"--frobnicate"}, false, false, false, false, nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CommandLine line = CommandLine::parse(c.arguments);
        EXPECT_EQ(!line.error.isEmpty(), c.error) << line.error.toStdString();
        if (c.error) continue;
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

TEST(CommandLine, UsageNamesEveryOption) {
    const QString usage = CommandLine::usage();
    for (const char* option : {"--headless", "--profile FILE", "--route-probe", "--help", "--version"})
        EXPECT_TRUE(usage.contains(option)) << option;
}

}  // namespace
}  // namespace veltrane
