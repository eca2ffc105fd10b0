// SPDX-License-Identifier: GPL-3.0-or-later
// The radio page over a real StationDirectory talking to two local HTTPS
// servers (the hosts are settings), and a station row played through the real
// Qt Multimedia backend into a private PipeWire daemon with pipewire-pulse.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickView>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <sndfile.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "gstreamer_trust.h"
#include "local_https_server.h"
#include "media_player_backend.h"
#include "pipewire_fixture.h"
#include "preferences.h"
#include "station_cache.h"
#include "station_directory.h"
#include "view_harness.h"

namespace veltrane::testing {
namespace {

// Drives the radio page from the outside, by typing, clicking and resizing, and checks the visible
// text, the station directory's state and the exact request targets that the local servers
// received. Each test sets the canned JSON body first and then shows the page, because its first
// appearance starts a load. A semaphore in the server handler can freeze a request halfway, which
// makes the loading state observable. The later tests go beyond the single page: one uses the
// whole main window and the last plays a generated, endless Ogg stream.
const QByteArray kSearch =
    "/json/stations/search?hidebroken=true&order=votes&reverse=true&limit=100&offset=";
const QString kHint = QStringLiteral("Enter a direct HTTPS audio or HLS stream URL.");

// The address goes under `url_resolved`, the key from which the tests expect the played URL to
// come.
QJsonObject station(const QString& uuid, const QString& name, const QString& country,
                    const QString& tags, const QString& url) {
    return {{"stationuuid", uuid}, {"name", name}, {"country", country}, {"tags", tags}, {"url_resolved", url}};
}

// `count` playable stations numbered from `first`.
QByteArray page(int count, int first = 0) {
    QJsonArray array;
    // Ids, names and addresses all follow the index, so `page(37, 100)` yields st-100 to st-136
    // and shares no station with `page(100)`.
    for (int i = first; i < first + count; ++i) {
        const QString n = QString::number(i);
        array.append(station("st-" + n, "Station " + n, "Norway", "jazz", "https://streams.example/" + n));
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QByteArray page(const QJsonArray& stations) { return QJsonDocument(stations).toJson(QJsonDocument::Compact); }

// A missing item counts as not shown, so a negative check passes both for a hidden item and for
// one that does not exist. `isVisible` also takes the item's parents into account.
bool shown(QQuickItem* item) { return item && item->isVisible(); }
bool enabled(QQuickItem* item) { return item && item->isEnabled(); }

// Answers every request with the body of the moment; while closed, holds each
// request until the test opens the gate (the servers run on threads of their own).
class Directory {
public:
    // The handler runs on a server thread and captures `this`. Body and status are therefore read
    // under the mutex, so a reply never mixes the body of one `answer` call with the status of
    // another.
    explicit Directory(LocalHttpsServer& server) {
        server.setHandler([this](const HttpRequest&) {
            // Wait before taking the mutex: otherwise a held request would block `answer` on the
            // test's thread. It also means a held request gets the body that is current when the
            // gate opens, not when it arrived.
            if (held_) gate_.acquire();
            std::lock_guard lock(mutex_);
            return HttpResponse(status_, body_, {{"Content-Type", "application/json"}});
        });
    }
    // Frees handlers still waiting at the gate, so that no server thread stays blocked on the
    // semaphore.
    ~Directory() { gate_.release(1000); }
    void answer(const QByteArray& body, int status = 200) {
        std::lock_guard lock(mutex_);
        body_ = body;
        status_ = status;
    }
    void hold() { held_ = true; }
    // Adds one permit and leaves the gate closed: one request proceeds, and the next one waits
    // again.
    void letOneThrough() { gate_.release(); }
    void open() {
        // Clear the flag first so new requests skip the gate, then release those already waiting.
        // Unused permits stay in the semaphore, so a `hold` after `open` would not stop requests
        // until they are used up.
        held_ = false;
        gate_.release(1000);
    }

private:
    std::mutex mutex_;
    QByteArray body_ = "[]";
    int status_ = 200;
    std::atomic<bool> held_{false};
    QSemaphore gate_;
};

class RadioViewTest : public ::testing::Test {
protected:
    // Starts each test without saved stations and with both hosts pointing at the local servers.
    // The fallback answers 503, so a successful load can only come from the primary.
    void SetUp() override {
        primary.trustInThisProcess();
        fallback.trustInThisProcess();
        Preferences preferences;
        preferences.remove(StationDirectory::cacheKey);
        StationCacheFile::remove();
        preferences.setText(StationDirectory::primaryHostKey, primary.authority());
        preferences.setText(StationDirectory::fallbackHostKey, fallback.authority());
        fallbackDirectory.answer("unavailable", 503);
        // Built here and not as a plain member, so that the host settings and the emptied cache
        // are in place before it exists.
        directory = std::make_unique<StationDirectory>();
    }

    // A test that stops at a failed assertion may leave a request held; opening both gates lets it
    // complete before the members are destroyed.
    void TearDown() override {
        primaryDirectory.open();
        fallbackDirectory.open();
    }

    // Takes the player as a parameter so that the last test can pass one with the real backend;
    // the other page tests use the harness's player.
    QQuickItem* showPage(AudioPlayer& player) {
        return h.show(QStringLiteral("RadioView"),
                      {{QStringLiteral("player"), QVariant::fromValue<QObject*>(&player)},
                       {QStringLiteral("directory"), QVariant::fromValue<QObject*>(directory.get())}},
                      QSize(720, 900));
    }
    QQuickItem* showPage() { return showPage(h.player()); }

    bool finished() {
        // Returns true at once when nothing is loading, so it is meaningful only if the action
        // before it has already set `loading()`.
        return QTest::qWaitFor([&] { return !directory->loading(); }, 20000);
    }

    QQuickItem* find(const QString& name) const { return h.find(name); }
    QQuickItem* row(int index) const { return h.find(QStringLiteral("stationRow%1").arg(index)); }
    QString message() const { return ViewHarness::text(find(QStringLiteral("directoryMessage"))); }

    // Types into a field as a user does, replacing what it holds.
    void type(const QString& field, const QString& text) {
        QQuickItem* item = find(field);
        // A fatal assertion leaves only this helper, which is why callers wrap it in
        // `ASSERT_NO_FATAL_FAILURE`.
        ASSERT_NE(item, nullptr) << field.toStdString();
        h.click(item);
        item->forceActiveFocus();
        // Select all and delete first, so the new text replaces the old instead of being added to
        // it.
        QTest::keySequence(h.window(), QKeySequence::SelectAll);
        QTest::keyClick(h.window(), Qt::Key_Backspace);
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, h.window(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    void pressReturn() { QTest::keyClick(h.window(), Qt::Key_Return); }

    // Everything the servers were asked, primary first.
    QList<QByteArray> targets() const {
        QList<QByteArray> all;
        // Reads the primary server alone, in order of arrival; requests to the fallback do not
        // appear in these comparisons.
        for (const HttpRequest& r : primary.requests()) all << r.target;
        return all;
    }

    // Declaration order matters: the two `Directory` objects take references to the servers, and
    // `directory`, declared last, is destroyed first, while the servers still exist.
    LocalHttpsServer primary;
    LocalHttpsServer fallback;
    Directory primaryDirectory{primary};
    Directory fallbackDirectory{fallback};
    ViewHarness h;
    std::unique_ptr<StationDirectory> directory;
};

TEST_F(RadioViewTest, FirstVisitShowsTheIndicatorThenPopularStationsAndLoadMoreUntilAShortPage) {
    // Close the gate before the page appears, or the first load could finish before the indicator
    // and the disabled buttons are checked.
    primaryDirectory.hold();
    primaryDirectory.answer(page(100));
    ASSERT_NE(showPage(), nullptr);

    // The page's first appearance starts the popular-stations load.
    ASSERT_TRUE(directory->loading());
    EXPECT_TRUE(shown(find(QStringLiteral("loadingIndicator"))));
    EXPECT_FALSE(enabled(find(QStringLiteral("searchButton"))));
    EXPECT_FALSE(enabled(find(QStringLiteral("popularStationsButton"))));
    // Only the first request passes. The gate stays closed, so the Load More request below is held
    // without another `hold`.
    primaryDirectory.letOneThrough();
    ASSERT_TRUE(finished());
    EXPECT_EQ(targets(), QList<QByteArray>({kSearch + "0"}));
    EXPECT_FALSE(shown(find(QStringLiteral("loadingIndicator"))));
    EXPECT_EQ(message(), "100 stations loaded");
    EXPECT_TRUE(shown(row(99)));
    EXPECT_EQ(ViewHarness::text(ViewHarness::find(row(0), QStringLiteral("stationName"))), "Station 0");
    EXPECT_TRUE(enabled(find(QStringLiteral("searchButton"))));
    EXPECT_TRUE(enabled(find(QStringLiteral("popularStationsButton"))));
    QQuickItem* loadMore = find(QStringLiteral("loadMoreButton"));
    ASSERT_TRUE(shown(loadMore));
    EXPECT_TRUE(enabled(loadMore));
    EXPECT_EQ(ViewHarness::text(loadMore), "Load More");

    // A page of 37 is the last: while it loads every directory button waits.
    primaryDirectory.answer(page(37, 100));
    // The button sits below a hundred rows, so the window grows to the page's full height to bring
    // it within reach of the click.
    h.window()->resize(720, int(h.find(QStringLiteral("radioView"))->implicitHeight()) + 20);
    h.click(loadMore);
    ASSERT_TRUE(directory->loading());
    EXPECT_TRUE(shown(find(QStringLiteral("loadingIndicator"))));
    EXPECT_FALSE(enabled(loadMore));
    EXPECT_FALSE(enabled(find(QStringLiteral("searchButton"))));
    EXPECT_FALSE(enabled(find(QStringLiteral("popularStationsButton"))));
    primaryDirectory.open();
    ASSERT_TRUE(finished());
    // The offset continues after the 100 stations already loaded. The 37 new ones make 137, the
    // last row has index 136, and 37 is under the limit of 100, so Load More disappears.
    EXPECT_EQ(targets().last(), kSearch + "100");
    EXPECT_EQ(message(), "137 stations loaded");
    EXPECT_TRUE(shown(row(136)));
    EXPECT_FALSE(shown(find(QStringLiteral("loadMoreButton"))));

    // Shown again, the page loads nothing more: the first load happens once.
    h.window()->hide();
    h.window()->show();
    // Lets pending events run, so a load triggered by the second appearance would be noticed.
    QTest::qWait(0);
    EXPECT_FALSE(directory->loading());
    EXPECT_EQ(primary.requests().size(), 2);
}

TEST_F(RadioViewTest, StationRowsShowNamesAndTagsAsPlainText) {
    struct Case { QString name, country, tags, shownName, detail; };
    // Names lose surrounding white space. Country and tags are joined by a middle dot only when
    // both are present; with one of them the detail is that one alone, and with neither it is
    // empty.
    const QList<Case> cases{
        {"Plain", "", "", "Plain", ""},
        {"Tags Only", "", "jazz,blues", "Tags Only", "jazz,blues"},
        {"Country Only", "Norway", "", "Country Only", "Norway"},
        {"Both", "Norway", "news,talk", "Both", "Norway \u00b7 news,talk"},
        {"  Spaced\n", "", "", "Spaced", ""},
        {"<b>Bold</b> &amp; <i>x</i><br>", "<u>Land</u>", "<font color=red>red</font>",
         "<b>Bold</b> &amp; <i>x</i><br>", "<u>Land</u> \u00b7 <font color=red>red</font>"},
    };
    QJsonArray stations;
    for (qsizetype i = 0; i < cases.size(); ++i)
        stations.append(station(QString("case-%1").arg(i), cases[i].name, cases[i].country, cases[i].tags,
                                QString("https://streams.example/case-%1").arg(i)));
    primaryDirectory.answer(page(stations));
    ASSERT_NE(showPage(), nullptr);
    ASSERT_TRUE(finished());
    // Case i is checked against row i below, which holds only if no station was dropped.
    ASSERT_EQ(directory->stations().size(), cases.size());

    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        QQuickItem* name = ViewHarness::find(row(int(i)), QStringLiteral("stationName"));
        QQuickItem* detail = ViewHarness::find(row(int(i)), QStringLiteral("stationDetail"));
        ASSERT_TRUE(name && detail);
        EXPECT_EQ(ViewHarness::text(name), cases[i].shownName);
        EXPECT_EQ(ViewHarness::text(detail), cases[i].detail);
        // Text.PlainText: markup from the network is drawn as the characters it is.
        EXPECT_EQ(name->property("textFormat").toInt(), 0);
        EXPECT_EQ(detail->property("textFormat").toInt(), 0);
        EXPECT_EQ(ViewHarness::accessibleName(row(int(i))), cases[i].shownName);
    }
    // Rich text would have dropped the tags and drawn fewer characters.
    QQuickItem* marked = ViewHarness::find(row(5), QStringLiteral("stationName"));
    QQuickItem* plain = ViewHarness::find(row(0), QStringLiteral("stationName"));
    // The marked name has 30 characters as plain text against 5 in "Plain", about six times as
    // many. Rendered as markup it would shrink to "Bold & x", 8 characters, and miss the factor of
    // four.
    EXPECT_GT(marked->property("contentWidth").toDouble(), 4 * plain->property("contentWidth").toDouble());
    EXPECT_EQ(message(), "6 stations loaded");
}

TEST_F(RadioViewTest, FormSearchesOnReturnAndPopularStationsClearsIt) {
    primaryDirectory.answer(page(3));
    ASSERT_NE(showPage(), nullptr);
    ASSERT_TRUE(finished());

    ASSERT_NO_FATAL_FAILURE(type(QStringLiteral("stationNameField"), QStringLiteral(" smooth ")));
    ASSERT_NO_FATAL_FAILURE(type(QStringLiteral("genreField"), QStringLiteral("jazz")));
    ASSERT_NO_FATAL_FAILURE(type(QStringLiteral("countryField"), QStringLiteral("Norway")));
    // The directory keeps the typed spaces; they are trimmed only in the request, as `name=smooth`
    // shows.
    EXPECT_EQ(directory->name(), " smooth ");
    EXPECT_EQ(directory->genre(), "jazz");
    EXPECT_EQ(directory->country(), "Norway");
    // Focus is still in the country field, the last one typed into, so Return there submits the
    // whole form. Norway becomes the code NO in the query.
    pressReturn();
    ASSERT_TRUE(finished());
    EXPECT_EQ(targets().last(), kSearch + "0&name=smooth&tag=jazz&countrycode=NO");

    // The country rule's message, without a request.
    ASSERT_NO_FATAL_FAILURE(type(QStringLiteral("countryField"), QStringLiteral("UK")));
    h.click(find(QStringLiteral("searchButton")));
    EXPECT_EQ(message(), "Enter a country name or a two-letter code, such as China or CN.");
    // Still the popular load and the one search: the rejected country sent nothing.
    EXPECT_EQ(primary.requests().size(), 2);

    h.click(find(QStringLiteral("popularStationsButton")));
    ASSERT_TRUE(finished());
    // The previous target carried filters, so an unfiltered last target shows that a new request
    // was made and that the cleared fields took effect.
    EXPECT_EQ(targets().last(), kSearch + "0");
    for (const char* field : {"stationNameField", "countryField", "genreField"})
        EXPECT_EQ(ViewHarness::text(find(QString::fromLatin1(field))), QString()) << field;
    EXPECT_EQ(message(), "3 stations loaded");
}

TEST_F(RadioViewTest, BothServersFailingKeepTheListAndSayWhy) {
    primaryDirectory.answer(page(4));
    ASSERT_NE(showPage(), nullptr);
    ASSERT_TRUE(finished());
    // With the fallback at 503 from `SetUp`, this leaves no server able to answer. The four rows
    // from the first load must survive the failed search.
    primaryDirectory.answer("down", 500);
    h.click(find(QStringLiteral("searchButton")));
    ASSERT_TRUE(finished());
    EXPECT_EQ(message(), "The directory is unavailable. Showing saved results.");
    EXPECT_TRUE(shown(row(3)));
}

TEST_F(RadioViewTest, PlayStreamNeedsAnAddressButReturnAlwaysOpens) {
    primaryDirectory.answer(page(1));
    ASSERT_NE(showPage(), nullptr);
    QQuickItem* play = find(QStringLiteral("playStreamButton"));
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(ViewHarness::text(play), "Play Stream");
    EXPECT_FALSE(play->isEnabled());
    EXPECT_EQ(find(QStringLiteral("streamAddressField"))->property("placeholderText").toString(),
              "Direct HTTPS audio or HLS URL");

    ASSERT_NO_FATAL_FAILURE(type(QStringLiteral("streamAddressField"), QStringLiteral("   ")));
    EXPECT_EQ(h.player().address(), "   ");
    EXPECT_FALSE(play->isEnabled());
    // Spaces alone keep the button disabled, yet Return still reaches the player, which answers
    // with the hint and loads nothing.
    pressReturn();
    EXPECT_EQ(h.player().status(), kHint);
    EXPECT_FALSE(h.player().loaded());

    ASSERT_NO_FATAL_FAILURE(type(QStringLiteral("streamAddressField"), QStringLiteral(" https://live.example/jazz.aac ")));
    EXPECT_TRUE(play->isEnabled());
    h.click(play);
    EXPECT_TRUE(h.player().loaded());
    // With no station name to show, the title is the address's host. The opened URL has lost the
    // typed spaces.
    EXPECT_EQ(h.player().title(), "live.example");
    EXPECT_EQ(h.backend->url(), QUrl("https://live.example/jazz.aac"));

    // The field shows the player's address when it changes elsewhere.
    h.player().setAddress(QStringLiteral("https://other.example/"));
    // Checked after typing into the field, since a user's edit must not cut its link to the
    // player's address.
    EXPECT_EQ(ViewHarness::text(find(QStringLiteral("streamAddressField"))), "https://other.example/");
}

TEST_F(RadioViewTest, StationRowPlaysTheStationAndTheLinkOpensTheDirectorysSite) {
    primaryDirectory.answer(page(QJsonArray{station("one", "Harbour Jazz", "Norway", "jazz",
                                                    "https://streams.example/harbour")}));
    ASSERT_NE(showPage(), nullptr);
    ASSERT_TRUE(finished());
    h.click(row(0));
    EXPECT_EQ(h.player().title(), "Harbour Jazz");
    EXPECT_EQ(h.backend->url(), QUrl("https://streams.example/harbour"));

    UrlReceiver receiver;
    // Sends https links to the receiver instead of the system's browser. The handler applies to
    // the whole process and the receiver is a local object, so it is removed right after the
    // click.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &receiver, "open");
    QQuickItem* link = find(QStringLiteral("radioBrowserLink"));
    EXPECT_EQ(ViewHarness::text(link), "Radio Browser");
    h.click(link);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(receiver.opened, QList<QUrl>({QUrl("https://www.radio-browser.info")}));
}

TEST_F(RadioViewTest, StudioWindowLoadsPopularStationsWhenTheRadioPageIsFirstShown) {
    primaryDirectory.answer(page(2));
    // Begin on another page, so that the radio page has not yet been shown when the absence of
    // requests is checked.
    h.delegate().showWindow(WorkspacePage::Playlist);
    QQuickView* window = h.delegate().mainWindow();
    ASSERT_TRUE(window && QTest::qWaitForWindowExposed(window));
    auto* windowDirectory = window->rootObject()->property("stationDirectory").value<StationDirectory*>();
    ASSERT_NE(windowDirectory, nullptr);
    // Gives an early load time to show itself; without the wait the two checks below could pass
    // too soon.
    QTest::qWait(50);
    EXPECT_FALSE(windowDirectory->loading());
    EXPECT_TRUE(primary.requests().isEmpty());

    h.delegate().selection().setPage(WorkspacePage::Radio);
    // Waits for the stations themselves, because `loading()` may still be false just after the
    // page change.
    ASSERT_TRUE(QTest::qWaitFor([&] { return windowDirectory->stations().size() == 2; }, 20000));
    EXPECT_EQ(windowDirectory->message(), "2 stations loaded");
    EXPECT_EQ(targets(), QList<QByteArray>({kSearch + "0"}));

    // Away and back, and the window closed and opened again: the list stays, nothing is asked again.
    h.delegate().selection().setPage(WorkspacePage::Settings);
    h.delegate().selection().setPage(WorkspacePage::Radio);
    window->close();
    h.delegate().showWindow();
    QTest::qWait(50);
    EXPECT_EQ(primary.requests().size(), 1);
    EXPECT_EQ(windowDirectory->stations().size(), 2);
}

// A stereo Ogg Vorbis tone, the body of the local live stream.
QByteArray oggTone(const QString& path, double seconds) {
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 2;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file) return {};
    const auto frames = static_cast<sf_count_t>(seconds * info.samplerate);
    // Two interleaved floats per frame: 8 seconds at 22050 Hz is 176400 frames and 352800 samples.
    std::vector<float> samples(size_t(frames) * 2);
    for (sf_count_t i = 0; i < frames; ++i)
        samples[size_t(i) * 2] = samples[size_t(i) * 2 + 1] =
            static_cast<float>(0.25 * std::sin(2 * M_PI * 330 * double(i) / info.samplerate));
    // Keep the result and close the file in either case; the encoded data is complete only after a
    // successful `sf_close`.
    const bool written = sf_writef_float(file, samples.data(), frames) == frames;
    if (sf_close(file) != 0 || !written) return {};
    QFile made(path);
    return made.open(QIODevice::ReadOnly) ? made.readAll() : QByteArray();
}

TEST_F(RadioViewTest, StationRowPlaysThroughTheRealBackend) {
    // Declared first, so the daemon outlives the player and its backend.
    std::unique_ptr<PipeWireFixture> daemon = PipeWireFixture::start({.wireplumber = true, .pulse = true});
    auto backend = std::make_unique<MediaPlayerBackend>();
    AudioPlayer player(std::move(backend), h.dialogs);

    QTemporaryDir files;
    const QByteArray tone = oggTone(files.filePath(QStringLiteral("live.ogg")), 8);
    // An empty tone would also make the stream's wrap-around below divide by zero.
    ASSERT_FALSE(tone.isEmpty());
    LocalHttpsServer streams;
    streams.setHandler([tone](const HttpRequest& request) {
        if (request.target != "/live.ogg") return HttpResponse(404, "not found");
        HttpResponse response(200, {}, {{"Content-Type", "audio/ogg"}});
        // Each request gets its own position and starts at the beginning of the tone. The shared
        // pointer keeps that position common to all copies of the callback.
        auto offset = std::make_shared<qsizetype>(0);
        response.stream = [tone, offset] {
            // Serves the tone in a loop without end. With 40000 bytes the chunks would be 16384,
            // 16384 and 7232; the offset then wraps to 0, so no chunk is ever empty.
            const QByteArray chunk = tone.mid(*offset, 16 * 1024);
            *offset = (*offset + chunk.size()) % tone.size();
            return chunk;
        };
        return response;
    });
    // The player follows the address's redirects through Qt Network first,
    // then GStreamer opens it: both trust the server.
    streams.trustInThisProcess();
    ASSERT_TRUE(trustCertificateInGStreamerSources(streams.certificateFile()));
    primaryDirectory.answer(page(QJsonArray{
        station("local", "Local Test FM", "", "test", "https://" + streams.authority() + "/live.ogg")}));

    ASSERT_NE(showPage(player), nullptr);
    ASSERT_TRUE(finished());
    h.click(row(0));
    EXPECT_EQ(player.title(), "Local Test FM");
    // Requires elapsed time beyond one second as well as the status, so the stream must really
    // advance. On failure the daemon's logs are printed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.status() == "Playing" && player.elapsed() > 1.0; }, 20000))
        << player.status().toStdString() << " at " << player.elapsed() << "\n" << daemon->logs();
    // A live stream has no known length, reported as 0, and a station is not a playlist track.
    EXPECT_EQ(player.duration(), 0);
    EXPECT_EQ(player.currentTrack(), std::nullopt);
    EXPECT_EQ(streams.requests().first().target, QByteArray("/live.ogg"));
    // Our own stream plays on the daemon's sink.
    EXPECT_TRUE(daemon->waitUntil([&] { return !daemon->nodeNames("Stream/Output/Audio").empty(); }));
    // Stop before leaving: `streams` is declared after `player` and is therefore destroyed before
    // it.
    player.stop();
}

}  // namespace
}  // namespace veltrane::testing
