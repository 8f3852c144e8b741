/*
 * Checks the text helpers from the bottom up: trimming, grapheme boundaries, UTF-8 repair,
 * canonical equality and case mapping, then the search folding and word matching, and last the tag
 * normalisation. Most tests walk a table of inputs and expected results, written with escapes so
 * that composed and decomposed forms stay distinct. Others compare two routes to the same answer,
 * such as the word set with containsWord, or folding by code point with folding by the
 * normalisers. A change to one route has to keep the other in step.
 */
#include "kit/base/Text.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <unordered_map>

using namespace tolvane;

namespace {

// One input with its result from each of the two trims, which differ only in whether line breaks
// belong to the set.
struct TrimCase {
    std::string input;
    std::string whitespace;
    std::string whitespaceAndLineBreaks;
};

}  // namespace

// Trimming stops at the first character outside the set. In the row with U+0085 the plain trim
// takes just the leading space, because the line break after it ends the run, and the final U+2029
// shields the space before it. An ill-formed byte also stops the trim and is kept unchanged.
TEST(Text, TrimRemovesOnlyItsSetAndOnlyAtTheEnds) {
    const TrimCase cases[] = {
        {"", "", ""},
        {"  \t abc \t ", "abc", "abc"},
        {"\u00A0\u3000\u2009abc\u202F", "abc", "abc"},
        {"\nabc\r\n", "\nabc\r\n", "abc"},
        {" \u0085\u2028 abc \u2029", "\u0085\u2028 abc \u2029", "abc"},
        {" a  b ", "a  b", "a  b"},
        {" \t ", "", ""},
        {"\u200Babc", "\u200Babc", "\u200Babc"},  // zero-width space is no space separator
        {" a\xFF b ", "a\xFF b", "a\xFF b"},
        {"\xFF ", "\xFF", "\xFF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::trimWhitespace(c.input), c.whitespace) << c.input;
        EXPECT_EQ(text::trimWhitespaceAndLineBreaks(c.input), c.whitespaceAndLineBreaks) << c.input;
    }
}

// Sequences that show as one character count once: CR LF, a letter with its combining mark, an
// emoji with a skin tone, a flag made of two regional indicators, a family joined by zero-width
// joiners, and a Hangul syllable spelled in jamo.
TEST(Text, GraphemeCountCountsUserPerceivedCharacters) {
    const std::pair<std::string, size_t> cases[] = {
        {"", 0},
        {"abc", 3},
        {"a\r\nb", 3},
        {"e\u0301", 1},
        {"\u00E9", 1},
        {"\U0001F44D\U0001F3FD", 1},
        {"\U0001F1E9\U0001F1EA", 1},
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467", 1},
        {"\uD55C\uAD6D\uC5B4", 3},
        {"\u1112\u1161\u11AB", 1},
        {"Radio \U0001F4FB", 7},
    };
    for (const auto& [input, count] : cases) EXPECT_EQ(text::graphemeCount(input), count) << input;
}

TEST(Text, PrefixAndBoundariesNeverSplitACharacter) {
    EXPECT_EQ(text::prefixGraphemes("e\u0301xyz", 1), "e\u0301");
    // CR LF is the third character, so three characters take four bytes.
    EXPECT_EQ(text::prefixGraphemes("ab\r\ncd", 3), "ab\r\n");
    EXPECT_EQ(text::prefixGraphemes("abc", 10), "abc");
    EXPECT_EQ(text::prefixGraphemes("abc", 0), "");
    // Boundaries are byte offsets and include both ends. The decomposed letter takes three bytes,
    // one for "e" and two for the accent, so it spans 1 to 4.
    EXPECT_EQ(text::graphemeBoundaries("ae\u0301b"), (std::vector<size_t>{0, 1, 4, 5}));
    // Even empty text has the boundary 0, so the list is never empty and holds one entry more than
    // there are characters.
    EXPECT_EQ(text::graphemeBoundaries(""), (std::vector<size_t>{0}));
}

TEST(Text, IllFormedUTF8IsReadAsReplacementCharacters) {
    // The literal with \xFF is split because a hex escape would otherwise swallow the following
    // "b" as another digit. A truncated sequence that began well becomes one replacement
    // character, while bytes that can never form a valid sequence are replaced one by one.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"caf\u00E9", "caf\u00E9"},
        {"a\xFF"
         "b",
         "a\uFFFD"
         "b"},
        {"\xC3", "\uFFFD"},                                // truncated two-byte sequence
        {"\xF0\x9F\x98", "\uFFFD"},                        // truncated four-byte sequence: one subpart
        {"\xE0\x80", "\uFFFD\uFFFD"},                      // overlong lead: each byte on its own
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
        {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
        {"\xC0\xAF", "\uFFFD\uFFFD"},
    };
    for (const auto& [input, valid] : cases) {
        EXPECT_EQ(text::toValidUTF8(input), valid) << input;
        // Text is valid exactly when repairing it changes nothing.
        EXPECT_EQ(text::isValidUTF8(input), input == valid) << input;
    }
    // None of the helpers trips over broken input.
    const std::string broken = "\xFF\xC3(\xE2\x82\xED\xA0\x80x\xF0\x9F";
    EXPECT_GT(text::graphemeCount(broken), 0u);
    EXPECT_FALSE(text::nfc(broken).empty());
    EXPECT_FALSE(text::upper(broken).empty());
    EXPECT_FALSE(text::lower(broken).empty());
    EXPECT_TRUE(text::isValidUTF8(Search::fold(broken)));
    // The last offset must be the size of the original bytes, not of the repaired text, which is
    // longer because a replacement character takes three bytes.
    EXPECT_EQ(text::graphemeBoundaries(broken).back(), broken.size());
}

TEST(Text, CanonicallyEquivalentTextsAreEqualAndHashAlike) {
    const std::string precomposed = "M\u00FAsica";
    const std::string decomposed = "Mu\u0301sica";
    EXPECT_NE(precomposed, decomposed);
    // NFC joins "u" and U+0301 into the single code point U+00FA.
    EXPECT_EQ(text::nfc(decomposed), precomposed);
    EXPECT_TRUE(text::canonicallyEqual(precomposed, decomposed));
    EXPECT_FALSE(text::canonicallyEqual(precomposed, "Musica"));
    EXPECT_FALSE(text::canonicallyEqual("u\u0301", "u"));
    // Equal texts must hash alike, or the map below would look in the wrong bucket and miss the
    // decomposed key.
    EXPECT_EQ(text::CanonicalHash{}(precomposed), text::CanonicalHash{}(decomposed));
    // Canonical reordering of marks: dot below and acute in either order are one text.
    EXPECT_TRUE(text::canonicallyEqual("a\u0301\u0323", "a\u0323\u0301"));

    // Both functors are needed: with the default hash or equality the two spellings would be
    // separate keys.
    std::unordered_map<std::string, int, text::CanonicalHash, text::CanonicalEqual> map;
    map.emplace(precomposed, 1);
    EXPECT_EQ(map.count(decomposed), 1u);
}

// Case mapping may change the length, as sharp s becomes "SS" and U+0130 becomes "i" with a
// combining dot. It may also depend on position: the last sigma of the Greek word becomes the
// final form U+03C2, the first one U+03C3. So it cannot be done one byte or one code point at a
// time for all text.
TEST(Text, CaseMappingIgnoresTheUserLocale) {
    const std::tuple<std::string, std::string, std::string> cases[] = {
        // input, upper, lower
        {"us", "US", "us"},
        {"stra\u00DFe", "STRASSE", "stra\u00DFe"},
        {"i", "I", "i"},  // never the Turkish dotted capital
        {"\u0130", "\u0130", "i\u0307"},
        {"\u00E9A", "\u00C9A", "\u00E9a"},
        {"\u03A3\u0391\u03A3", "\u03A3\u0391\u03A3", "\u03C3\u03B1\u03C2"},
    };
    for (const auto& [input, up, low] : cases) {
        EXPECT_EQ(text::upper(input), up) << input;
        EXPECT_EQ(text::lower(input), low) << input;
    }
}

// Accents go where a letter decomposes into a base and a mark, which is why Cyrillic U+0451
// becomes U+0435 while U+00F8 and U+0142, which have no decomposition, keep their strokes. Width
// folding works both ways: fullwidth Latin becomes ASCII, and halfwidth katakana becomes the
// ordinary kind.
TEST(Search, FoldDropsCaseDiacriticsAndWidthButKeepsOtherScripts) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"Hello WORLD 123!", "hello world 123!"},
        {"Caf\u00E9 \u00DCn\u00EFcode R\u00C1DIO", "cafe unicode radio"},
        {"Cafe\u0301", "cafe"},
        {"\u00C9\u00D1", "en"},
        {"\uFF26\uFF35\uFF2C\uFF2C\uFF37\uFF29\uFF24\uFF34\uFF28 \uFF32\uFF41\uFF44\uFF49\uFF4F "
         "\uFF11\uFF12\uFF13",
         "fullwidth radio 123"},
        {"\uFF76\uFF80\uFF76\uFF85", "\u30AB\u30BF\u30AB\u30CA"},
        {"Stra\u00DFe", "strasse"},
        {"\u0130stanbul", "istanbul"},
        {"\u0420\u0430\u0434\u0438\u043E \u0401\u043B\u043A\u0430",
         "\u0440\u0430\u0434\u0438\u043E \u0435\u043B\u043A\u0430"},
        // Japanese voicing marks and Devanagari signs belong to their letters and stay.
        {"\u30E9\u30B8\u30AA \u30AC", "\u30E9\u30B8\u30AA \u30AC"},
        {"\u0939\u093F\u0928\u094D\u0926\u0940", "\u0939\u093F\u0928\u094D\u0926\u0940"},
        {"\u00D8 \u0142", "\u00F8 \u0142"},
        {"x\u20DD", "x"},
    };
    for (const auto& [input, folded] : cases) EXPECT_EQ(Search::fold(input), folded) << input;
}

TEST(Search, FoldCopesWithHugeInput) {
    std::string huge;
    // Each round adds six bytes that fold to the four bytes "ete ", so 1,200,000 bytes come out as
    // 800,000.
    for (int i = 0; i < 200000; ++i) huge += "\u00C9t\u00E9 ";
    const std::string folded = Search::fold(huge);
    EXPECT_EQ(folded.size(), 200000u * 4);
    EXPECT_EQ(folded.substr(0, 8), "ete ete ");
}

// Tokens are folded as well as split, and runs of separators give no empty tokens. Tabs,
// semicolons, hyphens and ampersands stay inside a token.
TEST(Search, TokensSplitOnlyAtSpacesAndCommas) {
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"Jazz, Blues  FM", {"jazz", "blues", "fm"}},
        {", ,", {}},
        {"", {}},
        {"a\tb c", {"a\tb", "c"}},
        {"Hip-Hop;R&B", {"hip-hop;r&b"}},
        {"\u00C9T\u00C9,\uFF32ock", {"ete", "rock"}},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(Search::tokens(input), expected) << input;
}

// A match must be bordered by a space or by an end of the text, so a hyphen does not end a word.
// After a miss the search has to go on: in "rocky rock x" the first hit is only part of a word and
// the second one counts. Composed and decomposed spellings match, but case must already agree, so
// callers fold first if they want that.
TEST(Search, ContainsWordMatchesWholeSpaceSeparatedWords) {
    const std::tuple<std::string, std::vector<std::string>, bool> cases[] = {
        {"rock", {"rock"}, true},
        {"rock", {"hard rock"}, true},
        {"rock", {"rock and roll"}, true},
        {"rock", {"indie rock radio"}, true},
        {"rock", {"rocky"}, false},
        {"rock", {"punk-rock"}, false},
        {"rock", {"rock-n-roll"}, false},
        {"rock", {"rocky rock x"}, true},
        {"rock", {"rock  "}, true},
        {"rock", {"rocks", "jazz", "hard rock"}, true},
        {"rock", {}, false},
        {"rock", {"Rock"}, false},  // nothing is folded
        {"hip hop", {"old school hip hop"}, true},
        {"hip hop", {"hip"}, false},
        {"m\u00FAsica", {"la mu\u0301sica latina"}, true},
        {"mu\u0301sica", {"m\u00FAsica"}, true},
    };
    for (const auto& [word, texts, expected] : cases)
        EXPECT_EQ(Search::containsWord(word, texts), expected)
            << word << " in " << ::testing::PrintToString(texts);
}

// The set answers what containsWord answers for each of its words, whatever the text's spaces,
// length or normal form.
TEST(Search, WordSetFindsWhatContainsWordFinds) {
    // The position in this list is the bit in the answer: rock is bit 0, hip hop bit 1, the
    // accented word bit 2, jazz bit 3, lo-fi bit 4 and smooth jazz bit 5. Reordering the list
    // changes the literals at the end of the test.
    const std::vector<std::string> words{"rock", "hip hop", "m\u00FAsica", "jazz", "lo-fi", "smooth jazz"};
    const std::string texts[] = {
        "rock",
        "hard rock",
        "rock and roll",
        "rocky",
        "punk-rock",
        "rock  ",
        "  rock",
        "Rock",
        "",
        " ",
        "hip",
        "hip hop",
        "hip  hop",
        "old hip hop fm",
        "hiphop",
        "mu\u0301sica",
        "la m\u00FAsica",
        "jazz",
        "smooth jazz",
        "very smooth jazz radio",
        "smooth  jazz",
        "lo-fi beats",
        "lo fi",
        "jazzrock",
        "rock jazz hip hop lo-fi",
    };
    const Search::WordSet set(words);
    for (const std::string& text : texts) {
        // Asks containsWord for one word at a time, with the text wrapped as a span of one, and
        // gathers the answers into the same bit layout as the set.
        uint64_t expected = 0;
        for (size_t k = 0; k < words.size(); ++k)
            if (Search::containsWord(words[k], std::span(&text, 1))) expected |= uint64_t{1} << k;
        EXPECT_EQ(set.wordsIn(text), expected) << "\"" << text << "\"";
    }
    // A few answers spelled out, so the two cannot agree on a wrong rule.
    EXPECT_EQ(set.wordsIn("very smooth jazz radio"), 0b101000u);
    // The two spaces are not collapsed, so the phrase with a single space does not match.
    EXPECT_EQ(set.wordsIn("hip  hop"), 0u);
    // The decomposed spelling finds the composed word at index 2.
    EXPECT_EQ(set.wordsIn("la mu\u0301sica"), 0b100u);
}

TEST(Search, WordSetKeepsSixtyFourWordsAndMergesRepeats) {
    std::vector<std::string> words;
    for (int k = 0; k < 70; ++k) words.push_back("w" + std::to_string(k));
    // The same word now stands at indices 0 and 5, so finding it must set both bits, giving 33.
    words[5] = "w0";
    const Search::WordSet set(words);
    EXPECT_EQ(set.wordsIn("w0"), uint64_t{1} | uint64_t{1} << 5);
    EXPECT_EQ(set.wordsIn("w63"), uint64_t{1} << 63);
    // The answer has 64 bits, so words from index 64 on are ignored and do not wrap round to a
    // lower bit.
    EXPECT_EQ(set.wordsIn("w64"), 0u);
}

// Duplicates are merged after trimming, lower-casing and synonym replacement, so "80s", "80's" and
// "1980s" leave a single tag at the first one's place. Line breaks are trimmed at the ends but
// kept inside, which is why "news\ntalk" does not meet the synonym "news talk". Accents stay
// unless a synonym removes them, and the result is in composed form.
TEST(Tags, NormalizeTrimsLowerCasesMergesAndKeepsFirstOccurrences) {
    const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
        {{}, {}},
        {{" Hip-Hop ", "hiphop", "HIP HOP"}, {"hip hop"}},
        {{"rock", "", "Rock"}, {"rock"}},
        {{"   ", "\t\n", "jazz"}, {"jazz"}},
        {{"\u2028 Rock \r\n"}, {"rock"}},
        {{"00s", "2000s"}, {"2000s"}},
        {{"M\u00FAsica", "MUSICA", "Mu\u0301sica"}, {"music"}},
        {{"80s", "80's", "1980s"}, {"80s"}},
        {{"jazz", "blues", "jazz", "soul"}, {"jazz", "blues", "soul"}},
        {{"caf\u00E9", "cafe\u0301"}, {"caf\u00E9"}},
        {{"ELECTRONICA", "Electro", "techno"}, {"electronic", "techno"}},
        {{"news\ntalk"}, {"news\ntalk"}},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(Tags::normalize(input), expected) << ::testing::PrintToString(input);
}

TEST(Tags, LengthLimitCountsCharactersNotBytes) {
    const std::string forty(40, 'a');
    const std::string fortyOne(41, 'a');
    std::string fortyAccented;
    for (int i = 0; i < 40; ++i) fortyAccented += "e\u0301";  // 40 characters, 120 bytes
    // Forty characters is the longest tag kept. The plain one of 41 is dropped and so is the
    // accented one with "x" added, while forty accented letters pass despite their 120 bytes and
    // come out composed. The limit applies after trimming, as the last check shows.
    EXPECT_EQ(Tags::normalize({forty, fortyOne, fortyAccented, fortyAccented + "x"}),
              (std::vector<std::string>{forty, text::nfc(fortyAccented)}));
    // Surrounding spaces do not count.
    EXPECT_EQ(Tags::normalize({"  " + forty + "  "}), std::vector<std::string>{forty});
}

TEST(Tags, EverySynonymMapsToItsReplacement) {
    const std::pair<std::string, std::string> table[] = {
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
        {"noticias", "news"},      {"m\u00FAsica", "music"},
        {"musica", "music"},       {"pop music", "pop"},
        {"talk radio", "talk"},    {"relaxing", "relax"},
    };
    // Normalises each spelling alone, so that merging with another tag cannot hide a missing
    // replacement.
    for (const auto& [from, to] : table) {
        EXPECT_EQ(Tags::normalize({from}), std::vector<std::string>{to}) << from;
        // A replacement is final: it is never looked up again.
        EXPECT_EQ(Tags::normalize({to}), std::vector<std::string>{to}) << to;
    }
    // Only whole tags are replaced.
    EXPECT_EQ(Tags::normalize({"rnb soul", "electro swing"}),
              (std::vector<std::string>{"rnb soul", "electro swing"}));
}

TEST(Tags, FirstUseFromManyThreadsAtOnceBuildsOneTable) {
    constexpr int threadCount = 8;
    // Holds the threads until all eight have arrived, so that their calls overlap as far as
    // possible.
    std::latch start(threadCount);
    // Sized before the threads start, so each writes to its own element and the vector never
    // reallocates under them. No lock is needed.
    std::vector<std::vector<std::string>> results(threadCount);
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            results[i] = Tags::normalize({"HipHop", "Mu\u0301sica", "top-40", "rock"});
        });
    }
    // Joining first makes the threads' writes visible here before the results are read.
    for (auto& t : threads) t.join();
    for (const auto& r : results)
        EXPECT_EQ(r, (std::vector<std::string>{"hip hop", "music", "top 40", "rock"}));
}

// Repeats lie a hundred entries apart, so comparing neighbours would not catch them. Of 300 inputs
// the 100 from the first round remain, in their original order.
TEST(Tags, LongListsStillDropDuplicates) {
    std::vector<std::string> input;
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 100; ++i) input.push_back("Tag" + std::to_string(i));
    const auto result = Tags::normalize(input);
    ASSERT_EQ(result.size(), 100u);
    EXPECT_EQ(result.front(), "tag0");
    EXPECT_EQ(result.back(), "tag99");
}

namespace {

// Encodes one code point in up to three bytes, so it must lie below 0x10000; surrogates are not
// checked for. U+00E9 becomes 0xC0 | 3 and 0x80 | 0x29, that is C3 A9.
std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

}  // namespace

TEST(Search, FoldingByCodePointAgreesWithTheNormalisers) {
    // Every pair of code points that the fast path folds alone must fold as the normalisers
    // fold the pair: nothing may interact across the join.
    std::vector<std::string> listed;
    for (char32_t c = 0x20; c < 0x500; ++c) {
        if (c == 0x7F) continue;
        // Collects the characters that the fast path accepts; an empty result means that the text
        // has to go through the normalisers.
        if (text::foldByCodePoint(utf8(c))) listed.push_back(utf8(c));
    }
    // Without enough accepted characters the pair loop would prove little. More than a thousand of
    // them make over a million pairs.
    ASSERT_GT(listed.size(), 1000u);
    EXPECT_FALSE(text::foldByCodePoint("e\u0301"));  // a combining mark takes the normalisers
    EXPECT_FALSE(text::foldByCodePoint("\u0130"));
    // Counts each mismatch but reports just the first four pairs, so a broad failure does not
    // flood the log.
    size_t mismatches = 0;
    for (const auto& a : listed)
        for (const auto& b : listed) {
            const std::string pair = a + b;
            if (*text::foldByCodePoint(pair) != text::foldWithNormalizers(pair) && ++mismatches < 5)
                ADD_FAILURE() << pair;
        }
    EXPECT_EQ(mismatches, 0u);
}

TEST(Text, ASCIICaseMappingChangesOnlyLetters) {
    // Every ASCII byte at every position of an eight-byte word, and a tail.
    std::string all;
    for (int round = 0; round < 9; ++round)
        for (int c = 0; c < 128; ++c) all += static_cast<char>(c);
    // These are the ends of the letter ranges and their neighbours: "@" and "[" enclose the
    // capitals, "`" and "{" the small letters. They also leave a tail of six bytes after the last
    // full group of eight.
    all += "Az@[`{";
    // The expected texts are built byte by byte with plain range checks, independently of the
    // helpers. Upper and lower case letters lie 32 apart in ASCII.
    std::string up = all, low = all;
    for (char& c : up)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    for (char& c : low)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    EXPECT_EQ(text::upper(all), up);
    EXPECT_EQ(text::lower(all), low);
    // For pure ASCII, folding is nothing more than lower-casing; control characters and
    // punctuation stay.
    EXPECT_EQ(Search::fold(all), low);
    // Non-ASCII text after a long ASCII run still goes through full case mapping.
    EXPECT_EQ(text::upper("abcdefghijklmno\u00E9"), "ABCDEFGHIJKLMNO\u00C9");
    // The accented letter follows fifteen ASCII ones, so a path that handles only ASCII cannot
    // finish the text, and the accent must still be dropped.
    EXPECT_EQ(Search::fold("ABCDEFGHIJKLMNO\u00C9"), "abcdefghijklmnoe");
}
