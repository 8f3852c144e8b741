#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

// An absolute or relative URL as the kit uses it (RFC 3986 syntax). Parsing refuses text with
// spaces, control characters or bytes that are not valid UTF-8; the scheme is kept as written.
struct Url {
    std::string text;    // the whole address, exactly as parsed
    std::string scheme;  // as written ("HTTPS" stays "HTTPS"); empty for a relative reference
    std::string userInfo;
    std::string host;  // as written; empty when there is no authority
    std::optional<int> port;
    std::string path;
    std::optional<std::string> query;     // without "?"
    std::optional<std::string> fragment;  // without "#"

    static std::optional<Url> parse(std::string_view text);
    // Resolves a reference against this base address (for relative playlist entries, redirects).
    std::optional<Url> resolve(std::string_view reference) const;

    // The scheme lower-cased; schemes are ASCII.
    std::string lowercaseScheme() const;
    bool isHTTPOrHTTPS() const;  // scheme "http" or "https", in any case

    friend bool operator==(const Url& a, const Url& b) { return a.text == b.text; }
};

}  // namespace tolvane
