/*
 * Turns arbitrary bytes into a quoted JSON string, repairing the encoding first where needed and
 * then escaping the result in one pass.
 */
#include "kit/base/JsonText.h"

#include "kit/base/Text.h"

namespace tolvane::json {

namespace {

// Copies unescaped stretches in one go: plainFrom marks where the current one starts, and each
// escaped byte ends it. Bytes of 0x80 and above pass through unchanged, so the text must already
// be valid UTF-8.
void appendEscaped(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    size_t plainFrom = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text, plainFrom, i - plainFrom);
        plainFrom = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
        }
    }
    out.append(text, plainFrom, text.size() - plainFrom);
}

// ASCII is already valid UTF-8, so appendString can skip the full validation.
bool isAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

void appendString(std::string& out, std::string_view text) {
    out += '"';
    if (isAscii(text) || text::isValidUTF8(text))
        appendEscaped(out, text);
    else
        appendEscaped(out, text::toValidUTF8(text));
    out += '"';
}

}  // namespace tolvane::json
