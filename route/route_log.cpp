// SPDX-License-Identifier: GPL-3.0-or-later
#include "route_log.h"

#include <atomic>

namespace veltrane {

namespace {
// Hands log lines to one handler kept in an atomic pointer, loaded once per call so it cannot turn
// null between test and use.
std::atomic<RouteLogHandler> handler{nullptr};
}

void setRouteLogHandler(RouteLogHandler next) { handler.store(next, std::memory_order_release); }

void routeLog(RouteLogLevel level, const std::string& line) {
    if (RouteLogHandler current = handler.load(std::memory_order_acquire)) current(level, line);
}

}  // namespace veltrane
