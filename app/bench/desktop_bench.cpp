// SPDX-License-Identifier: GPL-3.0-or-later
// veltrane-desktop-bench: what the tray application costs on a desktop. Runs
// the real `veltrane` several times on an X server and a session bus of its
// own (with our StatusNotifierWatcher as the tray host), against whatever
// PipeWire the environment names (desktop_bench.sh gives it a private one),
// and prints medians: exec to tray registration, Activate to the panel's
// first drawn frame (first opening and a later one), resident memory tray
// only, with the panel, with the studio window on each page, where that
// memory lives (and how much of it the process wrote), and the CPU used
// while nothing changes, with both windows open and once they are closed again.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "desktop_session.h"
#include "preferences.h"

using namespace veltrane;
using namespace veltrane::testing;

namespace {

// Measures a program from outside: each run starts it in a DesktopSession, drives it through the
// tray item, its menu and mouse clicks, and reads memory, CPU time and wake-ups from /proc.
// runOnce goes through a fixed order of steps, as each stage starts from the windows the one
// before left open, and fills a Run with named figures. main repeats this, keeps the runs that
// reached the end and prints medians over them. A window counts as drawn once it is mapped and
// shows this colour.
constexpr uint32_t kMint = 0x6bebc7;  // studioMint as the screen shows it

// Takes a copy, so sorting leaves the caller's order alone. An even count gives the mean of the
// middle two: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and yields 2.5. No values give -1.
double median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Resident kilobytes of the process by mapped file (anonymous memory under ""),
// and of them the pages the process wrote.
struct FileUse {
    double resident = 0;
    // A part of resident, not an addition to it: private and shared dirty pages together.
    double written = 0;
};

// Each header line in smaps names a mapping, and the size lines after it belong to that mapping
// until the next header. A file mapped in several pieces (code, constants, data) is summed under
// one key. If smaps cannot be opened the map is empty.
std::map<std::string, FileUse> residentByFile(qint64 pid) {
    std::map<std::string, FileUse> kb;
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly)) return kb;
    // Matches the address range that opens a mapping, such as "7f00-7f10 ". Size lines begin with
    // a capitalised name and a colon and so do not match.
    static const QRegularExpression header(QStringLiteral("^[0-9a-f]+-[0-9a-f]+ "));
    std::string file;
    auto sizeOf = [](const QString& line) {
        // "Rss:     132 kB" is cut after the colon to "132 kB", and the first word gives 132.
        return line.mid(line.indexOf(QLatin1Char(':')) + 1).trimmed().split(QLatin1Char(' ')).first().toDouble();
    };
    for (const QByteArray& raw : smaps.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (header.match(line).hasMatch()) {
            const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // Five fields (addresses, permissions, offset, device, inode) come before the path, so
            // a line with only five is anonymous memory. The path is joined again because it may
            // hold spaces itself, as in a name ending in " (deleted)".
            file = fields.size() >= 6 ? fields.mid(5).join(QLatin1Char(' ')).toStdString() : std::string();
        } else if (line.startsWith(QLatin1String("Rss:"))) {
            kb[file].resident += sizeOf(line);
        } else if (line.startsWith(QLatin1String("Private_Dirty:")) || line.startsWith(QLatin1String("Shared_Dirty:"))) {
            kb[file].written += sizeOf(line);
        }
    }
    return kb;
}

// Prints at most count mappings, fewer when the process has fewer. The size stands first in each
// pair, so that sorting goes by size and by name only among equals.
void printLargest(const std::map<std::string, FileUse>& kb, const char* title, size_t count = 60) {
    std::vector<std::pair<double, std::string>> sorted;
    for (const auto& [file, use] : kb) sorted.push_back({use.resident, file});
    // Sorting through reverse iterators puts the largest first.
    std::sort(sorted.rbegin(), sorted.rend());
    std::printf("largest mappings, %s (resident MB, of which written)\n", title);
    for (size_t i = 0; i < std::min(count, sorted.size()); ++i)
        std::printf("  %8.1f %6.1f  %s\n", sorted[i].first / 1024.0, kb.at(sorted[i].second).written / 1024.0,
                    sorted[i].second.empty() ? "(anonymous)" : sorted[i].second.c_str());
}

// Set by --detail before the first run; runOnce then also prints the largest mappings at three of
// its stages.
bool detail = false;

// Resident kilobytes of the process, and by kind of mapping.
std::map<std::string, double> residentBreakdown(qint64 pid) {
    std::map<std::string, double> kb;
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly)) return kb;
    // Gives kind a value before the first header is read; after that each header sets it anew.
    std::string kind = "anonymous (heap, scene graph, QML engine, stacks)";
    static const QRegularExpression header(QStringLiteral("^[0-9a-f]+-[0-9a-f]+ "));
    // Files under /proc have no size: read to the end, then split.
    for (const QByteArray& raw : smaps.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (header.match(line).hasMatch()) {
            const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            const QString path = fields.size() >= 6 ? fields.mid(5).join(QLatin1Char(' ')) : QString();
            // The first test that matches wins, so the order matters: a path such as
            // libQt6Core.so.6 also contains ".so" and must be caught as Qt before the general test
            // for libraries near the end. A Qt plugin without libQt6 in its path falls under the
            // other libraries.
            if (path.isEmpty() || path.startsWith(QLatin1String("[heap]")) || path.startsWith(QLatin1String("[stack")) ||
                path.startsWith(QLatin1String("[anon")))
                kind = "anonymous (heap, scene graph, QML engine, stacks)";
            else if (path.startsWith(QLatin1String("/memfd:JSGCHeap")))
                kind = "QML script heap";
            else if (path.startsWith(QLatin1String("/memfd:xorg")) || path.startsWith(QLatin1String("/SYSV")))
                kind = "window pixels shared with the X server";
            else if (path.contains(QLatin1String("libQt6")))
                kind = "Qt libraries";
            else if (path.contains(QLatin1String("LLVM")) || path.contains(QLatin1String("gallium")) ||
                     path.contains(QLatin1String("_dri")) || path.contains(QLatin1String("libGL")) ||
                     path.contains(QLatin1String("libEGL")) || path.contains(QLatin1String("libgbm")) ||
                     path.contains(QLatin1String("/dri/")) || path.contains(QLatin1String("drm")))
                kind = "OpenGL (Mesa, LLVM)";
            else if (path.endsWith(QLatin1String(".ttf")) || path.endsWith(QLatin1String(".otf")) ||
                     path.endsWith(QLatin1String(".ttc")) || path.contains(QLatin1String("fontconfig")))
                kind = "fonts";
            else if (path.endsWith(QLatin1String("/veltrane")))
                kind = "veltrane itself (code and data)";
            else if (path.contains(QLatin1String(".so")))
                kind = "other libraries (PipeWire, GStreamer, ICU, C++ and C)";
            else
                kind = "other files";
        } else if (line.startsWith(QLatin1String("Rss:"))) {
            kb[kind] += line.mid(4).trimmed().split(QLatin1Char(' ')).first().toDouble();
        }
    }
    return kb;
}

// Reads the kernel's own total, so "VmRSS: 204800 kB" gives 200.0. Returns -1 if the status cannot
// be read or has no such line, as when the process has ended.
double residentMB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// Resident pages the process wrote (heap, stacks, libraries' data, window
// pixels): what it costs the machine for good. The rest of the resident
// figure is clean pages of files (code, fonts), shared with any other
// process mapping them and dropped under memory pressure.
double dirtyMB(qint64 pid) {
    // The rollup holds the sums over all mappings, so no headers need parsing here. For example
    // 51200 kB private and 1024 kB shared dirty give 52224 / 1024 = 51.0 MB. Returns -1 if it
    // cannot be opened.
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly)) return -1;
    double kb = 0;
    for (const QByteArray& line : rollup.readAll().split('\n'))
        if (line.startsWith("Private_Dirty:") || line.startsWith("Shared_Dirty:"))
            kb += line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toDouble();
    return kb / 1024.0;
}

// Time on a CPU of every thread of the process, in seconds (the scheduler's
// nanoseconds, finer than the clock ticks of /proc/PID/stat), and how often
// a thread went to sleep and was woken again.
struct CpuUse {
    // These are running totals since each thread began, so a single reading says little;
    // idleCpuPercent takes the difference of two.
    double seconds = 0;
    // Counted as voluntary context switches, the times a thread gave up the CPU to wait.
    double wakeups = 0;
    std::map<std::string, double> wakeupsByThread;  // by the thread's name
};

// Adds up the directories under task, one for each living thread. A thread that ends between the
// listing and the reading fails to open and adds nothing.
CpuUse cpuUse(qint64 pid) {
    CpuUse use;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(task + "/schedstat"));
        // The first field is the time on a CPU in nanoseconds: 2500000000 becomes 2.5 seconds.
        // value(0) turns an empty reading into 0.
        if (schedstat.open(QIODevice::ReadOnly)) use.seconds += schedstat.readAll().split(' ').value(0).toDouble() / 1e9;
        QFile status(tasks.filePath(task + "/status"));
        if (!status.open(QIODevice::ReadOnly)) continue;
        // The kernel writes Name ahead of the switch counts, so the name is known when the count
        // below is filed under it. Threads with the same name share one entry.
        std::string name;
        for (const QByteArray& line : status.readAll().split('\n')) {
            // Threads that kept the process's name (PipeWire's data loop) apart from the main one.
            if (line.startsWith("Name:"))
                name = task.toLongLong() == pid ? std::string("main thread") : line.mid(5).trimmed().toStdString();
            // Matching from the start of the line keeps nonvoluntary_ctxt_switches out; those are
            // threads pushed off the CPU, not wake-ups. The prefix is 24 characters long, hence
            // mid(24).
            if (line.startsWith("voluntary_ctxt_switches:")) {
                const double count = line.mid(24).trimmed().toDouble();
                use.wakeups += count;
                use.wakeupsByThread[name] += count;
            }
        }
    }
    return use;
}

// Percent of one core used over `seconds` of nothing changing; the wake-ups
// a second meanwhile go to `wakeups`, and by thread to `byThread`.
double idleCpuPercent(qint64 pid, int seconds, double* wakeups = nullptr,
                      std::map<std::string, double>* byThread = nullptr) {
    // Takes one reading on each side of the wait. With 0.10 s of CPU time over 5.0 s the result is
    // 2 percent; as the threads are added up, several busy ones can exceed 100.
    const CpuUse before = cpuUse(pid);
    QElapsedTimer timer;
    timer.start();
    // qWait goes on handling this process's own events while it waits.
    QTest::qWait(seconds * 1000);
    const CpuUse after = cpuUse(pid);
    // Divides by the time measured, not the seconds asked for, since the wait can run over.
    const double elapsed = double(timer.elapsed()) / 1000.0;
    if (wakeups) *wakeups = (after.wakeups - before.wakeups) / elapsed;
    if (byThread)
        for (const auto& [name, count] : after.wakeupsByThread) {
            // A thread that started during the wait has no earlier count and is taken from 0. One
            // that went from 150 to 400 in 5.0 s shows 50 a second.
            const auto earlier = before.wakeupsByThread.find(name);
            (*byThread)[name] = (count - (earlier == before.wakeupsByThread.end() ? 0 : earlier->second)) / elapsed;
        }
    return 100.0 * (after.seconds - before.seconds) / elapsed;
}

struct Run {
    // The key is the text printed beside the figure. main looks up the first run's keys in every
    // other run with at(), so a new figure must be set on each path on which runOnce returns true.
    std::map<std::string, double> figures;
    std::map<std::string, double> trayOnly;   // breakdown, kB
    std::map<std::string, double> withPanel;  // breakdown, kB
    std::map<std::string, double> withStudio; // breakdown, kB
    std::map<std::string, double> wakeupsByThread;  // a second, panel and studio open
};

// Entry i names the page opened by a click at kRowY[i], so both arrays must keep the sidebar's
// order and the five entries the loop in runOnce expects.
const char* const kPages[] = {"Sound Studio", "Playlist", "Radio", "Settings", "Help"};
// Centre of each sidebar row in the studio window, from its top-left corner.
const int kRowY[] = {48, 80, 112, 144, 176};
constexpr int kRowX = 90;

// Returns true only when every step went through. On false the Run may be partly filled, and main
// drops it.
bool runOnce(const QString& veltrane, const QProcessEnvironment& extra, int idleSeconds, Run& run) {
    DesktopSession desktop;
    if (!desktop.error().isEmpty()) {
        std::fprintf(stderr, "desktop-bench: %s\n", qPrintable(desktop.error()));
        return false;
    }
    if (!desktop.hostTheWatcher()) return false;
    // What a user's session gives: no renderer named, OpenGL available.
    QProcessEnvironment environment = desktop.environment();
    // Clears any choice the session's environment makes, so that Qt picks the renderer itself. The
    // extra variables are inserted afterwards, which lets --env name one again.
    environment.remove("QT_QUICK_BACKEND");
    environment.remove("QT_XCB_GL_INTEGRATION");
    for (const QString& key : extra.keys()) environment.insert(key, extra.value(key));
    QProcess process;
    dieWithParent(process);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    desktop.watcher().clock = &clock;
    // The clock starts just before the process, so the time to registration includes loading the
    // program.
    clock.start();
    process.start(veltrane, {});
    if (!process.waitForStarted(5000)) return false;
    const qint64 pid = process.processId();
    // Ends a run that went wrong after the start: reports the step, kills the program and waits
    // for it, so that it does not outlive the session. It returns false for the caller to pass on.
    auto fail = [&](const char* what) {
        std::fprintf(stderr, "desktop-bench: %s\n", what);
        process.kill();
        process.waitForFinished(3000);
        return false;
    };
    if (!waitUntil([&] { return !desktop.watcher().items().isEmpty(); }, 20000)) return fail("no tray item");
    run.figures["exec to tray registration, ms"] = double(desktop.watcher().registeredAt);
    const QString item = desktop.watcher().items().first();
    QTest::qWait(3000);  // effects start, the launch check fails, the first meter updates
    // The figures for the tray alone have to be taken before the first window opens, as that
    // changes the process's memory.
    run.figures["resident, tray only, MB"] = residentMB(pid);
    run.figures["resident, tray only, of which written, MB"] = dirtyMB(pid);
    run.trayOnly = residentBreakdown(pid);
    if (detail) printLargest(residentByFile(pid), "tray only");
    std::map<std::string, double> trayThreads;
    // A std::map leaves its elements where they are when others are added, so the address handed
    // over for the wake-ups stays valid while this line adds a second figure.
    run.figures["CPU, tray only, % of a core"] =
        idleCpuPercent(pid, idleSeconds, &run.figures["wake-ups a second, tray only"], &trayThreads);
    run.figures["wake-ups a second, tray only, main thread"] = trayThreads["main thread"];

    // Times one opening, from just before the Activate call to the first check that finds the
    // panel drawn. Without a drawn panel within 10 seconds it stores -1 and returns false, and the
    // run fails.
    auto openPanel = [&](const char* name) {
        QElapsedTimer latency;
        latency.start();
        desktop.activate(item, false);
        const bool drawn = waitUntil(
            [&] {
                // A window can be mapped before anything is painted in it, so the colour is looked
                // for as well.
                const auto panel = desktop.mappedWindow("Veltrane Controls");
                return panel && desktop.showsColour(*panel, kMint);
            },
            10000);
        // Nanoseconds to milliseconds: 85500000 becomes 85.5.
        run.figures[name] = drawn ? double(latency.nsecsElapsed()) / 1e6 : -1;
        return drawn;
    };
    if (!openPanel("Activate to the panel's first frame, first opening, ms")) return fail("the panel does not show");
    QTest::qWait(1000);
    run.figures["resident, panel shown, MB"] = residentMB(pid);
    run.figures["resident, panel shown, of which written, MB"] = dirtyMB(pid);
    run.withPanel = residentBreakdown(pid);
    if (detail) printLargest(residentByFile(pid), "panel shown");
    run.figures["CPU, panel open, % of a core"] = idleCpuPercent(pid, idleSeconds);
    // Activating the item again while the panel is shown closes it, which the next line waits for.
    desktop.activate(item);
    if (!waitUntil([&] { return !desktop.mappedWindow("Veltrane Controls"); }, 5000)) return fail("the panel stays");
    QTest::qWait(500);
    // The panel must be gone before this second opening, or the check would find the old frame at
    // once.
    if (!openPanel("Activate to the panel's first frame, later opening, ms")) return fail("the panel does not show again");
    desktop.activate(item);
    waitUntil([&] { return !desktop.mappedWindow("Veltrane Controls"); }, 5000);
    QTest::qWait(500);
    run.figures["resident, panel closed again, MB"] = residentMB(pid);

    QElapsedTimer studioLatency;
    // Started before the menu is used, so the figure includes opening the tray menu and choosing
    // the entry.
    studioLatency.start();
    if (!desktop.chooseFromMenu(item, QStringLiteral("Open Studio"))) return fail("no Open Studio in the tray menu");
    if (!waitUntil(
            [&] {
                const auto studio = desktop.mappedWindow("Veltrane");
                return studio && desktop.showsColour(*studio, kMint);
            },
            10000))
        return fail("no studio window");
    run.figures["Open Studio to the studio window's first frame, ms"] = double(studioLatency.nsecsElapsed()) / 1e6;
    // The wait above has just found this window. Its corner serves all later clicks, so the window
    // must stay where it is until the pages are done.
    const XWindow studio = *desktop.mappedWindow("Veltrane");
    QTest::qWait(1500);
    // The first page is already showing and needs no click; page 2 is opened at x + 90, y + 112.
    // It is one process throughout, so each figure includes what the pages visited before left in
    // memory.
    for (int page = 0; page < 5; ++page) {
        if (page > 0) {
            desktop.click(studio.x + kRowX, studio.y + kRowY[page]);
            QTest::qWait(1500);
        }
        run.figures[std::string("resident, studio on ") + kPages[page] + ", MB"] = residentMB(pid);
    }
    run.withStudio = residentBreakdown(pid);
    if (detail) printLargest(residentByFile(pid), "studio open");
    // Back to the first page, since the next figure is named after it.
    desktop.click(studio.x + kRowX, studio.y + kRowY[0]);
    QTest::qWait(1000);
    run.figures["CPU, studio open on Sound Studio, % of a core"] = idleCpuPercent(pid, idleSeconds);
    // The panel over the studio window: both open, nothing changing but the meters.
    if (!openPanel("Activate to the panel's first frame, over the studio, ms")) return fail("the panel does not show");
    QTest::qWait(1000);
    run.figures["CPU, panel and studio open, % of a core"] =
        idleCpuPercent(pid, idleSeconds, &run.figures["wake-ups a second, panel and studio open"], &run.wakeupsByThread);
    run.figures["resident, panel and studio open, MB"] = residentMB(pid);
    run.figures["resident, panel and studio open, of which written, MB"] = dirtyMB(pid);
    run.figures["wake-ups a second, panel and studio open, main thread"] = run.wakeupsByThread["main thread"];

    // Both closed again: a timer or an animation left running in a hidden window shows here.
    desktop.activate(item);
    if (!waitUntil([&] { return !desktop.mappedWindow("Veltrane Controls"); }, 5000)) return fail("the panel stays");
    // The studio window is closed like any window on the desktop, while the panel went by its tray
    // item.
    desktop.close(studio);
    if (!waitUntil([&] { return !desktop.mappedWindow("Veltrane"); }, 5000)) return fail("the studio window stays");
    QTest::qWait(1500);
    std::map<std::string, double> closedThreads;
    run.figures["CPU, windows closed again, % of a core"] =
        idleCpuPercent(pid, idleSeconds, &run.figures["wake-ups a second, windows closed again"], &closedThreads);
    run.figures["wake-ups a second, windows closed again, main thread"] = closedThreads["main thread"];
    run.figures["resident, windows closed again, MB"] = residentMB(pid);

    ::kill(pid_t(pid), SIGTERM);
    if (!process.waitForFinished(10000)) return fail("veltrane does not end on SIGTERM");
    // A status other than 0 does not fail the run; it shows up among the figures.
    run.figures["exit status after SIGTERM"] = process.exitCode();
    return true;
}

}  // namespace

// Returns 64 for wrong arguments, 1 when no run reached the end and 0 otherwise, even if some runs
// failed. The arguments are read first, as the environment has to be ready before the QApplication
// is made.
int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    int runs = 5;
    int idleSeconds = 5;
    QString veltrane;
    QProcessEnvironment extra;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--runs" && i + 1 < arguments.size()) runs = arguments[++i].toInt();
        else if (arguments[i] == "--detail") detail = true;
        else if (arguments[i] == "--idle" && i + 1 < arguments.size()) idleSeconds = arguments[++i].toInt();
        else if (arguments[i] == "--env" && i + 1 < arguments.size()) {
            const QString pair = arguments[++i];
            // Only the first equals sign divides: "A=b=c" sets A to "b=c".
            extra.insert(pair.section('=', 0, 0), pair.section('=', 1));
        } else veltrane = arguments[i];
    }
    // toInt gives 0 for text that is no number, so a malformed --runs ends here too.
    if (veltrane.isEmpty() || runs < 1) {
        std::fprintf(stderr, "usage: veltrane-desktop-bench [--runs N] [--idle SECONDS] [--detail] [--env NAME=VALUE]... VELTRANE\n");
        return 64;
    }
    // Settings of our own: no directory or release server is asked.
    QTemporaryDir home;
    const QString config = QDir(home.path()).filePath("config");
    QDir().mkpath(config);
    // Set before Preferences is used below, so that the values written there land in the temporary
    // directory and not in the user's own settings.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(QDir(home.path()).filePath("cache")));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Veltrane"));
    QCoreApplication::setApplicationName(QStringLiteral("Veltrane"));
    {
        // The block ends this object's life before the first run starts the program.
        Preferences preferences;
        preferences.setText(QStringLiteral("Veltrane.radioBrowser.primaryHost"), QStringLiteral("127.0.0.1:9"));
        preferences.setText(QStringLiteral("Veltrane.radioBrowser.fallbackHost"), QStringLiteral("127.0.0.1:9"));
        preferences.setText(QStringLiteral("veltrane.maker-host"), QStringLiteral("127.0.0.1:9"));
    }
    // The programs get their environment from the DesktopSession, so the directories are handed
    // over through extra. Being inserted after the arguments are read, they also replace the same
    // names given with --env.
    extra.insert("XDG_CONFIG_HOME", config);
    extra.insert("XDG_CACHE_HOME", QDir(home.path()).filePath("cache"));

    std::vector<Run> done;
    for (int i = 0; i < runs; ++i) {
        Run run;
        if (runOnce(veltrane, extra, idleSeconds, run)) done.push_back(run);
        std::fprintf(stderr, "desktop-bench: run %d of %d %s\n", i + 1, runs, done.size() == size_t(i + 1) ? "done" : "failed");
    }
    if (done.empty()) return 1;
    // Collects the variables given with --env for the heading and leaves out the two directories
    // added above.
    QString named;
    for (const QString& key : extra.keys())
        if (key != QLatin1String("XDG_CONFIG_HOME") && key != QLatin1String("XDG_CACHE_HOME")) named += QStringLiteral(" %1=%2").arg(key, extra.value(key));
    std::printf("medians of %zu runs%s\n", done.size(), named.isEmpty() ? ", no renderer named" : qPrintable(" with" + named));
    // A std::map is ordered by key, so the figures come out alphabetically and not in the order
    // they were measured. The brackets show the smallest and the largest value.
    for (const auto& [name, value] : done.front().figures) {
        std::vector<double> values;
        for (const Run& run : done) values.push_back(run.figures.at(name));
        std::printf("  %-58s %8.1f   (%.1f … %.1f)\n", name.c_str(), median(values),
                    *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()));
    }
    // Each title goes with a pointer to the member of Run it describes, so one loop prints all
    // four tables. The bracket opened in the title is closed by the format below.
    for (const auto& [title, breakdown] : {std::pair{"resident memory by kind, tray only (MB", &Run::trayOnly},
                                           std::pair{"resident memory by kind, panel shown (MB", &Run::withPanel},
                                           std::pair{"resident memory by kind, studio open (MB", &Run::withStudio},
                                           std::pair{"wake-ups a second by thread, panel and studio open (", &Run::wakeupsByThread}}) {
        std::printf("%s, median)\n", title);
        for (const auto& [kind, unused] : done.front().*breakdown) {
            std::vector<double> values;
            // The rows are the kinds found in the first finished run; a run without one of them
            // counts as 0 there.
            for (const Run& run : done) values.push_back((run.*breakdown).count(kind) ? (run.*breakdown).at(kind) : 0);
            // Memory is kept in kB and divided by 1024 for MB; wake-ups are already rates and stay
            // as they are.
            std::printf("  %-58s %8.1f\n", kind.c_str(), median(values) / (breakdown == &Run::wakeupsByThread ? 1 : 1024.0));
        }
    }
    return 0;
}
