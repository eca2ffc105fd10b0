// SPDX-License-Identifier: GPL-3.0-or-later
#include "local_https_server.h"
#include "preferences.h"
#include "station_directory.h"
#include "station_cache.h"

#include <QCoreApplication>
#include <QFile>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>

using veltrane::DirectoryStation;
using veltrane::Preferences;
using veltrane::StationCache;
using veltrane::StationCacheFile;
using veltrane::decodeStationCache;
using veltrane::maximumCachedStations;
using veltrane::StationDirectory;
using veltrane::StationListModel;
using veltrane::testing::HttpRequest;
using veltrane::testing::HttpResponse;
using veltrane::testing::LocalHttpsServer;
using namespace std::chrono_literals;

namespace {

const QString kPrefix =
    "/json/stations/search?hidebroken=true&order=votes&reverse=true&limit=100&offset=";
const QString kInitial = "Search by name, country, or genre, or browse popular stations.";
const QString kCountryHint = "Enter a country name or a two-letter code, such as China or CN.";
const QString kNoHttps =
    "No HTTPS stations in this page. Try another filter or Load More if available.";
const QString kUnavailableSaved = "The directory is unavailable. Showing saved results.";
const QString kUnavailableEmpty = "The directory is unavailable. Try again in a moment.";

QJsonObject station(const QString& uuid, const QString& name, const QString& url,
                    const QString& country = "Nowhere", const QString& tags = "news") {
    return {{"stationuuid", uuid}, {"name", name},        {"country", country},
            {"tags", tags},        {"url_resolved", url}, {"votes", 3}};
}

// `count` playable stations "<prefix>-<i>" with distinct addresses.
QJsonArray stations(int count, const QString& prefix, int first = 0) {
    QJsonArray array;
    for (int i = first; i < first + count; ++i) {
        const QString n = QString::number(i);
        array.append(
            station(prefix + "-" + n, "Station " + n, "https://" + prefix + ".example/" + n));
    }
    return array;
}

QByteArray json(const QJsonArray& array) { return QJsonDocument(array).toJson(); }

LocalHttpsServer::Handler answer(const QByteArray& body) {
    return [body](const HttpRequest&) {
        return HttpResponse{200, body, {{"Content-Type", "application/json"}}};
    };
}

LocalHttpsServer::Handler status(int code, const QByteArray& body = "busy") {
    return [code, body](const HttpRequest&) { return HttpResponse{code, body}; };
}

LocalHttpsServer::Handler hang() {
    return [](const HttpRequest&) {
        HttpResponse r;
        r.hang = true;
        return r;
    };
}

QStringList ids(const StationDirectory& d) {
    QStringList list;
    for (const DirectoryStation& s : d.stations()) list.append(s.id());
    return list;
}

QString lastTarget(const LocalHttpsServer& server) {
    const auto requests = server.requests();
    return requests.isEmpty() ? QString() : QString::fromLatin1(requests.last().target);
}

class StationDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        QFile::remove(Preferences().fileName());
        StationCacheFile::remove();
        primary.trustInThisProcess();
        fallback.trustInThisProcess();
        preferences.setText(StationDirectory::primaryHostKey, primary.authority());
        preferences.setText(StationDirectory::fallbackHostKey, fallback.authority());
        primary.setHandler(status(500));
        fallback.setHandler(status(500));
    }

    void TearDown() override { QLocale::setDefault(savedLocale); }

    // Waits for the request in flight to end.
    static void finish(const StationDirectory& d) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !d.loading(); }, 30000));
    }

    static void searchAndFinish(StationDirectory& d) {
        d.search();
        finish(d);
    }

    std::optional<QJsonObject> savedRecord() const {
        const auto data = StationCacheFile::read();
        if (!data) return std::nullopt;
        return QJsonDocument::fromJson(*data).object();
    }

    const QLocale savedLocale;
    LocalHttpsServer primary;
    LocalHttpsServer fallback;
    Preferences preferences;
};

TEST_F(StationDirectoryTest, FallbackServerAnswersWhenPrimaryFails) {
    // A valid page under a 503 still counts as a failure.
    primary.setHandler(status(503, json(stations(5, "primary"))));
    fallback.setHandler(answer(json(stations(3, "fb"))));
    StationDirectory d;
    EXPECT_EQ(d.message(), kInitial);
    d.search();
    EXPECT_TRUE(d.loading());
    finish(d);
    EXPECT_EQ(ids(d), QStringList({"fb-0", "fb-1", "fb-2"}));
    EXPECT_EQ(d.message(), "3 stations loaded");
    EXPECT_FALSE(d.more());
    ASSERT_EQ(primary.requests().size(), 1);
    ASSERT_EQ(fallback.requests().size(), 1);
    for (const HttpRequest& r : {primary.requests()[0], fallback.requests()[0]}) {
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.target, (kPrefix + "0").toLatin1());
        EXPECT_EQ(r.headers.value("user-agent"), "Veltrane/0.3");
    }
}

TEST_F(StationDirectoryTest, PrimaryTimingOutAndFallbackFailingWithNothingListed) {
    primary.setHandler(hang());
    fallback.setHandler(status(503));
    StationDirectory d;
    d.setRequestTimeout(300ms);
    searchAndFinish(d);
    EXPECT_EQ(d.message(), kUnavailableEmpty);
    EXPECT_TRUE(d.stations().isEmpty());
    EXPECT_FALSE(d.more());
    EXPECT_EQ(primary.requests().size(), 1);
    EXPECT_EQ(fallback.requests().size(), 1);
    EXPECT_FALSE(StationCacheFile::read());
    EXPECT_FALSE(preferences.contains(StationDirectory::cacheKey));
}

TEST_F(StationDirectoryTest, BothServersFailingLeaveTheListFiltersAndPagingAsTheyWere) {
    // 40 playable stations of a full page of 100.
    QJsonArray page = stations(40, "jazz");
    for (int i = 0; i < 60; ++i)
        page.append(station("plain-" + QString::number(i), "Plain",
                            "http://plain.example/" + QString::number(i)));
    primary.setHandler(answer(json(page)));
    StationDirectory d;
    d.setRequestTimeout(300ms);
    d.setName("Jazz");
    searchAndFinish(d);
    ASSERT_EQ(d.stations().size(), 40);
    ASSERT_TRUE(d.more());
    const QByteArray saved = *StationCacheFile::read();

    primary.setHandler(hang());
    fallback.setHandler(status(503));
    d.setName("Rock");
    d.setCountry("Germany");
    searchAndFinish(d);
    EXPECT_EQ(d.message(), kUnavailableSaved);
    EXPECT_EQ(d.stations().size(), 40);
    EXPECT_TRUE(d.more());
    EXPECT_EQ(StationCacheFile::read(), saved);
    EXPECT_EQ(lastTarget(fallback), kPrefix + "0&name=Rock&countrycode=DE");

    // The next page still belongs to the search shown.
    primary.setHandler(answer(json(stations(10, "more"))));
    d.loadPage();
    finish(d);
    EXPECT_EQ(lastTarget(primary), kPrefix + "100&name=Jazz");
    EXPECT_EQ(d.stations().size(), 50);
}

TEST_F(StationDirectoryTest, AnUndecodablePageMovesOnToTheFallback) {
    QJsonObject noTags = station("x", "No Tags", "https://x.example/");
    noTags.remove("tags");
    QJsonObject numericName = station("y", "", "https://y.example/");
    numericName.insert("name", 42);
    const std::pair<const char*, LocalHttpsServer::Handler> bad[] = {
        {"a station without tags",
         answer(json({station("ok", "Fine", "https://ok.example/"), noTags}))},
        {"a numeric name", answer(json({numericName}))},
        {"an object instead of an array",
         answer(QJsonDocument(station("z", "Z", "https://z.example/")).toJson())},
        {"a cut-off body", answer(json(stations(3, "cut")).chopped(10))},
        {"a page under 404", status(404, json(stations(3, "nf")))},
        {"a redirect to nowhere", status(302, "")},
    };
    StationDirectory d;
    int index = 0;
    for (const auto& [what, handler] : bad) {
        const QString prefix = "fb" + QString::number(index++);
        primary.setHandler(handler);
        fallback.setHandler(answer(json(stations(1, prefix))));
        searchAndFinish(d);
        EXPECT_EQ(ids(d), QStringList{prefix + "-0"}) << what;
        EXPECT_EQ(d.message(), "1 stations loaded") << what;
    }
    EXPECT_EQ(fallback.requests().size(), index);
}

TEST_F(StationDirectoryTest, BodiesOverFourMebibytesAreAbortedAsFailedAttempts) {
    const qint64 limit = StationDirectory::maximumBodySize;
    // Valid JSON (an empty array) padded to the wanted size.
    const auto padded = [](qint64 size) { return "[" + QByteArray(size - 2, ' ') + "]"; };
    fallback.setHandler(answer(json(stations(2, "fb"))));
    StationDirectory d;

    primary.setHandler(answer(padded(limit + 1)));
    searchAndFinish(d);
    EXPECT_EQ(d.message(), "2 stations loaded");
    EXPECT_EQ(fallback.requests().size(), 1);

    // No length announced: a body that never ends.
    std::atomic<qint64> sent = 0;
    primary.setHandler([&sent](const HttpRequest&) {
        HttpResponse r;
        r.stream = [&sent] {
            const QByteArray chunk = sent == 0 ? QByteArray("[") : QByteArray(64 * 1024, ' ');
            sent += chunk.size();
            return chunk;
        };
        return r;
    });
    fallback.setHandler(answer(json(stations(3, "fb"))));
    searchAndFinish(d);
    EXPECT_EQ(d.message(), "3 stations loaded");
    EXPECT_EQ(fallback.requests().size(), 2);
    EXPECT_GT(sent.load(), limit);
    // The download stopped soon after the limit, instead of running on.
    EXPECT_LT(sent.load(), 16 * limit);

    // Exactly the limit is still a page (an empty one).
    primary.setHandler(answer(padded(limit)));
    searchAndFinish(d);
    EXPECT_EQ(d.message(), kNoHttps);
    EXPECT_EQ(fallback.requests().size(), 2);
}

TEST_F(StationDirectoryTest, FullPageWithPlainHttpStationsAddsTheRestAndAllowsMore) {
    QJsonArray page;
    for (int i = 0; i < 100; ++i) {
        const QString n = QString::number(i);
        const QString scheme = i % 10 < 3 ? "http" : "https";
        page.append(station("s-" + n, "Station " + n, scheme + "://radio.example/" + n));
    }
    primary.setHandler(answer(json(page)));
    StationDirectory d;
    searchAndFinish(d);
    EXPECT_EQ(d.stations().size(), 70);
    EXPECT_TRUE(d.more());
    EXPECT_EQ(d.message(), "70 stations loaded");

    primary.setHandler(answer(json(stations(37, "next"))));
    d.loadPage();
    finish(d);
    EXPECT_EQ(lastTarget(primary), kPrefix + "100");
    EXPECT_EQ(d.stations().size(), 107);
    EXPECT_EQ(d.stations().last().id(), "next-36");
    EXPECT_FALSE(d.more());
    EXPECT_EQ(d.message(), "107 stations loaded");

    // Nothing more to load.
    d.loadPage();
    EXPECT_FALSE(d.loading());
    EXPECT_EQ(primary.requests().size(), 2);
}

TEST_F(StationDirectoryTest, OnlyASuccessfulSearchResetsWhatLoadMoreContinues) {
    StationDirectory d;
    primary.setHandler(answer(json(stations(100, "first"))));
    d.setCountry("China");
    searchAndFinish(d);
    primary.setHandler(answer(json(stations(100, "second"))));
    d.setCountry(" United Kingdom ");
    searchAndFinish(d);
    ASSERT_EQ(d.message(), "100 stations loaded");

    primary.setHandler(status(503));
    fallback.setHandler(status(503));
    d.setCountry("Germany");
    searchAndFinish(d);
    ASSERT_EQ(d.message(), kUnavailableSaved);

    primary.setHandler(answer(json(stations(4, "third"))));
    d.loadPage();
    finish(d);
    EXPECT_EQ(lastTarget(primary), kPrefix + "100&countrycode=GB");
    EXPECT_EQ(d.message(), "104 stations loaded");
    EXPECT_EQ(savedRecord()->value("offset"), 104);
    EXPECT_EQ(savedRecord()->value("countryLabel"), "United Kingdom");
}

TEST_F(StationDirectoryTest, RepeatedAddressesAreListedOnce) {
    QJsonArray first = stations(100, "a");
    first[5] = station("a-dup", "Copy of 2", "https://a.example/2");
    primary.setHandler(answer(json(first)));
    StationDirectory d;
    searchAndFinish(d);
    EXPECT_EQ(d.stations().size(), 99);
    EXPECT_FALSE(ids(d).contains("a-dup"));
    EXPECT_EQ(d.stations()[2].id(), "a-2");

    QJsonArray second = stations(3, "b");
    second.append(station("b-again", "Again", "https://a.example/0"));
    second.append(station("b-twice", "Twice", "https://b.example/1"));
    primary.setHandler(answer(json(second)));
    d.loadPage();
    finish(d);
    EXPECT_EQ(ids(d).mid(99), QStringList({"b-0", "b-1", "b-2"}));
    EXPECT_EQ(d.message(), "102 stations loaded");
    EXPECT_EQ(lastTarget(primary), kPrefix + "100");
}

TEST_F(StationDirectoryTest, StationsThePlayerCannotOpenAreSkipped) {
    const QJsonArray page = {
        station("spaces", "   ", "https://spaces.example/"),
        station("breaks", " \n\t ", "https://breaks.example/"),
        station("kept-1", "  Padded  ", "https://kept.example/1"),
        station("userpass", "Secret", "https://user:secret@secret.example/"),
        station("user", "User", "https://user@secret.example/"),
        station("plain", "Plain", "http://plain.example/"),
        station("nohost", "No host", "https:///live"),
        station("garbage", "Garbage", "not an address"),
        station("leading", "Leading", " https://leading.example/"),
        station("kept-2", "Upper", "HTTPS://upper.example/2"),
    };
    primary.setHandler(answer(json(page)));
    StationDirectory d;
    searchAndFinish(d);
    EXPECT_EQ(ids(d), QStringList({"kept-1", "kept-2"}));
    EXPECT_EQ(d.stations()[0].name, "  Padded  ");
    EXPECT_EQ(d.message(), "2 stations loaded");

    // A page with nothing usable empties the list.
    primary.setHandler(answer(json({page[0], page[3], page[5]})));
    searchAndFinish(d);
    EXPECT_TRUE(d.stations().isEmpty());
    EXPECT_FALSE(d.more());
    EXPECT_EQ(d.message(), kNoHttps);
}

TEST_F(StationDirectoryTest, QueryItemsComeInFixedOrderWithTrimmedFields) {
    primary.setHandler(answer(json(stations(1, "q"))));
    StationDirectory d;
    d.setName("  Jazz & Blues+ \n");
    d.setGenre(" \t ");
    d.setCountry(" china ");
    searchAndFinish(d);
    EXPECT_EQ(lastTarget(primary), kPrefix + "0&name=Jazz%20%26%20Blues%2B&countrycode=CN");
    EXPECT_EQ(d.name(), "  Jazz & Blues+ \n");
    EXPECT_EQ(d.country(), " china ");
    EXPECT_EQ(savedRecord()->value("countryLabel"), "china");

    d.setName("");
    d.setGenre(" Ö rock ");
    d.setCountry("");
    searchAndFinish(d);
    EXPECT_EQ(lastTarget(primary), kPrefix + "0&tag=%C3%96%20rock");
}

TEST_F(StationDirectoryTest, CountryNamesAndCodesGiveTheRegionCode) {
    primary.setHandler(answer(json(stations(1, "c"))));
    StationDirectory d;
    const std::pair<const char*, const char*> cases[] = {
        {"cn", "CN"}, {"CN", "CN"}, {"China", "CN"}, {"china", "CN"}, {"United Kingdom", "GB"},
    };
    for (const auto& [text, code] : cases) {
        d.setCountry(text);
        searchAndFinish(d);
        EXPECT_EQ(lastTarget(primary), kPrefix + "0&countrycode=" + code) << text;
    }
}

TEST_F(StationDirectoryTest, UnknownCountryShowsTheHintWithoutARequest) {
    primary.setHandler(answer(json(stations(4, "k"))));
    StationDirectory d;
    searchAndFinish(d);
    const auto before = primary.requests().size();

    QSignalSpy loadingChanges(&d, &StationDirectory::loadingChanged);
    d.setName("Capital");
    d.setCountry("UK");
    d.search();
    EXPECT_FALSE(d.loading());
    EXPECT_EQ(loadingChanges.count(), 0);
    EXPECT_EQ(d.message(), kCountryHint);
    EXPECT_EQ(d.country(), "UK");
    EXPECT_EQ(ids(d).size(), 4);
    QCoreApplication::processEvents();
    EXPECT_EQ(primary.requests().size(), before);
}

TEST_F(StationDirectoryTest, RegionNamesOfTheCurrentLocaleMatchToo) {
    primary.setHandler(answer(json(stations(1, "de"))));
    StationDirectory d;
    d.setCountry("Deutschland");
    // Whatever the machine's own locale is.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    d.search();
    EXPECT_EQ(d.message(), kCountryHint);  // not an English name

    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    searchAndFinish(d);
    EXPECT_EQ(lastTarget(primary), kPrefix + "0&countrycode=DE");
}

TEST_F(StationDirectoryTest, SuccessfulPageIsSavedAndRestoredAtTheNextStart) {
    primary.setHandler(answer(json(stations(100, "saved"))));
    QList<DirectoryStation> listed;
    {
        StationDirectory d;
        d.setName(" Jazz ");
        d.setGenre("pop");
        d.setCountry(" China ");
        searchAndFinish(d);
        listed = d.stations();
    }
    const QJsonObject record = *savedRecord();
    EXPECT_EQ(record.keys(),
              QStringList({"countryLabel", "filters", "more", "offset", "stations"}));
    EXPECT_EQ(record.value("countryLabel"), "China");
    EXPECT_EQ(record.value("filters").toObject(),
              QJsonObject({{"name", "Jazz"}, {"tag", "pop"}, {"countrycode", "CN"}}));
    EXPECT_EQ(record.value("offset"), 100);
    EXPECT_EQ(record.value("more"), true);
    ASSERT_EQ(record.value("stations").toArray().size(), 100);
    EXPECT_EQ(record.value("stations").toArray()[0].toObject().keys(),
              QStringList({"country", "name", "stationuuid", "tags", "url_resolved"}));

    primary.clearRequests();
    StationDirectory restored;
    EXPECT_EQ(restored.message(), "100 saved stations");
    EXPECT_EQ(restored.stations(), listed);
    EXPECT_EQ(restored.name(), "Jazz");
    EXPECT_EQ(restored.genre(), "pop");
    EXPECT_EQ(restored.country(), "China");
    EXPECT_TRUE(restored.more());
    restored.browseIfNeeded();
    EXPECT_FALSE(restored.loading());
    QCoreApplication::processEvents();
    EXPECT_TRUE(primary.requests().isEmpty());
}

TEST_F(StationDirectoryTest, LoadMoreAfterARestoreContinuesTheCachedSearch) {
    QJsonArray list = stations(250, "cached");
    const QJsonObject record{
        {"stations", list},
        {"filters", QJsonObject{{"tag", "rock"}, {"countrycode", "DE"}, {"name", "x y"}}},
        {"countryLabel", "Germany"},
        {"offset", 300},
        {"more", true}};
    StationCacheFile::remove();  // the older place is read only without a cache file
    preferences.setData(StationDirectory::cacheKey, QJsonDocument(record).toJson());
    primary.setHandler(answer(json(stations(5, "page"))));
    StationDirectory d;
    EXPECT_EQ(d.message(), "250 saved stations");
    d.browseIfNeeded();
    EXPECT_FALSE(d.loading());
    d.loadPage();
    finish(d);
    EXPECT_EQ(lastTarget(primary), kPrefix + "300&name=x%20y&tag=rock&countrycode=DE");
    EXPECT_EQ(d.stations().size(), 255);
    EXPECT_EQ(savedRecord()->value("offset"), 305);
    EXPECT_EQ(savedRecord()->value("countryLabel"), "Germany");
}

TEST_F(StationDirectoryTest, LoadMoreFromTheLargestSavedOffsetDoesNotOverflow) {
    // The settings file is the user's to edit; a saved offset at the top of the
    // integer range must not wrap round to a negative one.
    const qint64 largest = std::numeric_limits<qint64>::max();
    const QJsonObject record{{"stations", stations(1, "cached")},
                             {"filters", QJsonObject{}},
                             {"countryLabel", ""},
                             {"offset", largest},
                             {"more", true}};
    StationCacheFile::remove();  // the older place is read only without a cache file
    preferences.setData(StationDirectory::cacheKey, QJsonDocument(record).toJson());
    primary.setHandler(answer(json(stations(3, "page"))));
    StationDirectory d;
    d.loadPage();
    finish(d);
    EXPECT_EQ(lastTarget(primary), kPrefix + QString::number(largest));
    EXPECT_EQ(d.message(), "4 stations loaded");
    EXPECT_EQ(savedRecord()->value("offset").toInteger(), largest);
}

// The saved offset is read as a 64-bit integer and then judged: a count below
// zero starts over from the first entry; only a value that is no 64-bit
// integer leaves the record unread.
TEST_F(StationDirectoryTest, SavedOffsetsDecodeAsSixtyFourBitIntegersAndAreThenJudged) {
    const struct {
        const char* offset;
        const char* sent;  // null: the record is ignored
        qint64 saved;
    } cases[] = {
        {"1e10", "10000000000", 10000000005},
        {"3000000000", "3000000000", 3000000005},
        {"2147483648", "2147483648", 2147483653},
        {"300.0", "300", 305},
        {"-5", "0", 5},
        {"-9223372036854775808", "0", 5},
        {"9223372036854775806", "9223372036854775806", std::numeric_limits<qint64>::max()},
        {"9223372036854775808", nullptr, 0},
        {"1e300", nullptr, 0},
        {"2.5", nullptr, 0},
    };
    const QJsonObject base{{"stations", stations(2, "cached")},
                           {"filters", QJsonObject{{"tag", "jazz"}}},
                           {"countryLabel", ""},
                           {"offset", 12345},
                           {"more", true}};
    const QByteArray baseText = QJsonDocument(base).toJson(QJsonDocument::Compact);
    ASSERT_TRUE(baseText.contains("\"offset\":12345"));
    primary.setHandler(answer(json(stations(5, "page"))));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        QByteArray record = baseText;
        record.replace("\"offset\":12345", "\"offset\":" + QByteArray(c.offset));
        StationCacheFile::remove();  // the older place is read only without a cache file
        preferences.setData(StationDirectory::cacheKey, record);
        primary.clearRequests();
        StationDirectory d;
        if (!c.sent) {
            EXPECT_EQ(d.message(), kInitial);
            EXPECT_TRUE(d.stations().isEmpty());
            EXPECT_EQ(StationCacheFile::read(), record);
            continue;
        }
        EXPECT_EQ(d.message(), "2 saved stations");
        EXPECT_EQ(d.genre(), "jazz");
        EXPECT_TRUE(d.more());
        d.loadPage();
        finish(d);
        EXPECT_EQ(lastTarget(primary), kPrefix + c.sent + "&tag=jazz");
        EXPECT_EQ(d.message(), "7 stations loaded");
        EXPECT_EQ(savedRecord()->value("offset").toInteger(), c.saved);
    }
}

TEST_F(StationDirectoryTest, AnEmptyResultNeverReplacesTheSavedOne) {
    primary.setHandler(answer(json(stations(5, "keep"))));
    {
        StationDirectory d;
        searchAndFinish(d);
        const QByteArray saved = *StationCacheFile::read();
        primary.setHandler(answer(json({station("p", "Plain", "http://plain.example/")})));
        d.setName("plain");
        searchAndFinish(d);
        EXPECT_EQ(d.message(), kNoHttps);
        EXPECT_EQ(StationCacheFile::read(), saved);
    }
    StationDirectory restarted;
    EXPECT_EQ(restarted.message(), "5 saved stations");
    EXPECT_EQ(restarted.name(), "");
}

TEST_F(StationDirectoryTest, AnUndecodableSavedRecordIsIgnored) {
    const QJsonObject valid{{"stations", stations(2, "v")},
                            {"filters", QJsonObject{{"name", "v"}}},
                            {"countryLabel", ""},
                            {"offset", 2},
                            {"more", false}};
    const auto changed = [&valid](const char* key, const QJsonValue& value) {
        QJsonObject o = valid;
        if (value.isUndefined())
            o.remove(key);
        else
            o.insert(key, value);
        return QVariant(QJsonDocument(o).toJson());
    };
    QJsonArray noTags = stations(2, "v");
    QJsonObject s = noTags[1].toObject();
    s.remove("tags");
    noTags[1] = s;
    const std::pair<const char*, QVariant> records[] = {
        {"not JSON", QVariant(QByteArray("{stations"))},
        {"an array", QVariant(QByteArray("[]"))},
        {"without more", changed("more", QJsonValue::Undefined)},
        {"without countryLabel", changed("countryLabel", QJsonValue::Undefined)},
        {"a fractional offset", changed("offset", 1.5)},
        {"a text offset", changed("offset", "2")},
        {"a numeric filter", changed("filters", QJsonObject{{"name", 1}})},
        {"text instead of bytes", QVariant(QString::fromUtf8(QJsonDocument(valid).toJson()))},
    };
    for (const auto& [what, value] : records) {
        StationCacheFile::remove();
        preferences.setRaw(StationDirectory::cacheKey, value);
        StationDirectory d;
        EXPECT_EQ(d.message(), kInitial) << what;
        EXPECT_TRUE(d.stations().isEmpty()) << what;
        EXPECT_EQ(d.name(), "") << what;
        EXPECT_FALSE(d.more()) << what;
        // Bytes move to the cache's own file as they are; anything else stays where it was.
        if (value.typeId() == QMetaType::QByteArray) {
            EXPECT_EQ(StationCacheFile::read(), value.toByteArray()) << what;
            EXPECT_FALSE(preferences.contains(StationDirectory::cacheKey)) << what;
        } else {
            EXPECT_EQ(preferences.raw(StationDirectory::cacheKey), value) << what;
        }
    }
    StationCacheFile::remove();
    preferences.remove(StationDirectory::cacheKey);

    // A station without tags costs only itself.
    StationCacheFile::write(changed("stations", noTags).toByteArray());
    {
        StationDirectory oneLeft;
        EXPECT_EQ(oneLeft.message(), "1 saved stations");
    }
    StationCacheFile::remove();

    // The next non-empty result takes its place.
    primary.setHandler(answer(json(stations(3, "new"))));
    StationDirectory d;
    d.browseIfNeeded();
    EXPECT_TRUE(d.loading());
    finish(d);
    EXPECT_EQ(savedRecord()->value("stations").toArray().size(), 3);
}

TEST_F(StationDirectoryTest, SearchWhileARequestIsInFlightDoesNothing) {
    primary.setHandler(answer(json(stations(2, "first"))));
    StationDirectory d;
    d.search();
    ASSERT_TRUE(d.loading());
    d.setName("Other");
    d.setCountry("UK");
    d.search();
    d.setCountry("China");
    d.search();
    d.browseIfNeeded();
    EXPECT_EQ(d.message(), kInitial);
    finish(d);
    EXPECT_EQ(d.message(), "2 stations loaded");
    ASSERT_EQ(primary.requests().size(), 1);
    EXPECT_EQ(lastTarget(primary), kPrefix + "0");
    EXPECT_TRUE(fallback.requests().isEmpty());
}

TEST_F(StationDirectoryTest, PopularStationsLoadAutomaticallyOnlyOnce) {
    {
        StationDirectory d;
        d.browseIfNeeded();
        finish(d);
        EXPECT_EQ(d.message(), kUnavailableEmpty);
        EXPECT_EQ(lastTarget(primary), kPrefix + "0");
        d.browseIfNeeded();
        EXPECT_FALSE(d.loading());
        EXPECT_EQ(primary.requests().size(), 1);
    }
    // Any search counts as the first load.
    StationDirectory d;
    searchAndFinish(d);
    d.browseIfNeeded();
    EXPECT_FALSE(d.loading());
    EXPECT_EQ(primary.requests().size(), 2);
}

TEST_F(StationDirectoryTest, PropertiesNotifyOnEveryAssignment) {
    primary.setHandler(answer(json(stations(2, "n"))));
    StationDirectory d;
    QSignalSpy name(&d, &StationDirectory::nameChanged);
    QSignalSpy country(&d, &StationDirectory::countryChanged);
    QSignalSpy genre(&d, &StationDirectory::genreChanged);
    d.setName("same");
    d.setName("same");
    d.setCountry("");
    d.setGenre("");
    EXPECT_EQ(name.count(), 2);
    EXPECT_EQ(country.count(), 1);
    EXPECT_EQ(genre.count(), 1);

    QSignalSpy loading(&d, &StationDirectory::loadingChanged);
    QSignalSpy listed(&d, &StationDirectory::stationsChanged);
    QSignalSpy more(&d, &StationDirectory::moreChanged);
    QSignalSpy message(&d, &StationDirectory::messageChanged);
    d.setName("");
    searchAndFinish(d);
    searchAndFinish(d);
    EXPECT_EQ(loading.count(), 4);
    EXPECT_EQ(listed.count(), 2);
    EXPECT_EQ(more.count(), 2);
    EXPECT_EQ(message.count(), 2);
    EXPECT_EQ(d.message(), "2 stations loaded");

    // Through the meta-object, as views see them.
    EXPECT_EQ(d.property("message").toString(), "2 stations loaded");
    EXPECT_TRUE(d.setProperty("genre", "folk"));
    EXPECT_EQ(d.genre(), "folk");
    EXPECT_EQ(d.property("stations").value<QList<DirectoryStation>>(), d.stations());
}

TEST_F(StationDirectoryTest, StationModelFollowsTheList) {
    primary.setHandler(answer(json(stations(100, "m"))));
    StationDirectory d;
    StationListModel* model = d.stationModel();
    const QHash<int, QByteArray> roles = model->roleNames();
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    searchAndFinish(d);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model->rowCount(), 100);

    primary.setHandler(answer(
        json({station("extra", "Extra FM", "https://extra.example/", "Chile", "rock,pop")})));
    d.loadPage();
    finish(d);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 100);
    EXPECT_EQ(inserted[0][2].toInt(), 100);
    EXPECT_EQ(model->count(), 101);
    const QModelIndex row = model->index(100);
    const auto value = [&](const char* role) { return model->data(row, roles.key(role)); };
    EXPECT_EQ(value("stationuuid"), "extra");
    EXPECT_EQ(value("name"), "Extra FM");
    EXPECT_EQ(value("country"), "Chile");
    EXPECT_EQ(value("tags"), "rock,pop");
    EXPECT_EQ(value("url_resolved"), "https://extra.example/");
    EXPECT_EQ(value("station").value<DirectoryStation>(), d.stations().last());
    EXPECT_FALSE(model->data(model->index(101), roles.key("name")).isValid());
}

TEST_F(StationDirectoryTest, AHostSettingThatFormsNoAddressMovesToTheFallback) {
    fallback.setHandler(answer(json(stations(1, "fb"))));
    StationDirectory d;
    for (const char* host : {"", "not a host", "user:pw@127.0.0.1:1"}) {
        primary.clearRequests();
        fallback.clearRequests();
        preferences.setText(StationDirectory::primaryHostKey, host);
        searchAndFinish(d);
        EXPECT_EQ(d.message(), "1 stations loaded") << host;
        EXPECT_EQ(fallback.requests().size(), 1) << host;
    }
}

TEST_F(StationDirectoryTest, DestroyingTheDirectoryWhileARequestRunsIsQuiet) {
    primary.setHandler(hang());
    auto d = std::make_unique<StationDirectory>();
    d->search();
    ASSERT_TRUE(d->loading());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !primary.requests().isEmpty(); }, 10000));
    d.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_FALSE(StationCacheFile::read());
    EXPECT_FALSE(preferences.contains(StationDirectory::cacheKey));
}

TEST_F(StationDirectoryTest, StationsOverTheTextCapsAreSkippedAndTheSavedResultStaysBounded) {
    const QString cap(200, QChar(u'é'));
    const QString over(201, QChar(u'é'));
    const QString huge(40000, QChar(u'x'));
    const QString longPath = "https://long.example/" + QString(2048 - 21, QChar(u'a'));
    ASSERT_EQ(longPath.toUtf8().size(), 2048);
    const auto with = [](QJsonObject s, const char* key, const QString& value) {
        s.insert(key, value);
        return s;
    };
    const QJsonObject base = station("base", "Base", "https://base.example/");
    QJsonArray page;
    page.append(with(with(with(base, "stationuuid", "at-cap"), "name", cap), "url_resolved",
                     "https://cap.example/"));
    page.append(with(with(base, "stationuuid", "long-address"), "url_resolved", longPath));
    page.append(with(with(with(base, "stationuuid", "long-name"), "name", over), "url_resolved",
                     "https://over.example/"));
    page.append(with(with(with(base, "stationuuid", "huge-name"), "name", huge), "url_resolved",
                     "https://huge.example/"));
    page.append(with(with(with(base, "stationuuid", "huge-tags"), "tags", huge), "url_resolved",
                     "https://tags.example/"));
    page.append(with(with(with(base, "stationuuid", "huge-country"), "country", over), "url_resolved",
                     "https://country.example/"));
    page.append(with(with(base, "stationuuid", "huge-address"), "url_resolved", longPath + "a"));
    page.append(with(base, "stationuuid", huge));
    primary.setHandler(answer(json(page)));
    StationDirectory d;
    searchAndFinish(d);
    EXPECT_EQ(ids(d), (QStringList{"at-cap", "long-address"}));
    EXPECT_EQ(d.message(), "2 stations loaded");

    // Page after page of the longest stations allowed: the saved copy keeps the first 500.
    QJsonArray full;
    for (int i = 0; i < 100; ++i)
        full.append(QJsonObject{{"stationuuid", QString(200, QChar(u'u'))},
                                {"name", QString::number(i) + QString(196, QChar(u'n'))},
                                {"country", QString(200, QChar(u'c'))},
                                {"tags", QString(200, QChar(u't'))},
                                {"url_resolved", "https://max.example/" + QString::number(i) + "/" +
                                                     QString(2000, QChar(u'p'))}});
    int page_ = 0;
    primary.setHandler([&](const HttpRequest&) {
        QJsonArray answerPage;
        for (const QJsonValue& v : full) {
            QJsonObject o = v.toObject();
            o.insert("url_resolved", o.value("url_resolved").toString().replace("max.example/",
                                                                                "max.example/" + QString::number(page_)));
            answerPage.append(o);
        }
        ++page_;
        return HttpResponse{200, json(answerPage), {{"Content-Type", "application/json"}}};
    });
    searchAndFinish(d);
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(d.more());
        d.loadPage();
        finish(d);
    }
    EXPECT_EQ(d.stations().size(), 700);
    const std::optional<StationCache> saved = decodeStationCache(*StationCacheFile::read());
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->stations.size(), maximumCachedStations);
    EXPECT_EQ(saved->stations, d.stations().first(maximumCachedStations));
    EXPECT_LT(QFileInfo(StationCacheFile::path()).size(), 2 * 1024 * 1024);
    EXPECT_FALSE(preferences.contains(StationDirectory::cacheKey));
    EXPECT_LT(QFileInfo(preferences.fileName()).size(), 16 * 1024);
}

TEST_F(StationDirectoryTest, APageThatTricklesFailsAtTheDeadlineOfBothServersTogether) {
    HttpResponse trickle(200, json(stations(3, "slow")), {{"Content-Type", "application/json"}});
    trickle.trickleMilliseconds = 200;  // never silent for the time-out, done after minutes
    primary.setHandler([trickle](const HttpRequest&) { return trickle; });
    fallback.setHandler([trickle](const HttpRequest&) { return trickle; });
    StationDirectory d;
    d.setRequestTimeout(1s);
    d.setPageDeadline(2s);
    QElapsedTimer clock;
    clock.start();
    d.search();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.loading(); }, 30000));
    EXPECT_GE(clock.elapsed(), 1900);
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_EQ(d.message(), kUnavailableEmpty);
    EXPECT_TRUE(d.stations().isEmpty());
}

}  // namespace
