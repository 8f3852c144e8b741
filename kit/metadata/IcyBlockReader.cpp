/*
 * Separates metadata text from the audio of a stream that arrives in pieces of any size. A
 * three-phase state machine keeps its counters and the partial block between calls, so a block
 * split over several pieces is joined before it is decoded. Positions are known only by counting,
 * so the bytes must be fed from the start of the audio, in order and without gaps.
 */
#include "kit/metadata/IcyBlockReader.h"

#include <algorithm>

#include "kit/base/Text.h"

namespace tolvane {

namespace {

// 0x80 to 0x9F in Windows-1252; the five unassigned bytes keep their C1 code points.
constexpr uint16_t windows1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                          0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                          0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                          0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

std::string IcyBlockReader::decode(std::string_view bytes) {
    while (!bytes.empty() && bytes.back() == '\0') bytes.remove_suffix(1);
    if (text::isValidUTF8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        // Outside 0x80 to 0x9F the byte equals its code point: 0xE9 stays U+00E9, while 0x80
        // becomes U+20AC.
        text::appendCodePoint(out, c >= 0x80 && c <= 0x9F ? windows1252High[c - 0x80] : c);
    }
    return out;
}

std::vector<std::string> IcyBlockReader::feed(const uint8_t* data, size_t size) {
    std::vector<std::string> blocks;
    // With an interval of zero the stream is treated as having no metadata. Otherwise its very
    // first byte would be taken for a length.
    if (interval_ == 0) return blocks;
    size_t i = 0;
    while (i < size) {
        switch (phase_) {
            case Phase::audio: {
                const size_t skip = std::min(audioLeft_, size - i);
                i += skip;
                audioLeft_ -= skip;
                if (audioLeft_ == 0) phase_ = Phase::length;
                break;
            }
            case Phase::length:
                // A length byte of 3 announces 48 bytes, and 255 the maximum of 4080. Zero means
                // no text, so audio follows at once.
                textLeft_ = size_t{data[i++]} * 16;
                block_.clear();
                if (textLeft_ == 0) {
                    phase_ = Phase::audio;
                    audioLeft_ = interval_;
                } else {
                    phase_ = Phase::text;
                }
                break;
            case Phase::text: {
                const size_t take = std::min(textLeft_, size - i);
                block_.append(reinterpret_cast<const char*>(data + i), take);
                i += take;
                textLeft_ -= take;
                if (textLeft_ == 0) {
                    // Decoding waits for the whole block, since a piece may end inside a
                    // multi-byte character and fail the UTF-8 check.
                    std::string text = decode(block_);
                    if (text.find("StreamTitle='") != std::string::npos) blocks.push_back(std::move(text));
                    block_.clear();
                    phase_ = Phase::audio;
                    audioLeft_ = interval_;
                }
                break;
            }
        }
    }
    return blocks;
}

}  // namespace tolvane
