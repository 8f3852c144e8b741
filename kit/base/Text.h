#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Locale-independent text helpers on UTF-8. Invalid UTF-8 never crashes any of them: it is read
// as U+FFFD.
namespace tolvane::text {

// White space: the Unicode space separators (Zs) and the tab. Line breaks: U+000A to U+000D,
// U+0085, U+2028 and U+2029. Trimming removes characters at both ends only.
bool isWhitespace(char32_t c);
bool isLineBreak(char32_t c);
std::string trimWhitespace(std::string_view s);
std::string trimWhitespaceAndLineBreaks(std::string_view s);

// Number of user-perceived characters (extended grapheme clusters).
size_t graphemeCount(std::string_view s);
// The first `count` user-perceived characters.
std::string prefixGraphemes(std::string_view s, size_t count);
// Byte offsets of the boundaries between user-perceived characters: 0, each character's end.
std::vector<size_t> graphemeBoundaries(std::string_view s);

// Canonical composition (NFC); canonically equivalent texts give the same bytes.
std::string nfc(std::string_view s);
bool canonicallyEqual(std::string_view a, std::string_view b);

// Unicode case mapping, independent of the user's locale.
std::string upper(std::string_view s);
std::string lower(std::string_view s);

bool isASCII(std::string_view s);

// Equal when upper and lower case ASCII letters are taken as the same, as header names and other
// protocol words compare. Header-only so that modules which do not link the kit can use it.
inline bool equalIgnoringASCIICase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lowerA = static_cast<unsigned char>(a[i] >= 'A' && a[i] <= 'Z' ? a[i] + 32 : a[i]);
        const auto lowerB = static_cast<unsigned char>(b[i] >= 'A' && b[i] <= 'Z' ? b[i] + 32 : b[i]);
        if (lowerA != lowerB) return false;
    }
    return true;
}
// Reads the code point that starts at byte `i` and moves `i` past it. An ill-formed sequence
// reads as U+FFFD and is skipped as a whole (its maximal ill-formed part, at least one byte).
char32_t nextCodePoint(std::string_view s, size_t& i);
// The same, but an ill-formed sequence reads as `illFormedCodePoint`, for callers that must tell
// it apart from a real U+FFFD.
inline constexpr char32_t illFormedCodePoint = 0xFFFFFFFF;
char32_t decodeCodePoint(std::string_view s, size_t& i);
void appendCodePoint(std::string& out, char32_t c);
// `s` without the code points at both ends for which `inSet` is true. Ill-formed bytes are never
// trimmed.
template <typename Predicate>
std::string_view trimmedView(std::string_view s, Predicate inSet);
bool isValidUTF8(std::string_view s);
// Replaces every ill-formed sequence by U+FFFD.
std::string toValidUTF8(std::string_view s);

// Hash and equality for unordered containers keyed by text, treating canonically equivalent
// texts as one key. Keys that are ASCII (or already NFC) cost no normalisation.
struct CanonicalHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const;
};
struct CanonicalEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return canonicallyEqual(a, b); }
};

// Appends Search::fold(s) to `out`, sparing the temporary when building keys part by part.
void appendFolded(std::string& out, std::string_view s);

// Two halves of Search::fold, visible for tests that check they agree: the fold of a text made
// of ASCII and of code points that fold alone (nothing when the text has another), and the
// fold through the normalisation passes that works on any text.
std::optional<std::string> foldByCodePoint(std::string_view s);
std::string foldWithNormalizers(std::string_view s);

template <typename Predicate>
std::string_view trimmedView(std::string_view s, Predicate inSet) {
    size_t start = 0;
    while (start < s.size()) {
        const auto first = static_cast<unsigned char>(s[start]);
        if (first < 0x80) {
            if (!inSet(static_cast<char32_t>(first))) break;
            ++start;
            continue;
        }
        size_t next = start;
        const char32_t c = decodeCodePoint(s, next);
        if (c == illFormedCodePoint || !inSet(c)) break;
        start = next;
    }
    size_t end = s.size();
    while (end > start) {
        const auto last = static_cast<unsigned char>(s[end - 1]);
        if (last < 0x80) {
            if (!inSet(static_cast<char32_t>(last))) break;
            --end;
            continue;
        }
        size_t lead = end - 1;
        for (int k = 0; k < 3 && lead > start && (static_cast<unsigned char>(s[lead]) & 0xC0) == 0x80; ++k)
            --lead;
        size_t next = lead;
        const char32_t c = decodeCodePoint(s, next);
        if (c == illFormedCodePoint || next != end || !inSet(c)) break;
        end = lead;
    }
    return s.substr(start, end - start);
}

}  // namespace tolvane::text

// Loose text comparison: case-, diacritic- and width-insensitive, never the user's locale.
namespace tolvane::Search {

std::string fold(std::string_view s);
// Folds, then splits at spaces (U+0020) and commas, dropping empty pieces.
std::vector<std::string> tokens(std::string_view s);
bool containsWord(std::string_view word, std::span<const std::string> texts);
// containsWord for a word and a text both already in NFC: one of them equals the word or holds it
// between spaces or at either end after or before one.
bool containsWordInNFC(std::string_view word, std::string_view text);

// Up to 64 words looked up together in many texts by the rule of containsWord: bit k of wordsIn
// is set when the text holds word k. A text costs a few lookups however many words there are.
class WordSet {
public:
    // Words past the 64th are left out.
    explicit WordSet(std::span<const std::string> words);
    uint64_t wordsIn(std::string_view text) const;

private:
    uint64_t wordsInNFC(std::string_view text) const;

    std::unordered_map<std::string, uint64_t> wordsOfRun_;  // a word in NFC → its bits
    size_t longestWord_ = 1;                                // in pieces between spaces
};

}  // namespace tolvane::Search

namespace tolvane::Tags {

// Trims, lower-cases and merges synonyms; keeps the first occurrence of each tag of 1 to 40
// characters.
std::vector<std::string> normalize(const std::vector<std::string>& tags);

}  // namespace tolvane::Tags
