/*
 * Finds the directory's servers through DNS and sends it requests, moving to another server when
 * one fails. DNSServerResolver turns the addresses behind one name into host names and keeps those
 * under the directory's domain. RadioBrowserClient stores that list, shuffled, for
 * serverLifetime_, and request() walks a copy of it. Each outcome reorders the stored list through
 * promote() or demote(), so later calls start with a server that worked. The mutex guards the list
 * and its time, and is not held during look-ups or transfers.
 */
#include "kit/directory/RadioBrowser.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "BuildConfig.h"
#include "kit/base/Text.h"

namespace tolvane {

namespace {

bool isHostNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// ASCII letters, digits and hyphens in non-empty labels separated by single dots.
bool isPlainHostName(std::string_view name) {
    if (name.empty() || name.front() == '.' || name.back() == '.') return false;
    char previous = '\0';
    for (const char c : name) {
        if (!isHostNameCharacter(c)) return false;
        // Rejects an empty label, as in "a..b"; the test above has already dealt with a dot at
        // either end.
        if (c == '.' && previous == '.') return false;
        previous = c;
    }
    return true;
}

bool isUnreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

bool isPathCharacter(unsigned char c) {
    // The percent sign, question mark and hash are left out, so text in a path cannot start a
    // query or a fragment.
    return isUnreserved(c) || std::strchr("!$&'()*+,;=:@/", c) != nullptr;
}

template <typename Allowed>
void appendPercentEncoded(std::string& out, std::string_view text, Allowed allowed) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // The zero byte is excluded here because strchr in isPathCharacter would match it against
        // the end of its string.
        if (c != 0 && allowed(c)) {
            out += ch;
        } else {
            out += '%';
            // One hex digit for each half of the byte: 0xC3 gives 12 and 3, written as %C3.
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Percent-encodes the path, leaving escapes that are already there alone.
void appendPath(std::string& out, std::string_view path) {
    size_t done = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        // Skips whatever is not a full escape, leaving it to be encoded with the plain text around
        // it. "/a%20b%zz" keeps %20 and becomes "/a%20b%25zz".
        if (path[i] != '%' || i + 2 >= path.size() || !isHexDigit(path[i + 1]) || !isHexDigit(path[i + 2]))
            continue;
        appendPercentEncoded(out, path.substr(done, i - done), isPathCharacter);
        out.append(path.substr(i, 3));
        done = i + 3;
        // Together with the loop's own step this moves past the three characters just copied.
        i += 2;
    }
    appendPercentEncoded(out, path.substr(done), isPathCharacter);
}

// DNS names may be written with a closing dot, which would defeat the comparison with the domain.
std::string_view trimDots(std::string_view s) {
    while (!s.empty() && s.front() == '.') s.remove_prefix(1);
    while (!s.empty() && s.back() == '.') s.remove_suffix(1);
    return s;
}

}  // namespace

DirectorySettings::DirectorySettings() : productPageURL(build::productPageURL) {}

const char* RadioBrowserError::what() const noexcept {
    switch (case_) {
        case Case::badStatus:
            return "the directory answered with an unexpected status";
        case Case::allServersFailed:
            return "no directory server could be reached";
        case Case::rateLimited:
            return "the directory asked to slow down";
        case Case::unreadable:
            return "the directory request or answer could not be read";
    }
    return "directory error";
}

DNSServerResolver::DNSServerResolver(DirectorySettings settings) : settings_(std::move(settings)) {}

std::vector<std::string> DNSServerResolver::resolve() {
    return lookUp(settings_.directoryDNSName);
}

std::vector<std::string> DNSServerResolver::lookUp(const std::string& name) const {
    return serverNames(reverseNames(name), settings_.directoryDomain);
}

std::vector<std::string> DNSServerResolver::reverseNames(const std::string& name) {
    addrinfo hints{};
    hints.ai_flags = 0;
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo would list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* first = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &first) != 0 || first == nullptr) {
        if (first) freeaddrinfo(first);
        throw HostNotFound(name);
    }
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(first, &freeaddrinfo);

    std::vector<std::string> names;
    for (const addrinfo* a = first; a != nullptr; a = a->ai_next) {
        char host[1025] = {};
        // NI_NAMEREQD makes an address without a name fail instead of coming back as digits, and
        // such an address is skipped.
        if (getnameinfo(a->ai_addr, a->ai_addrlen, host, sizeof host, nullptr, 0, NI_NAMEREQD) != 0) continue;
        names.push_back(text::toValidUTF8(std::string_view(host, strnlen(host, sizeof host))));
    }
    return names;
}

std::vector<std::string> DNSServerResolver::serverNames(const std::vector<std::string>& names,
                                                        std::string_view domain) {
    std::vector<std::string> kept;
    for (const auto& name : names) {
        const std::string_view n = trimDots(name);
        // Also keeps the index in the next test from wrapping below zero.
        if (n.size() < domain.size() + 2) continue;  // at least one label and a dot before the domain
        // The dot matters: for the domain "example.org", "notexample.org" has the right ending but
        // a "t" where the dot must be.
        if (!n.ends_with(domain) || n[n.size() - domain.size() - 1] != '.') continue;
        if (!isPlainHostName(n)) continue;
        // Several addresses can lead to one name; the first is kept, in the order found.
        if (std::find(kept.begin(), kept.end(), n) != kept.end()) continue;
        kept.emplace_back(n);
    }
    return kept;
}

RadioBrowserClient::RadioBrowserClient(std::shared_ptr<ServerResolver> resolver,
                                       std::shared_ptr<HTTPTransport> transport, std::string userAgent,
                                       Shuffle shuffle, std::chrono::duration<double> serverLifetime,
                                       Clock now, std::string fallbackServer,
                                       std::chrono::milliseconds attemptDeadline)
    : resolver_(std::move(resolver)),
      transport_(std::move(transport)),
      userAgent_(std::move(userAgent)),
      shuffle_(std::move(shuffle)),
      serverLifetime_(serverLifetime),
      now_(std::move(now)),
      fallbackServer_(std::move(fallbackServer)),
      attemptDeadline_(attemptDeadline) {}

std::string RadioBrowserClient::defaultUserAgent(const DirectorySettings& settings) {
    return "Tolvane/1.0 (+" + settings.productPageURL + ")";
}

RadioBrowserClient::Shuffle RadioBrowserClient::randomShuffle() {
    return [](std::vector<std::string> names) {
        std::mt19937 generator(std::random_device{}());
        std::shuffle(names.begin(), names.end(), generator);
        return names;
    };
}

std::vector<std::string> RadioBrowserClient::serverList() {
    {
        std::lock_guard lock(mutex_);
        // A clock that went backwards gives a negative age, which counts as fresh.
        if (!servers_.empty() && resolvedAt_ && now_() - *resolvedAt_ <= serverLifetime_) return servers_;
    }

    // The lock is released during the look-up, so a slow DNS server does not block other calls.
    // Two callers may then resolve at once, and the later result replaces the earlier.
    std::vector<std::string> resolved;
    try {
        resolved = resolver_->resolve();
    } catch (const std::exception&) {
        resolved.clear();
    }
    // A failed or empty look-up gives a list holding just the fallback, which is stored and kept
    // for the full lifetime like any other.
    std::vector<std::string> fresh =
        resolved.empty() ? std::vector<std::string>{fallbackServer_} : shuffle_(std::move(resolved));

    std::lock_guard lock(mutex_);
    servers_ = fresh;
    resolvedAt_ = now_();
    return fresh;
}

std::optional<std::string> RadioBrowserClient::pathSegment(std::string_view text) {
    // Dots are unreserved and would pass through unencoded, and URL handling would then remove
    // these two segments or climb a level. A slash needs no such test, as it becomes %2F.
    if (text.empty() || text == "." || text == "..") return std::nullopt;
    std::string segment;
    segment.reserve(text.size());
    appendPercentEncoded(segment, text, isUnreserved);
    return segment;
}

std::optional<std::string> RadioBrowserClient::requestURL(std::string_view host, std::string_view path,
                                                          const std::vector<QueryItem>& query) {
    // A plain host name cannot bring a port, user name or path of its own into the address.
    if (!isPlainHostName(host) || !path.starts_with('/')) return std::nullopt;
    std::string url = "https://";
    url += host;
    appendPath(url, path);
    for (size_t i = 0; i < query.size(); ++i) {
        url += i == 0 ? '?' : '&';
        // Names and values are encoded strictly, so an ampersand or equals sign inside them cannot
        // split an item. A space becomes %20.
        appendPercentEncoded(url, query[i].name, isUnreserved);
        url += '=';
        appendPercentEncoded(url, query[i].value, isUnreserved);
    }
    return url;
}

std::string RadioBrowserClient::request(const std::string& path, const std::vector<QueryItem>& query,
                                        std::stop_token stop) {
    // The attempts walk the list as taken here, whatever other calls do to it meanwhile.
    const std::vector<std::string> hosts = serverList();
    if (hosts.empty()) throw RadioBrowserError::allServersFailed();

    for (const auto& host : hosts) {
        const auto url = requestURL(host, path, query);
        // A bad host or path ends the whole request here, without going on to the next server.
        if (!url) throw RadioBrowserError::unreadable();

        HTTPRequest attempt;
        attempt.url = *url;
        attempt.headers = {{"User-Agent", userAgent_}, {"Accept", "application/json"}};
        attempt.idleTimeout = attemptIdleTimeout;
        attempt.connectTimeout = attemptIdleTimeout;
        // The limit applies to each attempt, so with three servers and 10 seconds a request may
        // take 30.
        attempt.totalTimeout = attemptDeadline_;
        attempt.maxBodyBytes = maxAnswerBytes;

        HTTPResponse response;
        try {
            response = transport_->data(attempt, stop);
        } catch (const RadioBrowserError&) {
            throw;
        } catch (const OperationCancelled&) {
            // Has to come before the general handler, which would demote a server for the caller's
            // own cancellation and go on to the next.
            throw;
        } catch (const std::exception&) {
            demote(host);
            continue;
        }

        if (response.status >= 200 && response.status <= 299) {
            promote(host);
            return std::move(response.body);
        }
        // Ends the request without demoting the server; trying the others would send the directory
        // still more requests.
        if (response.status == 429) throw RadioBrowserError::rateLimited();
        // A fault on this server's side, so another one may still answer. The statuses left after
        // this, such as 404, end the request.
        if (response.status >= 500) {
            demote(host);
            continue;
        }
        throw RadioBrowserError::badStatus(response.status);
    }
    throw RadioBrowserError::allServersFailed();
}

// Moves the host to the front: [a, b, c] with c becomes [c, a, b]. It is put in even if another
// call has replaced the list meanwhile. The argument must not refer into servers_, as erasing
// would disturb it; request() passes one from its own copy.
void RadioBrowserClient::promote(const std::string& host) {
    std::lock_guard lock(mutex_);
    std::erase(servers_, host);
    servers_.insert(servers_.begin(), host);
}

// Moves the host to the back: [a, b, c] with a becomes [b, c, a]. Unlike promote(), it does not
// add a host that has left the list.
void RadioBrowserClient::demote(const std::string& host) {
    std::lock_guard lock(mutex_);
    if (servers_.size() < 2) return;
    const auto it = std::find(servers_.begin(), servers_.end(), host);
    if (it == servers_.end()) return;
    servers_.erase(it);
    servers_.push_back(host);
}

}  // namespace tolvane
