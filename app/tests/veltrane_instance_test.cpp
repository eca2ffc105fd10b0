// SPDX-License-Identifier: GPL-3.0-or-later
// The `veltrane` executable and its instance lock: a second instance leaves
// silently whatever its arguments, a lock that cannot be taken is named,
// --help and --version answer without the lock, and unknown arguments are
// ignored with one warning; what `cmake --install` places validates.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>

#include "single_instance.h"

namespace veltrane {
namespace {

struct ProcessRun {
    int exitCode = -1;
    QString out;
    QString err;
};

ProcessRun runVeltrane(const QStringList& arguments, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VELTRANE_EXECUTABLE), arguments);
    EXPECT_TRUE(process.waitForStarted(10000));
    EXPECT_TRUE(process.waitForFinished(30000)) << arguments.join(' ').toStdString();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// A session bus that cannot be reached: what the second process says then.
QProcessEnvironment withoutSessionBus(QProcessEnvironment environment) {
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/veltrane-test-session-bus");
    return environment;
}

const QString kUnreachable = "Veltrane is running, but it could not be reached: there is no session bus";

// One line on standard error that starts with `start`.
void expectOneLineStartingWith(const QString& err, const QString& start) {
    EXPECT_TRUE(err.startsWith(start) && err.endsWith('\n') && err.count('\n') == 1) << err.toStdString();
}

// The lock decides: a second process starts nothing, a plain launch asks the
// first to show itself (and says so when it cannot be reached), --profile
// imports nothing and says so, --headless and --route-probe stay silent.
TEST(VeltraneInstance, SecondInstanceExitsZeroStartsNothingAndSaysOnlyWhatItCouldNotDo) {
    const SingleInstance::Lock held = SingleInstance::acquire(SingleInstance::lockPath());
    ASSERT_TRUE(held.held()) << held.error;
    const QProcessEnvironment environment = withoutSessionBus(QProcessEnvironment::systemEnvironment());
    const struct {
        QStringList arguments;
        const char* err;  // the one line's start; empty: silent
    } cases[] = {
        {{}, nullptr},
        {{"--headless"}, ""},
        {{"--route-probe"}, ""},
        {{"--headless", "--profile", "/nonexistent.json"},
         "Veltrane is already running, so nothing was imported from “/nonexistent.json”; import it in the studio "
         "window, or quit Veltrane first."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ProcessRun run = runVeltrane(c.arguments, environment);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, "");
        if (!c.err) {
            expectOneLineStartingWith(run.err, kUnreachable);
        } else if (*c.err) {
            EXPECT_EQ(run.err, QString::fromUtf8(c.err) + "\n");
        } else {
            EXPECT_EQ(run.err, "");
        }
    }
    ::close(held.descriptor);
}

// Without an instance a command has nothing to act on; only the two that
// start Veltrane do, and a profile that is not saved is refused first.
TEST(VeltraneInstance, CommandsWithNoInstanceRunningExitOneWithOneLine) {
    QTemporaryDir runtime;  // a lock nobody holds
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = withoutSessionBus(QProcessEnvironment::systemEnvironment());
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    for (const char* command : {"--status", "--stop-effects", "--toggle-effects", "--show-studio", "--quit"}) {
        SCOPED_TRACE(command);
        const ProcessRun run = runVeltrane({command}, environment);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "Veltrane is not running.\n");
    }
    const ProcessRun unknown = runVeltrane({"--headless", "--apply-profile", "No Such Profile"}, environment);
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(unknown.out, "");
    EXPECT_TRUE(unknown.err.endsWith("Veltrane has no saved profile named “No Such Profile”.\n")) << unknown.err.toStdString();
}

// Whether or not Veltrane runs, a command given wrongly is named at once, and
// one that cannot reach the running Veltrane says so in one line.
TEST(VeltraneInstance, CommandsAgainstAnUnreachableInstanceOrGivenWronglySayWhyInOneLine) {
    const SingleInstance::Lock held = SingleInstance::acquire(SingleInstance::lockPath());
    ASSERT_TRUE(held.held()) << held.error;
    const QProcessEnvironment environment = withoutSessionBus(QProcessEnvironment::systemEnvironment());
    const ProcessRun toggle = runVeltrane({"--toggle-effects"}, environment);
    EXPECT_EQ(toggle.exitCode, 1);
    EXPECT_EQ(toggle.out, "");
    expectOneLineStartingWith(toggle.err, kUnreachable);
    const ProcessRun wrong = runVeltrane({"--apply-profile"}, environment);
    EXPECT_EQ(wrong.exitCode, 64);
    EXPECT_EQ(wrong.err, "veltrane: --apply-profile needs a name: --apply-profile NAME\nTry “veltrane --help”.\n");
    ::close(held.descriptor);
}

TEST(VeltraneInstance, LockThatCannotBeTakenIsNamedAndExitsOne) {
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(QFile::link(QDir(runtime.path()).filePath("elsewhere"),
                            QDir(runtime.path()).filePath("audio.veltrane.nuvel.instance-lock")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    const ProcessRun run = runVeltrane({"--route-probe"}, environment);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.endsWith("Veltrane couldn't acquire its instance lock: Too many levels of symbolic links\n"))
        << run.err.toStdString();
}

TEST(VeltraneInstance, HelpAndVersionAnswerWithoutTheLock) {
    const SingleInstance::Lock held = SingleInstance::acquire(SingleInstance::lockPath());
    ASSERT_TRUE(held.held()) << held.error;
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const ProcessRun help = runVeltrane({"--frobnicate", "--help"}, environment);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: veltrane")) << help.out.toStdString();
    EXPECT_EQ(help.err, "");
    const ProcessRun version = runVeltrane({"--version"}, environment);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith("Veltrane 0.")) << version.out.toStdString();
    ::close(held.descriptor);
}

// What a launcher may pass: judged only after the lock, so a second instance
// never complains about it (it only asks the first to show itself); alone,
// the application runs and warns once.
const QStringList kUnknownArguments[] = {{"--route-probe=1"}, {"--frobnicate"}, {"/home/someone/Music/song one.ogg"}};

TEST(VeltraneInstance, UnknownArgumentsWithAnInstanceRunningAreNotComplainedAbout) {
    const SingleInstance::Lock held = SingleInstance::acquire(SingleInstance::lockPath());
    ASSERT_TRUE(held.held()) << held.error;
    for (const QStringList& arguments : kUnknownArguments) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const ProcessRun run = runVeltrane(arguments, withoutSessionBus(QProcessEnvironment::systemEnvironment()));
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, "");
        expectOneLineStartingWith(run.err, kUnreachable);
    }
    ::close(held.descriptor);
}

// The lock path for an environment without XDG_RUNTIME_DIR, as a process there computes it.
QString lockPathWithout(const QString& cache, const QString& temp) {
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedTemp = qgetenv("TMPDIR");
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(temp));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    const QString path = SingleInstance::lockPath();
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    if (savedTemp.isEmpty()) qunsetenv("TMPDIR"); else qputenv("TMPDIR", savedTemp);
    if (savedCache.isEmpty()) qunsetenv("XDG_CACHE_HOME"); else qputenv("XDG_CACHE_HOME", savedCache);
    return path;
}

QProcessEnvironment environmentWithout(const QString& cache, const QString& temp) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("XDG_RUNTIME_DIR");
    environment.insert("TMPDIR", temp);
    environment.insert("XDG_CACHE_HOME", cache);
    return environment;
}

TEST(VeltraneInstance, SecondInstanceWithoutRuntimeDirectoryPrintsNothing) {
    // The lock then lives in a private folder of the user's own cache.
    QTemporaryDir temp;
    const QString cache = temp.path() + "/cache";
    const QString path = lockPathWithout(cache, temp.path());
    ASSERT_EQ(path, cache + "/Veltrane/runtime/audio.veltrane.nuvel.instance-lock");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(path).path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const SingleInstance::Lock held = SingleInstance::acquire(path);
    ASSERT_TRUE(held.held()) << held.error;
    const QProcessEnvironment environment = environmentWithout(cache, temp.path());
    const ProcessRun headless = runVeltrane({"--headless"}, environment);
    EXPECT_EQ(headless.exitCode, 0);
    EXPECT_EQ(headless.out, "");
    EXPECT_EQ(headless.err, "");
    // A plain launch found the lock too: it only says it could not reach the first.
    const ProcessRun plain = runVeltrane({"--frobnicate"}, withoutSessionBus(environment));
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_EQ(plain.out, "");
    expectOneLineStartingWith(plain.err, kUnreachable);
    ::close(held.descriptor);
}

TEST(VeltraneInstance, ALockFolderTakenByAnotherUserStopsNothingOrIsNamed) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    QTemporaryDir temp;
    const QString cache = temp.path() + "/cache";
    // Another user's name in the shared temporary folder is no longer in the way.
    const QString shared = temp.path() + "/runtime-" + qEnvironmentVariable("USER", "root");
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), 65534, 65534), 0);
    EXPECT_FALSE(lockPathWithout(cache, temp.path()).isEmpty());

    // The folder of the user's own cache given away: refused, and named.
    const QString folder = cache + "/Veltrane/runtime";
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
    EXPECT_TRUE(lockPathWithout(cache, temp.path()).isEmpty());
    const ProcessRun run = runVeltrane({"--headless"}, environmentWithout(cache, temp.path()));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Veltrane couldn't acquire its instance lock: the folder " + folder +
                           " belongs to another user\n");
}

// A headless run with no audio server (the route reports and the application
// keeps running) until its first status line, then SIGTERM.
struct HeadlessRun {
    qint64 msToFirstStatus = -1;
    int exitCode = -1;
    QString err;
};

HeadlessRun runHeadlessUntilStatus(const QStringList& arguments, QProcessEnvironment environment) {
    QTemporaryDir runtime;
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    environment.remove("PIPEWIRE_RUNTIME_DIR");
    environment.remove("PIPEWIRE_REMOTE");
    QProcess process;
    process.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral(VELTRANE_EXECUTABLE), QStringList{"--headless"} + arguments);
    HeadlessRun run;
    if (!process.waitForStarted(10000)) return run;
    QString out;
    while (!out.contains("status: ") && timer.elapsed() < 20000 && process.state() == QProcess::Running) {
        process.waitForReadyRead(50);
        out += QString::fromUtf8(process.readAllStandardOutput());
    }
    if (out.contains("status: ")) run.msToFirstStatus = timer.elapsed();
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    if (process.exitStatus() == QProcess::NormalExit) run.exitCode = process.exitCode();
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

TEST(VeltraneInstance, UnknownArgumentsAloneRunTheApplicationWithOneWarning) {
    for (const QStringList& unknown : kUnknownArguments) {
        SCOPED_TRACE(unknown.join(' ').toStdString());
        const HeadlessRun run = runHeadlessUntilStatus(unknown, QProcessEnvironment::systemEnvironment());
        EXPECT_GE(run.msToFirstStatus, 0);
        EXPECT_EQ(run.exitCode, 0);
        const QStringList warnings = run.err.split('\n').filter("unknown argument");
        ASSERT_EQ(warnings.size(), 1) << run.err.toStdString();
        EXPECT_EQ(warnings[0], "veltrane: ignoring unknown argument “" + unknown[0] + "”");
    }
}

// What `cmake --install` puts under a prefix, in the XDG places, and the
// desktop's own validators' verdict on the entry and the metainfo.
TEST(VeltraneInstall, PutsTheProgramsIconDesktopEntryAndMetainfoInPlaceAndTheyValidate) {
    QTemporaryDir prefix;
    QProcess install;
    install.start(QStringLiteral(VELTRANE_CMAKE), {"--install", QStringLiteral(VELTRANE_BUILD_DIR), "--prefix", prefix.path()});
    ASSERT_TRUE(install.waitForFinished(60000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
    const QDir root(prefix.path());
    for (const char* program : {"bin/veltrane", "bin/veltrane-render"}) {
        EXPECT_TRUE(QFileInfo(root.filePath(program)).isExecutable()) << program;
    }
    const QString icon = root.filePath("share/icons/hicolor/scalable/apps/audio.veltrane.nuvel.svg");
    const QString entry = root.filePath("share/applications/audio.veltrane.nuvel.desktop");
    const QString metainfo = root.filePath("share/metainfo/audio.veltrane.nuvel.metainfo.xml");
    for (const QString& file : {icon, entry, metainfo}) EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();

    struct Check {
        const char* program;
        QStringList arguments;
    };
    for (const Check& check : {Check{"desktop-file-validate", {entry}},
                               Check{"appstreamcli", {"validate", "--no-net", "--pedantic", metainfo}}}) {
        QProcess validator;
        validator.start(check.program, check.arguments);
        ASSERT_TRUE(validator.waitForFinished(60000)) << check.program;
        const QString said = QString::fromUtf8(validator.readAllStandardOutput() + validator.readAllStandardError());
        EXPECT_EQ(validator.exitStatus(), QProcess::NormalExit) << check.program;
        EXPECT_EQ(validator.exitCode(), 0) << check.program << ": " << said.toStdString();
    }
    QFile desktop(entry);
    ASSERT_TRUE(desktop.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(desktop.readAll());
    EXPECT_TRUE(text.contains("\nExec=veltrane\n"));
    EXPECT_TRUE(text.contains("\nIcon=audio.veltrane.nuvel\n"));
    // Launchers and docks offer the commands for the running Veltrane.
    EXPECT_TRUE(text.contains("\nActions=start-effects;stop-effects;open-studio;\n"));
    for (const char* action : {"[Desktop Action start-effects]\nName=Start Effects\nExec=veltrane --start-effects\n",
                               "[Desktop Action stop-effects]\nName=Stop Effects\nExec=veltrane --stop-effects\n",
                               "[Desktop Action open-studio]\nName=Open Studio\nExec=veltrane --show-studio\n"})
        EXPECT_TRUE(text.contains(action)) << action;
}

mode_t typeAt(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return 0;
    return info.st_mode & S_IFMT;
}

TEST(VeltraneInstance, SettingsFileThatIsNoRegularFileIsLeftAloneAndTheApplicationStartsWithDefaults) {
    const struct {
        const char* kind;
        const char* says;
    } cases[] = {{"fifo", "it is a FIFO"}, {"link to device", "it is a link to a character device"},
                 {"folder", "it is a folder"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        QTemporaryDir config;
        const QString folder = config.path() + "/Veltrane";
        const QString file = folder + "/Veltrane.conf";
        ASSERT_TRUE(QDir().mkpath(folder));
        const QByteArray native = QFile::encodeName(file);
        if (QString(c.kind) == "fifo") {
            ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
        } else if (QString(c.kind) == "folder") {
            ASSERT_TRUE(QDir().mkdir(file));
        } else {
            // A device node of the test's own, so nothing of the machine is at stake.
            if (::mknod(QFile::encodeName(config.path() + "/null").constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                continue;  // mknod needs root
            ASSERT_TRUE(QFile::link("../null", file));
        }
        const mode_t type = typeAt(file);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", config.path());
        environment.insert("XDG_CACHE_HOME", config.path() + "/cache");
        const HeadlessRun run = runHeadlessUntilStatus({}, environment);
        EXPECT_GE(run.msToFirstStatus, 0);
        EXPECT_LT(run.msToFirstStatus, 5000);  // no wait on the file (a FIFO hung it for ever)
        std::printf("[ measured ] %s: first status line after %lld ms\n", c.kind,
                    static_cast<long long>(run.msToFirstStatus));
        EXPECT_EQ(run.exitCode, 0);
        const QStringList lines = run.err.split('\n').filter("settings file");
        ASSERT_EQ(lines.size(), 1) << run.err.toStdString();
        EXPECT_EQ(lines[0], "Veltrane leaves the settings file " + file + " alone: " + c.says +
                                ", not a regular file. This run uses the default settings and keeps "
                                "changes only until it quits.");
        EXPECT_EQ(typeAt(file), type);
        if (QString(c.kind) == "link to device") {
            EXPECT_EQ(typeAt(config.path() + "/null"), mode_t(S_IFCHR));
        }
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"Veltrane.conf"});
    }
}

}  // namespace
}  // namespace veltrane
