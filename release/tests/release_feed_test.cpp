// SPDX-License-Identifier: GPL-3.0-or-later
#include "release_feed.h"

#include <gtest/gtest.h>

using veltrane::characterCount;
using veltrane::ReleaseFeed;

TEST(ReleaseFeedTest, DocumentsDecodeOnlyWithAllFourKeysOfTheRightType) {
    struct Case { const char* body; bool decodes; bool hasRelease; };
    const Case cases[] = {
        {R"({"release":{"version":"1.1","build":43,"download":"https://h/d","notes":"n"}})", true, true},
        {R"({"release":{"version":"1.1","build":43.0,"download":"https://h/d","notes":"n","extra":1},"x":2})", true, true},
        {R"({"release":null})", true, false},
        {R"({})", true, false},
        {R"({"release":{}})", false, false},
        {R"({"release":{"version":"1.1","build":43,"download":"https://h/d"}})", false, false},
        {R"({"release":{"version":"1.1","build":"43","download":"https://h/d","notes":"n"}})", false, false},
        {R"({"release":{"version":"1.1","build":43.5,"download":"https://h/d","notes":"n"}})", false, false},
        {R"({"release":{"version":1.1,"build":43,"download":"https://h/d","notes":"n"}})", false, false},
        {R"({"release":{"version":"1.1","build":43,"download":"not a url","notes":"n"}})", false, false},
        {R"({"release":{"version":"1.1","build":43,"download":"","notes":"n"}})", false, false},
        {R"({"release":{"version":"1.1","build":43,"download":"https://h/d","notes":null}})", false, false},
        {R"({"release":"1.1"})", false, false},
        {R"([{"release":null}])", false, false},
        {R"({"release":null} trailing)", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        const auto feed = ReleaseFeed::decode(c.body);
        EXPECT_EQ(feed.has_value(), c.decodes) << c.body;
        if (feed) {
            EXPECT_EQ(feed->release.has_value(), c.hasRelease) << c.body;
        }
    }
}

TEST(ReleaseFeedTest, DecodedReleaseKeepsItsValues) {
    const auto feed = ReleaseFeed::decode(
        R"({"release":{"version":"2.0 beta","build":9000000000,"download":"https://h/v2","notes":"Fixes"}})");
    ASSERT_TRUE(feed && feed->release);
    EXPECT_EQ(feed->release->version, "2.0 beta");
    EXPECT_EQ(feed->release->build, 9000000000LL);
    EXPECT_EQ(feed->release->download, "https://h/v2");
    EXPECT_EQ(feed->release->notes, "Fixes");
}

TEST(ReleaseFeedTest, LengthsCountCharactersAsTheUserSeesThem) {
    // "é" written as e + combining accent is one character, as is an emoji.
    EXPECT_EQ(characterCount(QString::fromUtf8("e\xCC\x81")), 1);
    EXPECT_EQ(characterCount(QString::fromUtf8("\xF0\x9F\x8E\xB5")), 1);
    EXPECT_EQ(characterCount(QString()), 0);

    veltrane::PublishedRelease release{QString(29, 'v') + QString::fromUtf8("\xF0\x9F\x8E\xB5"), 2,
                                       "https://updates.example/d", "n"};
    EXPECT_TRUE(veltrane::passesReleaseCheck(release, "updates.example"));
}

TEST(ReleaseFeedTest, DownloadMustBeHttpsOnTheMakersHostAndDefaultPort) {
    struct Case { const char* download; bool passes; };
    const Case cases[] = {
        {"https://updates.example/builds/43", true},
        {"https://updates.example:443/builds/43", true},
        {"https://UPDATES.example/builds/43", true},  // host names ignore case
        {"HTTPS://updates.example/builds/43", false},
        {"http://updates.example/builds/43", false},
        {"https://updates.example:8443/builds/43", false},
        {"https://other.example/builds/43", false},
        {"https://updates.example.other.example/builds/43", false},
        {"https://user@updates.example/builds/43", false},
        {"https://user:secret@updates.example/builds/43", false},
        {"https://@updates.example/builds/43", false},
        {"https:///builds/43", false},
    };
    for (const Case& c : cases) {
        const veltrane::PublishedRelease release{"1.1", 43, c.download, "n"};
        EXPECT_EQ(veltrane::passesReleaseCheck(release, "updates.example"), c.passes) << c.download;
    }
    // A port in the host setting is the feed's, not the downloads'.
    const veltrane::PublishedRelease onFeedPort{"1.1", 43, "https://127.0.0.1:8443/d", "n"};
    EXPECT_FALSE(veltrane::passesReleaseCheck(onFeedPort, "127.0.0.1:8443"));
    const veltrane::PublishedRelease onDefaultPort{"1.1", 43, "https://127.0.0.1/d", "n"};
    EXPECT_TRUE(veltrane::passesReleaseCheck(onDefaultPort, "127.0.0.1:8443"));
}
