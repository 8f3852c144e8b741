/*
 * Turns song plays into CSV text by appending one field at a time, with a single routine deciding
 * how each value is written. That routine tests for a formula-like start before it looks for
 * characters that need quoting, and copies a field unchanged when neither applies.
 */
#include "kit/library/HistoryExport.h"

#include <unicode/utf8.h>

#include "kit/base/ISODate.h"
#include "kit/base/Text.h"

namespace tolvane::HistoryExport {

namespace {

bool isLineBreakStart(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool needsQuotes(std::string_view field) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(field.data());
    const auto length = static_cast<int32_t>(field.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // Ill-formed UTF-8 makes U8_NEXT give a negative value, which counts as no line break.
        if (c == ',' || c == '"' || (c >= 0 && isLineBreakStart(static_cast<char32_t>(c)))) return true;
    }
    return false;
}

// A spreadsheet would run a field that starts with one of these as a formula.
bool startsLikeFormula(std::string_view field) {
    if (field.empty()) return false;
    const char first = field.front();
    if (first != '=' && first != '+' && first != '-' && first != '@') return false;
    // A combining mark after the sign makes the first character something else.
    return text::prefixGraphemes(field, 1).size() == 1;
}

void appendField(std::string& out, std::string_view field) {
    const bool guarded = startsLikeFormula(field);
    if (!guarded && !needsQuotes(field)) {
        out += field;
        return;
    }
    out += '"';
    // The apostrophe goes inside the quotes, so that the cell no longer begins with the sign: =1+1
    // comes out as "'=1+1", while a"b becomes "a""b".
    if (guarded) out += '\'';
    for (const char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

}  // namespace

std::string csv(const std::vector<SongPlay>& plays) {
    std::string out = "Heard,Artist,Title,Station\n";
    out.reserve(out.size() + plays.size() * 96);
    for (const auto& play : plays) {
        appendField(out, ISODate::format(play.heard));
        out += ',';
        // An absent artist still gives an empty field, so the columns stay in line with the
        // header.
        appendField(out, play.song.artist ? std::string_view(*play.song.artist) : std::string_view());
        out += ',';
        appendField(out, play.song.title);
        out += ',';
        appendField(out, play.stationName);
        out += '\n';
    }
    return out;
}

}  // namespace tolvane::HistoryExport
