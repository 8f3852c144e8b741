/*
 * Feeds hand-built ICY streams to IcyBlockReader and compares the metadata blocks it returns.
 * icyStream lays out audio and blocks as a server would, and the reader must find the blocks again
 * however the bytes are split between calls to feed. Blocks that pass are then given to
 * SongParser, which shows which of them end up as a song. The text decoding is tested apart from
 * the stream.
 */
#include "kit/metadata/IcyBlockReader.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "kit/metadata/SongParser.h"

using namespace tolvane;

namespace {

// `interval` audio bytes, then each block (padded to 16) with its length byte; an empty text gives
// an empty block.
std::vector<uint8_t> icyStream(size_t interval, const std::vector<std::string>& blocks) {
    std::vector<uint8_t> out;
    for (const auto& text : blocks) {
        out.insert(out.end(), interval, uint8_t{0xAA});
        // Rounds up to a multiple of 16: the 18 characters of StreamTitle='One'; become 32, so the
        // length byte is 2 and 14 zeros follow. An empty text gives a length byte of 0 and nothing
        // after it. One byte can count to 255, so a text may have at most 4080 bytes.
        const size_t padded = (text.size() + 15) / 16 * 16;
        out.push_back(static_cast<uint8_t>(padded / 16));
        out.insert(out.end(), text.begin(), text.end());
        out.insert(out.end(), padded - text.size(), uint8_t{0});
    }
    return out;
}

std::string show(const std::optional<Song>& s) {
    if (!s) return "(none)";
    return (s->artist ? "[" + *s->artist + "]" : "[-]") + "[" + s->title + "]";
}

}  // namespace

TEST(IcyBlockReader, BlocksComeOutWholeHoweverTheBytesAreCut) {
    const std::vector<std::string> texts{"StreamTitle='One';", "",
                                         "StreamTitle='Two - Three';StreamUrl='x';"};
    const auto bytes = icyStream(100, texts);
    // With an interval of 100, pieces of 100 end the first one just before the length byte and
    // pieces of 101 just after it. Single bytes cut at every possible place.
    for (size_t piece : {size_t{1}, size_t{7}, size_t{100}, size_t{101}, bytes.size()}) {
        // The reader remembers its place in the stream between calls, so each piece size needs a
        // new one.
        IcyBlockReader reader(100);
        std::vector<std::string> got;
        for (size_t i = 0; i < bytes.size(); i += piece) {
            auto blocks = reader.feed(bytes.data() + i, std::min(piece, bytes.size() - i));
            got.insert(got.end(), blocks.begin(), blocks.end());
        }
        // The empty block yields no entry, and the zero padding is gone from the others.
        EXPECT_EQ(got, (std::vector<std::string>{texts[0], texts[2]})) << piece;
    }
}

// What reaches the song history is what the reader hands on, read as the stream title: a block
// without a StreamTitle key announces no song, whatever else it holds.
TEST(IcyBlockReader, OnlyBlocksWithAStreamTitleKeyAreHandedOn) {
    std::mt19937 random(20240611);
    std::string noise(80, '\0');
    // Values run from 1 to 255, so no noise byte can pass for zero padding, and the fixed seed
    // repeats the same noise on each run.
    for (char& c : noise) c = static_cast<char>(random() % 255 + 1);
    struct Case {
        const char* name;
        std::string block;
        bool handedOn;
        const char* song;  // [artist][title] as the song parser reads the block
    };
    // An empty title is handed on although it names no song. In "Don';t Stop" the quote and
    // semicolon do not end the title, as no further key follows them.
    const Case cases[] = {
        {"only a StreamUrl", "StreamUrl='http://radio.example/now';", false, "(none)"},
        {"random bytes", noise, false, "(none)"},
        {"a pair with an empty key", "='Artist - Title';", false, "(none)"},
        {"a key of another case", "streamtitle='Artist - Title';", false, "(none)"},
        {"an empty title", "StreamTitle='';", true, "(none)"},
        {"a proper title", "StreamTitle='Artist - Title';StreamUrl='';", true, "[Artist][Title]"},
        {"apostrophes in the title", "StreamTitle='Sam's Trio - Don';t Stop';", true,
         "[Sam's Trio][Don';t Stop]"},
        {"the title after another key", "StreamUrl='x';StreamTitle='Artist - Title';", true,
         "[Artist][Title]"},
    };
    for (const auto& c : cases) {
        IcyBlockReader reader(16);
        const auto bytes = icyStream(16, {c.block});
        const auto blocks = reader.feed(bytes.data(), bytes.size());
        // Handed on whole, or not at all.
        EXPECT_EQ(blocks, c.handedOn ? std::vector<std::string>{c.block} : std::vector<std::string>{})
            << c.name;
        std::optional<Song> song;
        for (const auto& block : blocks)
            if (!song) song = SongParser::song({{"icy/StreamTitle", block}}, std::nullopt);
        EXPECT_EQ(show(song), c.song) << c.name;
    }
}

TEST(IcyBlockReader, DecodesUTF8AsItIsAndOtherBytesAsWindows1252) {
    EXPECT_EQ(IcyBlockReader::decode("Caf\xC3\xA9"), std::string("Café"));
    EXPECT_EQ(IcyBlockReader::decode("Caf\xE9"), std::string("Café"));
    // Windows-1252 assigns no character to 0x81, so it comes out as the code point U+0081, which
    // is C2 81 in UTF-8.
    EXPECT_EQ(IcyBlockReader::decode("\x80 \x9F\x81"), std::string("€ Ÿ\xC2\x81"));
    // An overlong form is not valid UTF-8.
    EXPECT_EQ(IcyBlockReader::decode("\xC0\xAF"), std::string("À¯"));
    // The explicit length keeps the two zeros in the input; as a plain literal it would end at the
    // first, and nothing would test that decode drops them.
    EXPECT_EQ(IcyBlockReader::decode(std::string("A\0\0", 3)), std::string("A"));
}
