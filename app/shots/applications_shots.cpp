// SPDX-License-Identifier: GPL-3.0-or-later
// The Applications page at the minimum and default sizes: with applications
// playing and remembered, with nothing to list, and with long names.
#include "shots.h"

#include "preferences.h"
#include "processed_applications.h"

namespace veltrane::shots {
namespace {

// Registers the page's scenes from the initialiser of a constant, so they are added while static
// objects are set up, with no call from elsewhere. Each scene is a function over the harness: it
// clears the stored choices through fresh(), sets its own on the route's ProcessedApplications,
// tells the harness's hardware what is playing, and shows the studio window last.
PlayingApplication playing(const char* identity, const char* name, uint32_t streams = 1) {
    PlayingApplication application;
    application.identity = identity;
    application.name = name;
    application.streams = streams;
    application.processed = true;
    return application;
}

// The tool's scenes share one settings file: each of these starts from no choice.
ProcessedApplications& fresh(testing::ViewHarness& h) {
    // The stored choices go before reload(); the other way round, the model would read the
    // previous scene's choices again.
    Preferences().remove(ApplicationChoices::key());
    h.route().applications()->reload();
    return *h.route().applications();
}

// Covers three kinds of entry: Firefox and mpv play with no choice made, Call plays and is
// switched off, and quakespasm is switched off without playing, so only its choice is remembered.
void stageApplications(testing::ViewHarness& h) {
    ProcessedApplications& applications = fresh(h);
    applications.setProcessed(QStringLiteral("org.example.Call"), false);
    applications.setProcessed(QStringLiteral("quakespasm"), false);
    h.hardware->setPlayingApplications({playing("firefox", "Firefox", 2), playing("org.example.Call", "Call"),
                             playing("mpv", "mpv Media Player")});
}

const bool applicationsScenes = [] {
    for (QSize size : kStudioSizes) {
        const QString suffix = sizeSuffix(size);
        // The scenes capture `size` by value, because the loop variable is gone once the loop
        // moves on.
        add({QStringLiteral("studio-applications") + suffix,
             [size](testing::ViewHarness& h) {
                 stageApplications(h);
                 showStudio(h, size, WorkspacePage::Applications);
             },
             true});
        add({QStringLiteral("studio-applications-empty") + suffix,
             [size](testing::ViewHarness& h) {
                 fresh(h);
                 showStudio(h, size, WorkspacePage::Applications);
             },
             true});
    }
    add({QStringLiteral("studio-applications-only-760x540"),
         [](testing::ViewHarness& h) {
             // Has to come before the choice for mpv: the fresh() inside it would drop a choice
             // made earlier.
             stageApplications(h);
             h.route().applications()->setMode(QStringLiteral("only"));
             h.route().applications()->setProcessed(QStringLiteral("mpv"), true);
             showStudio(h, QSize(760, 540), WorkspacePage::Applications);
         },
         true});
    add({QStringLiteral("studio-applications-long-names-760x540"),
         [](testing::ViewHarness& h) {
             ProcessedApplications& applications = fresh(h);
             // This one is not playing, so it has an identity but no name. Of the two playing
             // ones, the first has a long name of its own and the second repeats its identity as
             // its name.
             applications.setProcessed(QStringLiteral("com.example.AVeryLongSandboxedApplicationIdentifierThatGoesOn"),
                                       false);
             h.hardware->setPlayingApplications(
                 {playing("org.example.Conference",
                          "Conference Call With The Whole Department About The Quarterly Numbers And More"),
                  playing("a-binary-with-a-remarkably-long-name-that-nobody-would-type",
                          "a-binary-with-a-remarkably-long-name-that-nobody-would-type")});
             showStudio(h, QSize(760, 540), WorkspacePage::Applications);
         },
         true});
    return true;
}();

}  // namespace
}  // namespace veltrane::shots
