// SPDX-License-Identifier: GPL-3.0-or-later
#include "directory_station.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using veltrane::decodeDirectoryPage;
using veltrane::DirectoryStation;

namespace {

QJsonObject stationObject() {
    return QJsonObject{{"stationuuid", "u-1"},
                       {"name", "Jazz FM"},
                       {"country", "United Kingdom"},
                       {"tags", "jazz,smooth"},
                       {"url_resolved", "https://stream.example/jazz"}};
}

QByteArray pageOf(const QJsonArray& array) { return QJsonDocument(array).toJson(); }

}  // namespace

TEST(DirectoryStationTest, DecodesTheFiveFieldsAndIgnoresOtherKeys) {
    QJsonObject object = stationObject();
    object.insert("votes", 12);
    object.insert("favicon", QJsonValue::Null);
    const auto station = DirectoryStation::fromJson(object);
    ASSERT_TRUE(station.has_value());
    EXPECT_EQ(station->id(), "u-1");
    EXPECT_EQ(station->name, "Jazz FM");
    EXPECT_EQ(station->country, "United Kingdom");
    EXPECT_EQ(station->tags, "jazz,smooth");
    EXPECT_EQ(station->url_resolved, "https://stream.example/jazz");
}

TEST(DirectoryStationTest, EncodesExactlyTheFiveKeysAndDecodesBack) {
    const DirectoryStation station = *DirectoryStation::fromJson(stationObject());
    const QJsonObject json = station.toJson();
    EXPECT_EQ(json, stationObject());
    EXPECT_EQ(DirectoryStation::fromJson(json), station);
}

TEST(DirectoryStationTest, OneBadElementFailsTheWholePage) {
    const auto without = [](const char* key) {
        QJsonObject o = stationObject();
        o.remove(key);
        return o;
    };
    const auto with = [](const char* key, QJsonValue value) {
        QJsonObject o = stationObject();
        o.insert(key, value);
        return o;
    };
    const std::pair<const char*, QByteArray> bad[] = {
        {"no stationuuid", pageOf({stationObject(), without("stationuuid")})},
        {"no name", pageOf({stationObject(), without("name")})},
        {"no country", pageOf({stationObject(), without("country")})},
        {"no tags", pageOf({stationObject(), without("tags")})},
        {"no url_resolved", pageOf({stationObject(), without("url_resolved")})},
        {"null tags", pageOf({with("tags", QJsonValue::Null)})},
        {"numeric name", pageOf({with("name", 7)})},
        {"array country", pageOf({with("country", QJsonArray{"GB"})})},
        {"element not an object", pageOf({stationObject(), "station"})},
        {"object instead of array", QJsonDocument(stationObject()).toJson()},
        {"truncated", pageOf({stationObject()}).chopped(3)},
        {"empty body", QByteArray()},
        {"html", "<html>busy</html>"},
    };
    for (const auto& [what, body] : bad) EXPECT_FALSE(decodeDirectoryPage(body)) << what;

    const auto good = decodeDirectoryPage(pageOf({stationObject(), stationObject()}));
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(good->size(), 2);
    EXPECT_EQ(decodeDirectoryPage("[]"), QList<DirectoryStation>{});
}

TEST(DirectoryStationTest, UrlFollowsTheStreamAddressRuleWithoutTrimming) {
    const std::pair<const char*, bool> cases[] = {
        {"https://stream.example/jazz", true},
        {"HTTPS://stream.example:8443/live?x=1", true},
        {"http://stream.example/jazz", false},
        {"https://user:secret@stream.example/jazz", false},
        {"https://user@stream.example/jazz", false},
        {"https:///jazz", false},
        {" https://stream.example/jazz", false},
        {"", false},
        {"stream.example/jazz", false},
    };
    for (const auto& [address, playable] : cases) {
        DirectoryStation s{"u", "n", "c", "t", QString::fromUtf8(address)};
        EXPECT_EQ(s.url().has_value(), playable) << address;
        if (playable) {
            EXPECT_EQ(s.url()->scheme().toLower(), "https");
        }
    }
}
