/*
 * Splits key='value' text into a map and picks the stream title from it. NUL bytes are dropped
 * first, then the text is read left to right: the part before the next =' is the key, and a "';"
 * ends the value only if what follows it fits. The scan then goes on behind that value.
 */
#include "kit/metadata/ICYMetadata.h"

#include "kit/base/Text.h"

namespace tolvane::ICYMetadata {

namespace {

bool isAsciiNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Whether the text after a "';" shows that the "';" closes the value: nothing but white space
// follows, or the next key=' starts (after optional white space and line breaks).
bool closesValue(std::string_view rest) {
    size_t i = 0;
    bool lineBreakSeen = false;
    while (i < rest.size()) {
        size_t j = i;
        const char32_t c = text::decodeCodePoint(rest, j);
        if (text::isWhitespace(c)) {
        } else if (text::isLineBreak(c)) {
            lineBreakSeen = true;
        } else {
            break;
        }
        i = j;
    }
    // At the end of the text, plain white space closes the value, but a line break among it leaves
    // the "';" inside.
    if (i == rest.size()) return !lineBreakSeen;
    const size_t nameStart = i;
    while (i < rest.size() && isAsciiNameChar(rest[i])) ++i;
    // In StreamTitle='It';s';StreamUrl='x'; the first "';" is followed by s and then no =', so the
    // search goes on and the title becomes It';s.
    return i > nameStart && rest.substr(i).starts_with("='");
}

}  // namespace

std::map<std::string, std::string> fields(std::string_view text) {
    std::map<std::string, std::string> result;
    std::string cleaned;
    cleaned.reserve(text.size());
    for (const char c : text)
        if (c != '\0') cleaned += c;

    std::string_view remainder = cleaned;
    for (;;) {
        const size_t equals = remainder.find("='");
        if (equals == std::string_view::npos) break;
        const std::string_view key = text::trimmedView(remainder.substr(0, equals), [](char32_t c) {
            return c == U';' || text::isWhitespace(c) || text::isLineBreak(c);
        });
        const size_t valueStart = equals + 2;
        std::string_view value;
        std::string_view next;
        for (size_t from = valueStart;;) {
            const size_t end = remainder.find("';", from);
            if (end == std::string_view::npos) {
                // An unterminated value runs to the end of the text, less one closing apostrophe.
                // The empty next then ends the outer loop.
                value = remainder.substr(valueStart);
                if (value.ends_with('\'')) value.remove_suffix(1);
                break;
            }
            if (closesValue(remainder.substr(end + 2))) {
                value = remainder.substr(valueStart, end - valueStart);
                next = remainder.substr(end + 2);
                break;
            }
            from = end + 2;
        }
        // A repeated key keeps its last value. A pair with an empty key is dropped, but the scan
        // continues behind it.
        if (!key.empty()) result.insert_or_assign(std::string(key), std::string(value));
        remainder = next;
    }
    return result;
}

std::string streamTitle(std::string_view text) {
    if (text.find("StreamTitle='") == std::string_view::npos) return std::string(text);
    auto all = fields(text);
    const auto it = all.find("StreamTitle");
    // The key can be found in the text and still be missing here: XStreamTitle='a'; is stored
    // under XStreamTitle, which gives an empty title.
    return it == all.end() ? std::string() : std::move(it->second);
}

}  // namespace tolvane::ICYMetadata
