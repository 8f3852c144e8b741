#include "kit/metadata/TsId3Extractor.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tolvane;

namespace {

using Bytes = std::vector<uint8_t>;

// One 188-byte packet; payloads shorter than 184 bytes are padded by adaptation-field stuffing.
Bytes packet(uint16_t pid, bool unitStart, const Bytes& payload, uint8_t counter) {
    Bytes p{0x47, static_cast<uint8_t>((unitStart ? 0x40 : 0) | (pid >> 8)),
            static_cast<uint8_t>(pid & 0xFF)};
    const size_t stuffing = 184 - payload.size();
    if (stuffing == 0) {
        p.push_back(static_cast<uint8_t>(0x10 | (counter & 0xF)));
    } else {
        p.push_back(static_cast<uint8_t>(0x30 | (counter & 0xF)));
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
Bytes pes(const Bytes& payload) {
    const size_t length = 3 + payload.size() > 0xFFFF ? 0 : 3 + payload.size();
    Bytes p{0,    0,    1,   0xBD, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF),
            0x80, 0x00, 0x00};
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

// PAT → PMT on 0x1000 → audio (type 0x0F) on 0x100 and metadata (type 0x15) on `metadataPids`;
// then each (pid, payload) as one PES packet, audio packets between its pieces.
Bytes stream(const std::vector<uint16_t>& metadataPids, const std::vector<std::pair<uint16_t, Bytes>>& tags) {
    Bytes out;
    auto add = [&out](const Bytes& p) { out.insert(out.end(), p.begin(), p.end()); };
    add(packet(0, true, section(0x00, {0x00, 0x01, 0xF0, 0x00}), 0));
    Bytes map{0xE1, 0x00, 0xF0, 0x00, 0x0F, 0xE1, 0x00, 0xF0, 0x00};
    for (uint16_t pid : metadataPids)
        map.insert(map.end(), {0x15, static_cast<uint8_t>(0xE0 | (pid >> 8)),
                               static_cast<uint8_t>(pid & 0xFF), 0xF0, 0x00});
    add(packet(0x1000, true, section(0x02, map), 0));
    uint8_t counter = 0;
    for (const auto& [pid, payload] : tags) {
        const Bytes p = pes(payload);
        for (size_t i = 0; i < p.size(); i += 184) {
            add(packet(0x100, true, Bytes(184, 0xAA), counter));
            add(packet(pid, i == 0, Bytes(p.begin() + i, p.begin() + std::min(p.size(), i + 184)),
                       counter++));
        }
    }
    return out;
}

Bytes stream(const std::vector<Bytes>& metadataPayloads) {
    std::vector<std::pair<uint16_t, Bytes>> tags;
    for (const Bytes& payload : metadataPayloads) tags.emplace_back(0x101, payload);
    return stream({0x101}, tags);
}

std::vector<Bytes> extract(const Bytes& ts, size_t piece) {
    TsId3Extractor extractor;
    std::vector<Bytes> tags;
    for (size_t i = 0; i < ts.size(); i += piece) {
        auto found = extractor.feed(ts.data() + i, std::min(piece, ts.size() - i));
        tags.insert(tags.end(), found.begin(), found.end());
    }
    return tags;
}

}  // namespace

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
    const Bytes tooLarge = id3(TsId3Extractor::maxTagBytes, 'b');
    const Bytes muchTooLarge = id3(2 * TsId3Extractor::maxTagBytes, 'e');  // never buffered whole
    const Bytes atTheBound = id3(TsId3Extractor::maxTagBytes - 10, 'c');
    const Bytes after = id3(30, 'd');
    const Bytes ts = stream({before, tooLarge, atTheBound, muchTooLarge, after, before});
    EXPECT_EQ(extract(ts, 4096), (std::vector<Bytes>{before, atTheBound, after, before}));
}

TEST(TsId3Extractor, FollowsOnlyTheMostRecentlyAnnouncedMetadataStreams) {
    std::vector<uint16_t> pids;
    std::vector<std::pair<uint16_t, Bytes>> tags;
    for (uint16_t pid = 0x101; pid < 0x101 + 3 * TsId3Extractor::maxMetadataStreams; ++pid) {
        pids.push_back(pid);
        tags.emplace_back(pid, id3(20, static_cast<char>('a' + pid - 0x101)));
    }
    const std::vector<Bytes> found = extract(stream(pids, tags), 188);
    std::vector<Bytes> expected;
    for (size_t k = tags.size() - TsId3Extractor::maxMetadataStreams; k < tags.size(); ++k)
        expected.push_back(tags[k].second);
    EXPECT_EQ(found, expected);
}
