// SPDX-License-Identifier: GPL-3.0-or-later
// The stream address rule shared by the player, the directory and the release
// feed, and the host shown for a typed address.
#include "stream_address.h"

#include <gtest/gtest.h>

namespace veltrane {
namespace {

TEST(StreamAddressTest, OnlyHttpsWithAHostAndNoCredentialsPlays) {
    struct Case { const char* text; bool playable; };
    const Case cases[] = {
        {"https://radio.example/live.mp3", true},
        {"HTTPS://radio.example/live", true},
        {"https://radio.example:8443/live", true},
        {"https://[2001:db8::1]/live", true},
        {"http://radio.example/live", false},
        {"https:///nohost", false},
        {"https://user@radio.example/", false},
        {"https://user:secret@radio.example/", false},
        {"https://:secret@radio.example/", false},
        {"https://@radio.example/", false},
        {"", false},
        {" https://radio.example/", false},
        {"radio.example/live", false},
        {"https://radio example/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(playableStreamAddress(QString::fromUtf8(c.text)).has_value(), c.playable) << c.text;
}

TEST(StreamAddressTest, ReadableHostIsLowerCaseWithInternationalNamesDecoded) {
    const struct {
        const char* text;
        const char* host;
    } cases[] = {
        {"HTTPS://Radio.Example.COM/live", "radio.example.com"},
        {"https://bücher.example/", "bücher.example"},
        {"https://xn--bcher-kva.example/", "bücher.example"},
        {"https://BÜCHER.example/", "bücher.example"},
        {"https://radio.xn--p1ai/live", "radio.рф"},
        {"https://münchen.de:8443/live", "münchen.de"},
        {"https://[2001:DB8::1]/live", "2001:db8::1"},
        {"https://192.0.2.7/live", "192.0.2.7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<QUrl> url = playableStreamAddress(QString::fromUtf8(c.text));
        ASSERT_TRUE(url);
        EXPECT_EQ(readableHost(*url).toStdString(), c.host);
    }
}

}  // namespace
}  // namespace veltrane
