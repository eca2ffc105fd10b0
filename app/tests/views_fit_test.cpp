// SPDX-License-Identifier: GPL-3.0-or-later
// The panel and every page of the studio window at its smallest size hold
// their texts whatever the desktop's font size and in every language of the
// catalogues: nothing elided, wider than its item or outside the view.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFont>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include "application_choices.h"
#include "preferences.h"
#include "sound_profile_library.h"
#include "station_cache.h"
#include "station_directory.h"
#include "translations.h"
#include "view_harness.h"

namespace veltrane::testing {
namespace {

struct Desktop {
    const char* name;
    qreal points;          // the application font's size
    const char* language;  // the catalogue installed, "en" for none
};

void PrintTo(const Desktop& d, std::ostream* out) { *out << d.name; }

// By page value.
const char* const kPages[] = {"soundPage",    "playlistPage", "radioPage",
                             "settingsPage", "helpPage",     "applicationsPage"};

class ViewsFitTest : public ::testing::TestWithParam<Desktop> {
protected:
    void SetUp() override {
        saved_ = QApplication::font();
        QFont font(QStringLiteral("Noto Sans"));
        font.setPointSizeF(GetParam().points);
        QApplication::setFont(font);
        ASSERT_EQ(Translations::install({QString::fromLatin1(GetParam().language)}), QString::fromLatin1(GetParam().language));
        Preferences prefs;
        prefs.remove(StationDirectory::cacheKey);
        StationCacheFile::remove();
        // Nothing here may reach the real directory: its failure shows instead.
        prefs.setText(StationDirectory::primaryHostKey, QStringLiteral("127.0.0.1:9"));
        prefs.setText(StationDirectory::fallbackHostKey, QStringLiteral("127.0.0.1:9"));
    }
    void TearDown() override {
        QApplication::setFont(saved_);
        Translations::install({});
        Preferences().remove(ApplicationChoices::key());
    }
    // `english` as the shown language has it.
    static QString inLanguage(const char* context, const char* english) {
        return QCoreApplication::translate(context, english);
    }
    bool translated() const { return qstrcmp(GetParam().language, "en") != 0; }

    // Every case of the route and the lists at their fullest: passthrough,
    // a preset, two profiles one assigned, three tracks one playing.
    void fill(ViewHarness& h) {
        ASSERT_TRUE(h.reachPassthrough());
        h.route().choosePreset(QStringLiteral("Rock"));
        SoundProfileLibrary& library = *h.route().profiles();
        library.save(h.route().profile(QStringLiteral("Evening music")));
        library.save(h.route().profile(QStringLiteral("Podcasts")));
        library.assign(library.profiles().first(), h.route().outputUID());
        h.dialogs->answer(QStringList{QStringLiteral("/music/Morning Light.flac"), QStringLiteral("/music/Slow Rivers.mp3"),
                                      QStringLiteral("/music/Tide.ogg")});
        h.player().chooseFile();
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.player().playlist().size() == 3; }, 2000));
        h.player().play(h.player().playlist().at(1));
        h.backend->setDuration(254);
        h.backend->setItemStatus(PlayerBackend::ItemStatus::Ready);
        h.backend->tick();
        PlayingApplication call;
        call.identity = "org.example.Call";
        call.name = "Call";
        call.streams = 1;
        h.hardware->setPlayingApplications({call});
        h.route().applications()->setProcessed(QStringLiteral("org.example.Call"), false);
        h.settle();
    }

    // `cut` without the sidebar's elided row titles that their rows give whole.
    static QStringList withoutElidedRowTitles(ViewHarness& h, QStringList cut) {
        for (int page = 0; page < int(std::size(kPages)); ++page) {
            QQuickItem* row = h.find(QStringLiteral("sidebarRow%1").arg(page));
            QQuickItem* title = h.find(QStringLiteral("sidebarRowTitle%1").arg(page));
            if (!row || !title || !title->property("truncated").toBool()) continue;
            const QString whole = ViewHarness::text(title);
            const QString tip = QQmlProperty::read(row, QStringLiteral("ToolTip.text"), qmlContext(row)).toString();
            QAccessibleInterface* access = QAccessible::queryAccessibleInterface(row);
            if (tip != whole || !access || access->text(QAccessible::Name) != whole) continue;
            cut.removeAll(title->objectName() + QStringLiteral(" '") + whole + QStringLiteral("': truncated"));
        }
        return cut;
    }

    QFont saved_;
};

TEST_P(ViewsFitTest, PanelHoldsItsTexts) {
    ViewHarness h;
    fill(h);
    QQuickItem* panel = h.show(QStringLiteral("RouteMenu"), h.panelModels());
    ASSERT_NE(panel, nullptr);
    (void)h.grab();
    h.settle();
    EXPECT_EQ(ViewHarness::cutTexts(panel, true), QStringList());
    // In the language asked for.
    const QString open = ViewHarness::text(h.find(QStringLiteral("openStudioButton")));
    EXPECT_EQ(open, inLanguage("RouteMenu", "Open Studio"));
    if (translated()) {
        EXPECT_NE(open, QStringLiteral("Open Studio"));
    }
    EXPECT_EQ(ViewHarness::text(h.find(QStringLiteral("status"))), inLanguage("AudioRoute", "Passthrough · effects active"));
    // Its menus, opened, hold their entries whole too.
    for (const char* button : {"releaseMenu", "presetMenu"}) {
        SCOPED_TRACE(button);
        auto* menu = h.find(QString::fromLatin1(button))->property("menu").value<QObject*>();
        ASSERT_NE(menu, nullptr);
        QMetaObject::invokeMethod(menu, "open");
        h.settle();
        (void)h.grab();
        auto* list = menu->property("contentItem").value<QQuickItem*>();
        ASSERT_TRUE(list && list->parentItem());
        EXPECT_EQ(ViewHarness::cutTexts(list->parentItem(), false), QStringList());
        QMetaObject::invokeMethod(menu, "close");
        h.settle();
    }
}

TEST_P(ViewsFitTest, EveryPageHoldsItsTextsInTheSmallestWindow) {
    ViewHarness h;
    fill(h);
    // Without a tray the sidebar holds "Quit Veltrane" too.
    h.delegate().setQuitOffered(true);
    for (int page = 0; page < int(std::size(kPages)); ++page) {
        SCOPED_TRACE(kPages[page]);
        h.delegate().showWindow(WorkspacePage::Page(page));
        QQuickView* window = h.delegate().mainWindow();
        ASSERT_NE(window, nullptr);
        window->resize(760, 540);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        h.settle();
        for (const char* group : {"profilesGroup", "diagnosticsGroup"})
            if (QQuickItem* g = h.find(group)) g->setProperty("expanded", true);
        // The directory's first load over: its failure is what the radio page says.
        auto* directory = window->rootObject()->property("stationDirectory").value<QObject*>();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !directory->property("loading").toBool(); }, 5000));
        (void)window->grabWindow();
        h.settle();
        (void)window->grabWindow();
        QQuickItem* slot = h.find(kPages[page]);
        ASSERT_NE(slot, nullptr);
        auto* shown = slot->property("item").value<QQuickItem*>();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(ViewHarness::cutTexts(shown, false), QStringList());
        // The sidebar and the playback bar too; the sidebar keeps to its
        // ideal 185 in the smallest window, eliding a row's title only where
        // the row gives the whole title as its tooltip and its accessible name.
        EXPECT_EQ(withoutElidedRowTitles(h, ViewHarness::cutTexts(window->contentItem(), false)), QStringList());
        EXPECT_LE(h.find(QStringLiteral("sidebar"))->width(), 185);
        // Rows that wrap for a large font keep their one line at the smaller sizes.
        if (page == WorkspacePage::Sound && GetParam().points < 10) {
            const auto middle = [&](const char* name) {
                QQuickItem* item = h.find(name);
                return item->mapToScene(QPointF(0, item->height() / 2)).y();
            };
            EXPECT_NEAR(middle("captureBButton"), middle("captureAButton"), 1);
            EXPECT_NEAR(middle("importButton"), middle("profileNameField"), 1);
            EXPECT_EQ(h.find("studioTitle")->property("lineCount").toInt(), 1);
        }
        const QString title = WorkspacePage::title(WorkspacePage::Page(page));
        EXPECT_EQ(ViewHarness::text(h.find(QStringLiteral("sidebarRow%1").arg(page))),
                  inLanguage("WorkspacePage", title.toUtf8().constData()));
        if (translated() && page == WorkspacePage::Settings) {
            EXPECT_NE(ViewHarness::text(h.find(QStringLiteral("pageTitle"))), title);
        }
    }
}

TEST_P(ViewsFitTest, TextsFollowTheDesktopsFontSize) {
    ViewHarness h;
    h.show(QStringLiteral("SettingsPage"), {{QStringLiteral("route"), QVariant::fromValue<QObject*>(&h.route())}},
           QSize(700, 400));
    QQuickItem* title = h.find(QStringLiteral("pageTitle"));
    QQuickItem* subtitle = h.find(QStringLiteral("pageSubtitle"));
    ASSERT_TRUE(title && subtitle);
    const qreal points = GetParam().points;
    EXPECT_DOUBLE_EQ(subtitle->property("font").value<QFont>().pointSizeF(), points);
    EXPECT_DOUBLE_EQ(title->property("font").value<QFont>().pointSizeF(), 2 * points);
}

// 9.75 points are the 13 pixels the layout is drawn for.
INSTANTIATE_TEST_SUITE_P(FontSizesAndLanguages, ViewsFitTest,
                         ::testing::Values(Desktop{"Font8pt", 8, "en"}, Desktop{"Font14pt", 14, "en"},
                                           Desktop{"German", 9.75, "de_DE"}, Desktop{"French", 9.75, "fr_FR"},
                                           Desktop{"Spanish", 9.75, "es_ES"}, Desktop{"German8pt", 8, "de_DE"},
                                           Desktop{"German14pt", 14, "de_DE"}, Desktop{"French8pt", 8, "fr_FR"},
                                           Desktop{"French14pt", 14, "fr_FR"}, Desktop{"Spanish8pt", 8, "es_ES"},
                                           Desktop{"Spanish14pt", 14, "es_ES"}),
                         [](const ::testing::TestParamInfo<Desktop>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltrane::testing
