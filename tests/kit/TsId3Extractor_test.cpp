/*
 * Builds small MPEG transport streams byte by byte and checks which ID3 tags the extractor
 * reports, in what order and at what time relative to the first audio. The helpers nest the
 * layers: a tag goes into a PES packet, and that into 188-byte packets behind the program tables.
 * The tests feed the result in pieces of various sizes, since the extractor keeps its state
 * between calls and must not depend on where a piece ends.
 */
#include "kit/metadata/TsId3Extractor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace tolvane;

namespace {

using Bytes = std::vector<uint8_t>;

// One 188-byte packet; payloads shorter than 184 bytes are padded by adaptation-field stuffing.
Bytes packet(uint16_t pid, bool unitStart, const Bytes& payload, uint8_t counter) {
    Bytes p{0x47, static_cast<uint8_t>((unitStart ? 0x40 : 0) | (pid >> 8)),
            static_cast<uint8_t>(pid & 0xFF)};
    // Payloads must not exceed 184 bytes, or this unsigned subtraction would wrap around.
    const size_t stuffing = 184 - payload.size();
    if (stuffing == 0) {
        p.push_back(static_cast<uint8_t>(0x10 | (counter & 0xF)));
    } else {
        p.push_back(static_cast<uint8_t>(0x30 | (counter & 0xF)));
        // The length byte does not count itself. A 100-byte payload leaves 84 bytes to fill:
        // length 83, one flags byte and 82 bytes of 0xFF. When a single byte is left, a length of
        // 0 fills it alone.
        p.push_back(static_cast<uint8_t>(stuffing - 1));
        if (stuffing > 1) {
            p.push_back(0x00);
            p.insert(p.end(), stuffing - 2, 0xFF);
        }
    }
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

// A section with pointer field; the CRC is not checked by the reader, so it is left zero.
Bytes section(uint8_t tableId, const Bytes& body) {
    // Counts what follows the length field: five header bytes, the body and four CRC bytes. The
    // four-byte PAT body gives 13.
    const size_t length = 5 + body.size() + 4;
    Bytes s{0x00,
            tableId,
            static_cast<uint8_t>(0xB0 | (length >> 8)),
            static_cast<uint8_t>(length & 0xFF),
            0x00,
            0x01,
            0xC1,
            0x00,
            0x00};
    s.insert(s.end(), body.begin(), body.end());
    s.insert(s.end(), 4, 0x00);
    return s;
}

// The size is stored seven bits to a byte and leaves out the 10-byte header: 500 becomes 0, 0, 3,
// 116, as 3 * 128 + 116 = 500, and the whole tag is 510 bytes long.
Bytes id3(size_t frameBytes, char fill) {
    Bytes tag{'I',
              'D',
              '3',
              4,
              0,
              0,
              static_cast<uint8_t>((frameBytes >> 21) & 0x7F),
              static_cast<uint8_t>((frameBytes >> 14) & 0x7F),
              static_cast<uint8_t>((frameBytes >> 7) & 0x7F),
              static_cast<uint8_t>(frameBytes & 0x7F)};
    tag.insert(tag.end(), frameBytes, static_cast<uint8_t>(fill));
    return tag;
}

// A PES packet too long for its length field states none: it ends where the next one starts.
Bytes pes(uint8_t streamId, const Bytes& payload, std::optional<uint64_t> pts = std::nullopt) {
    Bytes header{0x80, 0x00, 0x00};
    if (pts) {
        // The 33-bit time is spread over five bytes, with a marker bit at the end of the first,
        // third and fifth. 90000 becomes 0x21, 0x00, 0x05, 0xBF, 0x21.
        header = {0x80,
                  0x80,
                  0x05,
                  static_cast<uint8_t>(0x21 | ((*pts >> 29) & 0x0E)),
                  static_cast<uint8_t>(*pts >> 22),
                  static_cast<uint8_t>(0x01 | ((*pts >> 14) & 0xFE)),
                  static_cast<uint8_t>(*pts >> 7),
                  static_cast<uint8_t>(0x01 | ((*pts << 1) & 0xFE))};
    }
    const size_t length = header.size() + payload.size() > 0xFFFF ? 0 : header.size() + payload.size();
    Bytes p{0, 0, 1, streamId, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF)};
    p.insert(p.end(), header.begin(), header.end());
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

struct Unit {
    uint16_t pid;
    Bytes payload;
    std::optional<uint64_t> pts;
};

// PAT → PMT on 0x1000 → audio (type 0x0F) on 0x100 and metadata (type 0x15) on `metadataPids`;
// then, when `firstAudio` is given, an audio PES with that time; then each unit as one PES packet,
// audio packets between its pieces.
Bytes stream(const std::vector<uint16_t>& metadataPids, const std::vector<Unit>& units,
             std::optional<uint64_t> firstAudio = std::nullopt) {
    Bytes out;
    auto add = [&out](const Bytes& p) { out.insert(out.end(), p.begin(), p.end()); };
    add(packet(0, true, section(0x00, {0x00, 0x01, 0xF0, 0x00}), 0));
    Bytes map{0xE1, 0x00, 0xF0, 0x00, 0x0F, 0xE1, 0x00, 0xF0, 0x00};
    for (uint16_t pid : metadataPids)
        map.insert(map.end(), {0x15, static_cast<uint8_t>(0xE0 | (pid >> 8)),
                               static_cast<uint8_t>(pid & 0xFF), 0xF0, 0x00});
    // The table has to fit one packet: 22 bytes plus 5 for each metadata PID, so at most 32 PIDs.
    add(packet(0x1000, true, section(0x02, map), 0));
    uint8_t counter = 0;
    if (firstAudio) add(packet(0x100, true, pes(0xC0, Bytes(100, 0xAA), firstAudio), counter++));
    for (const auto& [pid, payload, pts] : units) {
        const Bytes p = pes(0xBD, payload, pts);
        for (size_t i = 0; i < p.size(); i += 184) {
            // This filler never sets the unit start, so it carries no PES header and no time;
            // without `firstAudio` the stream has no audio time at all.
            add(packet(0x100, false, Bytes(184, 0xAA), counter));
            add(packet(pid, i == 0, Bytes(p.begin() + i, p.begin() + std::min(p.size(), i + 184)),
                       counter++));
        }
    }
    return out;
}

Bytes stream(const std::vector<Bytes>& metadataPayloads) {
    std::vector<Unit> units;
    for (const Bytes& payload : metadataPayloads) units.push_back({0x101, payload, std::nullopt});
    return stream({0x101}, units);
}

// Runs one extractor over the whole stream and joins what the calls return. No closing call
// follows, so even the last tag has to come out of feed() itself. `piece` must be above zero, or
// the loop would not advance.
std::vector<TsId3Extractor::TimedTag> extractTimed(const Bytes& ts, size_t piece) {
    TsId3Extractor extractor;
    std::vector<TsId3Extractor::TimedTag> tags;
    for (size_t i = 0; i < ts.size(); i += piece) {
        auto found = extractor.feed(ts.data() + i, std::min(piece, ts.size() - i));
        for (auto& tag : found) tags.push_back(std::move(tag));
    }
    return tags;
}

std::vector<Bytes> extract(const Bytes& ts, size_t piece) {
    std::vector<Bytes> tags;
    for (auto& timed : extractTimed(ts, piece)) tags.push_back(std::move(timed.tag));
    return tags;
}

}  // namespace

// Pieces of 1 byte split every header and pieces of 100 cut across packets, yet the result must
// equal that of whole packets and of one single call.
TEST(TsId3Extractor, FindsTagsOfTheMetadataStreamInOrder) {
    const Bytes small = id3(20, 'a');
    const Bytes large = id3(500, 'b');  // spans three packets
    const Bytes notId3(40, 'x');
    const Bytes ts = stream({small, notId3, large});
    for (size_t piece : {size_t{1}, size_t{100}, size_t{188}, ts.size()})
        EXPECT_EQ(extract(ts, piece), (std::vector<Bytes>{small, large})) << piece;
}

TEST(TsId3Extractor, IgnoresEverythingWithoutProgramTables) {
    Bytes ts = stream({id3(20, 'a')});
    ts.erase(ts.begin(), ts.begin() + 2 * 188);  // no PAT, no PMT
    EXPECT_TRUE(extract(ts, ts.size()).empty());
}

TEST(TsId3Extractor, SkipsATagLargerThanTheBoundAndFindsTheNextOne) {
    const Bytes before = id3(20, 'a');
    // With its header this tag is ten bytes over the bound, while `atTheBound` meets it exactly.
    const Bytes tooLarge = id3(TsId3Extractor::maxTagBytes, 'b');
    const Bytes muchTooLarge = id3(2 * TsId3Extractor::maxTagBytes, 'e');  // never buffered whole
    const Bytes atTheBound = id3(TsId3Extractor::maxTagBytes - 10, 'c');
    const Bytes after = id3(30, 'd');
    const Bytes ts = stream({before, tooLarge, atTheBound, muchTooLarge, after, before});
    // 4096 is no multiple of 188, so packets are split too. `before` is expected twice: equal tags
    // are not merged.
    EXPECT_EQ(extract(ts, 4096), (std::vector<Bytes>{before, atTheBound, after, before}));
}

TEST(TsId3Extractor, FollowsOnlyTheMostRecentlyAnnouncedMetadataStreams) {
    std::vector<uint16_t> pids;
    std::vector<Unit> tags;
    for (uint16_t pid = 0x101; pid < 0x101 + 3 * TsId3Extractor::maxMetadataStreams; ++pid) {
        pids.push_back(pid);
        tags.push_back({pid, id3(20, static_cast<char>('a' + pid - 0x101)), std::nullopt});
    }
    const std::vector<Bytes> found = extract(stream(pids, tags), 188);
    std::vector<Bytes> expected;
    // With n streams followed, 3n are announced in one table and each sends one tag, so only tags
    // 2n to 3n - 1 are expected. The fill letter tells them apart.
    for (size_t k = tags.size() - TsId3Extractor::maxMetadataStreams; k < tags.size(); ++k)
        expected.push_back(tags[k].payload);
    EXPECT_EQ(found, expected);
}

// Each tag is timed by its own PES header, so a tag skipped for its size takes no time with it.
TEST(TsId3Extractor, EachTagCarriesItsOwnTime) {
    constexpr uint64_t second = 90000;
    constexpr uint64_t wrap = uint64_t{1} << 33;
    const Bytes first = id3(20, 'a');
    const Bytes tooLarge = id3(TsId3Extractor::maxTagBytes, 'b');
    const Bytes next = id3(20, 'c');
    const Bytes untimed = id3(20, 'd');
    const Bytes early = id3(20, 'e');
    struct Case {
        const char* what;
        uint64_t audio;
    };
    for (const Case& c : {Case{"mid-range", 10 * second}, Case{"across the wrap", wrap - second}}) {
        // In the second case the audio starts at 2^33 - 90000, so a tag four seconds later holds
        // 270000. The offset must still come out as 360000 ticks, which is 4'000'000'000 ns.
        const auto at = [&c](uint64_t ticks) { return (c.audio + ticks) % wrap; };
        // The early tag lies half a second before the audio; adding the wrap first keeps the
        // unsigned subtraction from going below zero.
        const Bytes ts = stream({0x101},
                                {{0x101, first, at(0)},
                                 {0x101, tooLarge, at(2 * second)},
                                 {0x101, next, at(4 * second)},
                                 {0x101, untimed, std::nullopt},
                                 {0x101, early, (c.audio + wrap - second / 2) % wrap}},
                                c.audio);
        for (size_t piece : {size_t{188}, size_t{4096}, ts.size()}) {
            const auto tags = extractTimed(ts, piece);
            // Four of the five tags are left, as the one over the bound is dropped. If its time
            // were carried on, `next` would show two seconds instead of four.
            ASSERT_EQ(tags.size(), size_t{4}) << c.what << " " << piece;
            EXPECT_EQ(tags[0].tag, first);
            EXPECT_EQ(tags[0].offsetNs, std::optional<int64_t>(0)) << c.what;
            EXPECT_EQ(tags[1].tag, next);
            EXPECT_EQ(tags[1].offsetNs, std::optional<int64_t>(4'000'000'000)) << c.what;
            EXPECT_EQ(tags[2].tag, untimed);
            EXPECT_EQ(tags[2].offsetNs, std::nullopt) << c.what;
            EXPECT_EQ(tags[3].tag, early);
            EXPECT_EQ(tags[3].offsetNs, std::optional<int64_t>(-500'000'000)) << c.what;
        }
    }
}

// Before any audio or video has started there is nothing to time a tag by.
TEST(TsId3Extractor, LeavesTagsUntimedUntilTheFirstAudio) {
    // The tag does have a time of its own, 90000; what is missing is an audio start to measure it
    // from.
    const Bytes tag = id3(20, 'a');
    const auto tags = extractTimed(stream({0x101}, {{0x101, tag, 90000}}), 188);
    ASSERT_EQ(tags.size(), size_t{1});
    EXPECT_EQ(tags[0].tag, tag);
    EXPECT_EQ(tags[0].offsetNs, std::nullopt);
}
