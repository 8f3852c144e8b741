/*
 * Recognises playlist addresses by their extension and pulls the stream addresses out of playlist
 * text. The text is cut into lines; blank lines and those starting with # or [ are dropped, and
 * the address is either the part behind a file key or the whole line. Only addresses with a listed
 * scheme are kept, and a line that does not parse is skipped without ending the read.
 */
#include "kit/metadata/Playlist.h"

#include <algorithm>

#include "kit/base/Text.h"

namespace tolvane::Playlist {

namespace {

std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool hasPlaylistScheme(const Url& url) {
    const std::string scheme = url.lowercaseScheme();
    return std::find(schemes.begin(), schemes.end(), scheme) != schemes.end();
}

std::string_view trimWhitespace(std::string_view s) {
    return text::trimmedView(s, text::isWhitespace);
}

// Calls `onLine` for each line; CR LF counts as one break.
template <typename F>
void forEachLine(std::string_view text, F onLine) {
    size_t lineStart = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t at = i;
        const char32_t c = text::decodeCodePoint(text, i);
        if (!text::isLineBreak(c)) continue;
        onLine(text.substr(lineStart, at - lineStart));
        // Without this step CR LF would report an extra empty line.
        if (c == U'\r' && i < text.size() && text[i] == '\n') ++i;
        lineStart = i;
    }
    // The rest is reported even when it is empty, so a last line without a break is not lost.
    onLine(text.substr(lineStart));
}

}  // namespace

bool isPlaylist(const Url& url) {
    const std::string_view path = url.path;
    const size_t slash = path.rfind('/');
    // Only the last path segment counts, so a dot in a folder name gives no extension.
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = last.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string extension = asciiLower(last.substr(dot + 1));
    // The extension is compared whole, so m3u8 does not pass as m3u.
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

std::vector<Url> urls(std::string_view text) {
    // A leading byte-order mark is not part of the first line.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);

    std::vector<Url> found;
    forEachLine(text, [&](std::string_view rawLine) {
        const std::string_view line = trimWhitespace(rawLine);
        if (line.empty() || line.starts_with('#') || line.starts_with('[')) return;

        std::string_view address = line;
        if (const size_t equals = line.find('='); equals != std::string_view::npos) {
            // Only the first four letters are checked, so File1, file12 and FILE all count. The
            // split is at the first "=", which leaves later ones in the address: File1=x?id=5
            // gives x?id=5.
            if (asciiLower(line.substr(0, std::min<size_t>(4, line.size()))) == "file") {
                address = trimWhitespace(line.substr(equals + 1));
            } else {
                // Other PLS keys (Title1=, Length1=, NumberOfEntries=) are skipped, but an M3U
                // address may carry "=" in its query.
                const auto url = Url::parse(line);
                if (url && hasPlaylistScheme(*url)) found.push_back(*url);
                return;
            }
        }
        const auto url = Url::parse(address);
        // Relative entries, such as a bare file name, have no listed scheme and are left out.
        if (url && !url->scheme.empty() && hasPlaylistScheme(*url)) found.push_back(*url);
    });
    return found;
}

}  // namespace tolvane::Playlist
