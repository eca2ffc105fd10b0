// SPDX-License-Identifier: GPL-3.0-or-later
// Whole JSON numbers as 64-bit integers, the way records read them.
#pragma once

#include <QJsonValue>
#include <QtGlobal>

#include <optional>

namespace veltrane {

// A number written as an integer within the 64-bit range, or one with a zero
// fraction that a double holds exactly (42.0, 1e10); none for 42.5, 1e300,
// or anything that is not a number. Range rules are the caller's.
std::optional<qint64> jsonInteger(const QJsonValue& value);

}  // namespace veltrane
