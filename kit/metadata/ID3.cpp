/*
 * Reads the text frames of an ID3 version 2 tag from a byte buffer and makes a song of them. The
 * frame headers are walked in order; the payload of a frame whose name starts with T is split at
 * its terminators, and each part is decoded to trimmed UTF-8. Undecodable text becomes empty,
 * while a header that does not fit ends the walk and keeps the frames read so far. Nothing is
 * stored between calls.
 */
#include "kit/metadata/ID3.h"

#include <algorithm>
#include <utility>

#include "kit/base/Text.h"
#include "kit/metadata/SongParser.h"

namespace tolvane::ID3 {

namespace {

// There is no bounds check, so the caller must make sure that at + count lies within b. A count
// above 4 would shift the first bytes out.
uint32_t bigEndian(Bytes b, size_t at, size_t count) {
    uint32_t v = 0;
    for (size_t k = 0; k < count; ++k) v = (v << 8) | b[at + k];
    return v;
}

// Each byte carries seven bits, so 00 00 02 01 gives 2 * 128 + 1 = 257. The caller must make sure
// that four bytes are there.
uint32_t syncsafe(Bytes b, size_t at) {
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) v = (v << 7) | (b[at + k] & 0x7F);
    return v;
}

bool isUTF16(uint8_t encoding) {
    return encoding == 1 || encoding == 2;
}

std::string decodeUTF16(Bytes b, bool bigEndianOrder) {
    std::string out;
    out.reserve(b.size());
    // An odd last byte is ignored. A surrogate without its partner makes the whole text empty, not
    // just that character.
    for (size_t i = 0; i + 1 < b.size(); i += 2) {
        const auto unit = [&](size_t at) -> char32_t {
            return bigEndianOrder ? (char32_t(b[at]) << 8 | b[at + 1]) : (char32_t(b[at + 1]) << 8 | b[at]);
        };
        char32_t cp = unit(i);
        if (cp >= 0xDC00 && cp <= 0xDFFF) return {};
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 3 >= b.size()) return {};
            const char32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return {};
            // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        text::appendCodePoint(out, cp);
    }
    return out;
}

// Maps the three-character names of version 2.2 to the later four-character ones.
std::string frameName(Bytes id, uint8_t version) {
    const std::string_view name(reinterpret_cast<const char*>(id.data()), id.size());
    if (version == 2) {
        static constexpr std::pair<std::string_view, std::string_view> renames[] = {
            {"TT2", "TIT2"}, {"TP1", "TPE1"}, {"TAL", "TALB"}, {"TXX", "TXXX"}};
        for (const auto& [from, to] : renames)
            if (name == from) return std::string(to);
    }
    return std::string(name);
}

}  // namespace

std::string decodeText(Bytes bytes, uint8_t encoding) {
    std::string decoded;
    if (encoding == 0) {
        decoded.reserve(bytes.size() * 2);
        // Encoding 0 is Latin-1, where each byte is its own code point. It takes at most two bytes
        // in UTF-8, hence the reserved size.
        for (const uint8_t b : bytes) text::appendCodePoint(decoded, b);
    } else if (encoding == 1) {
        // Without a byte-order mark the text is read big-endian, like encoding 2.
        if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
            decoded = decodeUTF16(bytes.subspan(2), false);
        else if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
            decoded = decodeUTF16(bytes.subspan(2), true);
        else
            decoded = decodeUTF16(bytes, true);
    } else if (encoding == 2) {
        decoded = decodeUTF16(bytes, true);
    } else {
        // Encoding 3 and unknown encodings both end up here and must be valid UTF-8.
        decoded.assign(bytes.begin(), bytes.end());
        if (!text::isValidUTF8(decoded)) return {};
    }
    return std::string(text::trimmedView(
        decoded, [](char32_t c) { return c == 0xFEFF || text::isWhitespace(c) || text::isLineBreak(c); }));
}

std::vector<std::string> frameValues(Bytes payload) {
    if (payload.empty()) return {};
    const uint8_t encoding = payload[0];
    const Bytes body = payload.subspan(1);

    std::vector<Bytes> raw;
    size_t start = 0;
    if (isUTF16(encoding)) {
        size_t i = 0;
        // Stepping by whole units matters: big-endian 01 00 00 41 holds two zero bytes in a row
        // across two characters, which is no terminator.
        for (; i + 1 < body.size(); i += 2) {
            if (body[i] == 0 && body[i + 1] == 0) {
                raw.push_back(body.subspan(start, i - start));
                start = i + 2;
            }
        }
        raw.push_back(body.subspan(start, i - start));  // a lone last byte is dropped
    } else {
        for (size_t i = 0; i < body.size(); ++i) {
            if (body[i] == 0) {
                raw.push_back(body.subspan(start, i - start));
                start = i + 1;
            }
        }
        raw.push_back(body.subspan(start));
    }

    std::vector<std::string> values;
    for (const Bytes r : raw) {
        std::string v = decodeText(r, encoding);
        // Empty parts, such as the one behind a final terminator, are dropped unless the payload
        // has only one part. A TXXX frame with an empty description is thus left with one value,
        // which frames stores under plain TXXX.
        if (!v.empty() || raw.size() == 1) values.push_back(std::move(v));
    }
    return values;
}

std::map<std::string, std::string> frames(Bytes data) {
    std::map<std::string, std::string> result;
    if (data.size() <= 9 || data[0] != 'I' || data[1] != 'D' || data[2] != '3') return result;

    const uint8_t version = data[3];
    const uint8_t flags = data[5];
    // 64-bit offsets: sizes up to 2^32 added to positions never wrap.
    const uint64_t tagEnd = std::min<uint64_t>(10 + uint64_t(syncsafe(data, 6)), data.size());

    const bool v22 = version == 2;
    const uint64_t headerSize = v22 ? 6 : 10;
    const size_t idSize = v22 ? 3 : 4;

    uint64_t pos = 10;
    if ((flags & 0x40) && version >= 3 && tagEnd >= 14) {
        // Version 2.4 counts the size field in the extended header's size, while 2.3 leaves out
        // those four bytes. A 2.3 size of 6 gives 10, so the frames start at 20.
        const uint64_t extended = version == 4 ? syncsafe(data, 10) : uint64_t(bigEndian(data, 10, 4)) + 4;
        // With a size this small only the four-byte size field is skipped.
        pos = extended < 5 ? 14 : 10 + extended;
    }

    while (pos + headerSize <= tagEnd) {
        const Bytes id = data.subspan(pos, idSize);
        // Zero padding behind the last frame fails this test too, so this is also an ordinary way
        // to finish.
        for (const uint8_t c : id)
            if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return result;

        uint64_t size;
        if (v22)
            size = bigEndian(data, pos + 3, 3);
        else if (version == 3)
            size = bigEndian(data, pos + 4, 4);
        else
            size = syncsafe(data, pos + 4);
        if (size == 0) break;

        const uint64_t payloadStart = pos + headerSize;
        // A frame reaching past the end is not read in part. Together with the header check in the
        // loop condition, this keeps the reads within data.
        if (payloadStart + size > tagEnd) break;
        const Bytes payload = data.subspan(payloadStart, size);

        const std::string name = frameName(id, version);
        if (name.starts_with('T')) {
            auto values = frameValues(payload);
            if (name == "TXXX" && values.size() >= 2) {
                result.insert_or_assign("TXXX:" + values[0], std::move(values[1]));
            } else {
                for (auto& v : values) {
                    // Only the first non-empty value of a frame counts. A later frame of the same
                    // name replaces it, but one without text leaves it alone.
                    if (v.empty()) continue;
                    result.insert_or_assign(name, std::move(v));
                    break;
                }
            }
        }
        pos = payloadStart + size;
    }
    return result;
}

std::optional<Song> song(Bytes data, std::optional<std::string_view> stationName) {
    const auto all = frames(data);
    std::optional<std::string_view> artist;
    std::optional<std::string_view> title;
    // The artist and title are views into the map's strings, so the map must stay alive until make
    // returns.
    if (const auto it = all.find("TPE1"); it != all.end()) artist = it->second;
    for (const char* name : {"TIT2", "TXXX:title", "TXXX:TITLE"}) {
        if (const auto it = all.find(name); it != all.end()) {
            title = it->second;
            break;
        }
    }
    return SongParser::make(artist, title, stationName);
}

}  // namespace tolvane::ID3
