/*
 * Splits an address into its parts, checks them and resolves references against a base address.
 * Url::parse refuses forbidden characters first, then split cuts the text into views without
 * judging them, and parseComponents and parseAuthority check the pieces and copy them into a Url.
 * Url::resolve splits base and reference, joins their parts into a new text and runs that through
 * Url::parse, so a resolved address meets the same checks as a parsed one. The views point into
 * the text they were cut from, which must outlive them.
 */
#include "kit/base/Url.h"

#include "kit/base/Text.h"

namespace tolvane {

namespace {

// The five components of a reference (RFC 3986, appendix B), as views into its text.
struct Components {
    // Absent and empty differ: "a?" has an empty query and "a" has none, and Url::resolve keeps
    // the difference when it writes the text back.
    std::optional<std::string_view> scheme;
    std::optional<std::string_view> authority;
    std::string_view path;
    std::optional<std::string_view> query;
    std::optional<std::string_view> fragment;
};

// ASCII letters only, whatever the locale, unlike std::isalpha.
bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isSchemeChar(char c) {
    return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.';
}

// unreserved / sub-delims, and any byte of a non-ASCII character.
bool isRegNameChar(char c) {
    // Bytes are judged one at a time here; Url::parse has already refused text in which they do
    // not form valid UTF-8.
    if (static_cast<unsigned char>(c) >= 0x80) return true;
    if (isAlpha(c) || isDigit(c)) return true;
    switch (c) {
        case '-':
        case '.':
        case '_':
        case '~':
        case '!':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case ';':
        case '=':
            return true;
        default:
            return false;
    }
}

// True when every "%" starts a two-digit escape and every other character passes `allowed`.
template <typename Allowed>
bool isEncodedText(std::string_view s, Allowed allowed) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%') {
            // Both digits must lie inside the text: for "%4", i + 2 equals the size and the text
            // is refused.
            if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) return false;
            i += 2;
        } else if (!allowed(s[i])) {
            return false;
        }
    }
    return true;
}

// Spaces (of any kind), line breaks, C0 and C1 controls, DEL and ill-formed UTF-8 make a text
// no address.
bool hasForbiddenCharacters(std::string_view s) {
    // With a signed char, bytes from 0x80 up would be negative and count as control characters.
    for (unsigned char c : s)
        if (c <= 0x20 || c == 0x7F) return true;
    if (text::isASCII(s)) return false;
    if (!text::isValidUTF8(s)) return true;
    for (size_t i = 0; i < s.size();) {
        const char32_t c = text::nextCodePoint(s, i);
        if ((c >= 0x80 && c <= 0x9F) || text::isWhitespace(c) || text::isLineBreak(c)) return true;
    }
    return false;
}

Components split(std::string_view s) {
    Components c;
    size_t i = 0;
    // A scheme is a letter followed by scheme characters up to the first ":" that comes before
    // any "/", "?" or "#".
    if (!s.empty() && isAlpha(s[0])) {
        size_t j = 1;
        while (j < s.size() && isSchemeChar(s[j])) ++j;
        // Without the colon nothing is consumed, so "abc/d" is read from its start as a path.
        if (j < s.size() && s[j] == ':') {
            c.scheme = s.substr(0, j);
            i = j + 1;
        }
    }
    if (s.substr(i, 2) == "//") {
        const size_t start = i + 2;
        size_t end = s.find_first_of("/?#", start);
        if (end == std::string_view::npos) end = s.size();
        c.authority = s.substr(start, end - start);
        i = end;
    }
    // Whichever of "?" and "#" comes first ends the path, so "a#b?c" has no query and the fragment
    // "b?c".
    size_t end = s.find_first_of("?#", i);
    if (end == std::string_view::npos) end = s.size();
    c.path = s.substr(i, end - i);
    i = end;
    if (i < s.size() && s[i] == '?') {
        end = s.find('#', i + 1);
        if (end == std::string_view::npos) end = s.size();
        c.query = s.substr(i + 1, end - i - 1);
        i = end;
    }
    if (i < s.size() && s[i] == '#') c.fragment = s.substr(i + 1);
    return c;
}

bool parseAuthority(std::string_view authority, Url& url) {
    // An earlier "@" would fall inside the user info, where it is not allowed unescaped, so an
    // authority with two is refused.
    const size_t at = authority.rfind('@');
    std::string_view hostPort = authority;
    if (at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        if (!isEncodedText(userInfo, [](char c) { return isRegNameChar(c) || c == ':'; })) return false;
        url.userInfo = std::string(userInfo);
        hostPort = authority.substr(at + 1);
    }
    std::string_view host;
    std::string_view rest;
    if (!hostPort.empty() && hostPort[0] == '[') {
        const size_t close = hostPort.find(']');
        if (close == std::string_view::npos) return false;
        // The brackets stay part of the host, as in "[::1]", and the colons between them do not
        // start a port.
        host = hostPort.substr(0, close + 1);
        const std::string_view inside = host.substr(1, host.size() - 2);
        if (inside.empty()) return false;
        for (char c : inside)
            if (!(isHex(c) || c == ':' || c == '.' || isRegNameChar(c))) return false;
        rest = hostPort.substr(close + 1);
        if (!rest.empty() && rest[0] != ':') return false;
    } else {
        // A second colon stays in rest and fails the digit check below, so "h:1:2" is refused.
        const size_t colon = hostPort.find(':');
        host = hostPort.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : hostPort.substr(colon);
        if (!isEncodedText(host, isRegNameChar)) return false;
    }
    url.host = std::string(host);
    if (!rest.empty()) {
        const std::string_view digits = rest.substr(1);
        // A bare colon, as in "h:", is accepted and leaves the port unset.
        if (!digits.empty()) {
            int port = 0;
            for (char c : digits) {
                if (!isDigit(c)) return false;
                port = port * 10 + (c - '0');
                // Checked after each digit, so port is at most 65535 before it is multiplied and a
                // long run of digits cannot overflow it.
                if (port > 65535) return false;
            }
            url.port = port;
        }
    }
    return true;
}

std::optional<Url> parseComponents(std::string_view text, const Components& c) {
    Url url;
    url.text = std::string(text);
    if (c.scheme) url.scheme = std::string(*c.scheme);
    if (c.authority) {
        if (!parseAuthority(*c.authority, url)) return std::nullopt;
    } else if (!c.scheme) {
        // In a relative reference a ":" in the first segment would read as a scheme.
        const std::string_view first = c.path.substr(0, c.path.find('/'));
        // "1a:b" is refused here, since a scheme cannot start with a digit, while "./1a:b" passes.
        if (first.find(':') != std::string_view::npos) return std::nullopt;
    }
    if (c.authority && !c.path.empty() && c.path[0] != '/') return std::nullopt;
    url.path = std::string(c.path);
    if (c.query) url.query = std::string(*c.query);
    if (c.fragment) url.fragment = std::string(*c.fragment);
    return url;
}

// Moves segments from input to output and takes back the last one at each "..": "/a/b/../c" builds
// "/a/b", drops to "/a" and ends as "/a/c". A ".." with nothing left to drop is ignored.
std::string removeDotSegments(std::string_view path) {
    std::string input(path);
    std::string output;
    output.reserve(input.size());
    std::string_view in = input;
    auto dropLastSegment = [&] {
        const size_t slash = output.rfind('/');
        // The slash before the segment goes too, because the rest of the input brings its own.
        output.erase(slash == std::string::npos ? 0 : slash);
    };
    while (!in.empty()) {
        if (in.substr(0, 3) == "../") {
            in.remove_prefix(3);
        } else if (in.substr(0, 2) == "./") {
            in.remove_prefix(2);
        } else if (in.substr(0, 3) == "/./") {
            // Leaves the second slash in place, as it opens the next segment: "/./x" becomes "/x".
            in.remove_prefix(2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.substr(0, 4) == "/../") {
            in.remove_prefix(3);
            dropLastSegment();
        } else if (in == "/..") {
            in = "/";
            dropLastSegment();
        } else if (in == "." || in == "..") {
            in = {};
        } else {
            // A leading slash belongs to the segment, so the search starts behind it; each pass
            // then takes at least one character and the loop ends.
            const size_t next = in.find('/', in[0] == '/' ? 1 : 0);
            const size_t length = next == std::string_view::npos ? in.size() : next;
            output.append(in.substr(0, length));
            in.remove_prefix(length);
        }
    }
    return output;
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
    if (text.empty() || hasForbiddenCharacters(text)) return std::nullopt;
    return parseComponents(text, split(text));
}

std::optional<Url> Url::resolve(std::string_view reference) const {
    // An empty reference is this address itself (less its fragment); anything else must parse.
    if (!reference.empty() && !parse(reference)) return std::nullopt;
    // These views point into the reference and into this address's text, both of which stay
    // unchanged until the result is built.
    const Components r = split(reference);
    const Components base = split(text);

    std::optional<std::string_view> scheme = base.scheme;
    std::optional<std::string_view> authority;
    std::string path;
    std::optional<std::string_view> query;
    if (r.scheme) {
        scheme = r.scheme;
        authority = r.authority;
        path = removeDotSegments(r.path);
        query = r.query;
    } else if (r.authority) {
        authority = r.authority;
        path = removeDotSegments(r.path);
        query = r.query;
    } else {
        authority = base.authority;
        if (r.path.empty()) {
            path = std::string(base.path);
            query = r.query ? r.query : base.query;
        } else {
            if (r.path[0] == '/') {
                path = removeDotSegments(r.path);
            } else {
                std::string merged;
                if (base.authority && base.path.empty()) {
                    merged = "/";
                } else {
                    const size_t slash = base.path.rfind('/');
                    // Keeps the base path up to its last slash, so "/a/b" and "c" merge to "/a/c";
                    // with no slash the reference path stands alone.
                    if (slash != std::string_view::npos) merged = std::string(base.path.substr(0, slash + 1));
                }
                merged.append(r.path);
                path = removeDotSegments(merged);
            }
            query = r.query;
        }
    }

    std::string result;
    if (scheme) result.append(*scheme).append(":");
    if (authority) result.append("//").append(*authority);
    result.append(path);
    if (query) result.append("?").append(*query);
    // The fragment comes from the reference alone; that of the base is dropped.
    if (r.fragment) result.append("#").append(*r.fragment);
    return parse(result);
}

std::string Url::lowercaseScheme() const {
    // Works on a copy, so the scheme field keeps the spelling it was parsed with.
    std::string out = scheme;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool Url::isHTTPOrHTTPS() const {
    const std::string s = lowercaseScheme();
    return s == "http" || s == "https";
}

}  // namespace tolvane
