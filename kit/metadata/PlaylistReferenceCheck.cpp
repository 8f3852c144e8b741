#include "kit/metadata/PlaylistReferenceCheck.h"

#include <optional>

#include "kit/base/Url.h"

namespace tolvane {

namespace {

// The C locale's classes, whatever the process's locale.
bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isAsciiAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isAsciiSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isAsciiSpace(text.back())) text.remove_suffix(1);
    return text;
}

bool isHTTPOrHTTPS(std::string_view url) {
    const std::optional<Url> address = Url::parse(url);
    return address && address->isHTTPOrHTTPS() && url.substr(address->scheme.size()).starts_with("://");
}

// Relative references resolve against the playlist's own http address.
bool namesOtherScheme(std::string_view reference) {
    const auto colon = reference.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    for (size_t i = 0; i < colon; ++i) {
        const char c = reference[i];
        if (!isAsciiAlpha(c) && !isAsciiDigit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    if (!isAsciiAlpha(reference[0])) return false;
    return !isHTTPOrHTTPS(reference);
}

}  // namespace

bool PlaylistReferenceCheck::feed(std::string_view bytes) {
    for (const char c : bytes) {
        if (c != '\n' && c != '\r') {
            // One byte past the bound is enough to refuse the line.
            if (line_.size() <= maxLineBytes) line_ += c;
            continue;
        }
        if (!lineIsSafe(line_)) return false;
        line_.clear();
    }
    return true;
}

bool PlaylistReferenceCheck::finish() const {
    return lineIsSafe(line_);
}

bool PlaylistReferenceCheck::lineIsSafe(std::string_view line) {
    // The demuxer reads the whole line, whatever its length: one too long to read here is refused.
    if (line.size() > maxLineBytes) return false;
    line = trimmed(line);
    if (line.empty()) return true;
    if (line.front() != '#') return !namesOtherScheme(line);
    // Demuxers take an attribute's value with or without its quotes, and a quoted value from its
    // first quote on: both readings are checked.
    for (size_t at = line.find("URI="); at != std::string_view::npos; at = line.find("URI=", at)) {
        at += 4;
        const std::string_view rest = line.substr(at);
        const size_t comma = rest.find(',');
        std::string_view bare = trimmed(rest.substr(0, comma));
        if (!bare.empty() && bare.front() == '"') bare.remove_prefix(1);
        if (!bare.empty() && bare.back() == '"') bare.remove_suffix(1);
        if (namesOtherScheme(trimmed(bare))) return false;
        const size_t quote = rest.find('"');
        if (quote != std::string_view::npos && quote < comma) {
            const std::string_view quoted = rest.substr(quote + 1);
            if (namesOtherScheme(trimmed(quoted.substr(0, quoted.find('"'))))) return false;
        }
    }
    return true;
}

}  // namespace tolvane
