// SPDX-License-Identifier: GPL-3.0-or-later
// The audio layer's diagnostics: one line per event worth telling (a wait that
// ran out, a lost connection, a link the server refused). Silent until the
// application installs a handler. Never called from the realtime thread.
#pragma once

#include <string>

namespace veltrane {

enum class RouteLogLevel { Debug, Info, Warning };

using RouteLogHandler = void (*)(RouteLogLevel level, const std::string& line);

// Thread-safe; nullptr removes the handler.
void setRouteLogHandler(RouteLogHandler handler);
void routeLog(RouteLogLevel level, const std::string& line);

}  // namespace veltrane
