// SPDX-License-Identifier: GPL-3.0-or-later
// The one observable object through which the application controls
// system-wide sound processing: it owns the engine instance, the route
// controller, the sound settings, the meters and the profile library, and
// turns their state into `status`, `detail` and a few flags. Everything here
// lives on the main thread; work on the audio server runs on the controller's
// serial queue and comes back in queued continuations that hold this object
// weakly and recognise stale runs by `generation`.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "audio_hardware.h"
#include "clock.h"
#include "main_timers.h"
#include "preferences.h"
#include "processed_applications.h"
#include "sound_profile.h"
#include "sound_profile_library.h"
#include "spectrum_analyser.h"
#include "veltrane_engine.h"

namespace veltrane {

class RouteController;
class ServerWatch;
class SleepWatcher;
class TimerToken;

// The engine calls AudioRoute makes itself; tests replace them to count or
// to refuse the instance.
struct EngineFunctions {
    std::function<VLEngine*()> create = [] { return VLCreate(); };
    std::function<void(VLEngine*, float)> setAmplification = VLSetAmplification;
    std::function<void(VLEngine*, uint32_t, float)> setEQBand = VLSetEQBand;
    std::function<void(VLEngine*, uint32_t, bool)> setEffects = VLSetEffects;
    std::function<void(VLEngine*, bool)> setSurround = VLSetSurround;
    std::function<VLStats(const VLEngine*)> snapshot = VLSnapshot;
};

class AudioRoute : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString loginMessage READ loginMessage WRITE setLoginMessage NOTIFY loginMessageChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString detail READ detail NOTIFY detailChanged)
    Q_PROPERTY(QString output READ output NOTIFY outputChanged)
    Q_PROPERTY(QString outputUID READ outputUID NOTIFY outputUIDChanged)
    Q_PROPERTY(double sampleRate READ sampleRate NOTIFY sampleRateChanged)
    Q_PROPERTY(quint32 channels READ channels NOTIFY channelsChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(bool forwarding READ forwarding NOTIFY forwardingChanged)
    Q_PROPERTY(bool canForward READ canForward NOTIFY canForwardChanged)
    Q_PROPERTY(bool cleanupComplete READ cleanupComplete NOTIFY cleanupCompleteChanged)
    Q_PROPERTY(bool effectsRequested READ effectsRequested NOTIFY effectsRequestedChanged)
    // Start again by itself on a new output or a server that is back (off by default).
    Q_PROPERTY(bool followOutput READ followOutput WRITE setFollowOutput NOTIFY followOutputChanged)

    Q_PROPERTY(QList<double> eq READ eq WRITE setEq NOTIFY eqChanged)
    Q_PROPERTY(double amplification READ amplification WRITE setAmplification NOTIFY amplificationChanged)
    Q_PROPERTY(int room READ room WRITE setRoom NOTIFY roomChanged)
    Q_PROPERTY(bool surround READ surround WRITE setSurround NOTIFY surroundChanged)
    Q_PROPERTY(bool motion READ motion WRITE setMotion NOTIFY motionChanged)

    Q_PROPERTY(float inputPeak READ inputPeak NOTIFY metricsChanged)
    Q_PROPERTY(float outputPeak READ outputPeak NOTIFY metricsChanged)
    Q_PROPERTY(float inputRMS READ inputRMS NOTIFY metricsChanged)
    Q_PROPERTY(float outputRMS READ outputRMS NOTIFY metricsChanged)
    Q_PROPERTY(quint64 callbacks READ callbacks NOTIFY metricsChanged)
    Q_PROPERTY(quint64 shortBuffers READ shortBuffers NOTIFY metricsChanged)
    Q_PROPERTY(quint64 overloads READ overloads NOTIFY metricsChanged)
    Q_PROPERTY(quint64 invalidSamples READ invalidSamples NOTIFY metricsChanged)
    Q_PROPERTY(double cpu READ cpu NOTIFY metricsChanged)

    Q_PROPERTY(QString selectedName READ selectedName NOTIFY eqChanged)
    Q_PROPERTY(QVariantList presetGroups READ presetGroups CONSTANT)
    Q_PROPERTY(veltrane::SoundProfileLibrary* profiles READ profiles CONSTANT)
    // The processed output's spectrum, analysed while a view shows it and effects run.
    Q_PROPERTY(veltrane::SpectrumAnalyser* spectrum READ spectrum CONSTANT)
    Q_PROPERTY(bool engineAvailable READ engineAvailable CONSTANT)
    Q_PROPERTY(veltrane::ProcessedApplications* applications READ applications CONSTANT)

public:
    // Levels, engine counters and CPU load, published once a second.
    struct Metrics {
        float inputPeak = 0;
        float outputPeak = 0;
        float inputRMS = 0;
        float outputRMS = 0;
        uint64_t callbacks = 0;
        uint64_t shortBuffers = 0;
        uint64_t overloads = 0;
        uint64_t invalidSamples = 0;
        double cpu = 0;
        bool operator==(const Metrics&) const = default;
    };

    struct Dependencies {
        std::shared_ptr<AudioHardware> hardware;  // required
        std::shared_ptr<const Clock> clock = systemClock();
        std::shared_ptr<MainTimers> timers;       // Qt timers when empty
        EngineFunctions engine;
        // Not owned; a system-bus watcher owned by the route when null.
        SleepWatcher* sleepWatcher = nullptr;
        // CPU seconds (user + system) used by the whole process; empty when unknown.
        std::function<std::optional<double>()> processCPUSeconds;
        // Says when the audio server may be back; without one the wait for
        // the server retries once a second.
        std::shared_ptr<ServerWatch> serverWatch;
    };

    static const QString& defaultStopHeadline();  // "Stopped · normal audio"
    static const QString& lastSettingsKey();      // "veltrane.last-sound-settings.v1"
    static const QString& lastOutputKey();        // "veltrane.last-sound-output.v1"
    static const QString& followOutputKey();      // "veltrane.follow-output"
    // Automatic starts (a new output, a server back) allowed per minute.
    static constexpr int kAutomaticStartsPerMinute = 5;

    explicit AudioRoute(Dependencies dependencies, QObject* parent = nullptr);
    // Waits for work already queued for the controller; does not stop a route.
    ~AudioRoute() override;

    QString loginMessage() const { return loginMessage_; }
    void setLoginMessage(const QString& message);
    QString status() const { return status_; }
    QString detail() const { return detail_; }
    QString output() const { return output_; }
    QString outputUID() const { return outputUID_; }
    double sampleRate() const { return sampleRate_; }
    quint32 channels() const { return channels_; }
    bool running() const { return running_; }
    bool forwarding() const { return forwarding_; }
    bool canForward() const { return canForward_; }
    bool cleanupComplete() const { return cleanupComplete_; }
    bool effectsRequested() const;
    bool followOutput() const { return followOutput_; }
    // Stored, and in effect at once.
    void setFollowOutput(bool follow);
    // On for this run only (the command line); nothing is stored.
    void followOutputThisRun();

    QList<double> eq() const { return eq_; }
    void setEq(const QList<double>& eq);
    // One band's gain, the others untouched (a fader writes while it is
    // dragged); a band outside the curve is ignored.
    Q_INVOKABLE void setEqBand(int band, double gain);
    double amplification() const { return amplification_; }
    void setAmplification(double amplification);
    int room() const { return room_; }
    void setRoom(int room);
    bool surround() const { return surround_; }
    void setSurround(bool surround);
    bool motion() const { return motion_; }
    void setMotion(bool motion);

    const Metrics& metrics() const { return metrics_; }
    float inputPeak() const { return metrics_.inputPeak; }
    float outputPeak() const { return metrics_.outputPeak; }
    float inputRMS() const { return metrics_.inputRMS; }
    float outputRMS() const { return metrics_.outputRMS; }
    quint64 callbacks() const { return metrics_.callbacks; }
    quint64 shortBuffers() const { return metrics_.shortBuffers; }
    quint64 overloads() const { return metrics_.overloads; }
    quint64 invalidSamples() const { return metrics_.invalidSamples; }
    double cpu() const { return metrics_.cpu; }

    QString selectedName() const;
    QVariantList presetGroups() const;
    SoundProfileLibrary* profiles() const { return profiles_; }
    SpectrumAnalyser* spectrum() const { return spectrum_; }
    bool engineAvailable() const { return state_ != nullptr; }
    // Which applications are processed: what plays, and the stored choice.
    ProcessedApplications* applications() const { return applications_; }

    // Run counter: changes at every start, stop and finish.
    int64_t generation() const { return generation_; }
    // The controller, for diagnostics and tests; null without an engine.
    const std::shared_ptr<RouteController>& controller() const { return controller_; }

    // Start the route if needed and enable passthrough once it is ready.
    Q_INVOKABLE void startEffects();
    // Start an unmuted capture route without asking for passthrough.
    Q_INVOKABLE void start();
    // Attempt the transition to passthrough now.
    Q_INVOKABLE void enablePassthrough();
    // Tear the route down; `completion` receives the resulting cleanupComplete.
    Q_INVOKABLE void stop() { stop(defaultStopHeadline(), {}); }
    void stop(const QString& headline, std::function<void(bool cleanupComplete)> completion = {});
    // Refresh `output` and `outputUID` without starting anything.
    Q_INVOKABLE void inspect();

    // Replace all five settings with those of a valid profile; an invalid one is ignored.
    void apply(const SoundProfile& profile);
    Q_INVOKABLE void applyProfile(const veltrane::SoundProfile& profile) { apply(profile); }
    // A new profile with a new id, this name and the current settings.
    Q_INVOKABLE veltrane::SoundProfile profile(const QString& name) const;

    // The preset menu: "Flat" assigns ten zeros, a preset its gains.
    Q_INVOKABLE void chooseFlat();
    Q_INVOKABLE bool choosePreset(const QString& name);
    // Whether the named preset carries the check mark; "Flat" never does.
    Q_INVOKABLE bool presetMarked(const QString& name) const;

signals:
    void loginMessageChanged();
    void statusChanged();
    void detailChanged();
    void outputChanged();
    void outputUIDChanged();
    void sampleRateChanged();
    void channelsChanged();
    void runningChanged();
    void forwardingChanged();
    void canForwardChanged();
    void cleanupCompleteChanged();
    void effectsRequestedChanged();
    void followOutputChanged();
    void eqChanged();
    void amplificationChanged();
    void roomChanged();
    void surroundChanged();
    void motionChanged();
    void metricsChanged();
    // The last settings were written to the preferences.
    void lastSettingsSaved();

private:
    void setStatus(const QString& status);
    void setDetail(const QString& detail);
    void setOutput(const QString& output);
    void setOutputUID(const QString& uid);
    void setSampleRate(double rate);
    void setChannels(quint32 channels);
    void setRunning(bool running);
    void setForwarding(bool forwarding);
    void setCanForward(bool canForward);
    void setCleanupComplete(bool complete);
    void setAutoEnable(bool autoEnable);
    void setMetrics(const Metrics& metrics);
    void setCancellation(bool cancelled);

    void finish(const QString& status, const QString& detail, bool cleanupComplete);
    void pollMeters();
    void updateEffects();
    void showEffects();  // in passthrough: to the engine if not there yet, and the texts
    void sendEffects();
    void saveLastSettings();
    void writeLastSettings();
    void restoreSettings();
    void checkOutputChange();
    void startSucceeded(int64_t run, double rate, uint32_t channels, const QString& output,
                        const QString& outputUID);
    void startFailed(const QString& message, const QString& failures, bool complete, Errno status,
                     const QString& outputUID);
    void reported(const QString& status, const QString& detail, bool complete,
                  std::optional<TimePoint> outputConfirmed);

    // Starting again by itself: after a new output (with followOutput) or once
    // the server answers again.
    enum class Resume { None, ServerBack, OutputChange, Allowed };
    void resumeWhen(Resume resume);
    void startAutomatically();
    void probeForResume();
    void probed(bool answered, Errno status, const QString& outputUID);
    bool automaticStartAllowed();
    double cpuSeconds() const;

    // Published state.
    QString loginMessage_;
    QString status_;
    QString detail_;
    QString output_;
    QString outputUID_;
    double sampleRate_ = 0;
    quint32 channels_ = 0;
    bool running_ = false;
    bool forwarding_ = false;
    bool canForward_ = false;
    bool cleanupComplete_ = true;
    bool autoEnable_ = false;
    bool followOutput_ = false;
    Metrics metrics_;

    // Settings.
    QList<double> eq_;
    double amplification_ = 135;
    int room_ = 0;
    bool surround_ = true;
    bool motion_ = false;
    bool applyingProfile_ = false;
    bool restoringSettings_ = true;
    bool lastSettingsDirty_ = false;
    bool saveScheduled_ = false;
    std::optional<TimePoint> lastSave_;
    QString saveFailure_;          // the detail a failed save shows, until a save succeeds
    QString detailBeforeFailure_;

    // Dependencies and bookkeeping.
    std::shared_ptr<AudioHardware> hardware_;
    std::shared_ptr<const Clock> clock_;
    std::shared_ptr<MainTimers> timers_;
    EngineFunctions engine_;
    std::function<std::optional<double>()> processCPUSeconds_;
    Preferences preferences_;
    SoundProfileLibrary* profiles_ = nullptr;
    SpectrumAnalyser* spectrum_ = nullptr;
    ProcessedApplications* applications_ = nullptr;
    std::shared_ptr<ListenerId> applicationsWatch_ = std::make_shared<ListenerId>(0);  // on the controller's queue
    QPointer<SleepWatcher> sleepWatcher_;
    VLEngine* state_ = nullptr;
    std::shared_ptr<RouteController> controller_;
    std::unique_ptr<TimerToken> meterTimer_;
    bool enabling_ = false;
    // Stops whose teardown has not reported back yet; a start waits for them,
    // or their report would end the new run while its route keeps running.
    int pendingStops_ = 0;
    int64_t generation_ = 0;

    // The user asked for effects (at launch or with a start) and has not
    // stopped them since; a watchdog's stop leaves it set.
    bool wantsEffects_ = false;
    Resume resume_ = Resume::None;
    QString failedOutputUID_;  // where the last automatic start failed
    // Automatic starts within the last minute, since a route last processed
    // sound steadily (a flapping output is one whose routes never do).
    std::deque<TimePoint> automaticStarts_;
    std::optional<TimePoint> forwardingSince_;
    bool effectsSent_ = false;  // the engine has the settings as they are
    int64_t automaticRun_ = -1;  // the run an automatic start began
    std::unique_ptr<TimerToken> resumeTimer_;
    bool probing_ = false;
    std::shared_ptr<ServerWatch> serverWatch_;
    uint64_t lastCount_ = 0;
    std::optional<TimePoint> lastCallback_;  // empty: the distant past
    uint64_t lastShortBuffers_ = 0;
    uint64_t lastInvalidSamples_ = 0;
    double previousCPU_ = 0;
    TimePoint previousTime_;
};

}  // namespace veltrane
