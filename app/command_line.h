// The command line of `veltrane`.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace veltrane {

struct CommandLine {
    bool help = false;
    bool version = false;
    bool routeProbe = false;  // exactly "--route-probe"
    bool headless = false;
    std::optional<QString> profile;  // --profile FILE
    QString error;                   // non-empty: the arguments cannot be used

    static CommandLine parse(const QStringList& arguments);  // without the program name
    static QString usage();
};

}  // namespace veltrane
