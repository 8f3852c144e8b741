/*
 * Decides whether a text, or a station's name and tags, counts as explicit by comparing it with
 * fixed multilingual word tables. The text is folded, viewed as whole characters, searched for an
 * age mark and then cut into tokens of letters and numbers. Excepted phrases are deleted from the
 * token list before single tokens are tested, and phrases of several words are tried last.
 * Characters and tokens are views into the folded text, which has to stay alive and unchanged
 * until the answer is known.
 */
#include "ExplicitWords.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <unordered_set>

#include "Text.h"

namespace tolvane::ExplicitWords {

namespace {

// Entries have to be written in folded form, since they are compared with folded text as they
// stand and are not folded here.
struct Tables {
    WordSet words;
    // Matched anywhere inside a token, so "porn" also catches "softporn".
    std::vector<std::string_view> stems;
    // Too short to match anywhere: as a stem, "sex" would catch "middlesex". A root counts when
    // the whole rest of the token is a listed suffix or prefix, as in "sexradio" or "hotsex".
    std::vector<std::string_view> roots;
    WordSet suffixes;
    WordSet prefixes;
    // Each phrase has to match whole neighbouring tokens; "adult" or "hot" alone proves nothing.
    std::vector<Sequence> phrases;
    std::vector<Sequence> exceptions;
};

const Tables& tables() {
    // Built exactly once, even when several threads decode stations at the same moment.
    static const Tables t{
        .words = {"sex",        "sexual",      "porn",         "porno",     "xxx",      "nsfw",     "explicit",
                  "erotic",     "erotica",     "hentai",       "bdsm",      "milf",     "onlyfans", "xrated",
                  "camgirl",    "camgirls",    "striptease",   "nude",      "nudes",    "naked",    "sexo",
                  "erotico",    "eroticos",    "eroticas",     "erotismo",  "pornografia", "pornografico",
                  "desnudo",    "desnuda",     "desnudos",     "desnudas",  "explicito", "explicita", "sexe",
                  "seks",       "erotik",      "erotique",     "erotyka",   "erotisch", "erotiek"},
        .stems = {"porn", "erotic", "erotik", "erotiq", "erotyk", "erotisch", "hentai", "nsfw", "bdsm"},
        .roots = {"sex", "sexo", "sexe", "xxx"},
        .suffixes = {"fm",    "am",   "radio", "tv",      "time",  "sound", "sounds", "line", "talk", "chat",
                     "cam",   "cams", "channel", "music", "musica", "club", "shop",   "zone", "toy",  "toys",
                     "hot",   "24",   "247",   "live",    "stream", "station", "show", "web"},
        .prefixes = {"hot", "radio", "web", "live", "free", "cyber", "phone", "my", "mi", "tele", "only", "xxx"},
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
    };
    return t;
}

// The folded text as a sequence of characters (a letter with its marks is one character).
class Characters {
public:
    // In ASCII text each byte is taken as one character, so the boundary list is built just for
    // other text.
    explicit Characters(std::string_view text) : text_(text), ascii_(text::isASCII(text)) {
        if (!ascii_) boundaries_ = text::graphemeBoundaries(text);
    }

    // The boundary list has one entry more than there are characters: character i runs from entry
    // i up to entry i + 1.
    size_t count() const { return ascii_ ? text_.size() : boundaries_.size() - 1; }
    size_t begin(size_t i) const { return ascii_ ? i : boundaries_[i]; }
    size_t end(size_t i) const { return ascii_ ? i + 1 : boundaries_[i + 1]; }
    std::string_view at(size_t i) const { return text_.substr(begin(i), end(i) - begin(i)); }

    // The first code point stands for the whole character, so a letter is classified by its base
    // and not by the marks that follow it.
    char32_t firstCodePoint(size_t i) const {
        size_t offset = begin(i);
        return text::nextCodePoint(text_, offset);
    }
    // Beyond ASCII, Unicode's numeric type decides, which also covers digits of other scripts and
    // signs such as ½.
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

// Looks for "18+" or "+18" standing clear of other numbers. In "118+" the match at index 1 is
// dropped because of the 1 before it, and "+180" is dropped because of the 0 after it.
bool hasAdultAgeMark(const Characters& chars) {
    const size_t n = chars.count();
    if (n < 3) return false;
    for (size_t i = 0; i + 3 <= n; ++i) {
        const bool forward = chars.at(i) == "1" && chars.at(i + 1) == "8" && chars.at(i + 2) == "+";
        const bool backward = chars.at(i) == "+" && chars.at(i + 1) == "1" && chars.at(i + 2) == "8";
        if (!forward && !backward) continue;
        // A rejected match moves the search on instead of ending it: in "118+ 18+" the second mark
        // still counts.
        if (i > 0 && chars.isNumber(i - 1)) continue;
        if (i + 3 < n && chars.isNumber(i + 3)) continue;
        return true;
    }
    return false;
}

struct Token {
    std::string_view text;
    // Counted in whole characters, not bytes, so it can differ from the size of the text.
    size_t characters;
};

// Everything that is neither letter nor number separates tokens and is dropped: "sex-radio 24"
// gives "sex", "radio" and "24".
std::vector<Token> tokenize(std::string_view folded, const Characters& chars) {
    std::vector<Token> tokens;
    const size_t n = chars.count();
    for (size_t i = 0; i < n;) {
        if (!chars.isLetterOrNumber(i)) {
            ++i;
            continue;
        }
        // This character has already passed the test, so the run holds at least one character and
        // i - 1 below is a valid index.
        const size_t first = i;
        while (i < n && chars.isLetterOrNumber(i)) ++i;
        const size_t from = chars.begin(first);
        tokens.push_back({folded.substr(from, chars.end(i - 1) - from), i - first});
    }
    return tokens;
}

// The position must not exceed the number of tokens, or the unsigned subtraction would wrap round
// and let the loop read past the end.
bool sequenceAt(const std::vector<Token>& tokens, size_t position, const Sequence& sequence) {
    if (tokens.size() - position < sequence.size()) return false;
    for (size_t k = 0; k < sequence.size(); ++k)
        if (tokens[position + k].text != sequence[k]) return false;
    return true;
}

// Deletes each occurrence in place. After a deletion the position stays put, because the following
// tokens have moved up to it; "sex pistols sex pistols" thus loses all four tokens. An exception
// needs at least one word, as an empty one would match without removing anything and the loop
// would not end.
void removeExceptionPhrases(std::vector<Token>& tokens, const std::vector<Sequence>& exceptions) {
    for (const Sequence& exception : exceptions) {
        size_t position = 0;
        while (position <= tokens.size() && tokens.size() - position >= exception.size()) {
            if (sequenceAt(tokens, position, exception))
                tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(position),
                             tokens.begin() + static_cast<std::ptrdiff_t>(position + exception.size()));
            else
                ++position;
        }
    }
}

bool isExplicitToken(const Token& token, const Tables& t) {
    if (t.words.count(token.text)) return true;
    for (std::string_view stem : t.stems)
        if (token.text.find(stem) != std::string_view::npos) return true;
    // A token equal to a root is skipped here, since the roots are also in the word list tested
    // above. For "sexradio" the rest "radio" is a suffix, while for "middlesex" the rest "middle"
    // is no prefix.
    for (std::string_view root : t.roots) {
        // Roots are ASCII, so their byte length is their character count.
        if (root.size() >= token.characters) continue;
        if (token.text.starts_with(root) && t.suffixes.count(token.text.substr(root.size()))) return true;
        if (token.text.ends_with(root) && t.prefixes.count(token.text.substr(0, token.text.size() - root.size())))
            return true;
    }
    return false;
}

// With no tokens left, as after removing "sex pistols", no position is tried and the answer is
// false.
bool containsPhrase(const std::vector<Token>& tokens, const std::vector<Sequence>& phrases) {
    for (const Sequence& phrase : phrases)
        for (size_t position = 0; position < tokens.size(); ++position)
            if (sequenceAt(tokens, position, phrase)) return true;
    return false;
}

}  // namespace

bool isExplicitFolded(std::string_view folded) {
    if (folded.empty()) return false;
    const Characters chars(folded);
    // Has to look at the characters, because tokenizing drops the plus sign and leaves a bare
    // "18".
    if (hasAdultAgeMark(chars)) return true;
    std::vector<Token> tokens = tokenize(folded, chars);
    if (tokens.empty()) return false;
    const Tables& t = tables();
    // Must come before the token test, which would otherwise report the "sex" of "sex pistols".
    removeExceptionPhrases(tokens, t.exceptions);
    for (const Token& token : tokens)
        if (isExplicitToken(token, t)) return true;
    return containsPhrase(tokens, t.phrases);
}

// These accessors hand out the very tables the detector uses, by reference, so nothing is copied
// and the first call to one of them may build them.
const WordSet& words() { return tables().words; }
const std::vector<std::string_view>& stems() { return tables().stems; }
const std::vector<std::string_view>& roots() { return tables().roots; }
const WordSet& suffixes() { return tables().suffixes; }
const WordSet& prefixes() { return tables().prefixes; }
const std::vector<Sequence>& phrases() { return tables().phrases; }
const std::vector<Sequence>& exceptions() { return tables().exceptions; }

bool isExplicit(std::string_view text) { return isExplicitFolded(Search::fold(text)); }

// Name and tags are tested one at a time, so a phrase cannot span two of them: the name "hot" with
// the tag "talk" does not match "hot talk".
bool isExplicitStation(std::string_view name, const std::vector<std::string>& tags) {
    if (isExplicit(name)) return true;
    for (const std::string& tag : tags)
        if (isExplicit(tag)) return true;
    return false;
}

}  // namespace tolvane::ExplicitWords
