// SPDX-License-Identifier: GPL-3.0-or-later
// The models' types the views make or call by name in the QML module
// Veltrane.Shell, declared here over their own classes, which know nothing of
// QML. The shell's own classes declare themselves.
#pragma once

#include <QObject>
#include <QtQml/qqml.h>

#include "audio_player.h"
#include "audio_route.h"
#include "equaliser_curve_model.h"
#include "login_item.h"
#include "release_services.h"
#include "sound_profile_library.h"
#include "station_directory.h"

class QJSEngine;
class QQmlEngine;

namespace veltrane::shell {

// The models the shell hands the views: typed in the views' required
// properties, made only by the application.
struct AudioRouteType {
    Q_GADGET
    QML_FOREIGN(veltrane::AudioRoute)
    QML_NAMED_ELEMENT(AudioRoute)
    QML_UNCREATABLE("Given by the application")
};

struct AudioPlayerType {
    Q_GADGET
    QML_FOREIGN(veltrane::AudioPlayer)
    QML_NAMED_ELEMENT(AudioPlayer)
    QML_UNCREATABLE("Given by the application")
};

struct ReleaseServicesType {
    Q_GADGET
    QML_FOREIGN(veltrane::ReleaseServices)
    QML_NAMED_ELEMENT(ReleaseServices)
    QML_UNCREATABLE("Given by the application")
};

struct SoundProfileLibraryType {
    Q_GADGET
    QML_FOREIGN(veltrane::SoundProfileLibrary)
    QML_NAMED_ELEMENT(SoundProfileLibrary)
    QML_UNCREATABLE("Given by the route")
};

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
