#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/Date.h"
#include "kit/base/Url.h"
#include "kit/directory/HTTPTransport.h"
#include "kit/station/Station.h"

namespace tolvane {

// Where the directory lives and how the program names itself to it.
struct DirectorySettings {
    // A round-robin name whose addresses are the directory's servers; it reaches some server
    // over HTTPS itself.
    std::string directoryDNSName = "all.api.radio-browser.info";
    // Every server's own host name lies under this domain.
    std::string directoryDomain = "api.radio-browser.info";
    std::string productPageURL;  // the program's web page; defaults to the build setting

    DirectorySettings();
};

class RadioBrowserError : public std::exception {
public:
    enum class Case {
        badStatus,         // a status that is not 2xx, not 429 and below 500
        allServersFailed,  // no server, or every server failed
        rateLimited,       // a server answered 429
        unreadable,        // no address could be built, or an answer could not be read
    };

    static RadioBrowserError badStatus(int64_t status) { return RadioBrowserError(Case::badStatus, status); }
    static RadioBrowserError allServersFailed() { return RadioBrowserError(Case::allServersFailed, 0); }
    static RadioBrowserError rateLimited() { return RadioBrowserError(Case::rateLimited, 0); }
    static RadioBrowserError unreadable() { return RadioBrowserError(Case::unreadable, 0); }

    Case errorCase() const noexcept { return case_; }
    int64_t status() const noexcept { return status_; }  // badStatus only; 0 otherwise
    const char* what() const noexcept override;

    friend bool operator==(const RadioBrowserError& a, const RadioBrowserError& b) {
        return a.case_ == b.case_ && a.status_ == b.status_;
    }

private:
    RadioBrowserError(Case c, int64_t status) : case_(c), status_(status) {}
    Case case_;
    int64_t status_;
};

// Finds the directory's server host names.
class ServerResolver {
public:
    virtual ~ServerResolver() = default;
    // The names found, possibly none. Throws when the look-up fails.
    virtual std::vector<std::string> resolve() = 0;
};

// The name could not be looked up, or has no address.
class HostNotFound : public std::runtime_error {
public:
    explicit HostNotFound(const std::string& name) : std::runtime_error("cannot find host " + name) {}
};

// Finds the servers through the system resolver: each address of `directoryDNSName`, turned back
// into its own host name, is a server. Blocks in the C resolver, so it runs on worker threads.
class DNSServerResolver : public ServerResolver {
public:
    explicit DNSServerResolver(DirectorySettings settings = {});

    std::vector<std::string> resolve() override;

    // The server names under `directoryDomain` among the reverse names of `name`'s addresses,
    // each once, in the order the addresses came. Throws HostNotFound when `name` has no address.
    std::vector<std::string> lookUp(const std::string& name) const;

    // The two halves of lookUp. reverseNames: the reverse name of each address of `name` that has
    // one, in address order. serverNames: those names with dots trimmed from both ends, kept when
    // they are plain host names (ASCII letters, digits, hyphens, dots) made of a label or more, a
    // dot and `domain`, each once. A reverse record is outside data, so anything that could steer
    // a request elsewhere (other characters, empty labels, another domain) is dropped.
    static std::vector<std::string> reverseNames(const std::string& name);
    static std::vector<std::string> serverNames(const std::vector<std::string>& names,
                                                std::string_view domain);

private:
    DirectorySettings settings_;
};

// The client of the Radio Browser directory: finds the servers, keeps them in a list for a
// while, and sends every request to them in list order until one answers. A server that answers
// moves to the front, a server that fails to the back. Safe to use from several threads at once;
// every call blocks, so the application calls it from worker threads.
class RadioBrowserClient {
public:
    struct QueryItem {
        std::string name;
        std::string value;
    };
    using Shuffle = std::function<std::vector<std::string>(std::vector<std::string>)>;
    using Clock = std::function<Date()>;

    // `fallbackServer` is the list used when the resolver fails or finds nothing (the
    // directory's DNS name). Does no network work.
    RadioBrowserClient(std::shared_ptr<ServerResolver> resolver, std::shared_ptr<HTTPTransport> transport,
                       std::string userAgent, Shuffle shuffle, std::chrono::duration<double> serverLifetime,
                       Clock now, std::string fallbackServer,
                       std::chrono::milliseconds attemptDeadline = defaultAttemptDeadline);

    // "Tolvane/1.0 (+<product page>)". The version stays "1.0" whatever the program's version.
    static std::string defaultUserAgent(const DirectorySettings& settings = {});
    // A uniformly random order.
    static Shuffle randomShuffle();

    // The current server list, resolved again when it is empty or older than the lifetime.
    // Never fails.
    std::vector<std::string> serverList();

    // GET https://<server><path>?<query> on each server in turn; returns the first 2xx body.
    // Throws RadioBrowserError, or OperationCancelled once `stop` is requested.
    std::string request(const std::string& path, const std::vector<QueryItem>& query = {},
                        std::stop_token stop = {});

    // Moves a failed server to the end of the list (when the list has two or more).
    void demote(const std::string& host);

    // The endpoints. Each throws what request throws; the three station lists also throw
    // RadioBrowserError::unreadable when an answer is not a JSON array or holds more elements than
    // were asked for (the limit, or the identifiers of a batch).

    // The `limit` most-clicked working stations, most clicks first.
    std::vector<Station> topStations(int64_t limit, std::stop_token stop = {});
    // The working stations whose name contains `name`, most clicks first.
    std::vector<Station> searchStations(const std::string& name, int64_t limit, std::stop_token stop = {});
    // The stations the directory still has among `identifiers`, asked for in batches of
    // uuidBatchSize one after another; a failed batch fails the whole call. No identifiers: no
    // request.
    std::vector<Station> stationsByUUID(const std::vector<std::string>& identifiers,
                                        std::stop_token stop = {});
    // Reports a play of the station; returns the stream address the directory gives, if any.
    // Throws unreadable, before any request, for an identifier that cannot be a path segment.
    std::optional<Url> click(const std::string& identifier, std::stop_token stop = {});
    // Votes for the station; returns whether the directory took the vote. Throws unreadable,
    // before any request, for an identifier that cannot be a path segment.
    bool vote(const std::string& identifier, std::stop_token stop = {});

    static constexpr size_t uuidBatchSize = 100;

    // `text` as one percent-encoded path segment: everything but unreserved characters is
    // escaped, so "/", "?", "#" and "%" stay inside the segment. Nothing for the empty text, "."
    // and "..", which would name another path.
    static std::optional<std::string> pathSegment(std::string_view text);

    // The request address, or nothing when no address can be built (a path that does not begin
    // with "/", a host that is not a plain host name). The path is percent-encoded where a path
    // requires it; escapes already in it ("%" and two hex digits) stay as they are, so a caller
    // can put in a segment made by pathSegment. Query names and values are percent-encoded
    // except for unreserved characters, so "+", "&", "=" and "#" arrive as written.
    static std::optional<std::string> requestURL(std::string_view host, std::string_view path,
                                                 const std::vector<QueryItem>& query);

    // How long one attempt may go without data.
    static constexpr std::chrono::seconds attemptIdleTimeout{20};
    // How long one attempt may take in all: a server that sends a trickle is never idle. Passing
    // it counts as that server failing.
    static constexpr std::chrono::seconds defaultAttemptDeadline{60};
    // The largest answer taken. 10,000 stations, the most any call asks for, take about 12 MB.
    static constexpr size_t maxAnswerBytes = 24 * 1024 * 1024;

private:
    void promote(const std::string& host);

    const std::shared_ptr<ServerResolver> resolver_;
    const std::shared_ptr<HTTPTransport> transport_;
    const std::string userAgent_;
    const Shuffle shuffle_;
    const std::chrono::duration<double> serverLifetime_;
    const Clock now_;
    const std::string fallbackServer_;
    const std::chrono::milliseconds attemptDeadline_;

    // Held only to read or change the two fields below, never across DNS or network waits.
    std::mutex mutex_;
    std::vector<std::string> servers_;
    std::optional<Date> resolvedAt_;
};

}  // namespace tolvane
