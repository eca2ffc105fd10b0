// SPDX-License-Identifier: GPL-3.0-or-later
#include "json_integer.h"

#include <QVariant>

#include <cmath>

namespace veltrane {

std::optional<qint64> jsonInteger(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    // Qt keeps integer literals that fit 64 bits as integers.
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong) return variant.toLongLong();
    const double d = value.toDouble();
    constexpr double exactLimit = 9007199254740992.0;  // 2^53
    if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > exactLimit) return std::nullopt;
    return static_cast<qint64>(d);
}

}  // namespace veltrane
