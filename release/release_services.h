// SPDX-License-Identifier: GPL-3.0-or-later
// Tells the user about new builds and helps them send feedback. It checks
// the maker's release feed once at launch and every six hours while
// automatic checks are on, and whenever the user asks; a newer build is
// offered in a modal alert. Lives on the GUI thread for the whole run.
#pragma once

#include "alerts.h"
#include "bundle_info.h"
#include "pasteboard.h"
#include "preferences.h"
#include "release_feed.h"
#include "workspace.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <optional>

namespace veltrane {

class ReleaseServices : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)
    Q_PROPERTY(bool automatic READ automatic NOTIFY automaticChanged)
    Q_PROPERTY(bool checksEnabled READ checksEnabled WRITE setChecksEnabled NOTIFY checksEnabledChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)

public:
    // The stored switch: a plain Boolean.
    static constexpr const char* checksEnabledKey = "veltrane.update-checks";
    static constexpr qint64 bodyLimit = 65536;
    static constexpr std::chrono::milliseconds defaultRequestTimeout{15000};
    // For the whole answer, however steadily it trickles in.
    static constexpr std::chrono::milliseconds defaultRequestDeadline{30000};
    static constexpr std::chrono::milliseconds defaultCheckInterval{std::chrono::hours(6)};

    // The layers are the caller's and must outlive this object.
    ReleaseServices(Alerts& alerts, Workspace& workspace, Pasteboard& pasteboard,
                    BundleInfo bundle = BundleInfo::current(), QObject* parent = nullptr);
    ~ReleaseServices() override;

    // Nothing in this system changes these two; the release menu shows them.
    bool available() const { return available_; }
    bool automatic() const { return automatic_; }
    bool checksEnabled() const { return checksEnabled_; }
    bool checking() const { return checking_; }
    // The build of the last update alert shown, in memory only.
    std::optional<qint64> remindedBuild() const { return remindedBuild_; }
    // The six-hour timer, once `start` has run.
    const QTimer* checkTimer() const { return checkTimer_; }

    // A build without a maker's host (none compiled in, none in the settings)
    // is unconfigured: it has no feed and never goes online.
    bool configured() const { return !bundle_.makerHost.isEmpty(); }

    // The feed, the release-notes page: on the maker's host.
    QUrl feedUrl() const;
    QUrl releaseNotesUrl() const;

    // Begins automatic checking: a launch check at once (when checks are
    // on) and the repeating timer. Does nothing the second time.
    Q_INVOKABLE void start();
    // A check at the user's request, whether or not checks are on.
    Q_INVOKABLE void checkForUpdates();
    // Stores the switch; turning it on waits for the timer's next firing.
    Q_INVOKABLE void setChecksEnabled(bool enabled);
    // Opens the configured feedback page, or offers the template.
    Q_INVOKABLE void sendFeedback();

    // The check itself. Returns at once; the answer arrives through the
    // event loop. Ignored, without a message, while another check runs.
    // A user's check reports "up to date" and failures; an automatic one
    // reports only a newer build, once per build.
    void checkRelease(bool userInitiated);

    // For tests and tools: the request's inactivity time-out, and the
    // timer's period (taken by `start`).
    void setRequestTimeout(std::chrono::milliseconds timeout) { requestTimeout_ = timeout; }
    void setRequestDeadline(std::chrono::milliseconds deadline) { requestDeadline_ = deadline; }
    void setCheckInterval(std::chrono::milliseconds interval) { checkInterval_ = interval; }

signals:
    void availableChanged();
    void automaticChanged();
    void checksEnabledChanged();
    void checkingChanged();

private:
    void offer(const PublishedRelease& release, bool userInitiated);
    void reportUpToDate();
    void reportFailure(bool userInitiated);
    void setChecking(bool checking);

    Alerts& alerts_;
    Workspace& workspace_;
    Pasteboard& pasteboard_;
    const BundleInfo bundle_;
    Preferences preferences_;
    QNetworkAccessManager network_;

    bool available_ = false;
    bool automatic_ = false;
    bool checksEnabled_ = true;
    bool checking_ = false;
    std::optional<qint64> remindedBuild_;
    QPointer<QTimer> checkTimer_;
    std::chrono::milliseconds requestTimeout_ = defaultRequestTimeout;
    std::chrono::milliseconds requestDeadline_ = defaultRequestDeadline;
    bool userWaiting_ = false;  // the check in flight reports its outcome
    std::chrono::milliseconds checkInterval_ = defaultCheckInterval;
};

}  // namespace veltrane
