// SPDX-License-Identifier: GPL-3.0-or-later
// The Applications page over the real model: rows come and go as
// applications start and stop playing, the switches and the mode write the
// stored choice, a remembered application that no longer plays can be
// forgotten, and with nothing to list the page says so.
#include <gtest/gtest.h>

#include <QQuickView>
#include <QTest>

#include "application_choices.h"
#include "preferences.h"
#include "view_harness.h"

namespace veltrane::testing {
namespace {

// The identity is what choices are stored under and rows are found by; the name is only what the
// page shows.
PlayingApplication playing(const char* identity, const char* name, uint32_t streams = 1) {
    PlayingApplication application;
    application.identity = identity;
    application.name = name;
    application.streams = streams;
    return application;
}

// Each test builds its own ViewHarness instead of sharing a member, so a test can store a record
// before the model first reads it. The stored choice is removed on both sides of a test, since it
// outlives the harness.
class ApplicationsPageTest : public ::testing::Test {
protected:
    void SetUp() override { Preferences().remove(ApplicationChoices::key()); }
    void TearDown() override { Preferences().remove(ApplicationChoices::key()); }

    // The default size is a small window, which makes the check for cut texts meaningful. A failed
    // assertion leaves only this helper, not the test that called it.
    void open(ViewHarness& h, QSize size = {760, 540}) {
        h.delegate().showWindow(WorkspacePage::Applications);
        QQuickView* window = h.delegate().mainWindow();
        ASSERT_NE(window, nullptr);
        window->resize(size);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        settle(h);
    }

    // Call it after open(), since it needs the main window. The first pass lets model changes
    // reach the scene, the second handles what drawing the frame set off.
    void settle(ViewHarness& h) {
        h.settle();
        (void)h.delegate().mainWindow()->grabWindow();  // layouts settle with a frame
        h.settle();
    }

    // Null when the application has no row, which is how the tests check that a row is gone.
    QQuickItem* row(ViewHarness& h, const QString& identity) {
        return h.find(QStringLiteral("applicationRow_") + identity);
    }
    // Searches inside one row, because rows repeat the same object names: "processSwitch" exists
    // once per application.
    QQuickItem* inRow(ViewHarness& h, const QString& identity, const char* name) {
        QQuickItem* found = row(h, identity);
        return found ? ViewHarness::find(found, QString::fromLatin1(name)) : nullptr;
    }

    // Reads through a new Preferences object, so it reports what was written and not what the
    // page's model holds. Empty when there is no usable record.
    std::optional<ApplicationChoices> stored() { return ApplicationChoices::read(Preferences()); }
};

TEST_F(ApplicationsPageTest, RowsComeAndGoAsApplicationsPlayAndTheEmptyPageSaysSo) {
    ViewHarness h;
    open(h);
    EXPECT_EQ(h.find("mainView")->property("navigationTitle").toString(), "Applications");
    QQuickItem* page = h.find("applicationsView");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(ViewHarness::text(ViewHarness::find(page, "pageTitle")), "Applications");
    EXPECT_EQ(ViewHarness::text(ViewHarness::find(page, "pageSubtitle")), "Choose which applications Veltrane processes.");
    EXPECT_EQ(ViewHarness::text(h.find("exceptMode")), "Every application except those switched off");
    EXPECT_EQ(ViewHarness::text(h.find("onlyMode")), "Only the applications switched on");
    EXPECT_TRUE(h.find("exceptMode")->property("checked").toBool());
    EXPECT_TRUE(h.find("noApplications")->isVisible());
    EXPECT_EQ(ViewHarness::text(h.find("noApplicationsTitle")), "No application is playing.");

    // Given in reverse order of name, so the position check further down shows that the page
    // sorts. Firefox has two streams but is looked up as a single row.
    h.hardware->setPlayingApplications({playing("mpv", "mpv Media Player"), playing("firefox", "Firefox", 2)});
    settle(h);
    EXPECT_FALSE(h.find("noApplications")->isVisible());
    ASSERT_NE(row(h, "firefox"), nullptr);
    EXPECT_EQ(ViewHarness::text(inRow(h, "firefox", "applicationName")), "Firefox");
    EXPECT_EQ(ViewHarness::text(inRow(h, "firefox", "applicationState")), "Playing");
    QQuickItem* process = inRow(h, "firefox", "processSwitch");
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(ViewHarness::text(process), "Process");
    // The visible label is the same in each row, so the accessible name has to add the
    // application.
    EXPECT_EQ(ViewHarness::accessibleName(process), "Process Firefox");
    EXPECT_TRUE(process->property("checked").toBool());
    // No icon theme names either: the neutral symbol stands in.
    EXPECT_TRUE(inRow(h, "firefox", "applicationSymbol")->isVisible());
    // By name.
    EXPECT_LT(row(h, "firefox")->y(), row(h, "mpv")->y());
    EXPECT_EQ(ViewHarness::cutTexts(page, false), QStringList());

    // No choice was stored for Firefox, so its row goes as soon as it stops playing; an
    // application named in a choice keeps its row, as the next test shows.
    h.hardware->setPlayingApplications({playing("mpv", "mpv Media Player")});
    settle(h);
    EXPECT_EQ(row(h, "firefox"), nullptr);
    ASSERT_NE(row(h, "mpv"), nullptr);
    h.hardware->setPlayingApplications({});
    settle(h);
    EXPECT_EQ(row(h, "mpv"), nullptr);
    EXPECT_TRUE(h.find("noApplications")->isVisible());
    EXPECT_FALSE(stored());  // looking is no choice: nothing was stored
}

TEST_F(ApplicationsPageTest, SwitchesAndModesWriteTheStoredChoiceAndARemovedApplicationCanBeForgotten) {
    ViewHarness h;
    open(h);
    // Identity and name differ here, which shows that the choice is stored under the identity.
    h.hardware->setPlayingApplications({playing("org.example.Call", "Call"), playing("mpv", "mpv Media Player")});
    settle(h);
    h.click(inRow(h, "org.example.Call", "processSwitch"));
    settle(h);
    ASSERT_TRUE(stored());
    // One click has to arrive in three places: the stored record, the model's rule and the rule
    // handed to the audio side.
    EXPECT_EQ(stored()->excluded, QSet<QString>{"org.example.Call"});
    EXPECT_FALSE(h.route().applications()->choices().rule().processes("org.example.Call"));
    EXPECT_EQ(h.hardware->applicationRule().excluded, std::set<std::string>{"org.example.Call"});
    EXPECT_FALSE(inRow(h, "org.example.Call", "processSwitch")->property("checked").toBool());
    // Playing: nothing to forget yet.
    EXPECT_FALSE(inRow(h, "org.example.Call", "applicationOptionsButton")->isVisible());

    h.click(h.find("onlyMode"));
    settle(h);
    EXPECT_EQ(stored()->mode, ProcessingMode::Only);
    EXPECT_EQ(h.route().applications()->mode(), "only");
    // mpv was processed a moment ago, but nothing has been included yet, so the new mode turns it
    // off.
    EXPECT_FALSE(inRow(h, "mpv", "processSwitch")->property("checked").toBool());
    h.click(inRow(h, "mpv", "processSwitch"));
    settle(h);
    EXPECT_EQ(stored()->included, QSet<QString>{"mpv"});
    EXPECT_TRUE(inRow(h, "mpv", "processSwitch")->property("checked").toBool());
    // Each mode has its own set, and switching keeps both: the call is still excluded and mpv
    // still included after the return to this mode.
    h.click(h.find("exceptMode"));
    settle(h);
    EXPECT_EQ(stored()->mode, ProcessingMode::Except);

    // The call ends: it stays as a remembered row under its name, and can go.
    h.hardware->setPlayingApplications({playing("mpv", "mpv Media Player")});
    settle(h);
    // The stored exclusion keeps this row alive, and the name seen while it played is still shown
    // instead of the identity.
    ASSERT_NE(row(h, "org.example.Call"), nullptr);
    EXPECT_EQ(ViewHarness::text(inRow(h, "org.example.Call", "applicationName")), "Call");
    EXPECT_EQ(ViewHarness::text(inRow(h, "org.example.Call", "applicationState")), "Not playing");
    QQuickItem* options = inRow(h, "org.example.Call", "applicationOptionsButton");
    ASSERT_TRUE(options->isVisible());
    EXPECT_EQ(ViewHarness::accessibleName(options), "Options for Call");
    h.click(options);
    settle(h);
    QQuickItem* forget = h.find("forgetItem");
    ASSERT_NE(forget, nullptr);
    EXPECT_EQ(ViewHarness::text(forget), "Forget");
    h.click(forget);
    settle(h);
    EXPECT_EQ(row(h, "org.example.Call"), nullptr);
    EXPECT_FALSE(stored()->excluded.contains("org.example.Call"));
    // Forgetting removes one identity and leaves the other application's choice alone.
    EXPECT_EQ(stored()->included, QSet<QString>{"mpv"});
}

TEST_F(ApplicationsPageTest, AStoredChoiceThatIsNotAListOfNamesIsIgnoredOnceAndReplacedOnlyByAChange) {
    // "excluded" holds a string where a list is required. The whole record is then ignored, so the
    // rule admits every application, including the one named here.
    Preferences().setData(ApplicationChoices::key(), R"({"mode":"except","excluded":"org.example.Call","included":[]})");
    int warnings = 0;
    // A Qt message handler is a plain function pointer, so the lambda cannot capture the counter
    // and reaches it through this static. It is set anew on each run because a static initializer
    // runs only once.
    static int* counted = nullptr;
    counted = &warnings;
    // Counts only warnings that name the record's key. Messages are not passed on to the previous
    // handler while this one is installed.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtWarningMsg && text.contains(ApplicationChoices::key())) ++*counted;
    });
    {
        ViewHarness h;
        open(h);
        EXPECT_TRUE(h.route().applications()->choices().rule().admitsAll());
        // Another record written meanwhile wakes the watch: no second warning.
        Preferences().setText(QStringLiteral("veltrane.test-other-record"), QStringLiteral("x"));
        // Reads the same bad record again on purpose; the count of one at the end proves that the
        // repeat stays silent.
        h.route().applications()->reload();
        // Reading must leave the bytes as they were. Only the click below, a real change, may
        // replace them.
        EXPECT_EQ(Preferences().data(ApplicationChoices::key()),
                  QByteArray(R"({"mode":"except","excluded":"org.example.Call","included":[]})"));
        h.hardware->setPlayingApplications({playing("mpv", "mpv Media Player")});
        settle(h);
        h.click(inRow(h, "mpv", "processSwitch"));
        settle(h);
    }
    // The harness is already destroyed here, so warnings from its teardown were counted too.
    qInstallMessageHandler(previous);
    Preferences().remove(QStringLiteral("veltrane.test-other-record"));
    EXPECT_EQ(warnings, 1);
    ASSERT_TRUE(stored());
    // Just mpv: nothing from the ignored record was carried over into the new one.
    EXPECT_EQ(stored()->excluded, QSet<QString>{"mpv"});
}

TEST_F(ApplicationsPageTest, AChoiceAnotherProcessStoresIsTakenUpAtOnce) {
    ViewHarness h;
    h.hardware->setPlayingApplications({playing("mpv", "mpv Media Player")});
    open(h);
    // A separate choice written through its own Preferences object plays the other process; the
    // page's model is not told directly.
    ApplicationChoices other;
    other.exclude(QStringLiteral("mpv"));
    Preferences preferences;
    other.write(preferences);
    // The change arrives through the event loop, so the test has to keep it turning for up to 3 s.
    // The audio rule is awaited first, then the switch on the page is compared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.hardware->applicationRule().processes("mpv"); }, 3000));
    settle(h);
    EXPECT_FALSE(inRow(h, "mpv", "processSwitch")->property("checked").toBool());
}

}  // namespace
}  // namespace veltrane::testing
