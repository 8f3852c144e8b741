#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>

#include "app/interfaces/MediaControls.h"

namespace tolvane {

// The media controls on the session bus as an MPRIS media player (org.mpris.MediaPlayer2.tolvane):
// the desktop's media keys and sound menu send the six commands, and they show what plays. It
// never opens an address that another program hands it.
class MprisService : public QObject, public MediaControls {
    Q_OBJECT

public:
    static constexpr const char* serviceName = "org.mpris.MediaPlayer2.tolvane";
    static constexpr const char* objectPath = "/org/mpris/MediaPlayer2";

    explicit MprisService(QObject* parent = nullptr);
    ~MprisService() override;

    // False when there is no session bus or the name is taken.
    bool registerOnSessionBus();

    void publish(const NowPlaying& nowPlaying, double volume) override;
    void setCommandHandler(std::function<void(RemoteCommand)> handler) override;
    void setVolumeHandler(std::function<void(double)> handler) override;

    // A command from the bus; returns at once.
    void command(RemoteCommand command);
    // Another volume asked for on the bus; returns at once.
    void requestVolume(double volume);
    QVariantMap metadata() const { return metadata_; }
    QString playbackStatus() const { return playbackStatus_; }
    double volume() const { return volume_; }

private:
    void announce(const QVariantMap& changed);

    std::function<void(RemoteCommand)> handler_;
    std::function<void(double)> volumeHandler_;
    double volume_ = 0;
    QVariantMap metadata_;
    QString playbackStatus_;
    double announcedVolume_ = -1;
    qulonglong track_ = 0;
    bool registered_ = false;
};

class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)

public:
    explicit MprisRootAdaptor(MprisService* service) : QDBusAbstractAdaptor(service) {}
    bool canQuit() const { return false; }
    bool canRaise() const { return false; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Tolvane"); }
    QString desktopEntry() const { return QStringLiteral("tolvane"); }
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public slots:
    void Raise() {}
    void Quit() {}
};

class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool CanGoNext READ yes)
    Q_PROPERTY(bool CanGoPrevious READ yes)
    Q_PROPERTY(bool CanPlay READ yes)
    Q_PROPERTY(bool CanPause READ yes)
    Q_PROPERTY(bool CanSeek READ no)
    Q_PROPERTY(bool CanControl READ yes)

public:
    explicit MprisPlayerAdaptor(MprisService* service) : QDBusAbstractAdaptor(service), service_(service) {}
    QString playbackStatus() const { return service_->playbackStatus(); }
    QVariantMap metadata() const { return service_->metadata(); }
    double volume() const { return service_->volume(); }
    void setVolume(double volume) { service_->requestVolume(volume); }
    double rate() const { return 1.0; }
    qlonglong position() const { return 0; }
    bool yes() const { return true; }
    bool no() const { return false; }

public slots:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    // A live stream has no position to move to.
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath&, qlonglong) {}

signals:
    void Seeked(qlonglong position);

private:
    MprisService* service_;
};

}  // namespace tolvane
