/*
 * Pins down the detector for explicit station names and tags. The tables are first compared with
 * copies written out here, then each copied word, stem, root combination and phrase is run through
 * the detector, and a list of hand-picked texts covers the borders between a match and a near
 * miss. The last tests go through stations and call the detector from several threads at once. A
 * change to a table therefore needs the same change in the copy here.
 */
#include "kit/station/ExplicitWords.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "kit/station/Station.h"
#include "tests/support/TestStation.h"

using namespace tolvane;

namespace {

// Matched as whole words once the text is folded, so the entries are in lower case and without
// accents.
const std::vector<std::string> listedWords = {
    "sex",        "sexual",      "porn",         "porno",   "xxx",      "nsfw",     "explicit", "erotic",
    "erotica",    "hentai",      "bdsm",         "milf",    "onlyfans", "xrated",   "camgirl",  "camgirls",
    "striptease", "nude",        "nudes",        "naked",   "sexo",     "erotico",  "eroticos", "eroticas",
    "erotismo",   "pornografia", "pornografico", "desnudo", "desnuda",  "desnudos", "desnudas", "explicito",
    "explicita",  "sexe",        "seks",         "erotik",  "erotique", "erotyka",  "erotisch", "erotiek"};
// Matched anywhere inside a word. The order counts too, because this list is compared with the
// table unsorted.
const std::vector<std::string> listedStems = {"porn",     "erotic", "erotik", "erotiq", "erotyk",
                                              "erotisch", "hentai", "nsfw",   "bdsm"};
// A root also matches when joined to one listed suffix or prefix, as in "sexradio" or "hotsex".
// Other endings do not count: "Sexy" and "Sextet" pass because "y" and "tet" are not suffixes.
const std::vector<std::string> listedRoots = {"sex", "sexo", "sexe", "xxx"};
const std::vector<std::string> listedSuffixes = {
    "fm",  "am",   "radio",   "tv",    "time",   "sound",   "sounds", "line", "talk", "chat",
    "cam", "cams", "channel", "music", "musica", "club",    "shop",   "zone", "toy",  "toys",
    "hot", "24",   "247",     "live",  "stream", "station", "show",   "web"};
const std::vector<std::string> listedPrefixes = {"hot",   "radio", "web", "live", "free", "cyber",
                                                 "phone", "my",    "mi",  "tele", "only", "xxx"};
const std::vector<std::vector<std::string>> listedPhrases = {{"adult", "content"},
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
                                                             {"nur", "fur", "erwachsene"}};

// Copies a table into a sorted vector, so the comparison does not depend on the order in which the
// table iterates.
template <typename Set>
std::vector<std::string> sorted(const Set& set) {
    std::vector<std::string> out(set.begin(), set.end());
    std::sort(out.begin(), out.end());
    return out;
}

// Turns each sequence's tokens into std::string, so they can be compared with the nested lists
// written here.
std::vector<std::vector<std::string>> strings(const std::vector<ExplicitWords::Sequence>& sequences) {
    std::vector<std::vector<std::string>> out;
    for (const auto& s : sequences) out.emplace_back(s.begin(), s.end());
    return out;
}

}  // namespace

TEST(ExplicitWords, TablesHoldExactlyTheListedEntries) {
    // The counts guard the copies in this test, so an entry cannot drop out of both a table and
    // its copy unnoticed.
    EXPECT_EQ(listedWords.size(), 40u);
    EXPECT_EQ(sorted(ExplicitWords::words()), sorted(listedWords));
    EXPECT_EQ(std::vector<std::string>(ExplicitWords::stems().begin(), ExplicitWords::stems().end()),
              listedStems);
    EXPECT_EQ(std::vector<std::string>(ExplicitWords::roots().begin(), ExplicitWords::roots().end()),
              listedRoots);
    EXPECT_EQ(listedSuffixes.size(), 28u);
    EXPECT_EQ(sorted(ExplicitWords::suffixes()), sorted(listedSuffixes));
    EXPECT_EQ(listedPrefixes.size(), 12u);
    EXPECT_EQ(sorted(ExplicitWords::prefixes()), sorted(listedPrefixes));
    EXPECT_EQ(listedPhrases.size(), 22u);
    EXPECT_EQ(strings(ExplicitWords::phrases()), listedPhrases);
    EXPECT_EQ(strings(ExplicitWords::exceptions()),
              (std::vector<std::vector<std::string>>{{"sex", "pistols"}, {"sex", "pistol"}}));
}

TEST(ExplicitWords, EveryTableEntryMakesATextExplicit) {
    // The leading "Radio " makes the entry a separate word of a longer text.
    for (const auto& w : listedWords) EXPECT_TRUE(ExplicitWords::isExplicit("Radio " + w)) << w;
    // Wrapped as in "abporncd", the text is neither a listed word nor a root with a suffix or
    // prefix, so the stem has to be found inside it.
    for (const auto& s : listedStems) EXPECT_TRUE(ExplicitWords::isExplicit("ab" + s + "cd")) << s;
    // Covers every pairing: 4 roots with 28 suffixes give 112 texts, and with 12 prefixes 48 more.
    // "xxxxxx" is among them, since "xxx" is both a prefix and a root, whereas "sexsex" in the
    // cases below is not a match.
    for (const auto& root : listedRoots) {
        for (const auto& suffix : listedSuffixes)
            EXPECT_TRUE(ExplicitWords::isExplicit(root + suffix)) << root + suffix;
        for (const auto& prefix : listedPrefixes)
            EXPECT_TRUE(ExplicitWords::isExplicit(prefix + root)) << prefix + root;
    }
    for (const auto& phrase : listedPhrases) {
        // Words on both sides show that a phrase is found in the middle of a text, as in "The
        // adult content Show".
        std::string text = "The";
        for (const auto& token : phrase) text += " " + token;
        EXPECT_TRUE(ExplicitWords::isExplicit(text + " Show")) << text;
    }
}

TEST(ExplicitWords, DetectorCases) {
    // An age mark needs 18 and "+" side by side with no further digit at the number: "118+" and
    // "+180" fail, and so does "18 +" with its space. Exceptions are taken out before the rest is
    // tested. "sex sex pistols" leaves one "sex" and matches, "sex pistols sex pistols" leaves
    // nothing, and "adult sex pistols content" closes up to the phrase "adult content". "sexo24"
    // matches as the root "sexo" with the suffix "24".
    const std::pair<std::string, bool> cases[] = {
        // age marks
        {"18+ Club", true},
        {"Club +18", true},
        {"Radio 118+", false},
        {"+180 FM", false},
        {"18 +", false},
        {"18+", true},
        {"\uFF11\uFF18\uFF0B", true},  // full-width forms fold to 18+
        {"\u066318+", false},          // an Arabic-Indic digit is a number too
        {"18+\u0483", false},          // "+" with a mark is another character
        // exceptions
        {"Sex Pistols Radio", false},
        {"SEX PISTOL fan", false},
        {"Sex Pistols and sex", true},
        {"sex sex pistols", true},
        {"sex pistols sex pistols", false},
        {"adult sex pistols content", true},  // the phrase closes up once the exception is gone
        // words, roots with suffixes and prefixes, stems
        {"Hot Sex FM", true},
        {"Hot-Sex", true},
        {"SexRadio", true},
        {"XXXLive", true},
        {"HotSex", true},
        {"LiveXXX", true},
        {"sexo24", true},
        {"Essex Radio", false},
        {"Sussex Gold", false},
        {"Sextet Jazz", false},
        {"Sexy Hits", false},
        {"sexsex", false},
        {"PornoStar", true},
        {"Erotikradio", true},
        // phrases
        {"Adult Contemporary", false},
        {"Adults Only Radio", true},
        {"Nur f\u00FCr Erwachsene", true},
        {"S\u00F3 para adultos", true},
        {"\u00DCber 18", false},
        {"Over 18", true},
        {"Over-18 talk", true},
        {"X-Rated", true},
        {"Adult  \t Content", true},
        {"adult radio content", false},
        // folding
        {"\u00C9rotique", true},
        {"\u00C9ROTIQUE", true},
        {"E\u0301rotique", true},
        // nothing to test
        {"", false},
        {"!!! --- ???", false},
        {"\xFF\xFE", false},
        {"Jazz 24", false},
    };
    for (const auto& [text, explicitContent] : cases)
        EXPECT_EQ(ExplicitWords::isExplicit(text), explicitContent) << text;
}

TEST(ExplicitWords, StationIsExplicitThroughItsNameOrAnyTag) {
    // The name alone is harmless, since "24" is a suffix that needs a root in front of it, so the
    // tag has to decide.
    EXPECT_TRUE(ExplicitWords::isExplicitStation("Jazz 24", {"nsfw"}));
    EXPECT_FALSE(ExplicitWords::isExplicitStation("Jazz 24", {"jazz", "swing"}));
    EXPECT_TRUE(ExplicitWords::isExplicitStation("Hot Sex FM", {}));
    EXPECT_FALSE(ExplicitWords::isExplicitStation("", {}));

    // The matching tag comes second and in capitals, so a check that stopped at the first tag or
    // compared case would miss it.
    EXPECT_TRUE(testStation({.id = "id", .name = "Jazz 24", .tags = {"Swing", "NSFW"}}).isExplicit());
    EXPECT_TRUE(testStation({.id = "id", .name = "\u00C9rotique"}).isExplicit());
    EXPECT_FALSE(testStation({.id = "id", .name = "Jazz 24", .tags = {"jazz", "swing"}}).isExplicit());
    EXPECT_FALSE(testStation({.id = "id", .name = "Sex Pistols Radio", .tags = {"punk"}}).isExplicit());
}

TEST(ExplicitWords, FirstUseFromManyThreadsAtOnce) {
    constexpr int threadCount = 8;
    std::latch start(threadCount);
    // Each thread writes its own int. A vector<bool> would not do here, because it may pack
    // neighbouring elements into one byte, which the threads would then write at the same time.
    std::vector<int> hits(threadCount, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        threads.emplace_back([&, i] {
            // Holds each thread until all eight have arrived, so that their first calls overlap as
            // closely as possible.
            start.arrive_and_wait();
            // The bools add up as 1 + 1 + 0 = 2, because "Jazz FM" must not match.
            hits[i] = ExplicitWords::isExplicit("Hot Sex FM") + ExplicitWords::isExplicit("Adults Only") +
                      ExplicitWords::isExplicit("Jazz FM");
        });
    }
    // Joining first makes every write to hits visible to the loop below.
    for (auto& t : threads) t.join();
    for (int h : hits) EXPECT_EQ(h, 2);
}
