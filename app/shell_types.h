// SPDX-License-Identifier: GPL-3.0-or-later
// The models' types the views make or call by name in the QML module
// Veltrane.Shell, declared here over their own classes, which know nothing of
// QML. The shell's own classes declare themselves.
#pragma once

#include <QObject>
#include <QtQml/qqml.h>

#include "equaliser_curve_model.h"
#include "login_item.h"
#include "station_directory.h"

class QJSEngine;
class QQmlEngine;

namespace veltrane::shell {

struct StationDirectoryType {
    Q_GADGET
    QML_FOREIGN(veltrane::StationDirectory)
    QML_NAMED_ELEMENT(StationDirectory)
};

struct EqualiserCurveModelType {
    Q_GADGET
    QML_FOREIGN(veltrane::EqualiserCurveModel)
    QML_NAMED_ELEMENT(EqualiserCurveModel)
};

struct LoginItemType {
    Q_GADGET
    QML_FOREIGN(veltrane::LoginItem)
    QML_NAMED_ELEMENT(LoginItem)
    QML_SINGLETON

public:
    static veltrane::LoginItem* create(QQmlEngine*, QJSEngine*) { return new veltrane::LoginItem; }
};

}  // namespace veltrane::shell
