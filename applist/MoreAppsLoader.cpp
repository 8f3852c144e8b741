/*
 * Finds the feed: at start from the cache file or the copy built into the program, later from the
 * network. refresh() checks the date kept in the meta file, stamps it, then tries the feeds in
 * order until one answers with a usable feed or says that nothing changed. Every feed, local or
 * fetched, passes through MoreAppsValidator before it is returned. The cache and meta files are
 * the shared state: the meta file holds the validators and address belonging to the cached body,
 * so the two must be kept in step. Calls block, so refresh() belongs off the main thread.
 */
#include "applist/MoreAppsLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

#include "applist/MoreAppsHosts.h"
#include "applist/MoreAppsValidator.h"
#include "kit/base/Files.h"

namespace tolvane::moreapps {

namespace {

// Dates in Meta count seconds from 2001-01-01 00:00:00 UTC.
constexpr double referenceDateOffset = 978307200.0;
// Must be no smaller than the largest limit in defaultFeeds(), now 200. A feed accepted from the
// network under a higher limit would be refused when read back from the cache.
constexpr int localCopyMaxApps = 200;

// Drops the reason for a refusal; callers here need to know only whether there is a feed.
std::optional<MoreAppsFeed> feedOrNone(const MoreAppsDecoded& decoded) {
    if (const auto* feed = std::get_if<MoreAppsFeed>(&decoded)) return *feed;
    return std::nullopt;
}

std::optional<QByteArray> readWholeFile(const QString& path) {
    // pathOf() gives an empty path when there is no cache directory, which reads as having no
    // file.
    if (path.isEmpty()) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // One byte past the cap is enough for the decoder to refuse it as too large.
    QByteArray bytes = file.read(MoreAppsValidator::maxFeedBytes + 1);
    if (file.error() != QFile::NoError) return std::nullopt;
    return bytes;
}

// True means written. With no cache directory it returns false and nothing is stored.
bool writeFile(const QString& path, const QByteArray& bytes) {
    if (path.isEmpty()) return false;
    return !files::writeAtomically(QFile::encodeName(path).toStdString(),
                                   std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

// Only the scheme as written counts; QUrl would lower-case it.
QString schemeAsWritten(const QString& url) {
    const qsizetype colon = url.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : url.left(colon);
}

}  // namespace

QString rawValue(MoreAppsSource source) {
    // There is no default case, so a compiler can warn when a new source is added without a name.
    switch (source) {
        case MoreAppsSource::network:
            return QStringLiteral("network");
        case MoreAppsSource::cache:
            return QStringLiteral("cache");
        case MoreAppsSource::bundled:
            return QStringLiteral("bundled");
        case MoreAppsSource::none:
            break;
    }
    return QStringLiteral("none");
}

// Goes through rawValue() instead of a second table, so names and sources cannot disagree. The
// match is exact: "Cache" gives no value. A new source has to be added to this list as well.
std::optional<MoreAppsSource> moreAppsSourceFrom(const QString& raw) {
    for (auto source :
         {MoreAppsSource::network, MoreAppsSource::cache, MoreAppsSource::bundled, MoreAppsSource::none})
        if (rawValue(source) == raw) return source;
    return std::nullopt;
}

// Absent members are left out rather than written as null; fromJSON() reads both as absent.
QByteArray MoreAppsLoader::Meta::toJSON() const {
    QJsonObject object;
    if (etag) object.insert(QStringLiteral("etag"), *etag);
    if (lastModified) object.insert(QStringLiteral("lastModified"), *lastModified);
    if (checkedAt) {
        const double unix = std::chrono::duration<double>(checkedAt->time_since_epoch()).count();
        // A check at Unix time 978307260 is stored as 60; dateFromReferenceSeconds() adds the
        // offset back.
        object.insert(QStringLiteral("checkedAt"), unix - referenceDateOffset);
    }
    if (url) object.insert(QStringLiteral("url"), *url);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

MoreAppsLoader::Clock::time_point MoreAppsLoader::Meta::dateFromReferenceSeconds(double seconds) {
    // A damaged file may hold any number. Beyond half the clock's range (about 146 years either
    // side of 1970) a date is pulled in: it still lies in the far past or future, and two such
    // dates can be subtracted without overflow.
    using Seconds = std::chrono::duration<double>;
    const double limit = std::chrono::duration_cast<Seconds>(Clock::duration::max()).count() / 2;
    // The clamp must come before the cast to the clock's integer ticks, since an out-of-range
    // double cannot be converted. Stored 0 becomes 978307200, the start of 2001.
    const double unix = std::clamp(seconds + referenceDateOffset, -limit, limit);
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(Seconds(unix)));
}

// One member of the wrong type refuses the whole file. The callers then act as if there were none:
// a check is due and the next request carries no validators.
std::optional<MoreAppsLoader::Meta> MoreAppsLoader::Meta::fromJSON(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    Meta meta;
    // A return inside the lambda leaves only the lambda, so a failure is noted here and judged
    // once at the end.
    bool ok = true;
    const auto text = [&](const char* key, std::optional<QString>& out) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull()) return;
        if (!value.isString())
            ok = false;
        else
            out = value.toString();
    };
    text("etag", meta.etag);
    text("lastModified", meta.lastModified);
    text("url", meta.url);
    const QJsonValue checked = object.value(QLatin1String("checkedAt"));
    if (checked.isDouble() && std::isfinite(checked.toDouble())) {
        meta.checkedAt = dateFromReferenceSeconds(checked.toDouble());
    } else if (!checked.isUndefined() && !checked.isNull()) {
        ok = false;
    }
    if (!ok) return std::nullopt;
    return meta;
}

QList<MoreAppsFeedSource> MoreAppsLoader::defaultFeeds() {
    const QString host = MoreAppsHosts::makerSite();
    // Without a host there are no feeds, and refresh() finds nothing to ask.
    if (host.isEmpty()) return {};
    const QString base = QStringLiteral("https://") + host;
    // The order matters: refresh() turns to the second address only when the first one fails. Each
    // address has its own limit on the number of apps.
    return {{QUrl(base + QStringLiteral("/mac/more-apps-2.json")), 200},
            {QUrl(base + QStringLiteral("/mac/more-apps.json")), 60}};
}

QUrl MoreAppsLoader::defaultURL() {
    const auto feeds = defaultFeeds();
    return feeds.isEmpty() ? QUrl() : feeds.first().url;
}

QString MoreAppsLoader::defaultCacheDirectory() {
    // Never the shared temporary folder: another local user could prepare it for us.
    const QString caches = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // An empty directory turns caching off: pathOf() then returns empty paths, which are neither
    // read nor written.
    if (caches.isEmpty()) return {};
    QString app = QCoreApplication::applicationName();
    if (app.isEmpty()) app = QStringLiteral("Crossdeck");
    return QDir(caches).filePath(app + QStringLiteral("/MoreApps"));
}

std::optional<QByteArray> MoreAppsLoader::defaultBundled() {
    // The ":/" prefix names a Qt resource compiled into the program, so no installed file is
    // needed.
    return readWholeFile(QStringLiteral(":/applist/more-apps.json"));
}

MoreAppsLoader::Transport MoreAppsLoader::transportOver(std::shared_ptr<HTTPTransport> http) {
    return [http = std::move(http)](const HTTPRequest& request) {
        // The request is const, so the limits go on a copy. They are set here so that they hold
        // for any request sent through this transport, whatever the caller filled in.
        HTTPRequest capped = request;
        capped.totalTimeout = resourceTimeout;
        capped.maxBodyBytes = MoreAppsValidator::maxFeedBytes + 1;
        return http->data(capped);
    };
}

MoreAppsLoader::Transport MoreAppsLoader::defaultTransport() {
    // One libcurl transport per process. libcurl keeps no cookies and no cache unless told to.
    static const auto shared = std::make_shared<CurlTransport>();
    return transportOver(shared);
}

MoreAppsLoader MoreAppsLoader::makeDefault() {
    return {defaultFeeds(), defaultCacheDirectory(), &defaultBundled, [] { return Clock::now(); },
            defaultTransport()};
}

QUrl MoreAppsLoader::primaryURL() const {
    return feeds.isEmpty() ? defaultURL() : feeds.first().url;
}

QString MoreAppsLoader::pathOf(const QString& fileName) const {
    return cacheDirectory.isEmpty() ? QString() : QDir(cacheDirectory).filePath(fileName);
}

// The file is validated again on each read, so a damaged or edited cache counts as no cache.
std::optional<MoreAppsFeed> MoreAppsLoader::cachedFeed() const {
    const auto bytes = readWholeFile(pathOf(feedFileName));
    if (!bytes) return std::nullopt;
    return feedOrNone(MoreAppsValidator::decode(*bytes, localCopyMaxApps));
}

std::optional<MoreAppsFeed> MoreAppsLoader::packageCopyFeed() const {
    // The function may be unset, and calling an empty std::function would throw.
    const auto bytes = bundled ? bundled() : std::nullopt;
    if (!bytes) return std::nullopt;
    return feedOrNone(MoreAppsValidator::decode(*bytes, localCopyMaxApps));
}

// A usable cache wins over the package copy without comparing their content or age.
std::pair<std::optional<MoreAppsFeed>, MoreAppsSource> MoreAppsLoader::initialFeed() const {
    if (auto feed = cachedFeed()) return {std::move(feed), MoreAppsSource::cache};
    if (auto feed = packageCopyFeed()) return {std::move(feed), MoreAppsSource::bundled};
    return {std::nullopt, MoreAppsSource::none};
}

std::optional<MoreAppsLoader::Meta> MoreAppsLoader::readMeta() const {
    const auto bytes = readWholeFile(pathOf(metaFileName));
    if (!bytes) return std::nullopt;
    return Meta::fromJSON(*bytes);
}

bool MoreAppsLoader::isRefreshDue() const {
    const auto meta = readMeta();
    // No file, an unreadable one or one without a date all count as never checked.
    if (!meta || !meta->checkedAt) return true;
    const auto elapsed = now() - *meta->checkedAt;
    // A negative age means the clock was set back or the file holds a future date. Treating it as
    // due keeps such a date from holding back checks until it is reached. An age of exactly the
    // interval is due as well.
    return elapsed < Clock::duration::zero() || elapsed >= refreshInterval;
}

void MoreAppsLoader::writeMeta(const Meta& meta) const {
    writeFile(pathOf(metaFileName), meta.toJSON());
}

// The value is stored and later sent back as a request header, so only printable ASCII is
// accepted. A line break in it could otherwise start another header.
std::optional<QString> MoreAppsLoader::sanitizedHeader(const HTTPResponse& response, const char* name) {
    const std::string* value = response.header(name);
    if (!value || value->empty() || value->size() > static_cast<size_t>(MoreAppsValidator::maxURLLength))
        return std::nullopt;
    for (const char c : *value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte > 126) return std::nullopt;
    }
    // The bytes are all ASCII by now, so reading them as Latin-1 changes none of them.
    return QString::fromLatin1(value->data(), static_cast<qsizetype>(value->size()));
}

// Sends one request and judges the answer. The kind is set in two places only, for an unchanged
// and for an accepted feed; each other return leaves it at its initial value.
MoreAppsLoader::FetchOutcome MoreAppsLoader::fetch(const MoreAppsFeedSource& source, const Meta& meta,
                                                   bool conditional) const {
    HTTPRequest request;
    request.url = source.url.toString(QUrl::FullyEncoded).toStdString();
    request.idleTimeout = requestTimeout;
    request.connectTimeout = requestTimeout;
    request.headers.emplace_back("Accept", "application/json");
    // Validators are sent only when the caller still has the body they describe, because a 304
    // answer brings none.
    if (conditional) {
        if (meta.etag) request.headers.emplace_back("If-None-Match", meta.etag->toStdString());
        if (meta.lastModified)
            request.headers.emplace_back("If-Modified-Since", meta.lastModified->toStdString());
    }

    FetchOutcome outcome;
    // Whatever the transport throws becomes an ordinary outcome. refresh() runs on a pool thread,
    // where an escaping exception would end the program.
    try {
        outcome.response = transport(request);
    } catch (...) {
        return outcome;
    }
    const HTTPResponse& response = outcome.response;
    if (response.status < 100) return outcome;  // not an HTTP answer

    if (!response.effectiveURL.empty()) {
        const QString finalText = QString::fromStdString(response.effectiveURL);
        const QUrl finalURL(finalText);
        // Redirects may have led elsewhere, so the final address is checked, not the requested
        // one: it must be https and on the host that was asked.
        if (schemeAsWritten(finalText) != QLatin1String("https")) return outcome;
        if (finalURL.host(QUrl::FullyEncoded).toLower() != source.url.host(QUrl::FullyEncoded).toLower())
            return outcome;
    }
    // A 304 that was not asked for is not taken as unchanged, since there may be no cached body to
    // go on using.
    if (response.status == 304) {
        if (conditional) outcome.kind = FetchOutcome::Kind::notModified;
        return outcome;
    }
    // Other success codes are refused too; 206, for example, carries just a part of the body.
    if (response.status != 200) return outcome;
    const QByteArray body = QByteArray::fromStdString(response.body);
    outcome.feed = feedOrNone(MoreAppsValidator::decode(body, source.maxApps));
    if (outcome.feed) outcome.kind = FetchOutcome::Kind::fetched;
    return outcome;
}

std::optional<MoreAppsFeed> MoreAppsLoader::refresh() const {
    if (!isRefreshDue()) return std::nullopt;
    // The old validators and address are carried over, so the early stamp below does not erase
    // them.
    Meta meta = readMeta().value_or(Meta{});
    meta.checkedAt = now();
    // Stamped before any request, so a check cut short still counts for a day.
    writeMeta(meta);

    // Decoded rather than merely looked for: if a spoiled file counted, a 304 would leave the
    // program with no feed it could read.
    const bool cacheIsValid = cachedFeed().has_value();
    for (const MoreAppsFeedSource& source : feeds) {
        const QString address = source.url.toString(QUrl::FullyEncoded);
        // An ETag has meaning only for the address that issued it, so the second feed is not asked
        // with validators from the first.
        const bool conditional = cacheIsValid && meta.url == address;
        FetchOutcome outcome = fetch(source, meta, conditional);
        switch (outcome.kind) {
            case FetchOutcome::Kind::notModified:
                // The cached feed is current, so the remaining addresses are not tried.
                return std::nullopt;
            case FetchOutcome::Kind::failed:
                // Continues the loop over the feeds, while the break below leaves only the switch.
                continue;
            case FetchOutcome::Kind::fetched:
                break;
        }
        // The body goes first and the meta only after it succeeded. If the order were reversed and
        // the body failed to be written, new validators would describe the old file and later 304
        // answers would keep it in use.
        if (writeFile(pathOf(feedFileName), QByteArray::fromStdString(outcome.response.body))) {
            // A header that is missing or refused clears the earlier value, so nothing from the
            // previous body remains.
            meta.etag = sanitizedHeader(outcome.response, "ETag");
            meta.lastModified = sanitizedHeader(outcome.response, "Last-Modified");
            meta.url = address;
            writeMeta(meta);
        }
        // Returned even if the cache could not be written, so the caller can still show it.
        return std::move(outcome.feed);
    }
    return std::nullopt;
}

}  // namespace tolvane::moreapps
