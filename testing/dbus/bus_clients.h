// SPDX-License-Identifier: GPL-3.0-or-later
// Clients of Veltrane's media controls (the MPRIS player on the session bus)
// for tests: playerctl and dbus-send run to their end, and watchers
// (playerctl --follow, dbus-monitor) whose lines are collected while the test
// goes on. The event loop runs while they work, so a player in the test
// process can answer them.
#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <initializer_list>
#include <iostream>
#include <memory>

namespace veltrane::testing {

// Runs a program to its end (at most `milliseconds`), returning its exit
// status (-1 when it did not finish) and its standard output.
inline int runToEnd(const QString& program, const QStringList& arguments, QString* out = nullptr,
                    int milliseconds = 10000) {
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    process.start(program, arguments);
    if (process.state() != QProcess::NotRunning) loop.exec();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(2000);
        std::cerr << program.toStdString() << " did not finish\n";
        return -1;
    }
    const QString error = QString::fromUtf8(process.readAllStandardError()).trimmed();
    if (!error.isEmpty()) std::cerr << program.toStdString() << ": " << error.toStdString() << "\n";
    if (out) *out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    if (process.exitStatus() != QProcess::NormalExit || process.error() == QProcess::FailedToStart) return -1;
    return process.exitCode();
}

class BusClient {
public:
    static constexpr const char* kServiceName = "org.mpris.MediaPlayer2.veltrane";
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";

    // `playerctl -p veltrane ARGS`: its output, trimmed.
    QString playerctl(const QStringList& arguments, int* status = nullptr) {
        const QStringList list = QStringList{QStringLiteral("-p"), QStringLiteral("veltrane")} + arguments;
        QString out;
        const int code = runToEnd(QStringLiteral("playerctl"), list, &out);
        if (status) *status = code;
        return out;
    }

    // A property of the player's object as dbus-send prints its value
    // ("true", "Veltrane", "0.5", "array [ ]").
    QString property(const char* interface, const char* name) {
        QString out;
        call("org.freedesktop.DBus.Properties.Get",
             {QStringLiteral("string:") + QString::fromUtf8(interface),
              QStringLiteral("string:") + QString::fromUtf8(name)},
             &out);
        QString value = out.simplified();
        if (value.startsWith(QLatin1String("variant "))) value = value.mid(8);
        for (const char* type : {"boolean ", "string ", "double ", "int64 ", "object path "})
            if (value.startsWith(QLatin1String(type))) value = value.mid(int(qstrlen(type)));
        return value;
    }

    // Whether the player's name is on the bus.
    bool present() {
        QString out;
        runToEnd(QStringLiteral("dbus-send"),
                 {QStringLiteral("--session"), QStringLiteral("--print-reply=literal"),
                  QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                  QStringLiteral("org.freedesktop.DBus.ListNames")},
                 &out);
        return out.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(QString::fromLatin1(kServiceName));
    }

    // Calls a method of the player's object with dbus-send; its exit status.
    int call(const char* method, const QStringList& arguments = {}, QString* out = nullptr) {
        QStringList list = {QStringLiteral("--session"), QStringLiteral("--print-reply=literal"),
                            QStringLiteral("--dest=") + QString::fromLatin1(kServiceName),
                            QString::fromLatin1(kObjectPath), QString::fromUtf8(method)};
        list += arguments;
        return runToEnd(QStringLiteral("dbus-send"), list, out);
    }
};

// A program that prints what it sees until the test ends.
class BusWatcher {
public:
    explicit BusWatcher(std::initializer_list<const char*> command) {
        QStringList arguments;
        for (const char* argument : command) arguments.append(QString::fromUtf8(argument));
        const QString program = arguments.takeFirst();
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            output_ += QString::fromUtf8(process_.readAllStandardOutput());
        });
        process_.start(program, arguments);
        process_.waitForStarted(5000);
    }
    ~BusWatcher() {
        process_.disconnect();
        process_.kill();
        process_.waitForFinished(2000);
    }

    // Waits until a line equal to `text` (or, with `anywhere`, containing it)
    // arrives after the last line a wait found.
    bool waitForLine(const QString& text, bool anywhere = false, int milliseconds = 5000) {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            const QStringList lines = output_.mid(consumed_).split(QLatin1Char('\n'));
            qsizetype offset = consumed_;
            for (qsizetype i = 0; i + 1 < lines.size(); ++i) {  // whole lines only
                offset += lines[i].size() + 1;
                if (anywhere ? lines[i].contains(text) : lines[i] == text) {
                    consumed_ = offset;
                    return true;
                }
            }
            if (clock.elapsed() > milliseconds) {
                std::cerr << "waited for \"" << text.toStdString() << "\", saw:\n"
                          << output_.mid(consumed_).toStdString() << "\n";
                return false;
            }
            QEventLoop loop;
            QTimer::singleShot(10, &loop, &QEventLoop::quit);
            loop.exec();
        }
    }

    // How many times `text` appears in everything seen so far.
    int count(const QString& text) const { return int(output_.count(text)); }
    QString output() const { return output_; }

private:
    QProcess process_;
    QString output_;
    qsizetype consumed_ = 0;
};

}  // namespace veltrane::testing
