// Process entry: the single-instance lock, then the route probe, the
// headless session or the tray application.
#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QIcon>
#include <QStringList>

#include <cstdio>
#include <memory>

#include "app_delegate.h"
#include "audio_layer.h"
#include "bundle_info.h"
#include "command_line.h"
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

}  // namespace

int main(int argc, char** argv) {
    // Before anything can block; until the session runs, a signal just ends the process.
    QuitSignals::install();

    // --help and --version answer whether or not Veltrane runs; every other
    // argument is judged only once the lock is held, so a second instance
    // stays silent whatever it was given. The lock comes before the
    // application object, which may already talk to the desktop.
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
        windowless = early.routeProbe || early.headless;
    }

    SingleInstance::enforce();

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
    if (line.followOutput) delegate.audioRoute().followOutputThisRun();
    if (line.headless) {
        HeadlessSession session(delegate);
        session.launch();
        return QCoreApplication::exec();
    }
    TrayApplication::Options options;
    options.mediaBus = QDBusConnection::sessionBus();
    TrayApplication tray(delegate, std::move(options));
    tray.launch();
    return QCoreApplication::exec();
}
