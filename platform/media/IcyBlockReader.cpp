/*
 * Separates the text blocks from the audio in an ICY stream and returns them as UTF-8. feed()
 * steps through audio, a length byte and text, then back to audio; the phase and the bytes still
 * due are members, so the data may be cut at any point between calls. Each finished block passes
 * through decode().
 */
#include "IcyBlockReader.h"

#include <algorithm>

namespace tolvane {

namespace {

// Besides the lead and continuation bits this checks the decoded value, which refuses overlong
// forms (E0 80 80 gives 0, below 0x800), surrogates and anything above 0x10FFFF. Two-byte
// overlongs cannot start, as C0 and C1 are no lead bytes here.
bool isValidUTF8(std::string_view s) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length;
        uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text makes the whole text invalid.
        if (i + length > n) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// Three bytes are the most it writes, enough for this file's callers, whose highest code point is
// 0x2122. 0x20AC becomes E2 82 AC.
void appendUTF8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// 0x80 to 0x9F in Windows-1252; the five unassigned bytes keep their C1 code points.
constexpr uint16_t kWindows1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

// Blocks are padded with zero bytes to a multiple of 16, so those go first. One invalid sequence
// makes the whole text count as Windows-1252: a lone E9 at the end becomes C3 A9.
std::string IcyBlockReader::decode(std::string_view bytes) {
    while (!bytes.empty() && bytes.back() == '\0') bytes.remove_suffix(1);
    if (isValidUTF8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80 && c <= 0x9F)
            appendUTF8(out, kWindows1252High[c - 0x80]);
        else
            appendUTF8(out, c);
    }
    return out;
}

// An interval of 0 means no blocks are expected, and the data is ignored. Otherwise a call returns
// the blocks completed in it, none or several; an unfinished one waits in block_.
std::vector<std::string> IcyBlockReader::feed(const uint8_t* data, size_t size) {
    std::vector<std::string> blocks;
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
                // The byte counts units of 16: 2 announces 32 bytes of text, 255 the maximum of
                // 4080, and 0 goes straight back to audio without a block.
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
                    std::string text = decode(block_);
                    if (!text.empty()) blocks.push_back(std::move(text));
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
