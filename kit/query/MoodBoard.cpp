/*
 * Turns a fixed table of moods into boards, runs a board as a catalog query, and counts boards and
 * tags over a station list. Each board takes its words from the table and hands them to
 * StationQuery as a filter. boardCounts answers for all the boards in one pass with bit masks, so
 * its skip rule has to agree with the filter a board builds. topTags counts tags with FacetCounter
 * and drops those that say nothing about the music. The tables are function-local statics, built
 * on first use and not changed afterwards.
 */
#include "kit/query/MoodBoard.h"

#include <cassert>
#include <unordered_map>

#include "kit/base/Text.h"
#include "kit/query/FacetCounts.h"
#include "kit/query/StationQuery.h"
#include "kit/station/ContentFilter.h"
#include "kit/station/ExplicitWords.h"

namespace tolvane {

namespace {

struct BoardDefinition {
    const char* id;
    const char* title;
    const char* subtitle;
    const char* symbol;
    uint32_t from;
    uint32_t to;
    std::vector<std::string> tags;
};

// The row order is the order of the boards. The ten word lists hold 64 words together, exactly as
// many as boardCounts has bits for, so a new word needs another one removed or a wider mask there.
const std::vector<BoardDefinition>& boardDefinitions() {
    // clang-format off
    static const std::vector<BoardDefinition> definitions{
        {"focus", "Focus", "Ambient, lo-fi and calm instrumentals", "brain.head.profile", 0x3A6073, 0x16222A,
         {"ambient", "lo-fi", "chillout", "downtempo", "instrumental", "study"}},
        {"latenight", "Late Night", "Jazz, lounge and slow soul", "moon.stars.fill", 0x2C3E73, 0x0F1630,
         {"jazz", "smooth jazz", "lounge", "soul", "blues", "chill"}},
        {"energy", "Energy", "Dance, house and techno", "bolt.fill", 0xF7971E, 0xD9480F,
         {"dance", "house", "deep house", "techno", "edm", "trance", "club"}},
        {"throwback", "Throwback", "60s to 2000s hits", "clock.arrow.circlepath", 0xC94B4B, 0x4B134F,
         {"60s", "70s", "80s", "90s", "2000s", "oldies", "classic hits", "retro"}},
        {"classical", "Classical", "Orchestras, piano, opera", "music.quarternote.3", 0x8E7A5B, 0x3E3424,
         {"classical", "opera", "baroque", "piano", "symphony"}},
        {"rock", "Guitars", "Rock, indie and metal", "guitars.fill", 0x485563, 0x29323C,
         {"rock", "classic rock", "indie", "alternative", "metal", "punk"}},
        {"talk", "News & Talk", "News, talk and public radio", "mic.fill", 0x2193B0, 0x1B4F72,
         {"news", "talk", "public radio", "information", "politics"}},
        {"world", "Around the World", "Latin, reggae, Bollywood and more", "globe.americas.fill", 0x11998E,
         0x0B6E4F,
         {"latin", "reggae", "world music", "bollywood", "afrobeats", "k-pop", "j-pop", "salsa", "cumbia"}},
        {"unwind", "Unwind", "Easy listening and relaxing sounds", "leaf.fill", 0x76B852, 0x3C7A3A,
         {"easy listening", "relax", "acoustic", "folk", "new age", "meditation"}},
        {"groove", "Groove", "Hip hop, R&B, funk and disco", "figure.dance", 0x8E2DE2, 0x4A00E0,
         {"hip hop", "r&b", "funk", "disco", "rap", "urban"}},
    };
    // clang-format on
    return definitions;
}

// Folds one value into a running hash. The shifted seed takes part, so the result depends on the
// order in which values are folded in.
size_t mix(size_t seed, size_t value) {
    return seed ^ (value + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2));
}

}  // namespace

std::vector<MoodBoard> MoodBoard::all(const Translate& translate) {
    const auto localized = [&](const char* english) {
        std::string text(english);
        // An empty std::function throws when called, so it is tested first and the English text
        // stands in.
        return translate ? translate(text) : text;
    };
    std::vector<MoodBoard> boards;
    boards.reserve(boardDefinitions().size());
    for (const auto& definition : boardDefinitions()) {
        MoodBoard board;
        board.id = definition.id;
        board.title = localized(definition.title);
        board.subtitle = localized(definition.subtitle);
        board.symbol = definition.symbol;
        board.colors = {definition.from, definition.to};
        // Tags stay untranslated, because they are compared with the words stations carry.
        board.tags = definition.tags;
        boards.push_back(std::move(board));
    }
    return boards;
}

// Explicit stations are not the filter's concern; stations() passes that choice to the query
// separately.
StationFilter MoodBoard::filter() const {
    StationFilter f;
    f.anyTags = TextSet(tags.begin(), tags.end());
    f.workingOnly = true;
    return f;
}

std::vector<Station> MoodBoard::stations(const std::vector<Station>& stations, const TextSet& excluding,
                                         bool hideExplicit) const {
    return StationQuery::run(stations, filter(), StationSort::popularity, std::nullopt, std::nullopt,
                             excluding, hideExplicit);
}

// topTags looks up the NFC form of a tag byte for byte, so entries must be written in NFC:
// "estación" spelled with a combining accent would match nothing.
const std::unordered_set<std::string>& genericTags() {
    static const std::unordered_set<std::string> tags{
        "music",           "radio",    "fm",        "am",
        "estación",        "aac",      "mp3",       "online",
        "internet radio",  "webradio", "web radio", "entertainment",
        "entretenimiento", "variety",  "local",     "community"};
    return tags;
}

// Gives each board word one bit, gathers the bits of a station's tags, and tests them against each
// board's mask.
BoardCounts boardCounts(const std::vector<Station>& stations, bool hideExplicit) {
    const std::vector<MoodBoard> boards = MoodBoard::all();
    // One set of every board's words; a board's mask names its own.
    std::vector<std::string> words;
    std::vector<uint64_t> masks;
    for (const MoodBoard& board : boards) {
        uint64_t mask = 0;
        for (const std::string& word : board.tags) {
            // The bit number is the word's index in `words`. The first board has six words and
            // gets bits 0 to 5, mask 0x3F; the second gets bits 6 to 11, mask 0xFC0. The shift is
            // defined only while the index is below 64.
            mask |= uint64_t{1} << words.size();
            words.push_back(word);
        }
        masks.push_back(mask);
    }
    assert(words.size() <= 64);
    const Search::WordSet set(words);
    // The keys are views of the stations' own tag strings, which `stations` keeps alive for the
    // whole pass.
    std::unordered_map<std::string_view, uint64_t> wordsOfTag;
    std::vector<int64_t> counts(boards.size(), 0);
    for (const Station& s : stations) {
        // Mirrors the board query: workingOnly in filter(), and hideExplicit as stations() passes
        // it on.
        if ((hideExplicit && s.isExplicit()) || !s.lastCheckOK) continue;
        uint64_t on = 0;
        for (const std::string& tag : s.tags) {
            auto [it, fresh] = wordsOfTag.try_emplace(tag, 0);
            if (fresh) it->second = set.wordsIn(tag);
            on |= it->second;
        }
        // Any shared bit is enough, so a station tagged both "jazz" and "soul" adds one to the
        // Late Night board, not two.
        for (size_t b = 0; b < boards.size(); ++b)
            if (on & masks[b]) ++counts[b];
    }
    BoardCounts result;
    // Boards without a station are entered too, with a count of 0.
    for (size_t b = 0; b < boards.size(); ++b) result[boards[b].id] = counts[b];
    return result;
}

std::vector<TopTag> topTags(const std::vector<Station>& stations, size_t limit, bool hideExplicit) {
    std::vector<TopTag> result;
    // The visitor below appends before it tests the limit, so a limit of 0 would otherwise yield
    // one tag.
    if (limit == 0) return result;
    const ContentFilter contentFilter{hideExplicit};
    FacetCounter counter;
    for (const auto& station : stations)
        if (contentFilter.allows(station) && station.lastCheckOK) counter.addStation(station.tags);
    const auto& generic = genericTags();
    // Returning true moves on to the next tag and false ends the visit. Skipped tags return true
    // without using up the limit.
    counter.visitSorted([&](const FacetCount& facet) {
        if (generic.count(text::nfc(facet.value)) != 0) return true;
        // Counted in graphemes, not bytes, so a lone accented or non-Latin letter is dropped as
        // well.
        if (text::graphemeCount(facet.value) < 2) return true;
        if (hideExplicit && ExplicitWords::isExplicit(facet.value)) return true;
        result.push_back({facet.value, facet.count});
        return result.size() < limit;
    });
    return result;
}

}  // namespace tolvane

// Covers the same fields as the defaulted operator==, so equal boards hash alike. A field that
// leaves the comparison must leave the hash too.
size_t std::hash<tolvane::MoodBoard>::operator()(const tolvane::MoodBoard& board) const noexcept {
    std::hash<std::string> text;
    size_t seed = tolvane::mix(0, text(board.id));
    seed = tolvane::mix(seed, text(board.title));
    seed = tolvane::mix(seed, text(board.subtitle));
    seed = tolvane::mix(seed, text(board.symbol));
    for (auto c : board.colors) seed = tolvane::mix(seed, c);
    // The length marks where the colors end and the tags begin.
    seed = tolvane::mix(seed, board.colors.size());
    for (const auto& t : board.tags) seed = tolvane::mix(seed, text(t));
    return tolvane::mix(seed, board.tags.size());
}
