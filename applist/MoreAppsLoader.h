#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "applist/MoreAppsFeed.h"
#include "kit/directory/HTTPTransport.h"

namespace tolvane::moreapps {

// Where the list on screen came from.
enum class MoreAppsSource { network, cache, bundled, none };
QString rawValue(MoreAppsSource source);
std::optional<MoreAppsSource> moreAppsSourceFrom(const QString& rawValue);

struct MoreAppsFeedSource {
    QUrl url;
    int maxApps = 0;
    friend bool operator==(const MoreAppsFeedSource&, const MoreAppsFeedSource&) = default;
};

// Supplies feeds from the cache folder, the package's own copy and the maker's site. Keeps no
// state in memory: its two files are its memory.
struct MoreAppsLoader {
    using Clock = std::chrono::system_clock;
    // Sends one request; throws TransportError (or anything else) when there is no answer.
    using Transport = std::function<HTTPResponse(const HTTPRequest&)>;

    struct Meta {
        std::optional<QString> etag;
        std::optional<QString> lastModified;
        std::optional<Clock::time_point> checkedAt;
        std::optional<QString> url;

        QByteArray toJSON() const;
        static std::optional<Meta> fromJSON(const QByteArray& bytes);
        // A date stored as seconds since 2001-01-01 00:00:00 UTC; `seconds` must be finite.
        static Clock::time_point dateFromReferenceSeconds(double seconds);
        friend bool operator==(const Meta&, const Meta&) = default;
    };

    QList<MoreAppsFeedSource> feeds;
    QString cacheDirectory;  // empty: no cache folder could be found; nothing is stored
    std::function<std::optional<QByteArray>()> bundled;
    std::function<Clock::time_point()> now;
    Transport transport;

    static constexpr std::chrono::seconds requestTimeout{5};
    static constexpr std::chrono::seconds resourceTimeout{10};
    static constexpr std::chrono::seconds refreshInterval{86400};
    static inline const QString feedFileName = QStringLiteral("more-apps.json");
    static inline const QString metaFileName = QStringLiteral("more-apps.meta.json");

    // Empty while the maker site host is not set, so no request is ever made.
    static QList<MoreAppsFeedSource> defaultFeeds();
    static QUrl defaultURL();
    static QString defaultCacheDirectory();
    static std::optional<QByteArray> defaultBundled();
    static Transport defaultTransport();
    // The package's request settings over any HTTP transport: overall time limit, body cap.
    static Transport transportOver(std::shared_ptr<HTTPTransport> http);
    static MoreAppsLoader makeDefault();

    QUrl primaryURL() const;

    // A feed newly downloaded and accepted, or none. Blocks; run it off the main thread.
    std::optional<MoreAppsFeed> refresh() const;
    std::optional<MoreAppsFeed> cachedFeed() const;
    std::optional<MoreAppsFeed> packageCopyFeed() const;
    std::pair<std::optional<MoreAppsFeed>, MoreAppsSource> initialFeed() const;
    bool isRefreshDue() const;
    void writeMeta(const Meta& meta) const;
    std::optional<Meta> readMeta() const;

    static std::optional<QString> sanitizedHeader(const HTTPResponse& response, const char* name);

private:
    struct FetchOutcome {
        enum class Kind { notModified, fetched, failed };
        Kind kind = Kind::failed;
        std::optional<MoreAppsFeed> feed;
        HTTPResponse response;
    };
    FetchOutcome fetch(const MoreAppsFeedSource& source, const Meta& meta, bool conditional) const;
    QString pathOf(const QString& fileName) const;
};

}  // namespace tolvane::moreapps
