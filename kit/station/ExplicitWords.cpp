/*
 * Decides whether folded text names adult content. isExplicitFolded first scans the bytes for
 * anchors, strings of which an explicit text must contain at least one, and returns false at once
 * when none is there. Otherwise it looks for an age mark, splits the text into tokens, removes the
 * exception phrases and tests single tokens before phrases. The word lists and the indexes derived
 * from them live in one Tables object, while the token buffer belongs to each thread. A new list
 * entry must be in folded form, because it is compared with folded text byte for byte.
 */
#include "kit/station/ExplicitWords.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>

#include "kit/base/Text.h"

namespace tolvane::ExplicitWords {

namespace {

// Separate bits, since one token can play several parts: "sex" is a word and also starts an
// exception, so its roles are 1 | 4 = 5.
enum Role : uint8_t { word = 1, phraseStart = 2, exceptionStart = 4 };

// What a token can be, found with one probe of a small open-addressing table: it is asked for
// every token of every station, so it avoids the general-purpose hash and the modulo.
class RoleTable {
public:
    // Probes from the hashed slot to the key or a free slot and merges the role bits there. An
    // empty key marks a free slot, so an empty string cannot be stored. Only the view is kept, so
    // the key's characters must outlive the table.
    void add(std::string_view key, uint8_t role) {
        size_t slot = hash(key) & mask;
        while (!slots_[slot].key.empty() && slots_[slot].key != key) slot = (slot + 1) & mask;
        slots_[slot].key = key;
        slots_[slot].roles |= role;
    }
    // Follows the same probe path as add, so meeting a free slot proves the key absent. The loop
    // has no other end for an unknown key, so the table must not become full.
    uint8_t find(std::string_view key) const {
        for (size_t slot = hash(key) & mask;; slot = (slot + 1) & mask) {
            const Slot& s = slots_[slot];
            if (s.key.empty()) return 0;
            if (s.key.size() == key.size() && std::memcmp(s.key.data(), key.data(), key.size()) == 0)
                return s.roles;
        }
    }

private:
    struct Slot {
        std::string_view key;
        uint8_t roles = 0;
    };
    // Must stay a power of two, because the mask replaces a modulo: 256 gives 255, which keeps the
    // low eight bits.
    static constexpr size_t capacity = 256;  // well over twice the 60-odd keys
    static constexpr size_t mask = capacity - 1;
    static size_t hash(std::string_view s) {
        uint64_t h = 0xcbf29ce484222325ULL;
        for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ULL;
        return static_cast<size_t>(h ^ (h >> 29));
    }
    std::array<Slot, capacity> slots_{};
};

// Holds the word lists together with the indexes that withIndexes derives from them. The views
// point into string literals, so they stay valid when the struct is copied or moved.
struct Tables {
    WordSet words;
    std::vector<std::string_view> stems;
    std::vector<std::string_view> roots;
    WordSet suffixes;
    WordSet prefixes;
    std::vector<Sequence> phrases;
    std::vector<Sequence> exceptions;
    // A word, or the first token of a phrase or an exception (only where one of those stands
    // does a sequence need a closer look).
    RoleTable roles;
    // The stems by their first byte, to skip positions where no stem can start, and the bytes
    // that roots begin and end with, to skip tokens that cannot hold one.
    std::array<std::vector<std::string_view>, 256> stemsByStart{};
    std::array<bool, 256> stemStart{};
    std::array<bool, 256> rootFirst{};
    std::array<bool, 256> rootLast{};
    // Texts that can be explicit contain one of these anchors: a word, a stem, a root, one token
    // of each phrase, or the "18" of an age mark. Most texts hold none, and one pass over their
    // bytes, looking up each pair of bytes, settles them without splitting them into tokens.
    std::vector<std::pair<uint16_t, std::string_view>> anchors;      // by their first two bytes
    std::array<uint64_t, 1024> anchorPairs{};                        // a bit for each first pair
    std::vector<uint8_t> firstAnchor = std::vector<uint8_t>(65536);  // by pair: 1 + index in anchors
    bool anchorsCover = true;  // false if some anchor were too short to look up by a pair
};

// Packs two bytes with the first one high: "18" is 0x31, 0x38 and gives 0x3138, or 12600. The
// casts to unsigned char keep bytes above 0x7F from turning negative.
uint16_t bytePair(const char* p) {
    return static_cast<uint16_t>(static_cast<unsigned char>(p[0]) << 8 | static_cast<unsigned char>(p[1]));
}

// Collects the strings that holdsAnchor searches for and indexes them by their first two bytes. A
// new kind of test in isExplicitFolded needs its own candidates here, or the early exit would drop
// its matches.
void addAnchors(Tables& t) {
    std::vector<std::string_view> candidates(t.words.begin(), t.words.end());
    candidates.insert(candidates.end(), t.stems.begin(), t.stems.end());
    candidates.insert(candidates.end(), t.roots.begin(), t.roots.end());
    // A match needs all tokens of the phrase, so one is enough to search for. The longest is
    // taken, and the first among equals: "adult" for "adult", "humor".
    for (const Sequence& phrase : t.phrases)
        candidates.push_back(*std::max_element(phrase.begin(), phrase.end(),
                                               [](auto a, auto b) { return a.size() < b.size(); }));
    candidates.push_back("18");
    // An anchor that holds another is redundant: the shorter one is found wherever it stands.
    for (std::string_view c : candidates) {
        const bool covered = std::any_of(candidates.begin(), candidates.end(), [&](std::string_view other) {
            return other.size() < c.size() && c.find(other) != std::string_view::npos;
        });
        const bool duplicate =
            std::any_of(t.anchors.begin(), t.anchors.end(), [&](const auto& a) { return a.second == c; });
        if (covered || duplicate) continue;
        if (c.size() < 2) {
            t.anchorsCover = false;
            continue;
        }
        const uint16_t pair = bytePair(c.data());
        t.anchors.emplace_back(pair, c);
        // The 65536 possible pairs take one bit each in 1024 words of 64 bits: pair 12600 sets bit
        // 56 of word 196.
        t.anchorPairs[pair >> 6] |= uint64_t{1} << (pair & 63);
    }
    // Sorting puts anchors with the same pair side by side, which the scan in holdsAnchor depends
    // on. Walking backwards then writes the lowest index of each group last, and adding 1 leaves 0
    // to mean no anchor.
    std::sort(t.anchors.begin(), t.anchors.end());
    for (size_t i = t.anchors.size(); i-- > 0;)
        t.firstAnchor[t.anchors[i].first] = static_cast<uint8_t>(i + 1);
    // An index plus one has to fit in a byte. With too many anchors the quick search is given up
    // and holdsAnchor lets each text through to the full test.
    if (t.anchors.size() >= 255) t.anchorsCover = false;
}

// Fills the indexes from the lists, which must be complete by now. front() and back() need the
// entries to be non-empty.
Tables withIndexes(Tables t) {
    for (std::string_view w : t.words) t.roles.add(w, word);
    for (const Sequence& phrase : t.phrases) t.roles.add(phrase.front(), phraseStart);
    for (const Sequence& exception : t.exceptions) t.roles.add(exception.front(), exceptionStart);
    for (std::string_view stem : t.stems) {
        t.stemsByStart[static_cast<unsigned char>(stem.front())].push_back(stem);
        t.stemStart[static_cast<unsigned char>(stem.front())] = true;
    }
    for (std::string_view root : t.roots) {
        t.rootFirst[static_cast<unsigned char>(root.front())] = true;
        t.rootLast[static_cast<unsigned char>(root.back())] = true;
    }
    addAnchors(t);
    return t;
}

const Tables& tables() {
    // Built exactly once, even when several threads decode stations at the same moment.
    static const Tables t = withIndexes({
        .words = {"sex",     "sexual",   "porn",       "porno",     "xxx",         "nsfw",         "explicit",
                  "erotic",  "erotica",  "hentai",     "bdsm",      "milf",        "onlyfans",     "xrated",
                  "camgirl", "camgirls", "striptease", "nude",      "nudes",       "naked",        "sexo",
                  "erotico", "eroticos", "eroticas",   "erotismo",  "pornografia", "pornografico", "desnudo",
                  "desnuda", "desnudos", "desnudas",   "explicito", "explicita",   "sexe",         "seks",
                  "erotik",  "erotique", "erotyka",    "erotisch",  "erotiek"},
        .stems = {"porn", "erotic", "erotik", "erotiq", "erotyk", "erotisch", "hentai", "nsfw", "bdsm"},
        .roots = {"sex", "sexo", "sexe", "xxx"},
        .suffixes = {"fm",  "am",   "radio",   "tv",    "time",   "sound",   "sounds", "line", "talk", "chat",
                     "cam", "cams", "channel", "music", "musica", "club",    "shop",   "zone", "toy",  "toys",
                     "hot", "24",   "247",     "live",  "stream", "station", "show",   "web"},
        .prefixes = {"hot", "radio", "web", "live", "free", "cyber", "phone", "my", "mi", "tele", "only",
                     "xxx"},
        .phrases = {{"adult", "content"},
                    {"adults", "only"},
                    {"adult", "only"},
                    {"adult", "entertainment"},
                    {"for", "adults"},
                    {"adult", "chat"},
                    {"adult", "stories"},
                    {"adult", "audio"},
                    {"adult", "talk"},
                    {"adult", "humor"},
                    {"adult", "comedy"},
                    {"hot", "talk"},
                    {"x", "rated"},
                    {"over", "18"},
                    {"para", "adultos"},
                    {"solo", "adultos"},
                    {"contenido", "adulto"},
                    {"contenido", "para", "adultos"},
                    {"humor", "adulto"},
                    {"conteudo", "adulto"},
                    {"so", "para", "adultos"},
                    {"nur", "fur", "erwachsene"}},
        .exceptions = {{"sex", "pistols"}, {"sex", "pistol"}},
        .roles = {},
        .stemsByStart = {},
        .stemStart = {},
        .rootFirst = {},
        .rootLast = {},
        .anchors = {},
        .anchorPairs = {},
        .firstAnchor = std::vector<uint8_t>(65536),
        .anchorsCover = true,
    });
    return t;
}

// The folded text as a sequence of characters (a letter with its marks is one character).
class Characters {
public:
    Characters(std::string_view text, bool ascii) : text_(text), ascii_(ascii) {
        if (!ascii_) boundaries_ = text::graphemeBoundaries(text);
    }

    // boundaries_ holds each character's start and then the end of the text, so it has one entry
    // more than there are characters.
    size_t count() const { return ascii_ ? text_.size() : boundaries_.size() - 1; }
    size_t begin(size_t i) const { return ascii_ ? i : boundaries_[i]; }
    size_t end(size_t i) const { return ascii_ ? i + 1 : boundaries_[i + 1]; }
    std::string_view at(size_t i) const { return text_.substr(begin(i), end(i) - begin(i)); }

    // Marks after the first code point do not affect how a character is classed.
    char32_t firstCodePoint(size_t i) const {
        if (ascii_) return static_cast<unsigned char>(text_[i]);
        size_t offset = begin(i);
        return text::nextCodePoint(text_, offset);
    }
    bool isNumber(size_t i) const {
        const char32_t c = firstCodePoint(i);
        if (c < 0x80) return c >= '0' && c <= '9';
        return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
    }
    bool isLetterOrNumber(size_t i) const {
        const char32_t c = firstCodePoint(i);
        if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) ||
               u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
    }

private:
    std::string_view text_;
    bool ascii_;
    std::vector<size_t> boundaries_;
};

// Looks for "18+" or "+18" through a window of three characters. A number on either side makes the
// 18 part of a longer one, so "118+" and "+180" are rejected.
bool hasAdultAgeMark(const Characters& chars) {
    const size_t n = chars.count();
    if (n < 3) return false;
    for (size_t i = 0; i + 3 <= n; ++i) {
        const bool forward = chars.at(i) == "1" && chars.at(i + 1) == "8" && chars.at(i + 2) == "+";
        const bool backward = chars.at(i) == "+" && chars.at(i + 1) == "1" && chars.at(i + 2) == "8";
        if (!forward && !backward) continue;
        if (i > 0 && chars.isNumber(i - 1)) continue;
        if (i + 3 < n && chars.isNumber(i + 3)) continue;
        return true;
    }
    return false;
}

// text points into the folded text being tested, so a token must not be used after that text is
// gone. Outside ASCII, characters can be smaller than text.size().
struct Token {
    std::string_view text;
    size_t characters;
    uint8_t roles;
};

constexpr std::array<bool, 256> asciiLetterOrDigit = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
    return table;
}();

bool isASCIILetterOrDigit(unsigned char c) {
    return asciiLetterOrDigit[c];
}

// ASCII text: every byte is a character.
void tokenizeASCII(std::string_view folded, const Tables& t, std::vector<Token>& tokens) {
    const size_t n = folded.size();
    // "x-rated" splits at the hyphen into "x" and "rated", which the phrase list then matches.
    for (size_t i = 0; i < n;) {
        if (!isASCIILetterOrDigit(static_cast<unsigned char>(folded[i]))) {
            ++i;
            continue;
        }
        const size_t first = i;
        while (i < n && isASCIILetterOrDigit(static_cast<unsigned char>(folded[i]))) ++i;
        const std::string_view text = folded.substr(first, i - first);
        tokens.push_back({text, i - first, t.roles.find(text)});
    }
}

void tokenize(std::string_view folded, const Characters& chars, const Tables& t, std::vector<Token>& tokens) {
    const size_t n = chars.count();
    for (size_t i = 0; i < n;) {
        if (!chars.isLetterOrNumber(i)) {
            ++i;
            continue;
        }
        const size_t first = i;
        while (i < n && chars.isLetterOrNumber(i)) ++i;
        const size_t from = chars.begin(first);
        // Runs from the first character's start to the last one's end, so combining marks stay in
        // the token.
        const std::string_view text = folded.substr(from, chars.end(i - 1) - from);
        tokens.push_back({text, i - first, t.roles.find(text)});
    }
}

// position must not exceed tokens.size(): beyond it the unsigned subtraction would wrap and let
// the loop read past the end.
bool sequenceAt(const std::vector<Token>& tokens, size_t position, const Sequence& sequence) {
    if (tokens.size() - position < sequence.size()) return false;
    for (size_t k = 0; k < sequence.size(); ++k)
        if (tokens[position + k].text != sequence[k]) return false;
    return true;
}

// Takes out phrases such as "sex pistols" before the word test, since "sex" alone makes a text
// explicit. Of "sex pistols radio" only "radio" is left. The tokens on both sides of a removed
// phrase become neighbours for containsPhrase.
void removeExceptionPhrases(std::vector<Token>& tokens, const Tables& t) {
    const bool anyStart = std::any_of(tokens.begin(), tokens.end(),
                                      [](const Token& token) { return token.roles & exceptionStart; });
    if (!anyStart) return;
    for (const Sequence& exception : t.exceptions) {
        size_t position = 0;
        while (position <= tokens.size() && tokens.size() - position >= exception.size()) {
            // After erasing, position stays put because the following tokens have moved into it,
            // so repeats in a row are removed too.
            if (sequenceAt(tokens, position, exception))
                tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(position),
                             tokens.begin() + static_cast<std::ptrdiff_t>(position + exception.size()));
            else
                ++position;
        }
    }
}

// `part` has at least two bytes: stems, roots and anchors all do.
bool standsAt(std::string_view text, size_t i, std::string_view part) {
    // The size test must come first, as it keeps the direct byte reads and the memcmp in range. It
    // relies on i not exceeding text.size().
    return text.size() - i >= part.size() && text[i] == part[0] && text[i + 1] == part[1] &&
           std::memcmp(text.data() + i + 2, part.data() + 2, part.size() - 2) == 0;
}

// Tries the whole word, then a stem anywhere, then a root glued to a suffix or prefix. "hotsex" is
// explicit because "hot" is a listed prefix, while "essex" is not because "es" is none.
bool isExplicitToken(const Token& token, const Tables& t) {
    if (token.roles & word) return true;
    const std::string_view text = token.text;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!t.stemStart[c]) continue;
        for (std::string_view stem : t.stemsByStart[c])
            if (standsAt(text, i, stem)) return true;
    }
    // A glued root stands at the start or end of the token, so a token whose first byte starts no
    // root and whose last byte ends none cannot match. Tokens are never empty, which front() and
    // back() need.
    if (!t.rootFirst[static_cast<unsigned char>(text.front())] &&
        !t.rootLast[static_cast<unsigned char>(text.back())])
        return false;
    // The roots overlap, so a failed split does not settle the matter: "sexofm" fails as "sex"
    // plus "ofm" but matches as "sexo" plus "fm".
    for (std::string_view root : t.roots) {
        // Roots are ASCII, so their byte length is their character count.
        if (root.size() >= token.characters) continue;
        if (standsAt(text, 0, root) && t.suffixes.count(text.substr(root.size()))) return true;
        if (standsAt(text, text.size() - root.size(), root) &&
            t.prefixes.count(text.substr(0, text.size() - root.size())))
            return true;
    }
    return false;
}

bool containsPhrase(const std::vector<Token>& tokens, const Tables& t) {
    for (size_t position = 0; position < tokens.size(); ++position) {
        if (!(tokens[position].roles & phraseStart)) continue;
        for (const Sequence& phrase : t.phrases)
            if (sequenceAt(tokens, position, phrase)) return true;
    }
    return false;
}

// Anchors are ASCII and never match inside a multi-byte character, so bytes serve.
bool holdsAnchor(std::string_view text, const Tables& t) {
    // Without full coverage a missing anchor proves nothing, so the text must go on to the full
    // test.
    if (!t.anchorsCover) return true;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        const uint16_t pair = bytePair(text.data() + i);
        if (!(t.anchorPairs[pair >> 6] & (uint64_t{1} << (pair & 63)))) continue;
        // Walks the sorted group of anchors that share this pair. The bit test above ensures that
        // firstAnchor is not 0 here, so subtracting 1 gives a real index.
        for (size_t k = t.firstAnchor[pair] - 1u; k < t.anchors.size() && t.anchors[k].first == pair; ++k)
            if (standsAt(text, i, t.anchors[k].second)) return true;
    }
    return false;
}

}  // namespace

bool isExplicitFolded(std::string_view folded) {
    const Tables& t = tables();
    if (!holdsAnchor(folded, t)) return false;
    // One token buffer per thread: the detector runs for every station and tag of a catalog.
    thread_local std::vector<Token> tokens;
    // Drops the views left from the previous text, which may be gone by now, but keeps the
    // buffer's capacity.
    tokens.clear();
    // Every age mark holds a "+": most texts need no window test at all.
    const bool plus = std::memchr(folded.data(), '+', folded.size()) != nullptr;
    if (text::isASCII(folded)) {
        // Must come before tokenizing, as "+" is neither letter nor number and does not survive in
        // the tokens.
        if (plus && hasAdultAgeMark(Characters(folded, true))) return true;
        tokenizeASCII(folded, t, tokens);
    } else {
        const Characters chars(folded, false);
        if (plus && hasAdultAgeMark(chars)) return true;
        tokenize(folded, chars, t, tokens);
    }
    if (tokens.empty()) return false;
    removeExceptionPhrases(tokens, t);
    for (const Token& token : tokens)
        if (isExplicitToken(token, t)) return true;
    return containsPhrase(tokens, t);
}

// This and the accessors below return references into the one static object, so they stay valid
// until the program ends.
const WordSet& words() {
    return tables().words;
}
const std::vector<std::string_view>& stems() {
    return tables().stems;
}
const std::vector<std::string_view>& roots() {
    return tables().roots;
}
const WordSet& suffixes() {
    return tables().suffixes;
}
const WordSet& prefixes() {
    return tables().prefixes;
}
const std::vector<Sequence>& phrases() {
    return tables().phrases;
}
const std::vector<Sequence>& exceptions() {
    return tables().exceptions;
}

bool isExplicit(std::string_view text) {
    return isExplicitFolded(Search::fold(text));
}

// Each text is tested alone, so a phrase cannot be pieced together from the name and a tag or from
// two tags.
bool isExplicitStation(std::string_view name, const std::vector<std::string>& tags) {
    if (isExplicit(name)) return true;
    for (const std::string& tag : tags)
        if (isExplicit(tag)) return true;
    return false;
}

}  // namespace tolvane::ExplicitWords
