#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <chrono>
#include <memory>
#include <stop_token>

#include "kit/directory/HTTPTransport.h"

namespace tolvane {

// Station logos, loaded once per address: HTTPS only (redirects too), within a size and a time
// cap, decoded off the main thread, kept in memory (bounded) and on disk. An address that failed
// is not asked again while the program runs; an offline cache asks nothing at all. The newest
// request is served first, and the oldest waiting ones are forgotten beyond a bound, so the rows
// on screen do not wait behind rows scrolled away.
class LogoCache : public QObject {
    Q_OBJECT

public:
    struct Options {
        // The disk cache; empty: $XDG_CACHE_HOME/Tolvane/logos.
        QString folder;
        std::chrono::milliseconds timeLimit = std::chrono::seconds(10);
        std::size_t maxBytes = 1024 * 1024;
        // Logos are decoded to fit this many pixels square: the largest icon (84) at twice the scale,
        // with room to spare.
        int decodedSide = 192;
        qint64 memoryBytes = 32 * 1024 * 1024;
        bool offline = false;
        // A disk entry older than this is loaded again.
        std::chrono::hours diskLifetime = std::chrono::hours(24 * 30);
        // Loads at once, and requests waiting beyond them.
        int loaders = 4;
        int waitingLimit = 64;
    };

    enum class State { unknown, loading, ready, failed };

    LogoCache(std::shared_ptr<HTTPTransport> transport, Options options, QObject* parent = nullptr);
    // Stops the loads under way and waits for their threads; what they find is dropped.
    ~LogoCache() override;

    // The logo of an https address fitted into `side` × `side` device pixels, or a null pixmap
    // while it loads, after a failure, for an address that is not https and when offline. The
    // first call for an address asks for its one load; a later call while it waits makes it the
    // newest request.
    QPixmap logo(const QString& address, int side);
    State state(const QString& address) const;

    static QString defaultFolder();
    // The logo in `bytes` scaled down to fit `side` pixels square, or a null image when the bytes
    // are no image of an accepted format (PNG, JPEG, GIF, BMP, ICO, WebP; never SVG) or when
    // decoding it would cost too much (too many pixels or scans, too many bytes held). Safe on
    // any thread.
    static QImage decode(const QByteArray& bytes, int side);
    // Whether an address may be loaded at all.
    static bool acceptsAddress(const QString& address);

signals:
    void logoReady(const QString& address);
    void logoFailed(const QString& address);
    // The request waited too long behind newer ones and was forgotten: ask again if it is still shown.
    void logoDropped(const QString& address);

private:
    struct Results;

    void request(const QString& address);
    void startWaiting();
    void finish(const QString& address, const QImage& image);

    std::shared_ptr<HTTPTransport> transport_;
    Options options_;
    std::shared_ptr<Results> results_;
    std::stop_source stop_;
    QCache<QString, QImage> images_;
    QCache<QString, QPixmap> scaled_;
    QList<QString> waiting_;  // oldest first
    QSet<QString> loading_;   // waiting or under way
    int running_ = 0;
    QSet<QString> failed_;
    // Last: the loads' threads are joined before anything they reach goes.
    QThreadPool loads_;
};

}  // namespace tolvane
