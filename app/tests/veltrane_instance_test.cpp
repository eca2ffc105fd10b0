// The `veltrane` executable and its instance lock: a second instance leaves
// silently, a lock that cannot be taken is named, and --help and --version
// answer without the lock.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <unistd.h>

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

TEST(VeltraneInstance, SecondInstanceExitsZeroAndPrintsNothing) {
    const SingleInstance::Lock held = SingleInstance::acquire(SingleInstance::lockPath());
    ASSERT_TRUE(held.held()) << held.error;
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QStringList& arguments : {QStringList{}, QStringList{"--headless"}, QStringList{"--route-probe"},
                                         QStringList{"--headless", "--profile", "/nonexistent.json"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const ProcessRun run = runVeltrane(arguments, environment);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
    }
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

TEST(VeltraneInstance, HelpAndVersionAnswerAndUnknownOptionsAreRefused) {
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const ProcessRun help = runVeltrane({"--help"}, environment);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: veltrane")) << help.out.toStdString();
    const ProcessRun version = runVeltrane({"--version"}, environment);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith("Veltrane 0.")) << version.out.toStdString();
    const ProcessRun unknown = runVeltrane({"--route-probe=now"}, environment);
    EXPECT_EQ(unknown.exitCode, 64);
    EXPECT_EQ(unknown.out, "");
    EXPECT_TRUE(unknown.err.contains("--route-probe=now")) << unknown.err.toStdString();
}

}  // namespace
}  // namespace veltrane
