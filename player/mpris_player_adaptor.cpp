// SPDX-License-Identifier: GPL-3.0-or-later
#include "mpris_player_adaptor.h"

#include "audio_player.h"
#include "bus_publication.h"
#include "player_backend.h"

#include <QUuid>

#include <cmath>
#include <optional>
#include <utility>

namespace veltrane {

namespace {

// Answers the desktop's requests by reading the AudioPlayer afresh and converting its seconds to
// microseconds. Control calls check the player's state first and do nothing where they do not
// apply. Changes flow the other way: the player's signals schedule the announcer, which calls
// announcedProperties for a snapshot, while a seek is passed on directly as Seeked. Position is
// not in the snapshot, so clients reckon it from the last known value and correct it on Seeked.
const QString kInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

// Times that are not finite are sent as 0, because llround has no defined result for them. 1.5 s
// becomes 1500000.
qlonglong microseconds(double seconds) {
    return std::isfinite(seconds) ? qlonglong(std::llround(seconds * 1e6)) : 0;
}

}  // namespace

MprisPlayerAdaptor::MprisPlayerAdaptor(QObject* object, AudioPlayer& player, QDBusConnection bus,
                                       QString path)
    : QDBusAbstractAdaptor(object), player_(player), bus_(std::move(bus)), path_(std::move(path)) {
    // A load passes through a stop and several assignments, and the player
    // picks up the backend's answers from the event loop: the announcer waits
    // for everything already posted.
    announcer_ = new PropertyAnnouncer(bus_, path_, kInterface, [this] { return announcedProperties(); }, this);
    // A property in announcedProperties goes stale for clients unless the signal for what it reads
    // is listed here: CanSeek, for example, depends on durationChanged.
    for (const auto change : {&AudioPlayer::playingChanged, &AudioPlayer::loadedChanged,
                              &AudioPlayer::titleChanged, &AudioPlayer::durationChanged,
                              &AudioPlayer::currentTrackChanged, &AudioPlayer::playlistChanged,
                              &AudioPlayer::sourceChanged})
        connect(&player_, change, announcer_, &PropertyAnnouncer::schedule);
    // With the adaptor as context the connection ends when it is deleted, as MediaControls does
    // when publishing fails.
    connect(&player_, &AudioPlayer::seeked, this,
            [this](double seconds) { emit Seeked(microseconds(seconds)); });
}

QString MprisPlayerAdaptor::playbackStatus() const {
    // Tested before loaded(), because an item that plays is loaded too and would read as Paused.
    if (player_.playing()) return QStringLiteral("Playing");
    if (player_.loaded()) return QStringLiteral("Paused");
    return QStringLiteral("Stopped");
}

QDBusObjectPath MprisPlayerAdaptor::trackId() const {
    // Object path elements take letters, digits and "_" only: the id in hex.
    if (const std::optional<QUuid> track = player_.currentTrack())
        return QDBusObjectPath(QStringLiteral("/audio/veltrane/nuvel/Track/") +
                               QString::fromLatin1(track->toByteArray(QUuid::Id128)));
    // The standard namespace for UUIDs made from URLs. A version 5 UUID is a hash of namespace and
    // name, so the same address gives the same path on each call, which SetPosition needs to
    // recognise the stream.
    static const QUuid urlNamespace(QStringLiteral("6ba7b811-9dad-11d1-80b4-00c04fd430c8"));
    const QUuid stream = QUuid::createUuidV5(urlNamespace, player_.source().toString(QUrl::FullyEncoded));
    return QDBusObjectPath(QStringLiteral("/audio/veltrane/nuvel/Stream/") +
                           QString::fromLatin1(stream.toByteArray(QUuid::Id128)));
}

QVariantMap MprisPlayerAdaptor::metadata() const {
    if (!player_.loaded()) return {};
    QVariantMap metadata{
        {QStringLiteral("mpris:trackid"), QVariant::fromValue(trackId())},
        {QStringLiteral("xesam:title"), player_.title()},
        {QStringLiteral("xesam:url"), player_.source().toString(QUrl::FullyEncoded)},
    };
    if (player_.duration() > 0)
        metadata.insert(QStringLiteral("mpris:length"), microseconds(player_.duration()));
    return metadata;
}

double MprisPlayerAdaptor::volume() const {
    return PlayerBackend::kVolume;
}

qlonglong MprisPlayerAdaptor::position() const {
    return microseconds(player_.elapsed());
}

bool MprisPlayerAdaptor::canGoNext() const {
    return player_.adjacentTrack(1).has_value();
}

bool MprisPlayerAdaptor::canGoPrevious() const {
    return player_.adjacentTrack(-1).has_value();
}

bool MprisPlayerAdaptor::canPlay() const {
    return player_.loaded() || !player_.playlist().isEmpty();
}

bool MprisPlayerAdaptor::canPause() const {
    return player_.loaded();
}

bool MprisPlayerAdaptor::canSeek() const {
    // A station without a known length cannot be sought; Seek and SetPosition rely on this test as
    // well.
    return player_.duration() > 0;
}

void MprisPlayerAdaptor::Next() {
    // Without a neighbour in that direction adjacentTrack is empty and the call does nothing, in
    // step with canGoNext.
    if (const std::optional<AudioEntry> next = player_.adjacentTrack(1)) player_.play(*next);
}

void MprisPlayerAdaptor::Previous() {
    if (const std::optional<AudioEntry> previous = player_.adjacentTrack(-1)) player_.play(*previous);
}

void MprisPlayerAdaptor::Pause() {
    // The operation is a toggle, so without this test Pause on a paused item would start it.
    if (player_.playing()) player_.togglePlayback();
}

void MprisPlayerAdaptor::PlayPause() {
    if (player_.playing())
        player_.togglePlayback();
    else
        Play();
}

void MprisPlayerAdaptor::Stop() {
    // Stopping with nothing loaded would wipe a failure the status line shows.
    if (player_.loaded()) player_.stop();
}

void MprisPlayerAdaptor::Play() {
    if (player_.loaded()) {
        if (!player_.playing()) player_.togglePlayback();
    } else if (!player_.playlist().isEmpty()) {
        player_.play(player_.playlist().first());
    }
}

void MprisPlayerAdaptor::Seek(qlonglong offset) {
    if (!canSeek()) return;
    // The offset is relative and may be negative: at 30 s, -5000000 asks for 25 s. The target is
    // not limited here but handed to the player as it is.
    player_.seek(player_.elapsed() + double(offset) / 1e6);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& track, qlonglong position) {
    // A request about another track, or outside this one, is stale: ignored.
    if (!canSeek() || track != trackId()) return;
    // Both ends are allowed: in an item of 180 s, 180000000 is accepted and 180000001 ignored.
    if (position < 0 || position > microseconds(player_.duration())) return;
    player_.seek(double(position) / 1e6);
}

void MprisPlayerAdaptor::OpenUri(const QString&, const QDBusMessage& message) {
    // Keeps Qt from sending its own empty reply, so the error below is the one answer the caller
    // gets.
    message.setDelayedReply(true);
    bus_.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
                                       QStringLiteral("Veltrane opens no addresses for other programs.")));
}

// Rate, Volume and CanControl are left out because they are constant, and Position because it
// moves all the time. A new property whose value can change has to be added here to be announced.
QVariantMap MprisPlayerAdaptor::announcedProperties() const {
    return {
        {QStringLiteral("PlaybackStatus"), playbackStatus()},
        {QStringLiteral("Metadata"), metadata()},
        {QStringLiteral("CanGoNext"), canGoNext()},
        {QStringLiteral("CanGoPrevious"), canGoPrevious()},
        {QStringLiteral("CanPlay"), canPlay()},
        {QStringLiteral("CanPause"), canPause()},
        {QStringLiteral("CanSeek"), canSeek()},
    };
}

}  // namespace veltrane
