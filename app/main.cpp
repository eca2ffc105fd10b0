// SPDX-License-Identifier: GPL-3.0-or-later
// Process entry: the single-instance lock, then the route probe, the
// headless session or the tray application; a second process only talks to
// the one that holds the lock.
#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QIcon>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "app_delegate.h"
#include "application_commands.h"
#include "audio_layer.h"
#include "bundle_info.h"
#include "command_line.h"
#include "control_client.h"
#include "control_service.h"
#include "alerts.h"
#include "audio_player.h"
#include "file_dialogs.h"
#include "headless_session.h"
#include "lazy_player_backend.h"
#include "media_player_backend.h"
#include "pasteboard.h"
#include "preferences.h"
#include "profile_file.h"
#include "quit_signals.h"
#include "route_probe.h"
#include "release_services.h"
#include "single_instance.h"
#include "translations.h"
#include "tray_application.h"
#include "wayland_session.h"
#include "workspace.h"

using namespace veltrane;

namespace {

void printTo(std::FILE* stream, const QString& text) {
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

// Where Qt would abort for want of a display, say what to do instead.
bool displayAvailable() {
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// The lock is held by another Veltrane: ask it what the command line asks,
// without opening a route or a window. A launch that gives no command ends
// with 0, as a second instance always has.
int talkToRunningInstance(const CommandLine& line, int argc, char** argv) {
    if (line.command == RemoteCommand::None) {
        if (line.routeProbe || !line.error.isEmpty()) return 0;  // silent, as ever
        if (line.profile)
            printTo(stderr, QStringLiteral("Veltrane is already running, so nothing was imported from “%1”; "
                                           "import it in the studio window, or quit Veltrane first.\n")
                                .arg(*line.profile));
        if (line.headless) return 0;
    }
    QCoreApplication application(argc, argv);
    if (!line.unknown.isEmpty() && line.command != RemoteCommand::None)
        printTo(stderr, line.unknownWarning() + QLatin1Char('\n'));
    ControlClient client;
    return line.command == RemoteCommand::None ? client.showRunning() : client.send(line.command, line.commandArgument);
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything can block; until the session runs, a signal just ends the process.
    QuitSignals::install();

    // --help and --version answer whether or not Veltrane runs, and so does a
    // command that cannot be used as given; any other argument is judged only
    // once the lock is held, so a second instance never complains about what
    // a launcher passed. The lock comes before the application object, which
    // may already talk to the desktop.
    bool windowless = false;
    {
        QStringList raw;
        for (int i = 1; i < argc; ++i) raw.append(QString::fromLocal8Bit(argv[i]));
        const CommandLine early = CommandLine::parse(raw);
        if (early.help) {
            printTo(stdout, CommandLine::usage());
            return 0;
        }
        if (early.version) {
            printTo(stdout, QStringLiteral("Veltrane ") + BundleInfo::builtIn().versionText() + QLatin1Char('\n'));
            return 0;
        }
        if (early.command != RemoteCommand::None && !early.error.isEmpty()) {
            printTo(stderr, QStringLiteral("veltrane: ") + early.error + QStringLiteral("\nTry “veltrane --help”.\n"));
            return 64;
        }
        if (early.applicationCommand()) {
            // Beside a running Veltrane, which takes the stored change up itself.
            if (!early.error.isEmpty()) {
                printTo(stderr, QStringLiteral("veltrane: ") + early.error + QStringLiteral("\nTry “veltrane --help”.\n"));
                return 64;
            }
            QuitSignals::restoreDefaults();
            QCoreApplication application(argc, argv);
            QCoreApplication::setOrganizationName(QStringLiteral("Veltrane"));
            QCoreApplication::setApplicationName(QStringLiteral("Veltrane"));
            if (!early.unknown.isEmpty()) printTo(stderr, early.unknownWarning() + QLatin1Char('\n'));
            return runApplicationCommands(early);
        }
        // The lock is the authority: whoever holds it runs the route.
        const SingleInstance::Lock& lock = SingleInstance::lock();
        if (!lock.held() && lock.error == EWOULDBLOCK) return talkToRunningInstance(early, argc, argv);
        SingleInstance::enforce();
        if (early.command != RemoteCommand::None && !CommandLine::startsInstance(early.command)) {
            printTo(stderr, ControlClient::notRunningMessage() + QLatin1Char('\n'));
            return 1;
        }
        windowless = early.routeProbe || early.headless;
    }

    if (!windowless && !displayAvailable()) {
        printTo(stderr, QStringLiteral("Veltrane needs a desktop session (no display was found); "
                                       "run “veltrane --headless” to use it without windows.\n"));
        return 1;
    }
    if (!windowless) avoidSeatlessInputContext();
    // The tray application needs widgets for the tray icon and its menu.
    std::unique_ptr<QCoreApplication> application =
        windowless ? std::make_unique<QCoreApplication>(argc, argv) : std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Veltrane"));
    QCoreApplication::setApplicationName(QStringLiteral("Veltrane"));
    Translations::install(Translations::languages());

    QStringList arguments = QCoreApplication::arguments();  // without the toolkit's own options
    arguments.removeFirst();
    const CommandLine line = CommandLine::parse(arguments);
    if (!line.error.isEmpty()) {
        printTo(stderr, QStringLiteral("veltrane: ") + line.error + QStringLiteral("\nTry “veltrane --help”.\n"));
        return 64;
    }
    if (!line.unknown.isEmpty()) printTo(stderr, line.unknownWarning() + QLatin1Char('\n'));

    if (line.verbose) enableVerboseAudioLog();
    if (line.routeProbe) {
        QuitSignals::restoreDefaults();  // the probe keeps the system's own handling
        return runRouteProbe(audioRouteDependencies());
    }

    // The release services' layers outlive the delegate that owns the services.
    SystemAlerts alerts;
    SystemWorkspace workspace;
    SystemPasteboard pasteboard;
    AppDelegate::Dependencies dependencies{audioRouteDependencies(), {}, {}};
    if (!line.headless) {
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Veltrane"));
        QGuiApplication::setDesktopFileName(BundleInfo::builtIn().identifier);
        QGuiApplication::setWindowIcon(TrayApplication::icon());
        dependencies.player = [] {
            return std::make_unique<AudioPlayer>(
                std::make_unique<LazyPlayerBackend>([] { return std::make_unique<MediaPlayerBackend>(); }),
                std::make_shared<SystemFileDialogs>());
        };
        dependencies.releaseServices = [&] { return std::make_unique<ReleaseServices>(alerts, workspace, pasteboard); };
    }
    // Destroyed after the delegate and its models: what did not reach the disk
    // during the run is tried once more, and a failure is said.
    struct UnsavedAtQuit {
        ~UnsavedAtQuit() {
            if (!Preferences::hasUnsaved()) return;
            if (const WriteOutcome outcome = Preferences::retryUnsaved(); !outcome)
                printTo(stderr, QStringLiteral("Couldn’t save the settings: %1.\n").arg(outcome.reason()));
        }
    } unsavedAtQuit;
    AppDelegate delegate(std::move(dependencies));
    if (line.profile) {
        // After the settings restore and before anything starts; saved as the last settings.
        const ProfileFileRead read = readProfileFile(*line.profile);
        if (!read.profile) {
            // The message the panel would show, then which file and what is wrong with it.
            printTo(stderr, QStringLiteral("%1 %2: %3.\n").arg(read.message, *line.profile, read.problem));
            return 2;
        }
        delegate.audioRoute().apply(*read.profile);
    }
    if (line.command == RemoteCommand::ApplyProfile) {
        // No Veltrane ran: this one starts with the saved profile.
        const std::optional<SoundProfile> saved =
            ControlService::savedProfile(*delegate.audioRoute().profiles(), line.commandArgument);
        if (!saved) {
            printTo(stderr, ControlService::unknownProfileMessage(line.commandArgument) + QLatin1Char('\n'));
            return ControlClient::kExitRefused;
        }
        delegate.audioRoute().apply(*saved);
    }
    if (line.followOutput) delegate.audioRoute().followOutputThisRun();
    if (line.headless) {
        HeadlessSession session(delegate);
        ControlService service(delegate.audioRoute(),
                               {{}, {}, [&session](auto outcome) { session.requestQuit(std::move(outcome)); }});
        session.launch();
        return QCoreApplication::exec();
    }
    TrayApplication::Options options;
    options.mediaBus = QDBusConnection::sessionBus();
    TrayApplication tray(delegate, std::move(options));
    ControlService service(delegate.audioRoute(), {[&tray] { tray.openStudio(); }, [&tray] { tray.showControls(); },
                                                   [&tray](auto outcome) { tray.requestQuit(std::move(outcome)); }});
    tray.launch();
    return QCoreApplication::exec();
}
