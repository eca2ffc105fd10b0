// SPDX-License-Identifier: GPL-3.0-or-later
#include "release_services.h"

#include "bounded_https_get.h"

#include <QMetaObject>

namespace veltrane {

ReleaseServices::ReleaseServices(Alerts& alerts, Workspace& workspace, Pasteboard& pasteboard,
                                 BundleInfo bundle, QObject* parent)
    : QObject(parent),
      alerts_(alerts),
      workspace_(workspace),
      pasteboard_(pasteboard),
      bundle_(std::move(bundle)) {
    checksEnabled_ = preferences_.boolean(QLatin1String(checksEnabledKey)).value_or(true);
}

ReleaseServices::~ReleaseServices() = default;

QUrl ReleaseServices::feedUrl() const {
    return QUrl(QStringLiteral("https://") + bundle_.makerHost +
                    QStringLiteral("/api/releases/latest"),
                QUrl::StrictMode);
}

QUrl ReleaseServices::releaseNotesUrl() const {
    return QUrl(QStringLiteral("https://") + bundle_.makerHost + QStringLiteral("/release-notes"),
                QUrl::StrictMode);
}

void ReleaseServices::start() {
    if (checkTimer_) return;
    // The launch check runs at once, but from the event loop, after launch.
    QMetaObject::invokeMethod(
        this, [this] {
            if (checksEnabled_) checkRelease(false);
        },
        Qt::QueuedConnection);
    auto* timer = new QTimer(this);  // ends with this object
    timer->setTimerType(Qt::VeryCoarseTimer);
    timer->setInterval(checkInterval_);
    connect(timer, &QTimer::timeout, this, [this] {
        if (checksEnabled_) checkRelease(false);
    });
    timer->start();
    checkTimer_ = timer;
}

void ReleaseServices::checkForUpdates() {
    if (!checking_) {
        checkRelease(true);
        return;
    }
    // The check in flight (perhaps an automatic one) now reports to the user too.
    userWaiting_ = true;
    Alert alert;
    alert.message = tr("Already checking for updates");
    alert.informativeText = tr("Veltrane will show what it finds when the check is done.");
    alerts_.run(alert);
}

void ReleaseServices::setChecksEnabled(bool enabled) {
    const WriteOutcome outcome = preferences_.setBoolean(QLatin1String(checksEnabledKey), enabled);
    if (checksEnabled_ != enabled) {
        checksEnabled_ = enabled;
        emit checksEnabledChanged();
    }
    // The switch holds for this run and is written with the next save or at quit.
    if (!outcome) {
        Alert alert;
        alert.message = tr("Couldn’t save the update setting");
        alert.informativeText = tr("Couldn’t save the update setting: %1.").arg(outcome.reason());
        alerts_.run(alert);
    }
}

void ReleaseServices::checkRelease(bool userInitiated) {
    if (checking_) return;
    setChecking(true);
    userWaiting_ = userInitiated;
    if (!configured()) {
        // No request at all, not even a name lookup: the outcome is that of
        // a feed that cannot be reached.
        QMetaObject::invokeMethod(
            this,
            [this] {
                const QPointer<ReleaseServices> self(this);
                reportFailure(userWaiting_);
                if (self) setChecking(false);
            },
            Qt::QueuedConnection);
        return;
    }

    BoundedHttpsGet get;
    get.url = feedUrl();
    get.bodyLimit = bodyLimit;
    get.timeout = requestTimeout_;
    get.deadline = requestDeadline_;
    get.networkOnly = true;
    startBoundedHttpsGet(network_, get, this, [this](std::optional<QByteArray> body) {
        // Queued: the outcome may run a modal alert, never from inside the reply.
        QMetaObject::invokeMethod(
            this,
            [this, body = std::move(body)] {
                const bool userInitiated = userWaiting_;
                std::optional<ReleaseFeed> feed;
                if (body) feed = ReleaseFeed::decode(*body);
                const QPointer<ReleaseServices> self(this);
                if (!feed) {
                    reportFailure(userInitiated);
                } else if (feed->release && feed->release->build > bundle_.build()) {
                    offer(*feed->release, userInitiated);
                } else if (userInitiated) {
                    reportUpToDate();
                }
                if (self) setChecking(false);
            },
            Qt::QueuedConnection);
    });
}

void ReleaseServices::offer(const PublishedRelease& release, bool userInitiated) {
    if (!passesReleaseCheck(release, bundle_.makerHost)) {
        reportFailure(userInitiated);
        return;
    }
    // An automatic check reminds once per build while the application runs.
    if (!userInitiated && remindedBuild_ == release.build) return;
    remindedBuild_ = release.build;

    Alert alert;
    alert.icon = AlertIcon::Application;
    alert.message = tr("Veltrane %1 is available").arg(release.version);
    alert.informativeText =
        release.notes +
        tr("\n\nUpdate opens the new build’s download. Quit Veltrane before replacing the app.");
    alert.buttons = {tr("Update"), tr("More Info"), tr("Later")};
    const QPointer<ReleaseServices> self(this);
    const int answer = alerts_.run(alert);
    if (!self) return;
    if (answer == 0)
        workspace_.openUrl(QUrl(release.download, QUrl::StrictMode));
    else if (answer == 1)
        workspace_.openUrl(releaseNotesUrl());
}

void ReleaseServices::reportUpToDate() {
    Alert alert;
    alert.message = tr("You’re up to date");
    alert.informativeText = tr("You have the latest published Veltrane build.");
    alerts_.run(alert);
}

void ReleaseServices::reportFailure(bool userInitiated) {
    if (!userInitiated) return;
    Alert alert;
    alert.message = tr("Couldn’t check for updates");
    alert.informativeText = tr("Check your connection and try again later.");
    alerts_.run(alert);
}

void ReleaseServices::sendFeedback() {
    if (bundle_.feedbackAddress) {
        const QUrl url(*bundle_.feedbackAddress, QUrl::StrictMode);
        // QUrl lowers the scheme's case; the address must write it exactly.
        const bool https = url.isValid() && url.scheme() == QLatin1String("https") &&
                           bundle_.feedbackAddress->startsWith(QLatin1String("https:"));
        if (https && !url.host().isEmpty() && workspace_.openUrl(url)) return;
    }

    const QString unknown = QStringLiteral("Unknown");
    const QString version = bundle_.shortVersion.value_or(unknown);
    const QString build = bundle_.buildNumber.value_or(unknown);

    Alert alert;
    alert.message = tr("Copy a feedback template");
    alert.informativeText =
        tr("Copy the template and send it to the person who shared this test build.");
    alert.buttons = {tr("Copy Template"), tr("Cancel")};
    const QPointer<ReleaseServices> self(this);
    if (alerts_.run(alert) != 0 || !self) return;
    pasteboard_.setText(QStringLiteral("Veltrane ") + version + QStringLiteral(" (") + build +
                        QStringLiteral(")\n") + operatingSystemVersion() +
                        QStringLiteral("\n\nWhat happened?\n\nWhat did you expect?\n\n"
                                       "Steps to reproduce:\n"));
}

void ReleaseServices::setChecking(bool checking) {
    if (checking_ == checking) return;
    checking_ = checking;
    emit checkingChanged();
}

}  // namespace veltrane
