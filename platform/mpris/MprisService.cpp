/*
 * Puts the player on the session bus through two adaptors and turns traffic both ways into plain
 * calls. Commands and volume requests from the bus go through the player adaptor to the service
 * and on to the handlers set by the application. In the other direction, publish() stores what the
 * adaptors' getters return and sends a change signal with just the properties that differ from the
 * last call.
 */
#include "MprisService.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace tolvane {

namespace {

constexpr const char* playerInterface = "org.mpris.MediaPlayer2.Player";

}  // namespace

MprisService::MprisService(QObject* parent) : QObject(parent) {
    // The adaptors are children of the service, so QObject deletes them with it, and
    // ExportAdaptors finds them there when the object is registered.
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
    // Fills in metadata and status so that a client reading them before the first real update gets
    // values. Nothing is sent, as the service is not registered yet.
    publish(NowPlaying{}, 0);
}

MprisService::~MprisService() {
    if (registered_) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(QString::fromLatin1(objectPath));
        bus.unregisterService(QString::fromLatin1(serviceName));
    }
}

bool MprisService::registerOnSessionBus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    // The object goes up before the name, so a client that sees the name appear already finds the
    // object behind it.
    if (!bus.registerObject(QString::fromLatin1(objectPath), this, QDBusConnection::ExportAdaptors))
        return false;
    if (!bus.registerService(QString::fromLatin1(serviceName))) {
        // Without the name the object is taken down again, which leaves the bus as it was and lets
        // a later call try afresh.
        bus.unregisterObject(QString::fromLatin1(objectPath));
        return false;
    }
    registered_ = true;
    return true;
}

void MprisService::setCommandHandler(std::function<void(RemoteCommand)> handler) {
    handler_ = std::move(handler);
}

void MprisService::setVolumeHandler(std::function<void(double)> handler) {
    volumeHandler_ = std::move(handler);
}

void MprisService::command(RemoteCommand command) {
    if (handler_) handler_(command);
}

// Only passes the wish on. The volume that clients read changes when the application answers with
// publish().
void MprisService::requestVolume(double volume) {
    if (volumeHandler_) volumeHandler_(volume);
}

// The comparison with the stored metadata has to come before it is replaced, as it decides whether
// the track number moves on. The first song gets track/1, a repeat of the same title, artist and
// album keeps it, and the next song gets track/2.
void MprisService::publish(const NowPlaying& now, double volume) {
    volume_ = volume;
    QVariantMap metadata;
    if (now.info) {
        const QString title = QString::fromStdString(now.info->title);
        const QString artist = QString::fromStdString(now.info->artist);
        const QString album = QString::fromStdString(now.info->albumTitle);
        // A new track identity whenever what is shown changes, so clients treat it as a new track.
        if (metadata_.value(QStringLiteral("xesam:title")) != title ||
            metadata_.value(QStringLiteral("xesam:artist")) != QStringList{artist} ||
            metadata_.value(QStringLiteral("xesam:album")) != album)
            ++track_;
        metadata.insert(QStringLiteral("mpris:trackid"),
                        QVariant::fromValue(QDBusObjectPath(
                            QStringLiteral("/org/mpris/MediaPlayer2/tolvane/track/%1").arg(track_))));
        metadata.insert(QStringLiteral("xesam:title"), title);
        metadata.insert(QStringLiteral("xesam:artist"), QStringList{artist});
        metadata.insert(QStringLiteral("xesam:album"), album);
    } else {
        metadata.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(QStringLiteral(
                                                             "/org/mpris/MediaPlayer2/TrackList/NoTrack"))));
    }
    QString status;
    switch (now.playbackState) {
        case PlaybackState::playing:
            status = QStringLiteral("Playing");
            break;
        case PlaybackState::paused:
            status = QStringLiteral("Paused");
            break;
        case PlaybackState::stopped:
            status = QStringLiteral("Stopped");
            break;
    }

    QVariantMap changed;
    if (metadata != metadata_) {
        metadata_ = metadata;
        changed.insert(QStringLiteral("Metadata"), metadata_);
    }
    if (status != playbackStatus_) {
        playbackStatus_ = status;
        changed.insert(QStringLiteral("PlaybackStatus"), playbackStatus_);
    }
    // The announced volume starts at -1, so the constructor's 0 counts as a change and is
    // recorded; a later publish with 0 then adds no Volume entry.
    if (volume_ != announcedVolume_) {
        announcedVolume_ = volume_;
        changed.insert(QStringLiteral("Volume"), announcedVolume_);
    }
    if (!changed.isEmpty()) announce(changed);
}

// QDBusAbstractAdaptor does not announce property changes by itself.
void MprisService::announce(const QVariantMap& changed) {
    // Changes made before registration are not sent later; a client that connects afterwards gets
    // them by reading the properties.
    if (!registered_) return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(objectPath),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The arguments are the interface, the new values and the names of properties without a value.
    // The last list is empty because the values are sent along.
    signal << QString::fromLatin1(playerInterface) << changed << QStringList{};
    QDBusConnection::sessionBus().send(signal);
}

// This slot and the ones below hand over the command and leave the status alone, which follows
// once the application publishes it.
void MprisPlayerAdaptor::Next() {
    service_->command(MprisService::RemoteCommand::nextTrack);
}
void MprisPlayerAdaptor::Previous() {
    service_->command(MprisService::RemoteCommand::previousTrack);
}
void MprisPlayerAdaptor::Pause() {
    service_->command(MprisService::RemoteCommand::pause);
}
void MprisPlayerAdaptor::PlayPause() {
    service_->command(MprisService::RemoteCommand::togglePlayPause);
}
void MprisPlayerAdaptor::Stop() {
    service_->command(MprisService::RemoteCommand::stop);
}
void MprisPlayerAdaptor::Play() {
    service_->command(MprisService::RemoteCommand::play);
}

}  // namespace tolvane
