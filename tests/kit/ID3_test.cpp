/*
 * Builds ID3 tags byte by byte and checks what the parser reads from them, at three levels:
 * ID3::frames for a whole tag, ID3::frameValues and decodeText for the text in one frame, and
 * ID3::song for the resulting song. The helpers nest: text() wraps a value in frame(), and tag()
 * puts the header in front of the joined frames. Sizes are written in the form each version uses,
 * and tag() can announce a false size to test the limits. Damaged input is expected to give fewer
 * fields or none.
 */
#include "kit/metadata/ID3.h"

#include <gtest/gtest.h>

using namespace tolvane;

namespace {

using Bytes = std::vector<uint8_t>;
using Fields = std::map<std::string, std::string>;

// A plain literal ends at its first NUL here. Values with inner NULs are therefore passed as
// std::string with an explicit length, such as 7 for title, NUL and X.
Bytes bytes(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// Takes the left side by value, so a chain of + keeps extending one buffer.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Seven bits per byte with the top bit clear: 255 becomes 0, 0, 1, 0x7F, since 1 * 128 + 127 =
// 255. Bits above the 28th are lost.
Bytes syncsafe(uint32_t n) {
    return {uint8_t((n >> 21) & 0x7F), uint8_t((n >> 14) & 0x7F), uint8_t((n >> 7) & 0x7F),
            uint8_t(n & 0x7F)};
}

Bytes be32(uint32_t n) {
    return {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
}

// A frame with its size written the way `version` writes it.
Bytes frame(uint8_t version, std::string_view id, const Bytes& payload) {
    const auto n = uint32_t(payload.size());
    Bytes size;
    // Version 2 has three-letter identifiers, a three-byte size and no flag bytes, so its frame
    // header is 6 bytes long instead of 10.
    if (version == 2)
        size = {uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
    else if (version == 3)
        size = be32(n);
    else
        size = syncsafe(n);
    return bytes(id) + size + (version == 2 ? Bytes{} : Bytes{0, 0}) + payload;
}

// The encoding byte counts towards the frame size: "Song" in version 3 has size 5 and takes 15
// bytes with its header.
Bytes text(uint8_t version, std::string_view id, uint8_t encoding, std::string_view value) {
    return frame(version, id, Bytes{encoding} + bytes(value));
}

// A tag header announcing `body`'s size (or `announced` when given), then the body.
Bytes tag(uint8_t version, const Bytes& body, uint8_t flags = 0, std::optional<uint32_t> announced = {}) {
    // The announced size leaves out the 10 header bytes.
    return bytes("ID3") + Bytes{version, 0, flags} + syncsafe(announced.value_or(uint32_t(body.size()))) +
           body;
}

std::string show(const std::optional<Song>& s) {
    if (!s) return "(none)";
    return (s->artist ? "[" + *s->artist + "]" : "[-]") + "[" + s->title + "]";
}

}  // namespace

TEST(ID3, Frames) {
    const Bytes v3Song = text(3, "TIT2", 0, "Song") + text(3, "TPE1", 3, "Band");
    // With the encoding byte this is 383 bytes, which as a plain 32-bit size is 0, 0, 1, 0x7F.
    // v4Long below carries the same four size bytes, but read as syncsafe they mean 255. Mixing up
    // the two readings would cut one value short or run past the end of the other.
    const Bytes big(382, 'B');
    const Bytes v4Long = bytes("TIT2") + Bytes{0, 0, 1, 0x7F, 0, 0} + Bytes{0} + Bytes(254, 'A');
    struct Case {
        const char* name;
        Bytes data;
        Fields expected;
    };
    // Reading stops at the first frame that does not fit, has size zero or has a bad identifier,
    // and the fields found so far are kept. With an announced size of 20, the first 15-byte frame
    // fits and leaves 5 bytes, too few for the next header. A version 3 extended header does not
    // count its own four size bytes, so size 6 skips 10; in version 4 they are counted, so size 10
    // skips 10 and a size of 2 still skips four. Flag 0xB0 leaves the 0x40 bit clear, so no
    // extended header is expected.
    const Case cases[] = {
        {"nine bytes", bytes("ID3") + Bytes{3, 0, 0, 0, 0, 0}, {}},
        {"not ID3", bytes("ID4") + Bytes{3, 0, 0, 0, 0, 10} + text(3, "TIT2", 0, "Song"), {}},
        {"empty data", {}, {}},
        {"header only", tag(3, {}), {}},
        {"version 3", tag(3, v3Song), {{"TIT2", "Song"}, {"TPE1", "Band"}}},
        {"version 4",
         tag(4, text(4, "TIT2", 3, "Song") + text(4, "TPE1", 3, "Band")),
         {{"TIT2", "Song"}, {"TPE1", "Band"}}},
        {"version 2 names mapped",
         tag(2, text(2, "TT2", 0, "Song") + text(2, "TP1", 0, "Band") + text(2, "TAL", 0, "LP") +
                    text(2, "TXX", 0, std::string("title\0X", 7)) + text(2, "TCO", 0, "Pop")),
         {{"TIT2", "Song"}, {"TPE1", "Band"}, {"TALB", "LP"}, {"TXXX:title", "X"}, {"TCO", "Pop"}}},
        {"syncsafe frame size in version 4",
         tag(4, v4Long + text(4, "TPE1", 0, "Band")),
         {{"TIT2", std::string(254, 'A')}, {"TPE1", "Band"}}},
        {"32-bit frame size in version 3",
         tag(3, bytes("TIT2") + Bytes{0, 0, 1, 0x7F, 0, 0} + Bytes{0} + big),
         {{"TIT2", std::string(382, 'B')}}},
        {"versions 0 and 1 use syncsafe sizes", tag(1, v4Long), {{"TIT2", std::string(254, 'A')}}},
        {"version 5 uses syncsafe sizes", tag(5, v4Long), {{"TIT2", std::string(254, 'A')}}},
        {"tag size beyond the data", tag(3, v3Song, 0, 5000), {{"TIT2", "Song"}, {"TPE1", "Band"}}},
        {"frame past the data's end",
         tag(3, text(3, "TIT2", 0, "Song") + bytes("TPE1") + be32(50) + Bytes{0, 0, 0} + bytes("Band"), 0,
             5000),
         {{"TIT2", "Song"}}},
        {"frame past the tag's end", tag(3, v3Song, 0, 20) + Bytes(100, 0), {{"TIT2", "Song"}}},
        {"zero padding ends",
         tag(3, text(3, "TIT2", 0, "Song") + Bytes(64, 0) + text(3, "TPE1", 0, "Band")),
         {{"TIT2", "Song"}}},
        {"lower-case identifier ends",
         tag(3, text(3, "TIT2", 0, "Song") + text(3, "Tpe1", 0, "Band")),
         {{"TIT2", "Song"}}},
        {"size zero ends", tag(3, frame(3, "TALB", {}) + text(3, "TIT2", 0, "Song")), {}},
        {"huge frame size ends",
         tag(3, text(3, "TIT2", 0, "Song") + bytes("TPE1") + be32(0xFFFFFFFF) + Bytes{0, 0, 0} + bytes("x")),
         {{"TIT2", "Song"}}},
        {"non-text frames skipped",
         tag(4,
             frame(4, "PRIV", bytes("com.apple.streaming.transportStreamTimestamp") + Bytes{0, 0, 0, 0, 1}) +
                 text(4, "TIT2", 3, "Song") + frame(4, "APIC", Bytes(40, 0xFF))),
         {{"TIT2", "Song"}}},
        {"later frame replaces",
         tag(3, text(3, "TIT2", 0, "One") + text(3, "TIT2", 0, "Two")),
         {{"TIT2", "Two"}}},
        {"empty value leaves earlier one",
         tag(3, text(3, "TIT2", 0, "One") + text(3, "TIT2", 0, "")),
         {{"TIT2", "One"}}},
        {"encoding byte alone", tag(3, frame(3, "TIT2", {0})), {}},
        {"first non-empty value",
         tag(3, text(3, "TIT2", 0, std::string("\0Second\0Third", 13))),
         {{"TIT2", "Second"}}},
        {"TXXX with description",
         tag(3, text(3, "TXXX", 0, std::string("title\0Song\0extra", 16)) +
                    text(3, "TXXX", 3, std::string("Title\0Other", 11))),
         {{"TXXX:title", "Song"}, {"TXXX:Title", "Other"}}},
        {"TXXX with one value", tag(3, text(3, "TXXX", 0, "lonely")), {{"TXXX", "lonely"}}},
        {"version 3 extended header",
         tag(3, be32(6) + Bytes(6, 0xAA) + text(3, "TIT2", 0, "Song"), 0x40),
         {{"TIT2", "Song"}}},
        {"version 4 extended header below 5",
         tag(4, syncsafe(2) + text(4, "TIT2", 0, "Song"), 0x40),
         {{"TIT2", "Song"}}},
        {"version 4 extended header",
         tag(4, syncsafe(10) + Bytes(6, 0) + text(4, "TIT2", 0, "Song"), 0x40),
         {{"TIT2", "Song"}}},
        {"huge extended header", tag(3, be32(0xFFFFFFF0) + text(3, "TIT2", 0, "Song"), 0x40), {}},
        {"extended flag ignored in version 2", tag(2, text(2, "TT2", 0, "Song"), 0x40), {{"TIT2", "Song"}}},
        {"extended header past a short tag",
         bytes("ID3") + Bytes{3, 0, 0x40} + syncsafe(3) + Bytes{0, 0, 0},
         {}},
        {"other flags ignored", tag(4, text(4, "TIT2", 0, "Song"), 0xB0), {{"TIT2", "Song"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ID3::frames(c.data), c.expected);
    }
    // The version-3 extended header of size 6 puts the first frame at 20.
    const Bytes ext = tag(3, be32(6) + Bytes(6, 0xAA) + text(3, "TIT2", 0, "Song"), 0x40);
    // 10 bytes of tag header, 4 of size and 6 of extended header come first.
    EXPECT_EQ(std::string(ext.begin() + 20, ext.begin() + 24), "TIT2");
}

TEST(ID3, FrameValuesAndDecoding) {
    struct Case {
        const char* name;
        Bytes payload;
        std::vector<std::string> expected;
    };
    // No payload, or terminators alone, gives an empty list, while a lone encoding byte or
    // undecodable text gives one empty string. One bad sequence empties the whole value, so "Bad "
    // is not kept. UTF-16 is split on whole two-byte units: 'B', 0 after the terminator is the
    // unit 0x4200. The pair D83C DFB5 combines to 0x10000 + 0x3C * 0x400 + 0x3B5 = 0x1F3B5.
    const Case cases[] = {
        {"empty payload", {}, {}},
        {"encoding byte alone", {0}, {""}},
        {"latin-1", Bytes{0} + bytes("Caf\xE9"), {"Caf\u00E9"}},
        {"latin-1 terminated", Bytes{0} + bytes(std::string("Song\0", 5)), {"Song"}},
        {"several values", Bytes{0} + bytes(std::string("A\0\0B\0", 5)), {"A", "B"}},
        {"only terminators", Bytes{0, 0, 0}, {}},
        {"trimmed", Bytes{3} + bytes(" \tSong\u00A0\r\n"), {"Song"}},
        {"utf-8", Bytes{3} + bytes("M\u00F6t\u00F6rhead \u2605"), {"M\u00F6t\u00F6rhead \u2605"}},
        {"invalid utf-8", Bytes{3} + bytes("Bad \xC3\x28"), {""}},
        {"unknown encodings read as utf-8", Bytes{9} + bytes("\u00E9t\u00E9"), {"\u00E9t\u00E9"}},
        {"utf-16 little-endian mark", Bytes{1, 0xFF, 0xFE, 'H', 0, 'i', 0}, {"Hi"}},
        {"utf-16 big-endian mark", Bytes{1, 0xFE, 0xFF, 0, 'H', 0, 'i'}, {"Hi"}},
        {"utf-16 without mark is big-endian", Bytes{1, 0, 'H', 0, 'i'}, {"Hi"}},
        {"utf-16be", Bytes{2, 0, 'H', 0, 'i'}, {"Hi"}},
        {"utf-16be mark left in text is trimmed", Bytes{2, 0xFE, 0xFF, 0, 'H', 0, 'i'}, {"Hi"}},
        {"utf-16 values with own marks",
         Bytes{1, 0xFF, 0xFE, 'A', 0, 0, 0, 0xFE, 0xFF, 0, 'B', 0, 0},
         {"A", "B"}},
        {"utf-16 surrogate pair", Bytes{2, 0xD8, 0x3C, 0xDF, 0xB5}, {"\U0001F3B5"}},
        {"utf-16 lone surrogate", Bytes{2, 0, 'A', 0xD8, 0x3C, 0, 'B'}, {""}},
        {"utf-16 lone low surrogate", Bytes{2, 0xDC, 0x00}, {""}},
        {"utf-16 odd last byte dropped", Bytes{2, 0, 'H', 0, 'i', 0}, {"Hi"}},
        {"utf-16 terminator is one unit", Bytes{2, 0, 'A', 0, 0, 'B', 0}, {"A", "\u4200"}},
        {"utf-16 only a mark", Bytes{1, 0xFF, 0xFE}, {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ID3::frameValues(c.payload), c.expected);
    }
    // decodeText takes the encoding as an argument, so the bytes carry no encoding byte. EF BB BF
    // is U+FEFF in UTF-8, trimmed at both ends together with the spaces next to it.
    EXPECT_EQ(ID3::decodeText(bytes("\xEF\xBB\xBF Hi \xEF\xBB\xBF"), 3), "Hi");
}

TEST(ID3, Song) {
    const Bytes v3 = tag(3, text(3, "TIT2", 0, "Song") + text(3, "TPE1", 3, "Band"));
    // Same song in version 2, whose TT2 and TP1 must be mapped to TIT2 and TPE1 before the song is
    // looked up.
    const Bytes v2 = tag(2, text(2, "TT2", 0, "Song") + text(2, "TP1", 3, "Band"));
    struct Case {
        const char* name;
        Bytes data;
        std::optional<std::string_view> station;
        std::optional<Song> expected;
    };
    // The title comes from TIT2, whatever the frame order, and otherwise from a TXXX frame
    // described as title or TITLE, but not Title. Unlike stream titles, "A - B" is not split,
    // because the artist has its own frame. A junk title rejects the song even when an artist is
    // present, while a junk artist is just left out. A title that cannot be decoded counts as
    // missing.
    const Case cases[] = {
        {"version 3", v3, {}, Song("Band", "Song")},
        {"version 2", v2, {}, Song("Band", "Song")},
        {"nine bytes", Bytes(v3.begin(), v3.begin() + 9), {}, std::nullopt},
        {"no title", tag(3, text(3, "TPE1", 0, "Band")), {}, std::nullopt},
        {"TXXX title",
         tag(3, text(3, "TXXX", 0, std::string("title\0Song", 10))),
         {},
         Song(std::nullopt, "Song")},
        {"TXXX TITLE",
         tag(3, text(3, "TXXX", 0, std::string("TITLE\0Song", 10))),
         {},
         Song(std::nullopt, "Song")},
        {"TXXX Title does not count",
         tag(3, text(3, "TXXX", 0, std::string("Title\0Song", 10))),
         {},
         std::nullopt},
        {"TIT2 before TXXX",
         tag(3, text(3, "TXXX", 0, std::string("title\0Other", 11)) + text(3, "TIT2", 0, "Song")),
         {},
         Song(std::nullopt, "Song")},
        {"not split at separators", tag(3, text(3, "TIT2", 0, "A - B")), {}, Song(std::nullopt, "A - B")},
        {"junk title", tag(3, text(3, "TIT2", 0, "Unknown") + text(3, "TPE1", 0, "Band")), {}, std::nullopt},
        {"junk artist dropped",
         tag(3, text(3, "TIT2", 0, "Song") + text(3, "TPE1", 0, "n/a")),
         {},
         Song(std::nullopt, "Song")},
        {"station name", tag(4, text(4, "TIT2", 3, "Radio \u00C9t\u00E9")), "radio ete", std::nullopt},
        {"undecodable title", tag(3, text(3, "TIT2", 3, "\xFF\xFE")), {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both sides go through show(), so a missing song and a missing artist differ in the
        // compared text.
        EXPECT_EQ(show(ID3::song(c.data, c.station)), show(c.expected));
    }
}
