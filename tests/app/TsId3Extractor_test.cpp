/*
 * Builds a small MPEG transport stream byte by byte and checks which ID3 tags the extractor finds
 * in it. The helpers nest: a tag is wrapped in a PES packet, which is cut into 188-byte transport
 * packets behind the program tables. The stream is then fed in pieces of different sizes, which
 * must not change the result. A second test removes the tables and expects nothing.
 */
#include <QtTest>

#include "platform/media/TsId3Extractor.h"

using namespace tolvane;

namespace {

using Bytes = std::vector<uint8_t>;

// One 188-byte packet; payloads shorter than 184 bytes are padded by adaptation-field stuffing.
Bytes packet(uint16_t pid, bool unitStart, const Bytes& payload, uint8_t counter) {
    Bytes p{0x47, static_cast<uint8_t>((unitStart ? 0x40 : 0) | (pid >> 8)),
            static_cast<uint8_t>(pid & 0xFF)};
    // The payload must not exceed 184 bytes, or this unsigned subtraction wraps around.
    const size_t stuffing = 184 - payload.size();
    if (stuffing == 0) {
        p.push_back(static_cast<uint8_t>(0x10 | (counter & 0xF)));
    } else {
        p.push_back(static_cast<uint8_t>(0x30 | (counter & 0xF)));
        // The length byte does not count itself. A payload of 39 bytes needs 145 bytes of
        // stuffing: length 144, one flags byte and 143 times 0xFF. With a stuffing of 1, the
        // length byte 0 is all there is.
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
    // Counts what follows the length field: 5 header bytes, the body and 4 CRC bytes. The PAT body
    // of 4 bytes gives 13.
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
    // The size leaves out the 10-byte header and carries 7 bits per byte: 500 becomes 3 and 116,
    // as 3 × 128 + 116 = 500. Two bytes are filled in, so `frameBytes` must stay below 16384.
    Bytes tag{'I',
              'D',
              '3',
              4,
              0,
              0,
              0,
              0,
              static_cast<uint8_t>(frameBytes >> 7),
              static_cast<uint8_t>(frameBytes & 0x7F)};
    tag.insert(tag.end(), frameBytes, static_cast<uint8_t>(fill));
    return tag;
}

Bytes pes(const Bytes& payload) {
    // The 3 counts the header bytes that stand after the length field.
    const size_t length = 3 + payload.size();
    Bytes p{0,    0,    1,   0xBD, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF),
            0x80, 0x00, 0x00};
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

// PAT → PMT on 0x1000 → metadata (type 0x15) on 0x101 and audio (type 0x0F) on 0x100.
Bytes stream(const std::vector<Bytes>& metadataPayloads) {
    Bytes out;
    auto add = [&out](const Bytes& p) { out.insert(out.end(), p.begin(), p.end()); };
    add(packet(0, true, section(0x00, {0x00, 0x01, 0xF0, 0x00}), 0));
    // The PAT above names PID 0x1000 for this table. PIDs are 13 bits with three set bits in
    // front, so 0xE1, 0x01 means 0x101.
    add(packet(
        0x1000, true,
        section(0x02, {0xE1, 0x00, 0xF0, 0x00, 0x0F, 0xE1, 0x00, 0xF0, 0x00, 0x15, 0xE1, 0x01, 0xF0, 0x00}),
        0));
    uint8_t counter = 0;
    for (const auto& payload : metadataPayloads) {
        const Bytes p = pes(payload);
        // Only the first piece carries the unit-start flag. The 500-byte tag makes a PES packet of
        // 519 bytes, cut into 184 + 184 + 151.
        for (size_t i = 0; i < p.size(); i += 184) {
            add(packet(0x100, true, Bytes(184, 0xAA), counter));  // audio between the pieces
            add(packet(0x101, i == 0, Bytes(p.begin() + i, p.begin() + std::min(p.size(), i + 184)),
                       counter++));
        }
    }
    return out;
}

}  // namespace

class TsId3ExtractorTest : public QObject {
    Q_OBJECT

private slots:
    void findsTagsOfTheMetadataStreamInOrder() {
        const Bytes small = id3(20, 'a');
        const Bytes large = id3(500, 'b');  // spans three packets
        const Bytes notId3(40, 'x');
        const Bytes ts = stream({small, notId3, large});
        // Pieces of 1 and 100 bytes split packets at odd places, so the extractor has to keep its
        // state between calls.
        for (size_t piece : {size_t{1}, size_t{100}, size_t{188}, ts.size()}) {
            TsId3Extractor extractor;
            std::vector<Bytes> tags;
            for (size_t i = 0; i < ts.size(); i += piece) {
                auto found = extractor.feed(ts.data() + i, std::min(piece, ts.size() - i));
                tags.insert(tags.end(), found.begin(), found.end());
            }
            // The payload without an ID3 header is dropped. Nothing follows the large tag and
            // there is no final flush, so it must be reported as soon as its own last packet is
            // in.
            QCOMPARE(tags.size(), size_t{2});
            QVERIFY(tags[0] == small);
            QVERIFY(tags[1] == large);
        }
    }

    void ignoresEverythingWithoutProgramTables() {
        Bytes ts = stream({id3(20, 'a')});
        // The tag itself stays intact, so an empty result shows that the metadata PID is learned
        // from the tables and not guessed from the content.
        ts.erase(ts.begin(), ts.begin() + 2 * 188);  // no PAT, no PMT
        TsId3Extractor extractor;
        QVERIFY(extractor.feed(ts.data(), ts.size()).empty());
    }
};

QTEST_GUILESS_MAIN(TsId3ExtractorTest)
#include "TsId3Extractor_test.moc"
