// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio_layer.h"

#include <QLoggingCategory>

#include "pipewire_hardware.h"
#include "route_log.h"
#include "server_watch.h"

namespace veltrane {

namespace {

// Puts together what an audio route needs to run over PipeWire and leads the audio layer's log
// lines into a Qt logging category. The log handler is set before the hardware object is made, so
// that lines logged during its construction reach the category too.
Q_LOGGING_CATEGORY(routeCategory, "veltrane.route", QtWarningMsg)

void toCategory(RouteLogLevel level, const std::string& line) {
    const QString text = QString::fromStdString(line);
    switch (level) {
    case RouteLogLevel::Debug:
        qCDebug(routeCategory).noquote() << text;
        break;
    case RouteLogLevel::Info:
        qCInfo(routeCategory).noquote() << text;
        break;
    case RouteLogLevel::Warning:
        qCWarning(routeCategory).noquote() << text;
        break;
    }
}

}  // namespace

AudioRoute::Dependencies audioRouteDependencies() {
    setRouteLogHandler(&toCategory);
    AudioRoute::Dependencies dependencies;
    dependencies.hardware = std::make_shared<PipeWireHardware>();
    dependencies.serverWatch = std::make_shared<PipeWireSocketWatch>();
    return dependencies;
}

void enableVerboseAudioLog() {
    // Replaces rules set by an earlier setFilterRules; QT_LOGGING_RULES still overrides these.
    QLoggingCategory::setFilterRules(QStringLiteral("veltrane.route.debug=true\nveltrane.route.info=true"));
}

}  // namespace veltrane
