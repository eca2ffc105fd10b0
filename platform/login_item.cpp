// SPDX-License-Identifier: GPL-3.0-or-later
#include "login_item.h"

#include "bundle_info.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrane {

namespace {

// An entry is a few hundred bytes; anything larger is not one of ours.
constexpr qint64 kMaximumEntrySize = 64 * 1024;

QString systemMessage(int error) { return qt_error_string(error); }

// The value's string escapes (\s \n \t \r \\) undone; others are left for the Exec rules.
QString unescapeString(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case '\\': out += QLatin1Char('\\'); break;
        default: out += c; out += next; break;
        }
    }
    return out;
}

struct Entry {
    QString exec;
    QString hidden;
    QString autostartEnabled;
};

// The keys we judge from the [Desktop Entry] group; nullopt when there is no such group.
std::optional<Entry> readEntry(const QByteArray& bytes) {
    std::optional<Entry> entry;
    bool inMainGroup = false;
    for (const QByteArray& rawLine : bytes.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            if (inMainGroup && !entry) entry = Entry{};
            continue;
        }
        if (!inMainGroup) continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0) continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("Exec")) entry->exec = value;
        else if (key == QLatin1String("Hidden")) entry->hidden = value;
        else if (key == QLatin1String("X-GNOME-Autostart-enabled")) entry->autostartEnabled = value;
    }
    return entry;
}

bool samePath(const QString& a, const QString& b) {
    if (a == b) return true;
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}

// Writes all of `bytes` to `fd`; 0 or the errno of the failure.
int writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += written;
        left -= written;
    }
    return 0;
}

// The running executable. Once a package upgrade has replaced it, Qt finds
// no path and the kernel names the old file "<path> (deleted)"; the entry
// must then start the new file at the same path.
QString runningExecutable() {
    const QString path = QCoreApplication::applicationFilePath();
    if (!path.isEmpty()) return path;
    QString link = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    const QLatin1String deleted(" (deleted)");
    if (link.endsWith(deleted)) link.chop(deleted.size());
    return QFileInfo(link).isExecutable() ? link : QString();
}

}  // namespace

LoginItem::LoginItem(QObject* parent) : LoginItem(runningExecutable(), parent) {}

LoginItem::LoginItem(const QString& executable, QObject* parent)
    : QObject(parent), executable_(executable) {}

QString LoginItem::entryPath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The base directory specification ignores relative values.
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart/") + BundleInfo::builtIn().identifier + QStringLiteral(".desktop");
}

QString LoginItem::entryText(const QString& executable) {
    if (!QDir::isAbsolutePath(executable)) return {};
    // Always quoted; inside quotes " ` $ \ take a backslash, % is doubled for
    // the field codes, and every backslash is then doubled again because Exec
    // is also a string value.
    QString exec = QStringLiteral("\"");
    for (const QChar c : executable) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return {};
        switch (c.unicode()) {
        case '"': exec += QLatin1String("\\\\\""); break;
        case '`': exec += QLatin1String("\\\\`"); break;
        case '$': exec += QLatin1String("\\\\$"); break;
        case '\\': exec += QLatin1String("\\\\\\\\"); break;
        case '%': return {};  // GLib starts no entry whose program needs %% (see registerItem)
        default: exec += c; break;
        }
    }
    exec += QLatin1Char('"');
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Veltrane\n"
                          "Exec=%1\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(exec);
}

QString LoginItem::execProgram(const QString& execValue) {
    const QString exec = unescapeString(execValue);
    qsizetype i = 0;
    while (i < exec.size() && (exec[i] == QLatin1Char(' ') || exec[i] == QLatin1Char('\t'))) ++i;
    QString program;
    if (i < exec.size() && exec[i] == QLatin1Char('"')) {
        bool closed = false;
        for (++i; i < exec.size(); ++i) {
            const QChar c = exec[i];
            if (c == QLatin1Char('"')) {
                closed = true;
                break;
            }
            if (c == QLatin1Char('\\') && i + 1 < exec.size() &&
                QStringView(u"\"`$\\").contains(exec[i + 1])) {
                program += exec[++i];
                continue;
            }
            program += c;
        }
        if (!closed) return {};
    } else {
        for (; i < exec.size() && exec[i] != QLatin1Char(' ') && exec[i] != QLatin1Char('\t'); ++i)
            program += exec[i];
    }
    return program.replace(QLatin1String("%%"), QLatin1String("%"));
}

LoginItem::Status LoginItem::status() const {
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly)) return NotRegistered;
    const QByteArray bytes = file.read(kMaximumEntrySize + 1);
    if (bytes.size() > kMaximumEntrySize) return NotRegistered;
    const std::optional<Entry> entry = readEntry(bytes);
    if (!entry) return NotRegistered;
    if (entry->hidden == QLatin1String("true")) return NotRegistered;
    if (entry->autostartEnabled == QLatin1String("false")) return NotRegistered;
    const QString program = execProgram(entry->exec);
    if (program.isEmpty() || !samePath(program, executable_)) return NotRegistered;
    return Enabled;
}

QString LoginItem::registerItem() {
    const QString text = entryText(executable_);
    if (text.isEmpty()) {
        // Written as %% the entry would be valid, but GLib's launcher refuses
        // it, and the session would never start Veltrane while this page said on.
        if (executable_.contains(QLatin1Char('%')))
            return QStringLiteral("Veltrane's program path contains “%”, which desktop sessions do not start "
                                  "from an autostart entry. Move Veltrane to a folder without “%” in its name.");
        for (const QChar c : executable_)
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                return QStringLiteral("Veltrane's program path contains a control character, which an "
                                      "autostart entry cannot carry.");
        return QStringLiteral("Veltrane's program path cannot be written into an autostart entry.");
    }
    const QString path = entryPath();
    const QByteArray folder = QFile::encodeName(QFileInfo(path).path());
    std::error_code made;
    std::filesystem::create_directories(folder.constData(), made);
    if (made) return systemMessage(made.value());

    // A temporary file beside the entry, renamed over it: the session never
    // reads half an entry, and a failure leaves the old one as it was.
    QByteArray temporary = folder + "/." + QFile::encodeName(QFileInfo(path).fileName()) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return systemMessage(errno);
    int error = writeAll(fd, text.toUtf8());
    if (!error && ::fchmod(fd, 0644) != 0) error = errno;
    if (!error && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) error = errno;
    if (error) {
        ::unlink(temporary.constData());
        return systemMessage(error);
    }
    const int directory = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
    return {};
}

QString LoginItem::unregisterItem() {
    if (::unlink(QFile::encodeName(entryPath()).constData()) != 0 && errno != ENOENT)
        return systemMessage(errno);
    return {};
}

}  // namespace veltrane
