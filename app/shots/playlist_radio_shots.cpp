// SPDX-License-Identifier: GPL-3.0-or-later
// The playlist page (empty, and three entries with the second playing) and
// the radio page with a list loaded from a local directory server, at the
// studio window's minimum and default sizes.
#include "shots.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cstdio>
#include <iterator>

#include "local_https_server.h"
#include "preferences.h"
#include "station_cache.h"
#include "station_directory.h"

namespace veltrane::shots {
namespace {

// Stages both pages without a real directory service or media playback. For the radio,
// directoryServer() builds one page of stations in memory, showLoadedRadio() points the stored
// host settings at it, and the StationDirectory of the studio window then fetches from there. For
// the playlist, a prepared dialog answer supplies the files and the harness's backend is given the
// playing state by hand. The scenes are registered by the initialiser of the constant at the end,
// and the radio ones share this one server.
testing::LocalHttpsServer* server = nullptr;

// Serves one page of stations, as a Radio Browser server would. It stops
// while the application still exists (its thread needs the event system).
testing::LocalHttpsServer& directoryServer() {
    if (!server) {
        server = new testing::LocalHttpsServer;
        // qAddPostRoutine() takes a plain function pointer, so the lambda can capture nothing and
        // reaches the server through the namespace's variable.
        qAddPostRoutine([] {
            delete server;
            server = nullptr;
        });
        testing::LocalHttpsServer* made = server;
        struct Listed { const char* name; const char* country; const char* tags; };
        // Among ordinary entries are the awkward ones: no country, no tags, neither of them, many
        // tags, and a name containing markup characters.
        const Listed listed[] = {
            {"Harbour Jazz Radio", "Norway", "jazz,smooth jazz"},
            {"Radio Meridian", "Italy", "news,talk,culture"},
            {"Deep Forest Ambient", "", "ambient,chillout,downtempo,sleep,nature sounds"},
            {"Classic FM Lisboa", "Portugal", ""},
            {"Northern Lights Folk", "Iceland", "folk"},
            {"Metro Beats 24/7", "Germany", "electronic,house,techno"},
            {"Station <b>Bold</b> & Co", "Canada", "pop"},
            {"Cumbia del Valle", "Colombia", "cumbia,latin"},
            {"Nightshift Talk", "", ""},
            {"Sakura City Pop", "Japan", "city pop,80s,j-pop"},
        };
        const char* countries[] = {"France", "Brazil", "Kenya", "Australia", ""};
        // A full page, so "Load More" shows.
        QJsonArray page;
        // The first ten stations come from `listed`, the rest are generated. For n = 10 the entry
        // is listed[9]; for n = 11 it is "Community Radio 11" from countries[1], Brazil. Each n
        // that leaves 4 when divided by 5, such as 14, gets the empty country.
        for (int n = 1; n <= StationDirectory::pageSize; ++n) {
            const QString number = QString::number(n);
            const bool named = n <= int(std::size(listed));
            // The null name of a generated station is never read: the object below takes s.name
            // only when `named` is true.
            const Listed s = named ? listed[n - 1] : Listed{nullptr, countries[n % 5], "community"};
            page.append(QJsonObject{
                {"stationuuid", QStringLiteral("shot-station-") + number},
                {"name", named ? QString::fromUtf8(s.name) : QStringLiteral("Community Radio ") + number},
                {"country", QString::fromUtf8(s.country)},
                {"tags", QString::fromUtf8(s.tags)},
                {"url_resolved", QStringLiteral("https://streams.example/") + number}});
        }
        const QByteArray body = QJsonDocument(page).toJson(QJsonDocument::Compact);
        made->setHandler([body](const testing::HttpRequest& request) {
            // A search by name stays in flight, to show the page while it loads.
            if (request.target.contains("&name=")) {
                testing::HttpResponse pending;
                pending.hang = true;
                return pending;
            }
            // Any other request gets this same page whatever its target, so other filters do not
            // change the list.
            return testing::HttpResponse(200, body, {{"Content-Type", "application/json"}});
        });
        made->trustInThisProcess();
    }
    return *server;
}

// Scrolls the studio window's page to its end.
void scrollToEnd(testing::ViewHarness& h) {
    for (QQuickItem* item : h.delegate().mainWindow()->contentItem()->findChildren<QQuickItem*>()) {
        // Compared by class name because QQuickFlickable is not part of Qt's public C++ interface.
        if (!item->inherits("QQuickFlickable")) continue;
        // The furthest offset that still fills the view: content 1200 high in a view of 540 ends
        // at 660. Content shorter than its view gives a negative number and is left where it is.
        const double end = item->property("contentHeight").toDouble() - item->height();
        if (end > 0) item->setProperty("contentY", end);
    }
    QTest::qWait(50);
}

void showLoadedRadio(testing::ViewHarness& h, QSize size) {
    Preferences preferences;
    // Cache and hosts are settled before the window is shown, so that the list comes from the
    // local server and not from an earlier run. Both host settings name that server, so the
    // fallback stays local too.
    preferences.remove(StationDirectory::cacheKey);
    StationCacheFile::remove();
    preferences.setText(StationDirectory::primaryHostKey, directoryServer().authority());
    preferences.setText(StationDirectory::fallbackHostKey, directoryServer().authority());
    showStudio(h, size, WorkspacePage::Radio);
    auto* directory = h.delegate().mainWindow()->rootObject()->property("stationDirectory").value<StationDirectory*>();
    // Waits up to 10 seconds for a list that is both filled and no longer loading. A failure is
    // only reported on standard error; the scene goes on with whatever the page shows.
    if (!directory || !QTest::qWaitFor([&] { return !directory->stations().isEmpty() && !directory->loading(); }, 10000))
        std::fprintf(stderr, "veltrane-shots: the directory did not load\n");
}

void addThreeFiles(testing::ViewHarness& h) {
    // The answer is set before chooseFile() asks for it.
    h.dialogs->answer(QStringList{QStringLiteral("/home/user/Music/Morning Light.flac"),
                                  QStringLiteral("/home/user/Music/Harbour Lights (Live at the Old Theatre, 1998).ogg"),
                                  QStringLiteral("/home/user/Music/Slow Rivers.mp3")});
    h.player().chooseFile();
    if (!QTest::qWaitFor([&] { return h.player().playlist().size() == 3; }, 2000))
        std::fprintf(stderr, "veltrane-shots: the files were not added\n");
}

// Needs at least two playlist entries, so addThreeFiles() comes first. The backend is put at 83 of
// 254 seconds, 1:23 of 4:14, which is about a third of the way through.
void playSecond(testing::ViewHarness& h) {
    h.player().play(h.player().playlist().at(1));
    h.backend->setDuration(254);
    h.backend->setCurrentTime(83);
    h.backend->setItemStatus(PlayerBackend::ItemStatus::Ready);
    h.backend->tick();
}

const bool playlistRadioScenes = [] {
    for (QSize size : kStudioSizes) {
        const QString suffix = sizeSuffix(size);
        add({QStringLiteral("playlist-empty") + suffix,
             [size](testing::ViewHarness& h) { showStudio(h, size, WorkspacePage::Playlist); }, true});
        add({QStringLiteral("playlist-three-one-playing") + suffix,
             [size](testing::ViewHarness& h) {
                 // The playlist is filled and playing before the window appears.
                 addThreeFiles(h);
                 playSecond(h);
                 showStudio(h, size, WorkspacePage::Playlist);
             },
             true});
        add({QStringLiteral("radio-loaded") + suffix,
             [size](testing::ViewHarness& h) { showLoadedRadio(h, size); }, true});
        add({QStringLiteral("radio-loaded-end") + suffix,
             [size](testing::ViewHarness& h) {
                 showLoadedRadio(h, size);
                 scrollToEnd(h);
             },
             true});
    }
    add({QStringLiteral("radio-searching-960x700"),
         [](testing::ViewHarness& h) {
             // The list is loaded first, by a request without a name, which the server answers.
             // The search below carries a name, so it is left hanging.
             showLoadedRadio(h, QSize(960, 700));
             auto* directory =
                 h.delegate().mainWindow()->rootObject()->property("stationDirectory").value<StationDirectory*>();
             directory->setName(QStringLiteral("jazz"));
             directory->setCountry(QStringLiteral("Norway"));
             directory->search();
             // A fixed wait, because this search never finishes and offers no end to wait for.
             QTest::qWait(100);
         },
         true});
    return true;
}();

}  // namespace
}  // namespace veltrane::shots
