/*
 * Reads just enough of an image file to learn its dimensions and estimate the memory that decoding
 * would take, without decoding a pixel. readImageHeader picks a reader by the leading bytes, and
 * the reader gives nothing when it cannot establish a size. The resulting header then goes to
 * withinLimits, which holds every picture in it against the limits and gets the memory figure from
 * decodingBytes.
 */
#include "kit/image/ImageHeader.h"

#include <algorithm>
#include <limits>

namespace tolvane {

namespace {

// Bounds-checked reads from the file; a read past its end gives none.
class Bytes {
public:
    explicit Bytes(std::string_view data) : data_(data) {}

    size_t size() const { return data_.size(); }
    // Compares `count` with the bytes left instead of adding it to `offset`, as the sum could wrap
    // around. In 10 bytes, has(8, 2) is true and has(8, 3) is false.
    bool has(size_t offset, size_t count) const {
        return offset <= data_.size() && count <= data_.size() - offset;
    }
    std::optional<uint32_t> u8(size_t at) const {
        if (!has(at, 1)) return std::nullopt;
        return static_cast<uint8_t>(data_[at]);
    }
    std::optional<uint32_t> be16(size_t at) const { return read(at, 2, false); }
    std::optional<uint32_t> be32(size_t at) const { return read(at, 4, false); }
    std::optional<uint32_t> le16(size_t at) const { return read(at, 2, true); }
    std::optional<uint32_t> le24(size_t at) const { return read(at, 3, true); }
    std::optional<uint32_t> le32(size_t at) const { return read(at, 4, true); }
    bool startsWith(size_t at, std::string_view text) const {
        return has(at, text.size()) && data_.substr(at, text.size()) == text;
    }
    std::string_view from(size_t at) const {
        return at <= data_.size() ? data_.substr(at) : std::string_view();
    }

private:
    // Shifts bytes in from the most significant down, so little-endian values are walked from
    // their last byte. The bytes 34 12 give 0x1234 through le16 and 0x3412 through be16. The
    // uint8_t cast keeps a signed char such as 0xFF from spreading ones over the upper bits.
    std::optional<uint32_t> read(size_t at, size_t count, bool littleEndian) const {
        if (!has(at, count)) return std::nullopt;
        uint32_t value = 0;
        for (size_t i = 0; i < count; ++i) {
            const uint32_t byte = static_cast<uint8_t>(data_[at + (littleEndian ? count - 1 - i : i)]);
            value = (value << 8) | byte;
        }
        return value;
    }

    std::string_view data_;
};

constexpr std::string_view pngSignature("\x89PNG\r\n\x1a\n", 8);

using Picture = ImageHeader::Picture;

// Rounds up, for a >= 0 and b > 0: ceilDiv(17, 8) is 24 / 8 = 3.
int64_t ceilDiv(int64_t a, int64_t b) {
    return (a + b - 1) / b;
}

std::optional<Picture> pngPicture(const Bytes& b) {
    // Eight signature bytes and a four-byte chunk length put the first chunk's type at 12 and its
    // data at 16: width, height, then bit depth.
    if (!b.startsWith(0, pngSignature) || !b.startsWith(12, "IHDR")) return std::nullopt;
    const auto width = b.be32(16), height = b.be32(20), depth = b.u8(24);
    if (!width || !height || !depth || *width == 0 || *height == 0) return std::nullopt;
    // Sixteen-bit samples are decoded to sixteen-bit pixels.
    return Picture{.width = *width, .height = *height, .bytesPerPixel = *depth == 16 ? 8 : 4};
}

// C4, C8 and CC fall inside the range but are no frame headers: Huffman tables, a reserved marker
// and arithmetic coding conditions.
bool isStartOfFrame(uint32_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks the markers from segment to segment, taking the size from the first frame header and
// counting scans up to the end marker or the end of the data. A file cut off inside a scan still
// yields its picture.
std::optional<Picture> jpegPicture(const Bytes& b) {
    if (!b.startsWith(0, "\xFF\xD8")) return std::nullopt;
    std::optional<Picture> picture;
    struct Component {
        int64_t h, v;
    };
    std::vector<Component> components;
    bool progressive = false;
    int64_t scans = 0;
    size_t at = 2;
    while (at < b.size()) {
        if (*b.u8(at) != 0xFF) return std::nullopt;
        while (b.u8(at) == 0xFFu) ++at;  // fill bytes
        const auto marker = b.u8(at);
        if (!marker) break;
        ++at;
        if (*marker == 0xD9) break;  // end of image
        // These markers stand alone with no length after them; reading one would take unrelated
        // bytes for a segment size.
        if (*marker == 0x01 || (*marker >= 0xD0 && *marker <= 0xD8)) continue;
        const auto length = b.be16(at);
        // The length counts its own two bytes, so less than 2 is malformed, and adding it to `at`
        // lands on the next marker.
        if (!length || *length < 2 || !b.has(at, *length)) return std::nullopt;
        if (isStartOfFrame(*marker) && !picture) {
            const auto height = b.be16(at + 3), width = b.be16(at + 5), count = b.u8(at + 7);
            if (!height || !width || !count || *height == 0 || *width == 0 || *count == 0)
                return std::nullopt;
            for (uint32_t i = 0; i < *count; ++i) {
                // Each component takes three bytes, the second holding its sampling factors: 0x21
                // means 2 across and 1 down. A factor of zero is raised to 1.
                const auto sampling = b.u8(at + 8 + 3 * i + 1);
                if (!sampling) return std::nullopt;
                components.push_back(
                    {std::max<int64_t>(1, *sampling >> 4), std::max<int64_t>(1, *sampling & 15)});
            }
            progressive = *marker == 0xC2 || *marker == 0xC6 || *marker == 0xCA || *marker == 0xCE;
            picture = Picture{.width = *width, .height = *height, .bytesPerPixel = *count == 1 ? 1 : 4};
        }
        at += *length;
        if (*marker != 0xDA) continue;
        // A scan: its coded data runs to the next marker that is no stuffed byte or restart.
        ++scans;
        while (at + 1 < b.size()) {
            if (*b.u8(at) == 0xFF) {
                const uint32_t next = *b.u8(at + 1);
                if (next != 0x00 && next != 0xFF && !(next >= 0xD0 && next <= 0xD7)) break;
            }
            ++at;
        }
        // Going round again here would test the last byte as a marker and could refuse a picture
        // that is merely cut short.
        if (at + 1 >= b.size()) break;
    }
    if (!picture || scans == 0) return std::nullopt;
    picture->scalable = true;
    picture->scans = scans;
    // A picture coded in more than one scan is gathered whole, as coefficients of two bytes each,
    // before any of it is output.
    if (progressive || scans > 1) {
        int64_t hMax = 1, vMax = 1;
        for (const Component& c : components) hMax = std::max(hMax, c.h), vMax = std::max(vMax, c.v);
        for (const Component& c : components) {
            // Blocks are 8 by 8, and the added factor covers padding to whole groups of blocks.
            // For a width of 1000 with c.h and hMax both 2, that is 125 + 2 = 127 blocks across.
            const int64_t blocksAcross = ceilDiv(ceilDiv(picture->width * c.h, hMax), 8) + c.h;
            const int64_t blocksDown = ceilDiv(ceilDiv(picture->height * c.v, vMax), 8) + c.v;
            picture->fixedBytes += blocksAcross * blocksDown * 64 * 2;
        }
    }
    return picture;
}

std::optional<Picture> gifPicture(const Bytes& b) {
    if (!b.startsWith(0, "GIF87a") && !b.startsWith(0, "GIF89a")) return std::nullopt;
    const auto width = b.le16(6), height = b.le16(8), packed = b.u8(10);
    if (!width || !height || !packed) return std::nullopt;
    Picture picture{.width = *width, .height = *height, .bytesPerPixel = 4};
    size_t at = 13;
    // The top bit announces a colour table of three-byte entries, and the low three bits give its
    // size: 7 means 2 << 7 = 256 entries, so 768 bytes are skipped.
    if (*packed & 0x80) at += 3 * (size_t(2) << (*packed & 7));
    // The first frame may be larger than the screen it is drawn on; it is decoded whole.
    while (const auto block = b.u8(at)) {
        if (*block == 0x2C) {
            const auto frameWidth = b.le16(at + 5), frameHeight = b.le16(at + 7);
            if (!frameWidth || !frameHeight) return std::nullopt;
            // This comes on top of the screen's own pixels, which decodingBytes counts from width
            // and height. A 100 by 100 frame adds 40,000 bytes.
            picture.fixedBytes = int64_t(*frameWidth) * *frameHeight * 4;
            picture.width = std::max<int64_t>(picture.width, *frameWidth);
            picture.height = std::max<int64_t>(picture.height, *frameHeight);
            break;
        }
        if (*block != 0x21) break;
        // Skips the introducer and label, then length-prefixed sub-blocks up to the empty one that
        // ends them. Every step moves `at` forward, so truncated data ends both loops.
        at += 2;
        while (const auto length = b.u8(at)) {
            if (*length == 0) break;
            at += *length + 1;
        }
        ++at;
    }
    if (picture.width == 0 || picture.height == 0) return std::nullopt;
    return picture;
}

// A device-independent bitmap's header, as in a BMP file after its file header and in ICO entries,
// whose height counts the transparency mask's rows too.
std::optional<Picture> dibPicture(const Bytes& b, size_t at, bool withMask) {
    const auto headerSize = b.le32(at);
    if (!headerSize) return std::nullopt;
    int64_t width = 0, height = 0;
    if (*headerSize == 12) {
        const auto w = b.le16(at + 4), h = b.le16(at + 6);
        if (!w || !h) return std::nullopt;
        width = *w, height = *h;
    } else if (*headerSize >= 40) {
        const auto w = b.le32(at + 4), h = b.le32(at + 8);
        if (!w || !h) return std::nullopt;
        // The fields are signed here, unlike in the 12-byte header. Widening to 64 bits before the
        // negation lets even -2147483648 change sign without overflow.
        width = static_cast<int32_t>(*w), height = static_cast<int32_t>(*h);
        if (height < 0) height = -height;  // stored top-down
    } else {
        return std::nullopt;
    }
    // A 32 by 32 icon stores a height of 64. A stored height of 1 becomes 0 and is refused below.
    if (withMask) height /= 2;
    if (width <= 0 || height <= 0) return std::nullopt;
    return Picture{.width = width, .height = height, .bytesPerPixel = 4};
}

std::optional<ImageHeader> iconHeader(const Bytes& b) {
    const auto reserved = b.le16(0), type = b.le16(2), count = b.le16(4);
    if (!reserved || !type || !count || *reserved != 0 || (*type != 1 && *type != 2) || *count == 0)
        return std::nullopt;
    ImageHeader header{.format = *type == 1 ? ImageHeader::Format::ico : ImageHeader::Format::cur};
    for (uint32_t i = 0; i < *count; ++i) {
        const size_t entry = 6 + 16 * size_t(i);
        const auto size = b.le32(entry + 8), offset = b.le32(entry + 12);
        if (!size || !offset || !b.has(*offset, 4)) return std::nullopt;
        // The dimensions come from the embedded picture, not from the directory entry. One
        // unreadable picture refuses the whole icon.
        const Bytes data(b.from(*offset));
        const std::optional<Picture> picture =
            data.startsWith(0, pngSignature) ? pngPicture(data) : dibPicture(data, 0, true);
        if (!picture) return std::nullopt;
        header.pictures.push_back(*picture);
    }
    return header;
}

std::optional<Picture> webpPicture(const Bytes& b) {
    if (!b.startsWith(0, "RIFF") || !b.startsWith(8, "WEBP")) return std::nullopt;
    std::optional<uint32_t> width, height;
    if (b.startsWith(12, "VP8 ")) {
        if (!b.startsWith(23, "\x9D\x01\x2A")) return std::nullopt;
        width = b.le16(26), height = b.le16(28);
        // The size is 14 bits wide; the two bits above it are a scaling hint and must not count.
        if (width) *width &= 0x3FFF;
        if (height) *height &= 0x3FFF;
    } else if (b.startsWith(12, "VP8L")) {
        const auto bits = b.le32(21);
        if (b.u8(20) != 0x2Fu || !bits) return std::nullopt;
        // Both sizes are stored less one in 14 bits each, so 639 means 640 and zero cannot occur.
        width = (*bits & 0x3FFF) + 1, height = ((*bits >> 14) & 0x3FFF) + 1;
    } else if (b.startsWith(12, "VP8X")) {
        width = b.le24(24), height = b.le24(27);
        if (width) *width += 1;
        if (height) *height += 1;
    }
    if (!width || !height || *width == 0 || *height == 0) return std::nullopt;
    return Picture{.width = *width, .height = *height, .bytesPerPixel = 4};
}

}  // namespace

std::optional<ImageHeader> readImageHeader(std::string_view bytes) {
    const Bytes b(bytes);
    const auto one = [](ImageHeader::Format format,
                        std::optional<Picture> picture) -> std::optional<ImageHeader> {
        if (!picture) return std::nullopt;
        return ImageHeader{.format = format, .pictures = {*picture}};
    };
    if (b.startsWith(0, pngSignature)) return one(ImageHeader::Format::png, pngPicture(b));
    if (b.startsWith(0, "\xFF\xD8")) return one(ImageHeader::Format::jpeg, jpegPicture(b));
    if (b.startsWith(0, "GIF8")) return one(ImageHeader::Format::gif, gifPicture(b));
    if (b.startsWith(0, "BM")) return one(ImageHeader::Format::bmp, dibPicture(b, 14, false));
    if (b.startsWith(0, "RIFF")) return one(ImageHeader::Format::webp, webpPicture(b));
    // The length is spelled out because a literal starting with a zero byte would otherwise become
    // an empty view, which matches any file.
    if (b.startsWith(0, std::string_view("\0\0", 2))) return iconHeader(b);
    return std::nullopt;
}

int64_t decodingBytes(const ImageHeader::Picture& picture, int64_t side) {
    // Beyond any limit, and beyond where the product could overflow.
    constexpr int64_t huge = int64_t(1) << 24;
    if (picture.width > huge || picture.height > huge) return std::numeric_limits<int64_t>::max();
    int64_t width = picture.width, height = picture.height;
    if (picture.scalable && side > 0 && std::max(width, height) > side) {
        // Decoded at n/8 of its size, the smallest n that still covers the side asked for.
        const int64_t eighths = std::clamp<int64_t>(ceilDiv(8 * side, std::max(width, height)), 1, 8);
        width = ceilDiv(width * eighths, 8);
        height = ceilDiv(height * eighths, 8);
    }
    return width * height * picture.bytesPerPixel + picture.fixedBytes;
}

bool withinLimits(const ImageHeader& header, int64_t side, const ImageLimits& limits) {
    // all_of is true for an empty list, so a header without pictures has to be refused here.
    if (header.pictures.empty()) return false;
    return std::all_of(header.pictures.begin(), header.pictures.end(), [&](const ImageHeader::Picture& p) {
        // The side checks come first so that the product is formed only for sides already within
        // the limit.
        return p.width <= limits.side && p.height <= limits.side && p.width * p.height <= limits.pixels &&
               p.scans <= limits.scans && decodingBytes(p, side) <= limits.decodedBytes;
    });
}

}  // namespace tolvane
