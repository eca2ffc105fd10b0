// Process entry: the single-instance lock, then the route probe or the
// application (for now without windows, as in --headless).
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

#include "app_delegate.h"
#include "audio_layer.h"
#include "bundle_info.h"
#include "command_line.h"
#include "headless_session.h"
#include "profile_file.h"
#include "quit_signals.h"
#include "route_probe.h"
#include "single_instance.h"

using namespace veltrane;

namespace {

void printTo(std::FILE* stream, const QString& text) {
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything can block; until the session runs, a signal just ends the process.
    QuitSignals::install();

    // --help and --version answer whether or not Veltrane runs; every other
    // argument is judged only once the lock is held, so a second instance
    // stays silent whatever it was given. The lock comes before the
    // application object, which may already talk to the desktop.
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
    }

    SingleInstance::enforce();

    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Veltrane"));
    QCoreApplication::setApplicationName(QStringLiteral("Veltrane"));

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

    AppDelegate delegate(audioRouteDependencies());
    if (line.profile) {
        // After the settings restore and before anything starts; saved as the last settings.
        const ProfileFileRead read = readProfileFile(*line.profile);
        if (!read.profile) {
            printTo(stderr, read.message + QLatin1Char('\n'));
            return 2;
        }
        delegate.audioRoute().apply(*read.profile);
    }
    HeadlessSession session(delegate);
    session.launch();
    return QCoreApplication::exec();
}
