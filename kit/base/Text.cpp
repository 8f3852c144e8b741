#include "kit/base/Text.h"

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace tolvane::text {

namespace {

constexpr char32_t illFormed = illFormedCodePoint;

// Decodes one code point; an ill-formed sequence is consumed as its maximal subpart (at least
// one byte) and reads as `illFormed`.
char32_t decode(std::string_view s, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i++);
    if (b0 < 0x80) return b0;
    int trailing;
    unsigned char low = 0x80, high = 0xBF;
    char32_t c;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        trailing = 1;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        trailing = 2;
        c = b0 & 0x0F;
        if (b0 == 0xE0) low = 0xA0;
        if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        trailing = 3;
        c = b0 & 0x07;
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;
    } else {
        return illFormed;
    }
    for (int k = 0; k < trailing; ++k) {
        if (i >= s.size()) return illFormed;
        const unsigned char b = byte(i);
        if (b < low || b > high) return illFormed;
        low = 0x80;
        high = 0xBF;
        c = (c << 6) | (b & 0x3F);
        ++i;
    }
    return c;
}

// Valid UTF-8 for the ICU calls, copying only when the input needs mending.
struct ValidText {
    std::string_view view;
    std::string storage;
    explicit ValidText(std::string_view s) : view(s) {
        if (!isValidUTF8(s)) {
            storage = toValidUTF8(s);
            view = storage;
        }
    }
    ValidText(const ValidText&) = delete;
    ValidText& operator=(const ValidText&) = delete;
};

const icu::Normalizer2* normalizer(const icu::Normalizer2* (*instance)(UErrorCode&)) {
    UErrorCode error = U_ZERO_ERROR;
    const icu::Normalizer2* n = instance(error);
    return U_SUCCESS(error) ? n : nullptr;
}

const icu::Normalizer2* nfcNormalizer() {
    static const icu::Normalizer2* n = normalizer(icu::Normalizer2::getNFCInstance);
    return n;
}
const icu::Normalizer2* nfdNormalizer() {
    static const icu::Normalizer2* n = normalizer(icu::Normalizer2::getNFDInstance);
    return n;
}
const icu::Normalizer2* nfkcCasefoldNormalizer() {
    static const icu::Normalizer2* n = normalizer(icu::Normalizer2::getNFKCCasefoldInstance);
    return n;
}

// `s` must be valid UTF-8.
std::string normalizeValid(const icu::Normalizer2* n, std::string_view s) {
    if (!n) return std::string(s);
    UErrorCode error = U_ZERO_ERROR;
    if (n->isNormalizedUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())), error) &&
        U_SUCCESS(error))
        return std::string(s);
    std::string out;
    out.reserve(s.size());
    icu::StringByteSink<std::string> sink(&out);
    error = U_ZERO_ERROR;
    n->normalizeUTF8(0, icu::StringPiece(s.data(), static_cast<int32_t>(s.size())), sink, nullptr, error);
    return U_SUCCESS(error) ? out : std::string(s);
}

bool fitsICU(std::string_view s) {
    return s.size() <= static_cast<size_t>(INT32_MAX);
}

bool isFoldedAwayMark(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

icu::BreakIterator* characterIterator() {
    // BreakIterator is not thread-safe: one per thread, cloned from a shared prototype.
    static const std::unique_ptr<icu::BreakIterator> prototype = [] {
        UErrorCode error = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), error));
        if (U_FAILURE(error)) it.reset();
        return it;
    }();
    thread_local std::unique_ptr<icu::BreakIterator> local(prototype ? prototype->clone() : nullptr);
    return local.get();
}

// Calls `boundary(offset)` for every character boundary after 0, ending with s.size(); stops
// early when `boundary` returns false. ICU reads ill-formed bytes as U+FFFD, and the offsets
// still refer to `s`.
// True when every code point stands alone as a character: no marks, joiners, conjoining jamo,
// regional indicators or prepended characters, only carriage returns that may pair with a
// line feed. Most non-ASCII station texts are like that, and ICU's rules are then not needed.
bool hasOnlySimpleCharacters(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const char32_t c = decode(s, i);
        if (c < 0x80 || c == illFormed) continue;
        switch (u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_GRAPHEME_CLUSTER_BREAK)) {
            case U_GCB_OTHER:
            case U_GCB_CONTROL:
                break;
            default:
                return false;
        }
    }
    return true;
}

template <typename Callback>
void forEachCodePointBoundary(std::string_view s, Callback boundary) {
    for (size_t i = 0; i < s.size();) {
        const bool crlf = s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n';
        decode(s, i);
        if (crlf) ++i;
        if (!boundary(i)) return;
    }
}

template <typename Callback>
void forEachGraphemeBoundary(std::string_view s, Callback boundary) {
    if (s.empty()) return;
    if (isASCII(s)) {
        for (size_t i = 0; i < s.size();) {
            i += (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
            if (!boundary(i)) return;
        }
        return;
    }
    icu::BreakIterator* it = fitsICU(s) && !hasOnlySimpleCharacters(s) ? characterIterator() : nullptr;
    if (!it) {
        forEachCodePointBoundary(s, boundary);
        return;
    }
    UErrorCode error = U_ZERO_ERROR;
    UText ut = UTEXT_INITIALIZER;
    utext_openUTF8(&ut, s.data(), static_cast<int64_t>(s.size()), &error);
    if (U_SUCCESS(error)) it->setText(&ut, error);
    if (U_FAILURE(error)) {
        utext_close(&ut);
        forEachCodePointBoundary(s, boundary);
        return;
    }
    it->first();
    for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next())
        if (!boundary(static_cast<size_t>(b))) break;
    // The iterator keeps a shallow clone pointing at `s`; detach it before `s` may go away.
    UText empty = UTEXT_INITIALIZER;
    error = U_ZERO_ERROR;
    utext_openUTF8(&empty, "", 0, &error);
    it->setText(&empty, error);
    utext_close(&empty);
    utext_close(&ut);
}

}  // namespace

bool isASCII(std::string_view s) {
    // Eight bytes at a time: station texts are long runs of ASCII.
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, s.data() + i, 8);
        if (word & 0x8080808080808080ULL) return false;
    }
    for (; i < s.size(); ++i)
        if (static_cast<unsigned char>(s[i]) & 0x80) return false;
    return true;
}

namespace {

// Case changes of ASCII letters, eight bytes at a time; false (with `p` partly changed) when a
// byte is not ASCII.
bool lowerASCIIInPlace(char* p, size_t n) {
    constexpr uint64_t highBits = 0x8080808080808080ULL;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w & highBits) return false;
        // With the high bits clear no byte carries into the next: a byte's high bit turns on
        // from 'A' upwards in the first sum and above 'Z' in the second.
        const uint64_t isUpper = ((w + 0x3F3F3F3F3F3F3F3FULL) ^ (w + 0x2525252525252525ULL)) & highBits;
        w |= isUpper >> 2;
        std::memcpy(p + i, &w, 8);
    }
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c & 0x80) return false;
        if (c >= 'A' && c <= 'Z') p[i] = static_cast<char>(c + 0x20);
    }
    return true;
}

bool upperASCIIInPlace(char* p, size_t n) {
    constexpr uint64_t highBits = 0x8080808080808080ULL;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w & highBits) return false;
        const uint64_t isLower = ((w + 0x1F1F1F1F1F1F1F1FULL) ^ (w + 0x0505050505050505ULL)) & highBits;
        w &= ~(isLower >> 2);
        std::memcpy(p + i, &w, 8);
    }
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c & 0x80) return false;
        if (c >= 'a' && c <= 'z') p[i] = static_cast<char>(c - 0x20);
    }
    return true;
}

}  // namespace

bool isWhitespace(char32_t c) {
    if (c < 0x80) return c == U' ' || c == U'\t';
    return u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool isLineBreak(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

namespace {

bool isWhitespaceOrLineBreak(char32_t c) {
    return isWhitespace(c) || isLineBreak(c);
}

}  // namespace

std::string trimWhitespace(std::string_view s) {
    return std::string(trimmedView(s, isWhitespace));
}

std::string trimWhitespaceAndLineBreaks(std::string_view s) {
    return std::string(trimmedView(s, isWhitespaceOrLineBreak));
}

std::vector<size_t> graphemeBoundaries(std::string_view s) {
    std::vector<size_t> offsets{0};
    forEachGraphemeBoundary(s, [&](size_t b) {
        offsets.push_back(b);
        return true;
    });
    return offsets;
}

size_t graphemeCount(std::string_view s) {
    if (isASCII(s)) {
        size_t count = s.size();
        for (size_t i = 0; i + 1 < s.size(); ++i)
            if (s[i] == '\r' && s[i + 1] == '\n') --count;
        return count;
    }
    size_t count = 0;
    forEachGraphemeBoundary(s, [&](size_t) {
        ++count;
        return true;
    });
    return count;
}

std::string prefixGraphemes(std::string_view s, size_t count) {
    if (count == 0) return {};
    size_t end = 0, seen = 0;
    forEachGraphemeBoundary(s, [&](size_t b) {
        end = b;
        return ++seen < count;
    });
    return std::string(s.substr(0, end));
}

std::string nfc(std::string_view s) {
    if (isASCII(s) || !fitsICU(s)) return std::string(s);
    const ValidText valid(s);
    return normalizeValid(nfcNormalizer(), valid.view);
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    const bool asciiA = isASCII(a), asciiB = isASCII(b);
    if (asciiA && asciiB) return false;
    // A non-ASCII text is never canonically equal to an ASCII one unless normalising changes it.
    if (asciiA) return nfc(b) == a;
    if (asciiB) return nfc(a) == b;
    return nfc(a) == nfc(b);
}

namespace {

using ICUCaseMapping = void (*)(const char*, uint32_t, icu::StringPiece, icu::ByteSink&, icu::Edits*,
                                UErrorCode&);

std::string mapCase(std::string_view s, bool (*asciiInPlace)(char*, size_t), ICUCaseMapping icuMapping) {
    {
        std::string out(s);
        if (asciiInPlace(out.data(), out.size())) return out;
    }
    if (!fitsICU(s)) return std::string(s);
    const ValidText valid(s);
    std::string out;
    out.reserve(s.size());
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode error = U_ZERO_ERROR;
    // The empty locale is the root locale: no language-specific mappings, whatever the user's.
    icuMapping("", 0, icu::StringPiece(valid.view.data(), static_cast<int32_t>(valid.view.size())), sink,
               nullptr, error);
    return U_SUCCESS(error) ? out : std::string(valid.view);
}

}  // namespace

std::string upper(std::string_view s) {
    return mapCase(s, upperASCIIInPlace, icu::CaseMap::utf8ToUpper);
}

std::string lower(std::string_view s) {
    return mapCase(s, lowerASCIIInPlace, icu::CaseMap::utf8ToLower);
}

char32_t decodeCodePoint(std::string_view s, size_t& i) {
    return decode(s, i);
}

void appendCodePoint(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

char32_t nextCodePoint(std::string_view s, size_t& i) {
    const char32_t c = decode(s, i);
    return c == illFormed ? U'\uFFFD' : c;
}

bool isValidUTF8(std::string_view s) {
    if (isASCII(s)) return true;
    for (size_t i = 0; i < s.size();)
        if (decode(s, i) == illFormed) return false;
    return true;
}

std::string toValidUTF8(std::string_view s) {
    if (isValidUTF8(s)) return std::string(s);
    std::string out;
    out.reserve(s.size() + 8);
    for (size_t i = 0; i < s.size();) appendCodePoint(out, nextCodePoint(s, i));
    return out;
}

size_t CanonicalHash::operator()(std::string_view s) const {
    if (isASCII(s)) return std::hash<std::string_view>{}(s);
    return std::hash<std::string>{}(nfc(s));
}

}  // namespace tolvane::text

namespace tolvane::text {

namespace {

// Case and width first (NFKC with case folding), then the diacritics: decompose, drop the marks
// of the combining-diacritics blocks only (other scripts' marks are part of their letters), and
// compose again. `s` must be valid UTF-8.
std::string foldWithICU(std::string_view s) {
    std::string folded = normalizeValid(nfkcCasefoldNormalizer(), s);
    if (isASCII(folded)) return folded;
    const std::string decomposed = normalizeValid(nfdNormalizer(), folded);
    std::string stripped;
    stripped.reserve(decomposed.size());
    bool removed = false;
    for (size_t i = 0; i < decomposed.size();) {
        const size_t start = i;
        const char32_t c = nextCodePoint(decomposed, i);
        if (isFoldedAwayMark(c)) {
            removed = true;
            continue;
        }
        stripped.append(decomposed, start, i - start);
    }
    if (!removed) return folded;
    return normalizeValid(nfcNormalizer(), stripped);
}

// The folds of single code points of the Latin, Greek and Cyrillic blocks, computed once with
// ICU. A code point is listed only when no normalisation step lets it interact with its
// neighbours; a text made of such code points and ASCII folds code point by code point, which
// spares most station names the three normalisation passes.
class FoldTable {
public:
    static constexpr char32_t first = 0x80;
    static constexpr char32_t end = 0x500;

    FoldTable() {
        const icu::Normalizer2* steps[] = {nfkcCasefoldNormalizer(), nfdNormalizer(), nfcNormalizer()};
        for (const auto* n : steps)
            if (!n) return;
        // A code point with a normalisation boundary before it in every step never interacts
        // with what precedes it; when everything its fold is made of has that too, folds of
        // such code points can simply be joined.
        auto standsAlone = [&](char32_t c) {
            for (const auto* n : steps)
                if (!n->hasBoundaryBefore(static_cast<UChar32>(c))) return false;
            return true;
        };
        auto allStandAlone = [&](std::string_view text) {
            for (size_t i = 0; i < text.size();)
                if (!standsAlone(nextCodePoint(text, i))) return false;
            return true;
        };
        for (char32_t c = first; c < end; ++c) {
            if (!standsAlone(c)) continue;
            std::string one;
            appendCodePoint(one, c);
            std::string folded = foldWithICU(one);
            if (!allStandAlone(normalizeValid(steps[0], one)) || !allStandAlone(folded)) continue;
            entries_[c - first] = {std::move(folded), true};
        }
    }

    // The fold of `c`, or nothing when `c` is outside the table or must be folded in context.
    const std::string* find(char32_t c) const {
        if (c < first || c >= end) return nullptr;
        const Entry& e = entries_[c - first];
        return e.listed ? &e.folded : nullptr;
    }

private:
    struct Entry {
        std::string folded;
        bool listed = false;
    };
    std::array<Entry, end - first> entries_;
};

const FoldTable& foldTable() {
    static const FoldTable table;
    return table;
}

// Folds `s` from the table; false when some code point is not in it.
bool foldFromTable(std::string_view s, std::string& out) {
    const FoldTable& table = foldTable();
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto byte = static_cast<unsigned char>(s[i]);
        if (byte < 0x80) {
            out +=
                (byte >= 'A' && byte <= 'Z') ? static_cast<char>(byte - 'A' + 'a') : static_cast<char>(byte);
            ++i;
            continue;
        }
        const char32_t c = decode(s, i);
        const std::string* folded = c == illFormed ? nullptr : table.find(c);
        if (!folded) return false;
        out += *folded;
    }
    return true;
}

}  // namespace

void appendFolded(std::string& out, std::string_view s) {
    const size_t start = out.size();
    out.append(s);
    if (lowerASCIIInPlace(out.data() + start, s.size())) return;
    out.resize(start);
    if (!fitsICU(s)) {
        out += lower(s);
        return;
    }
    if (foldFromTable(s, out)) return;
    out.resize(start);
    out += foldWithICU(ValidText(s).view);
}

std::optional<std::string> foldByCodePoint(std::string_view s) {
    std::string out;
    if (!foldFromTable(s, out)) return std::nullopt;
    return out;
}

std::string foldWithNormalizers(std::string_view s) {
    return foldWithICU(ValidText(s).view);
}

}  // namespace tolvane::text

namespace tolvane::Search {

std::string fold(std::string_view s) {
    std::string out;
    text::appendFolded(out, s);
    return out;
}

std::vector<std::string> tokens(std::string_view s) {
    const std::string folded = fold(s);
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t i = 0; i <= folded.size(); ++i) {
        if (i == folded.size() || folded[i] == ' ' || folded[i] == ',') {
            if (i > start) pieces.emplace_back(folded, start, i - start);
            start = i + 1;
        }
    }
    return pieces;
}

bool containsWordInNFC(std::string_view word, std::string_view t) {
    if (t == word) return true;
    const size_t n = word.size();
    if (t.size() > n && t.compare(0, n, word) == 0 && t[n] == ' ') return true;
    if (t.size() > n && t.compare(t.size() - n, n, word) == 0 && t[t.size() - n - 1] == ' ') return true;
    if (t.size() < n + 2) return false;
    for (size_t pos = t.find(word, 1); pos != std::string_view::npos; pos = t.find(word, pos + 1)) {
        if (pos + n >= t.size()) break;
        if (t[pos - 1] == ' ' && t[pos + n] == ' ') return true;
    }
    return false;
}

WordSet::WordSet(std::span<const std::string> words) {
    for (size_t k = 0; k < words.size() && k < 64; ++k) {
        std::string word = text::isASCII(words[k]) ? words[k] : text::nfc(words[k]);
        longestWord_ = std::max<size_t>(longestWord_, std::count(word.begin(), word.end(), ' ') + 1);
        wordsOfRun_[std::move(word)] |= uint64_t{1} << k;
    }
}

uint64_t WordSet::wordsIn(std::string_view t) const {
    return text::isASCII(t) ? wordsInNFC(t) : wordsInNFC(text::nfc(t));
}

uint64_t WordSet::wordsInNFC(std::string_view t) const {
    // The pieces between single spaces, empty ones kept, so a run of them joined by spaces is
    // exactly a stretch of the text that starts and ends at a space or an end.
    std::vector<std::string_view> pieces;
    for (size_t from = 0;;) {
        const size_t space = t.find(' ', from);
        pieces.push_back(
            t.substr(from, space == std::string_view::npos ? std::string_view::npos : space - from));
        if (space == std::string_view::npos) break;
        from = space + 1;
    }
    uint64_t found = 0;
    std::string run;
    for (size_t first = 0; first < pieces.size(); ++first) {
        run.assign(pieces[first]);
        for (size_t last = first; last < pieces.size() && last - first < longestWord_; ++last) {
            if (last > first) (run += ' ') += pieces[last];
            if (auto it = wordsOfRun_.find(run); it != wordsOfRun_.end()) found |= it->second;
        }
    }
    return found;
}

bool containsWord(std::string_view word, std::span<const std::string> texts) {
    // Canonically equivalent spellings match: non-ASCII texts are compared in NFC, which keeps
    // the spaces around a word in place.
    const bool asciiWord = text::isASCII(word);
    const std::string nfcWord = asciiWord ? std::string() : text::nfc(word);
    const std::string_view w = asciiWord ? word : std::string_view(nfcWord);
    for (const std::string& t : texts) {
        if (text::isASCII(t)) {
            if (containsWordInNFC(w, t)) return true;
        } else if (containsWordInNFC(w, text::nfc(t))) {
            return true;
        }
    }
    return false;
}

}  // namespace tolvane::Search

namespace tolvane::Tags {

namespace {

// Tags reach the table in NFC and its keys are stored in NFC, so canonically equivalent
// spellings meet on the same bytes and a short-text hash suffices.
struct ShortTextHash {
    size_t operator()(std::string_view s) const {
        uint64_t h = 0xcbf29ce484222325ULL;
        for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ULL;
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

struct SynonymTable {
    std::unordered_map<std::string, std::string, ShortTextHash> map;
    size_t longestKey = 0;

    const std::string* find(const std::string& tag) const {
        if (tag.size() > longestKey) return nullptr;
        const auto it = map.find(tag);
        return it == map.end() ? nullptr : &it->second;
    }
};

const SynonymTable& synonyms() {
    // A function-local static: built exactly once, even when several threads arrive first together.
    static const SynonymTable table = [] {
        const std::pair<const char*, const char*> entries[] = {
            {"80's", "80s"},           {"1980s", "80s"},
            {"90's", "90s"},           {"1990s", "90s"},
            {"70's", "70s"},           {"1970s", "70s"},
            {"60's", "60s"},           {"1960s", "60s"},
            {"00s", "2000s"},          {"hiphop", "hip hop"},
            {"hip-hop", "hip hop"},    {"top40", "top 40"},
            {"top-40", "top 40"},      {"rnb", "r&b"},
            {"r and b", "r&b"},        {"chill out", "chillout"},
            {"chill-out", "chillout"}, {"lofi", "lo-fi"},
            {"lo fi", "lo-fi"},        {"electronica", "electronic"},
            {"electro", "electronic"}, {"news talk", "news"},
            {"noticias", "news"},      {"m\u00fasica", "music"},
            {"musica", "music"},       {"pop music", "pop"},
            {"talk radio", "talk"},    {"relaxing", "relax"},
        };
        SynonymTable t;
        t.map.reserve(std::size(entries));
        for (const auto& [from, to] : entries) {
            std::string key = text::nfc(from);
            t.longestKey = std::max(t.longestKey, key.size());
            t.map.emplace(std::move(key), to);
        }
        return t;
    }();
    return table;
}

constexpr size_t maximumTagLength = 40;

bool withinLength(std::string_view tag) {
    // A character holds at least one byte and one code point: short tags need no segmentation.
    if (tag.size() <= maximumTagLength) return true;
    size_t codePoints = 0;
    for (size_t i = 0; i < tag.size() && codePoints <= maximumTagLength; ++codePoints)
        text::nextCodePoint(tag, i);
    return codePoints <= maximumTagLength || text::graphemeCount(tag) <= maximumTagLength;
}

}  // namespace

std::vector<std::string> normalize(const std::vector<std::string>& tags) {
    std::vector<std::string> result;
    if (tags.empty()) return result;
    const SynonymTable& table = synonyms();
    // Reserved up front so that the views in `seen` never see the strings move.
    result.reserve(tags.size());
    // Kept tags are in NFC, so byte equality is canonical equality; a set takes over from the
    // linear scan only for long lists.
    std::unordered_set<std::string_view> seen;
    constexpr size_t linearLimit = 32;
    for (const std::string& raw : tags) {
        const std::string_view trimmed = text::trimmedView(raw, text::isWhitespaceOrLineBreak);
        std::string tag(trimmed);
        if (!text::lowerASCIIInPlace(tag.data(), tag.size())) tag = text::nfc(text::lower(trimmed));
        if (const std::string* replacement = table.find(tag)) tag = *replacement;
        if (tag.empty() || !withinLength(tag)) continue;
        if (result.size() < linearLimit) {
            if (std::find(result.begin(), result.end(), tag) != result.end()) continue;
        } else {
            if (seen.empty())
                for (const std::string& kept : result) seen.insert(kept);
            if (seen.count(tag)) continue;
        }
        result.push_back(std::move(tag));
        if (!seen.empty()) seen.insert(result.back());
    }
    return result;
}

}  // namespace tolvane::Tags
