// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio_route.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QStringList>
#include <QVariantMap>

#include <sys/resource.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <string>
#include <vector>

#include "eq_preset_catalogue.h"
#include "route_controller.h"
#include "server_watch.h"
#include "sleep_watcher.h"
#include "sound_profile_library.h"

namespace veltrane {

namespace {

// Status headlines.
const QString kStarting = QStringLiteral(QT_TRANSLATE_NOOP("AudioRoute", "Starting unmuted capture…"));
const QString kWaiting = QStringLiteral(QT_TRANSLATE_NOOP("AudioRoute", "Waiting for audio"));
const QString kMonitoring = QStringLiteral(QT_TRANSLATE_NOOP("AudioRoute", "Monitoring · normal audio"));
const QString kStopping = QStringLiteral(QT_TRANSLATE_NOOP("AudioRoute", "Stopping · cleanup requested"));
const QString kCleanupIncomplete = QStringLiteral(QT_TRANSLATE_NOOP("AudioRoute", "Cleanup incomplete · retry Stop"));
const QString kRouteUnavailable = QStringLiteral(QT_TRANSLATE_NOOP("AudioRoute", "Stopped · route unavailable"));
const QString kSleepHeadline = QStringLiteral(QT_TRANSLATE_NOOP("AudioRoute", "Stopped for sleep; restart after wake"));
const QString kMuteFailed = QStringLiteral(QT_TRANSLATE_NOOP("AudioRoute", "Could not start sound effects"));
const QString kEffectsActive = QStringLiteral(QT_TRANSLATE_NOOP("AudioRoute", "Passthrough · effects active"));
const QString kEffectsOff = QStringLiteral(QT_TRANSLATE_NOOP("AudioRoute", "Bypass passthrough · effects off"));
const QString kEngineUnavailable = QStringLiteral(QT_TRANSLATE_NOOP("AudioRoute", "Stopped · engine unavailable"));
// The watchdog's stops after which a followed output starts again.
const QString kOutputChanged = QStringLiteral(QT_TRANSLATE_NOOP("AudioRoute", "Stopped · Output or format changed"));
// reported() compares the controller's status text with this headline and the one above, so their
// wording has to equal what the controller sends; a difference would stop the automatic start
// after an output change.
const QString kOutputUnavailable = QStringLiteral(QT_TRANSLATE_NOOP("AudioRoute", "Stopped · Output unavailable"));

// Details.
const QString kLaunchDetail = QStringLiteral(QT_TRANSLATE_NOOP("AudioRoute", "Start monitoring to check the route. All effects are bypassed."));
const QString kStartingDetail = QStringLiteral(QT_TRANSLATE_NOOP("AudioRoute",
    "PipeWire setup runs separately from the interface. Original playback remains unmuted."));
const QString kPendingDetail = QStringLiteral(QT_TRANSLATE_NOOP("AudioRoute",
    "PipeWire startup is still pending. Audio remains unmuted. Stop requests cleanup when the "
    "system call returns."));
const QString kWaitingDetail =
    QStringLiteral(QT_TRANSLATE_NOOP("AudioRoute", "Play audio in another app. Effects will turn on when Veltrane detects it."));
const QString kMonitoringDetail =
    QStringLiteral(QT_TRANSLATE_NOOP("AudioRoute", "Original playback stays audible. Enable passthrough after real input appears."));
const QString kStoppedDetail =
    QStringLiteral(QT_TRANSLATE_NOOP("AudioRoute", "Tap released; default output, device volume and device mute were not changed."));
const QString kActiveDetail = QStringLiteral(QT_TRANSLATE_NOOP("AudioRoute", "Your selected effects are applied to system audio."));
// At most four writes of the last settings a second while a slider moves.
constexpr std::chrono::milliseconds kSaveInterval{250};
const QString kOffDetail = QStringLiteral(QT_TRANSLATE_NOOP("AudioRoute", "Input is copied unchanged after the brief transition."));
const QString kWokeDetail = QStringLiteral(QT_TRANSLATE_NOOP("AudioRoute", "Computer woke. Inspect the output, then start monitoring again."));
const QString kEngineUnavailableDetail = QStringLiteral(QT_TRANSLATE_NOOP("AudioRoute",
    "Veltrane could not create its sound engine (out of memory), so effects cannot start. "
    "Other apps play normally; restart Veltrane to try again."));

const QString kWaitingForServerDetail = QStringLiteral(QT_TRANSLATE_NOOP("AudioRoute", "Waiting for the PipeWire server…"));

const QString kLastSettingsName = QStringLiteral("Last settings");

constexpr Seconds kPendingNoteDelay{15.0};
constexpr Seconds kPollInterval{1.0};
// Longer than one poll interval and shorter than two: a single poll without new callbacks (1.0 s)
// still shows the levels, the second one (2.0 s) shows silence.
constexpr Seconds kStallAfter{1.5};
constexpr float kSignalThreshold = 0.00001f;
// Waiting for the server or a new output: never faster than this.
constexpr Seconds kResumeInterval{1.0};
constexpr Seconds kAutomaticStartWindow{60.0};
// A route that processed sound while its output stayed this long was on a
// steady output, not one that flaps (a loose plug comes and goes within a
// second or two).
constexpr Seconds kSteadyOutput{2.0};
// An automatic start looks for readiness this often in its first second, so
// that the sound is processed again soon after the change.
constexpr Seconds kEarlyReadiness{0.25};
// With a quarter of a second between them, the looks come 0.25, 0.5 and 0.75 s after the start
// succeeded; from then on the regular poll takes over.
constexpr int kEarlyReadinessLooks = 3;

// Answers meaning no server is there to talk to (none yet, or it went away).
bool serverUnreachable(Errno status) {
    // The values are negated errno codes. -ENODEV is missing from the list on purpose: there the
    // server did answer but had no output, and startFailed() waits for an output instead.
    return status == -EHOSTDOWN || status == -ECONNREFUSED || status == -ENOTCONN || status == -EPIPE ||
           status == -ECONNRESET;
}

QString joined(const std::vector<std::string>& failures) {
    QStringList texts;
    for (const std::string& f : failures) texts << QString::fromStdString(f);
    return texts.join(QStringLiteral("; "));
}

std::optional<double> resourceUsageSeconds() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return std::nullopt;
    // User and system time of the whole process, all threads together. The microsecond parts are
    // summed before the division: 2 s + 500000 us user and 1 s + 250000 us system give 3.75.
    return static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000000.0;
}

// Continuations run on the main thread, posted to the application object so
// that posting never touches a route that may be gone.
void postToMain(std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no event loop to run the work, so it is dropped. The
    // queued connection also means that the work does not run inside the caller, even when that is
    // the main thread.
    if (!app) return;
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

}  // namespace

const QString& AudioRoute::defaultStopHeadline() {
    static const QString headline = QStringLiteral(QT_TRANSLATE_NOOP("AudioRoute", "Stopped · normal audio"));
    return headline;
}

const QString& AudioRoute::lastSettingsKey() {
    static const QString key = QStringLiteral("veltrane.last-sound-settings.v1");
    return key;
}

const QString& AudioRoute::lastOutputKey() {
    static const QString key = QStringLiteral("veltrane.last-sound-output.v1");
    return key;
}

const QString& AudioRoute::followOutputKey() {
    static const QString key = QStringLiteral("veltrane.follow-output");
    return key;
}

// A missing clock, timer source or CPU query is replaced by a default. Hardware and engine have no
// replacement: without either one controller_ stays null, and the operations test for that before
// they touch the queue.
AudioRoute::AudioRoute(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      loginMessage_(QStringLiteral(QT_TRANSLATE_NOOP("AudioRoute", "Login is off unless you enable it."))),
      status_(defaultStopHeadline()),
      detail_(kLaunchDetail),
      output_(QStringLiteral(QT_TRANSLATE_NOOP("AudioRoute", "Not inspected"))),
      eq_(10, 0.0),
      hardware_(std::move(dependencies.hardware)),
      clock_(dependencies.clock ? std::move(dependencies.clock) : systemClock()),
      timers_(dependencies.timers ? std::move(dependencies.timers) : std::make_shared<QtMainTimers>()),
      engine_(std::move(dependencies.engine)),
      processCPUSeconds_(dependencies.processCPUSeconds ? std::move(dependencies.processCPUSeconds)
                                                        : resourceUsageSeconds),
      profiles_(new SoundProfileLibrary(this)),
      spectrum_(new SpectrumAnalyser(this)),
      previousTime_(clock_->now()) {
    state_ = engine_.create ? engine_.create() : nullptr;
    // The hardware gets the analyser's ring before a controller exists, so no route can start
    // without it. The destructor takes it back.
    if (hardware_) hardware_->setOutputRing(&spectrum_->ring());
    if (state_ && hardware_) {
        controller_ = RouteController::create(state_, hardware_, postToMain, clock_);
    } else {
        // Without an instance nothing can run; the route refuses to start and says why.
        status_ = kEngineUnavailable;
        detail_ = state_ ? QStringLiteral(QT_TRANSLATE_NOOP("AudioRoute", "Veltrane has no audio server connection, so effects cannot start."))
                         : kEngineUnavailableDetail;
    }

    // The flag below is cleared after the restore, not before: while it is set, updateEffects()
    // does not save, so settings just read are not written straight back.
    restoreSettings();
    restoringSettings_ = false;
    followOutput_ = preferences_.boolean(followOutputKey()).value_or(false);

    applications_ = new ProcessedApplications(
        [hardware = hardware_](const ApplicationRule& rule) {
            if (hardware) hardware->setApplicationRule(rule);
        },
        this);
    if (controller_) {
        // Connecting may wait for the server: on the controller's queue.
        QPointer<ProcessedApplications> model(applications_);
        // The watch handle is shared with this work rather than kept as a plain member, so the
        // destructor's own queued work finds the value that was filled in here. Updates are posted
        // to the main thread, and the model is tested there, where it is destroyed.
        controller_->queue().async([hardware = hardware_, watch = applicationsWatch_, model] {
            hardware->watchApplications([](std::function<void()> work) { postToMain(std::move(work)); },
                                        [model](const PlayingApplications& now) {
                                            if (model) model->setPlaying(now);
                                        },
                                        *watch);
        });
    }

    if (controller_) {
        QPointer<AudioRoute> self(this);
        // The controller keeps this report function, so a strong pointer in it would make the
        // controller own itself and never be freed.
        std::weak_ptr<RouteController> weak = controller_;
        controller_->setReport([self, weak](const std::string& status, const std::string& detail, bool complete) {
            const QString s = QString::fromStdString(status);
            const QString d = QString::fromStdString(detail);
            const auto controller = weak.lock();
            // The time of the last confirmed output is read here, along with the report, and not
            // after the hop to the main thread, so it belongs to the stop being reported.
            const std::optional<TimePoint> confirmed = controller ? controller->outputConfirmed() : std::nullopt;
            postToMain([self, s, d, complete, confirmed] {
                if (self) self->reported(s, d, complete, confirmed);
            });
        });
    }
    serverWatch_ = dependencies.serverWatch;
    if (serverWatch_)
        connect(serverWatch_.get(), &ServerWatch::serverMayAnswer, this, [this] {
            // The watch is just a hint that a probe may succeed now, ahead of the next timer tick.
            // The probe itself still decides whether anything starts.
            if (resume_ == Resume::ServerBack) probeForResume();
        });

    sleepWatcher_ = dependencies.sleepWatcher;
    if (!sleepWatcher_) sleepWatcher_ = new SleepWatcher(SleepWatcher::Source::SystemBus, this);
    // Going through stop() clears wantsEffects_ and any wait, so nothing starts by itself after
    // waking; didWake merely changes the detail text.
    connect(sleepWatcher_, &SleepWatcher::willSleep, this, [this] { stop(kSleepHeadline, {}); });
    connect(sleepWatcher_, &SleepWatcher::didWake, this, [this] { setDetail(kWokeDetail); });
}

AudioRoute::~AudioRoute() {
    // Writes the change that a delayed save would have written, as its timer finds the route gone
    // and does nothing.
    if (lastSettingsDirty_) writeLastSettings();
    meterTimer_.reset();
    resumeTimer_.reset();
    if (serverWatch_) serverWatch_->setWatching(false);
    if (controller_) {
        controller_->queue().async([hardware = hardware_, watch = applicationsWatch_] {
            if (*watch) hardware->stopWatchingApplications(*watch);
        });
        // Queued work holds the controller as a plain pointer, so the destructor waits here until
        // that work has finished. Results it posts to the main thread find their QPointer empty
        // and are dropped.
        controller_->queue().drain();
    }
    // The ring goes with the analyser, a child of this object.
    if (hardware_) hardware_->setOutputRing(nullptr);
}

// MARK: published state; every assignment notifies, even with an equal value.

void AudioRoute::setLoginMessage(const QString& message) {
    loginMessage_ = message;
    emit loginMessageChanged();
}
void AudioRoute::setStatus(const QString& status) {
    status_ = status;
    emit statusChanged();
}
void AudioRoute::setDetail(const QString& detail) {
    detail_ = detail;
    emit detailChanged();
}
void AudioRoute::setOutput(const QString& output) {
    output_ = output;
    emit outputChanged();
}
void AudioRoute::setOutputUID(const QString& uid) {
    outputUID_ = uid;
    emit outputUIDChanged();
}
void AudioRoute::setSampleRate(double rate) {
    sampleRate_ = rate;
    spectrum_->setSampleRate(rate);
    emit sampleRateChanged();
}
void AudioRoute::setChannels(quint32 channels) {
    channels_ = channels;
    emit channelsChanged();
}
void AudioRoute::setRunning(bool running) {
    running_ = running;
    emit runningChanged();
}
void AudioRoute::setForwarding(bool forwarding) {
    // The time is taken only on the change from off to on. A repeated true keeps the first time,
    // from which reported() measures how long the output was steady.
    if (forwarding && !forwarding_) forwardingSince_ = clock_->now();
    forwarding_ = forwarding;
    spectrum_->setEffectsRunning(forwarding);
    emit forwardingChanged();
    // effectsRequested() is derived from autoEnable_, forwarding_ and the cancellation flag, so
    // the setter of each of them has to send this signal as well.
    emit effectsRequestedChanged();
}
void AudioRoute::setCanForward(bool canForward) {
    canForward_ = canForward;
    emit canForwardChanged();
}
void AudioRoute::setCleanupComplete(bool complete) {
    cleanupComplete_ = complete;
    emit cleanupCompleteChanged();
}
void AudioRoute::setAutoEnable(bool autoEnable) {
    autoEnable_ = autoEnable;
    emit effectsRequestedChanged();
}
void AudioRoute::setMetrics(const Metrics& metrics) {
    metrics_ = metrics;
    emit metricsChanged();
}
void AudioRoute::setCancellation(bool cancelled) {
    if (!controller_) return;
    // The flag is raised on the main thread at once and read by work on the queue, so an enable
    // that is already waiting there sees a stop before the stop's own work runs.
    controller_->cancellation()->set(cancelled);
    emit effectsRequestedChanged();
}

void AudioRoute::setFollowOutput(bool follow) {
    followOutput_ = follow;
    preferences_.setBoolean(followOutputKey(), follow);
    emit followOutputChanged();
    // A wait for a new output belongs to the setting; one for the server does not.
    if (!follow && (resume_ == Resume::OutputChange || resume_ == Resume::Allowed)) resumeWhen(Resume::None);
}

void AudioRoute::followOutputThisRun() {
    // Unlike setFollowOutput(), this does not touch the preferences, so the stored setting applies
    // again at the next launch.
    followOutput_ = true;
    emit followOutputChanged();
}

bool AudioRoute::effectsRequested() const {
    // stop() raises the cancellation first, so this turns false at once, although forwarding_
    // stays true until the cleanup has come back.
    const bool cancelled = controller_ && controller_->cancellation()->value();
    return (autoEnable_ || forwarding_) && !cancelled;
}

// MARK: operations

void AudioRoute::startEffects() {
    if (!controller_) {
        start();  // says again why nothing can start
        return;
    }
    // After a stop whose cleanup failed, effects cannot be asked for again until another stop has
    // completed; start() would refuse in that state too.
    if (controller_->cancellation()->value() && !cleanupComplete_) return;
    if (pendingStops_ > 0) return;  // a stop is still on its way back
    // This outlives autoEnable_: finish() clears that flag after every run, while this one stays
    // set until stop(). It tells startFailed() and reported() that the user still wants effects
    // after a failure.
    wantsEffects_ = true;
    setAutoEnable(true);
    if (running_) {
        if (canForward_) enablePassthrough();
    } else {
        start();
    }
}

void AudioRoute::start() {
    if (!controller_) {
        setStatus(kEngineUnavailable);
        setDetail(state_ ? QStringLiteral(QT_TRANSLATE_NOOP("AudioRoute", "Veltrane has no audio server connection, so effects cannot start."))
                         : kEngineUnavailableDetail);
        return;
    }
    if (running_ || !cleanupComplete_ || pendingStops_ > 0) return;
    resumeWhen(Resume::None);
    // Each run gets its own number. Replies from the queue and delayed timers carry it and are
    // ignored once stop(), finish() or a later start has raised it.
    const int64_t run = ++generation_;
    setCancellation(false);
    setRunning(true);
    // Set to false before the work is queued, so a second start is refused from this moment until
    // finish() reports that nothing is held any more.
    setCleanupComplete(false);
    setForwarding(false);
    setCanForward(false);
    setStatus(kStarting);
    setDetail(kStartingDetail);

    RouteController* c = controller_.get();
    QPointer<AudioRoute> self(this);
    c->queue().async([c, self, run] {
        try {
            c->start();
            const double rate = c->sampleRate();
            const uint32_t channels = c->channels();
            const QString output = QString::fromStdString(c->output());
            const QString uid = QString::fromStdString(c->outputUID());
            postToMain([self, run, rate, channels, output, uid] {
                if (self) self->startSucceeded(run, rate, channels, output, uid);
            });
        } catch (const std::exception& error) {
            const QString message = QString::fromUtf8(error.what());
            // Any other exception gives status 0, which does not count as an unreachable server;
            // with a followed output it leads to a wait for another output.
            const auto* failure = dynamic_cast<const RouteFailure*>(&error);
            const Errno status = failure ? failure->status : 0;
            // The identifier is read before stop() cleans up, so that the failed output is still
            // the one named. startFailed() keeps it to recognise a different output later.
            const QString uid = QString::fromStdString(c->outputUID());
            const QString failures = joined(c->stop());
            const bool complete = !c->holdsObjects();
            postToMain([self, message, failures, complete, status, uid] {
                if (self) self->startFailed(message, failures, complete, status, uid);
            });
        }
    });

    timers_->after(kPendingNoteDelay, [self, run] {
        // The timer is not cancelled when the start ends; the run number and the unchanged
        // headline show whether that start is still pending.
        if (self && self->generation_ == run && self->status_ == kStarting) self->setDetail(kPendingDetail);
    });
}

void AudioRoute::startSucceeded(int64_t run, double rate, uint32_t channels, const QString& output,
                                const QString& outputUID) {
    // A stop came in while the start was on the queue. Its own work follows on the same queue and
    // reports the final state, so this result must not show a running route.
    if (generation_ != run) return;
    setSampleRate(rate);
    setChannels(channels);
    setOutput(output);
    setOutputUID(outputUID);
    // Needs the new outputUID_, and has to come before the first poll: a profile assigned to this
    // output is then in place when passthrough is enabled.
    checkOutputChange();
    if (autoEnable_) {
        setStatus(kWaiting);
        setDetail(kWaitingDetail);
    } else {
        setStatus(kMonitoring);
        setDetail(kMonitoringDetail);
    }
    meterTimer_.reset();
    // Zero marks that there is no earlier sample, so the first poll shows 0 % instead of a load
    // computed over an unknown stretch of time.
    previousCPU_ = 0;
    previousTime_ = clock_->now();
    lastCount_ = 0;
    lastShortBuffers_ = 0;
    lastInvalidSamples_ = 0;
    // Counts as a callback, which gives the new route 1.5 s to deliver its first buffers before it
    // is treated as stalled.
    lastCallback_ = clock_->now();
    QPointer<AudioRoute> self(this);
    meterTimer_ = timers_->repeating(kPollInterval, [self] {
        if (self) self->pollMeters();
    });
    pollMeters();
    // startAutomatically() sets automaticRun_ right after start() returns. This method arrives
    // later through the event loop, so the comparison sees the new value.
    if (run == automaticRun_ && autoEnable_) {
        for (int look = 1; look <= kEarlyReadinessLooks; ++look)
            timers_->after(kEarlyReadiness * look, [self, run] {
                if (self && self->generation_ == run && !self->forwarding_) self->pollMeters();
            });
    }
}

void AudioRoute::startFailed(const QString& message, const QString& failures, bool complete, Errno status,
                             const QString& outputUID) {
    finish(kRouteUnavailable, message + QLatin1Char(' ') + failures, complete);
    // While objects are still held a new start would be refused, so there is nothing to wait for.
    // stop() clears wantsEffects_, which also ends the matter if the user stopped during the
    // start.
    if (!complete || !wantsEffects_) return;
    // The server is waited for even when the output is not followed: the user asked for effects,
    // and a missing server says nothing about the chosen output.
    if (serverUnreachable(status)) {
        setDetail(kWaitingForServerDetail);
        resumeWhen(Resume::ServerBack);
    } else if (followOutput_) {
        // Stays stopped with its message until the output changes; without
        // an output (-ENODEV) any output that appears is a change.
        failedOutputUID_ = status == -ENODEV ? QString() : outputUID;
        resumeWhen(Resume::OutputChange);
    }
}

void AudioRoute::reported(const QString& status, const QString& detail, bool complete,
                          std::optional<TimePoint> outputConfirmed) {
    // Up to the watchdog's last look at the output, not to this report: the
    // stop comes a while after the change, and later still under load.
    if (forwarding_ && forwardingSince_ && outputConfirmed &&
        Seconds(*outputConfirmed - *forwardingSince_) >= kSteadyOutput)
        automaticStarts_.clear();
    // Comes after the steadiness test because it clears forwarding_. Forwarding since 10.0 s with
    // the output last confirmed at 12.5 s gives 2.5 s, enough to forget earlier automatic starts;
    // confirmed at 11.0 s they keep counting.
    finish(status, detail, complete);
    if (complete && wantsEffects_ && followOutput_ && (status == kOutputChanged || status == kOutputUnavailable))
        startAutomatically();
}

// MARK: starting again by itself

bool AudioRoute::automaticStartAllowed() {
    const TimePoint now = clock_->now();
    // A sliding window: a start made at 0 s counts until 60 s have passed and is then removed from
    // the front. Times are appended in order, so the loop can stop at the first recent one.
    while (!automaticStarts_.empty() && Seconds(now - automaticStarts_.front()) >= kAutomaticStartWindow)
        automaticStarts_.pop_front();
    return automaticStarts_.size() < size_t(kAutomaticStartsPerMinute);
}

void AudioRoute::startAutomatically() {
    if (running_ || !cleanupComplete_) return;
    if (!automaticStartAllowed()) {
        resumeWhen(Resume::Allowed);  // a flapping device: later, on whatever output there is then
        return;
    }
    // Recorded before the attempt, so a start that goes on to fail uses up the allowance as well;
    // otherwise a broken device could be tried without limit.
    automaticStarts_.push_back(clock_->now());
    startEffects();
    // If startEffects() was refused, running_ is still false and no run is marked as automatic.
    if (running_) automaticRun_ = generation_;
}

void AudioRoute::resumeWhen(Resume resume) {
    resume_ = resume;
    if (serverWatch_) serverWatch_->setWatching(resume == Resume::ServerBack);
    if (resume == Resume::None) {
        resumeTimer_.reset();
        return;
    }
    // One timer serves every kind of wait. A change from one reason to another keeps the running
    // timer, so switching back and forth does not restart the interval.
    if (resumeTimer_) return;
    QPointer<AudioRoute> self(this);
    resumeTimer_ = timers_->repeating(kResumeInterval, [self] {
        if (self) self->probeForResume();
    });
}

// Asks the server for the default output without starting anything.
void AudioRoute::probeForResume() {
    // One probe at a time: a server that is slow to answer blocks the queue, and without the flag
    // each tick would add another probe behind it.
    if (!controller_ || probing_ || running_ || !cleanupComplete_ || resume_ == Resume::None) return;
    // The waits for an output do not even ask while no automatic start is allowed. The wait for
    // the server does, and startAutomatically() then turns it into Resume::Allowed if the limit is
    // reached.
    if (resume_ != Resume::ServerBack && !automaticStartAllowed()) return;
    probing_ = true;
    RouteController* c = controller_.get();
    QPointer<AudioRoute> self(this);
    c->queue().async([c, self] {
        bool answered = false;
        Errno status = 0;
        QString uid;
        try {
            // If the controller still holds objects the probe asks nothing and reports no answer
            // with status 0, which starts nothing and leaves the wait as it is.
            if (!c->holdsObjects()) {
                c->inspect();
                answered = true;
                uid = QString::fromStdString(c->outputUID());
            }
        } catch (const RouteFailure& failure) {
            status = failure.status;
        }
        postToMain([self, answered, status, uid] {
            if (self) self->probed(answered, status, uid);
        });
    });
}

void AudioRoute::probed(bool answered, Errno status, const QString& outputUID) {
    // Cleared before any return, or no later probe could run. The switch then uses the reason in
    // force now, which may have changed while the probe was on the queue.
    probing_ = false;
    if (running_ || !cleanupComplete_) return;
    switch (resume_) {
    case Resume::None:
        return;
    case Resume::ServerBack:
        // A server that answers without an output yet is waited for as well.
        if (answered) startAutomatically();
        return;
    case Resume::OutputChange:
        // After a failure on output A, an answer naming A keeps waiting and one naming B starts.
        // An empty identifier stands for a failure without any output, so whatever appears is
        // taken.
        if (answered && (failedOutputUID_.isEmpty() || outputUID != failedOutputUID_)) {
            startAutomatically();
        } else if (!answered && serverUnreachable(status)) {
            // The server went away during the wait for an output. From now on its return is enough
            // to start, whichever output it then has.
            setDetail(kWaitingForServerDetail);
            resumeWhen(Resume::ServerBack);
        }
        return;
    case Resume::Allowed:
        if (answered) startAutomatically();
        return;
    }
}

void AudioRoute::enablePassthrough() {
    // enabling_ covers the time between this request and the reply from the queue, when
    // forwarding_ is still false and the next poll would otherwise ask again.
    if (!controller_ || !running_ || !canForward_ || forwarding_ || enabling_) return;
    enabling_ = true;
    // The engine is turned on on the queue, before this thread hears of it: with
    // the settings of now (the new output's profile), not those of the last run.
    if (state_) sendEffects();
    const int64_t run = generation_;
    const uint64_t shortBuffers = lastShortBuffers_;
    const uint64_t invalidSamples = lastInvalidSamples_;

    RouteController* c = controller_.get();
    VLEngine* state = state_;
    auto snapshot = engine_.snapshot;
    QPointer<AudioRoute> self(this);
    c->queue().async([c, state, snapshot, self, run, shortBuffers, invalidSamples] {
        // A fresh snapshot is taken on the queue, as the poll that led here may be old by now. The
        // input must still be audible and the error counters equal to those of the poll: 2 short
        // buffers then and 3 now means no.
        const VLStats stats = snapshot(state);
        const bool cancelled = c->cancellation()->value();
        const bool confirmed = stats.inputPeak > kSignalThreshold && stats.callbacks > 3 &&
                               stats.shortBuffers == shortBuffers &&
                               stats.invalidSamples == invalidSamples && !cancelled;
        if (confirmed) {
            try {
                // Muting comes before the engine is enabled and may throw. On failure the engine
                // has not been turned on, and the route is stopped with a headline of its own.
                c->setMute(true);
            } catch (const std::exception& error) {
                const QString message = QString::fromUtf8(error.what());
                postToMain([self, run, message] {
                    if (!self || self->generation_ != run) return;
                    self->enabling_ = false;
                    QPointer<AudioRoute> weak(self);
                    self->stop(kMuteFailed, [weak, message](bool complete) {
                        // Runs after finish() has set its own detail, and replaces it with the
                        // reason for the failure. If the cleanup was incomplete, the cleanup
                        // errors stay visible instead.
                        if (weak && complete) weak->setDetail(message);
                    });
                });
                return;
            }
            VLEnable(state, true);
            // Gives the controller the counter values from before the engine was enabled, as the
            // starting point for later comparisons.
            c->setEnabledBufferBaseline(BufferBaseline{shortBuffers, invalidSamples});
        }
        postToMain([self, run, confirmed] {
            if (!self || self->generation_ != run) return;
            self->enabling_ = false;
            // Not confirmed is no error: autoEnable_ is still set, so the next poll that finds the
            // route ready tries again.
            if (!confirmed) return;
            self->setAutoEnable(false);
            self->setForwarding(true);
            self->showEffects();  // sent again only if changed meanwhile
        });
    });
}

void AudioRoute::stop(const QString& headline, std::function<void(bool)> completion) {
    if (!controller_) {
        // Nothing was ever started; keep saying why.
        if (completion) completion(true);
        return;
    }
    ++generation_;
    // A count and not a flag, because stops can overlap: after two in a row, new starts are
    // refused until both have come back.
    ++pendingStops_;
    wantsEffects_ = false;
    resumeWhen(Resume::None);
    setCancellation(true);
    setCanForward(false);
    setStatus(kStopping);
    meterTimer_.reset();

    RouteController* c = controller_.get();
    QPointer<AudioRoute> self(this);
    c->queue().async([c, self, headline, completion = std::move(completion)] {
        // The cleanup runs behind whatever is already queued, including a start that has not
        // returned. holdsObjects() then decides whether it was complete, not the list of failures
        // alone.
        const std::vector<std::string> failures = c->stop();
        const bool complete = !c->holdsObjects();
        const QString detail = failures.empty() ? kStoppedDetail : joined(failures);
        postToMain([self, headline, detail, complete, completion] {
            // If the route was destroyed meanwhile, the completion is not called either.
            if (!self) return;
            --self->pendingStops_;
            self->finish(complete ? headline : kCleanupIncomplete, detail, complete);
            if (completion) completion(complete);
        });
    });
}

void AudioRoute::finish(const QString& status, const QString& detail, bool cleanupComplete) {
    // Raised again at the end of every run, so replies and timers that still carry the old number
    // change nothing after this.
    ++generation_;
    meterTimer_.reset();
    setCleanupComplete(cleanupComplete);
    // With an incomplete cleanup the route still counts as running: start() refuses, and the user
    // can ask for Stop again.
    setRunning(!cleanupComplete);
    setForwarding(false);
    setCanForward(false);
    setAutoEnable(false);
    enabling_ = false;
    setStatus(status);
    setDetail(detail);
    // The levels go to zero while the counters keep their last values, so they can still be read
    // after the stop.
    Metrics silent = metrics_;
    silent.inputPeak = silent.outputPeak = silent.inputRMS = silent.outputRMS = 0;
    setMetrics(silent);
}

void AudioRoute::inspect() {
    if (!controller_) return;
    RouteController* c = controller_.get();
    QPointer<AudioRoute> self(this);
    c->queue().async([c, self] {
        try {
            // While a route holds objects the server is not asked again; the output that the
            // controller already knows is shown.
            if (!c->holdsObjects()) c->inspect();
            const QString output = QString::fromStdString(c->output());
            const QString uid = QString::fromStdString(c->outputUID());
            postToMain([self, output, uid] {
                if (!self) return;
                self->setOutput(output);
                self->setOutputUID(uid);
            });
        } catch (const std::exception& error) {
            const QString message = QString::fromUtf8(error.what());
            postToMain([self, message] {
                if (self) self->setDetail(message);
            });
        }
    });
}

// MARK: the poll tick

double AudioRoute::cpuSeconds() const {
    return processCPUSeconds_().value_or(0.0);  // a failed query counts as zero
}

void AudioRoute::pollMeters() {
    const VLStats stats = engine_.snapshot(state_);
    const TimePoint now = clock_->now();

    // Compared before the stored counters are overwritten below. Any short buffer or invalid
    // sample since the last poll makes this poll not ready.
    const bool changed =
        stats.shortBuffers != lastShortBuffers_ || stats.invalidSamples != lastInvalidSamples_;
    lastShortBuffers_ = stats.shortBuffers;
    lastInvalidSamples_ = stats.invalidSamples;
    // The old count is kept because lastCount_ changes just below, while the readiness test still
    // has to know whether callbacks came in since the last poll.
    const uint64_t previous = lastCount_;
    if (stats.callbacks != lastCount_) {
        lastCount_ = stats.callbacks;
        lastCallback_ = now;
    }

    Metrics next;
    next.inputPeak = stats.inputPeak;
    next.outputPeak = stats.outputPeak;
    next.inputRMS = stats.inputRMS;
    next.outputRMS = stats.outputRMS;
    bool ready = false;
    if (lastCallback_ && Seconds(now - *lastCallback_) < kStallAfter) {
        ready = stats.inputPeak > kSignalThreshold && stats.callbacks >= 4 && !changed &&
                stats.callbacks != previous;
    } else {
        next.inputPeak = next.outputPeak = next.inputRMS = next.outputRMS = 0;  // a stalled route shows silence
    }
    // The flag is set before passthrough is enabled, since enablePassthrough() refuses while
    // canForward_ is false.
    if (canForward_ != ready) setCanForward(ready);
    if (ready && autoEnable_) enablePassthrough();

    const double total = cpuSeconds();
    const double interval = Seconds(now - previousTime_).count();
    double cpu = 0;
    if (previousCPU_ > 0 && interval > 0) {
        // Share of one core: 10.00 s to 10.25 s of CPU time within 1.0 s gives 25 %, and several
        // busy threads can exceed 100 %. A failed query reads as 0 and would give a negative load,
        // which is clamped.
        cpu = (total - previousCPU_) / interval * 100.0;
        if (cpu < 0) cpu = 0;
    }
    previousCPU_ = total;
    previousTime_ = now;

    next.callbacks = stats.callbacks;
    next.shortBuffers = stats.shortBuffers;
    next.overloads = stats.overloads;
    next.invalidSamples = stats.invalidSamples;
    next.cpu = cpu;
    setMetrics(next);
}

// MARK: settings

void AudioRoute::setEq(const QList<double>& eq) {
    eq_ = eq;
    emit eqChanged();
    updateEffects();
}
void AudioRoute::setEqBand(int band, double gain) {
    // A band outside the list is ignored without a signal or a save.
    if (band < 0 || band >= eq_.size()) return;
    eq_[band] = gain;
    emit eqChanged();
    updateEffects();
}
void AudioRoute::setAmplification(double amplification) {
    amplification_ = amplification;
    emit amplificationChanged();
    updateEffects();
}
void AudioRoute::setRoom(int room) {
    room_ = room;
    emit roomChanged();
    updateEffects();
}
void AudioRoute::setSurround(bool surround) {
    surround_ = surround;
    emit surroundChanged();
    updateEffects();
}
void AudioRoute::setMotion(bool motion) {
    motion_ = motion;
    emit motionChanged();
    updateEffects();
}

SoundProfile AudioRoute::profile(const QString& name) const {
    return SoundProfile(name, eq_, amplification_, room_, motion_, surround_);
}

void AudioRoute::apply(const SoundProfile& profile) {
    if (!profile.valid()) return;
    // Each setter below calls updateEffects(), which returns at once while this is set. The views
    // still get every signal, but the settings are saved and sent once, as a whole, and no
    // half-applied profile reaches the engine.
    applyingProfile_ = true;
    setEq(profile.eq());
    setAmplification(profile.amplification());
    setRoom(int(profile.room()));  // 0…4 in a valid profile
    setMotion(profile.motion());
    // A profile without a surround value turns surround off instead of keeping the current state.
    setSurround(profile.surround().value_or(false));
    applyingProfile_ = false;
    updateEffects();
}

// A slider drags through many values a second: the first change is written at
// once, later ones at most every kSaveInterval, and the last one always.
void AudioRoute::saveLastSettings() {
    lastSettingsDirty_ = true;
    if (saveScheduled_) return;
    const TimePoint now = clock_->now();
    // Example: changes at 0, 100 and 200 ms. The first is written at once, the second sets a timer
    // for the remaining 150 ms, the third finds it set, and at 250 ms the latest values are
    // written.
    if (!lastSave_ || now - *lastSave_ >= kSaveInterval) {
        writeLastSettings();
        return;
    }
    saveScheduled_ = true;
    QPointer<AudioRoute> self(this);
    timers_->after(std::chrono::duration_cast<Seconds>(kSaveInterval - (now - *lastSave_)), [self] {
        if (!self) return;
        self->saveScheduled_ = false;
        if (self->lastSettingsDirty_) self->writeLastSettings();
    });
}

void AudioRoute::writeLastSettings() {
    lastSettingsDirty_ = false;
    lastSave_ = clock_->now();
    const std::optional<QByteArray> json = profile(kLastSettingsName).encoded();
    if (!json) return;
    const WriteOutcome outcome = preferences_.setData(lastSettingsKey(), *json);
    if (!outcome) {
        // Kept in memory; the preferences write it with the next change or at quit.
        const QString failure = QStringLiteral("Couldn’t save the sound settings: ") + outcome.reason() +
                                QStringLiteral(".");
        // If this failure is already on display, the detail remembered earlier is kept; otherwise
        // the failure text would be remembered as the text to go back to.
        if (detail_ != failure) detailBeforeFailure_ = detail_;
        saveFailure_ = failure;
        setDetail(failure);
        return;
    }
    if (!saveFailure_.isEmpty()) {
        // The earlier detail comes back only if the failure is still shown; a text set by
        // something else in the meantime stays.
        if (detail_ == saveFailure_) setDetail(detailBeforeFailure_);
        saveFailure_.clear();
    }
    emit lastSettingsSaved();
}

void AudioRoute::sendEffects() {
    // The setting is a percentage and the engine takes a factor: 150 becomes 1.5.
    engine_.setAmplification(state_, static_cast<float>(amplification_ / 100.0));
    for (qsizetype band = 0; band < eq_.size(); ++band)
        engine_.setEQBand(state_, static_cast<uint32_t>(band), static_cast<float>(eq_[band]));
    // A room outside 0…4 (never offered by the views) reaches the engine, which plays it dry.
    engine_.setEffects(state_, static_cast<uint32_t>(room_), motion_);
    engine_.setSurround(state_, surround_);
    effectsSent_ = true;
}

void AudioRoute::updateEffects() {
    if (applyingProfile_) return;
    if (!restoringSettings_) saveLastSettings();
    // Marks the engine's copy as outdated. It is sent now if the route is forwarding, and
    // otherwise when passthrough is enabled.
    effectsSent_ = false;
    showEffects();
}

void AudioRoute::showEffects() {
    if (!forwarding_ || !state_) return;
    if (!effectsSent_) sendEffects();

    // This decides just the wording of the status. Amplification counts as an effect above 100 %;
    // at 100 or less, with the rest off and all bands at 0, the headline says that effects are
    // off.
    bool active = room_ != 0 || motion_ || surround_ || amplification_ > 100;
    for (double gain : eq_)
        if (!(gain == 0.0)) active = true;  // NaN counts as a gain
    if (active) {
        setStatus(kEffectsActive);
        setDetail(kActiveDetail);
    } else {
        setStatus(kEffectsOff);
        setDetail(kOffDetail);
    }
}

void AudioRoute::restoreSettings() {
    const std::optional<QByteArray> data = preferences_.data(lastSettingsKey());
    if (!data) return;
    const std::optional<SoundProfile> stored = SoundProfile::decode(*data);
    // A missing or unreadable record leaves the values that the members started with, such as ten
    // bands at 0.
    if (!stored) return;
    apply(*stored);
}

void AudioRoute::checkOutputChange() {
    const std::optional<QString> last = preferences_.text(lastOutputKey());
    // An assigned profile is applied only when the output differs from the last one used, or when
    // none is stored. Starting again on the same output therefore keeps the changes made since.
    if (!last || *last != outputUID_) {
        if (const std::optional<SoundProfile> assigned = profiles_->assignedProfile(outputUID_))
            apply(*assigned);
    }
    preferences_.setText(lastOutputKey(), outputUID_);
}

// MARK: presets

QString AudioRoute::selectedName() const { return EQPresetCatalogue::selectedName(eq_); }

// Builds plain maps and lists that the views can read without knowing the preset types: each group
// has a name and its presets, and each preset a name and its gains.
QVariantList AudioRoute::presetGroups() const {
    QVariantList groups;
    for (const EQPresetGroup& group : EQPresetCatalogue::groups()) {
        QVariantList presets;
        for (const EQPreset& preset : group.presets) {
            QVariantList gains;
            for (double g : preset.gains) gains << g;
            presets << QVariantMap{{QStringLiteral("name"), preset.name}, {QStringLiteral("gains"), gains}};
        }
        groups << QVariantMap{{QStringLiteral("name"), group.name}, {QStringLiteral("presets"), presets}};
    }
    return groups;
}

void AudioRoute::chooseFlat() { setEq(QList<double>(10, 0.0)); }

bool AudioRoute::choosePreset(const QString& name) {
    // The flat setting is handled before the catalogue lookup, so it does not depend on being
    // listed there. An unknown name returns false and leaves the bands alone.
    if (name == EQPresetCatalogue::flatName()) {
        chooseFlat();
        return true;
    }
    const EQPreset* preset = EQPresetCatalogue::preset(name);
    if (!preset) return false;
    setEq(preset->gains);
    return true;
}

bool AudioRoute::presetMarked(const QString& name) const {
    const EQPreset* preset = EQPresetCatalogue::preset(name);
    // Compares with the current bands and not with the last preset chosen, so the mark follows
    // when a band is moved by hand. An unknown name is not marked.
    return preset && EQPresetCatalogue::marked(*preset, eq_);
}

}  // namespace veltrane
