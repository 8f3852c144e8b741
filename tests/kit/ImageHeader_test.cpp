/*
 * Builds small image files byte by byte and checks what readImageHeader reports and whether
 * withinLimits accepts it. The builders write just enough of each format for its size to be read,
 * so huge pictures cost the tests almost nothing. The first suite compares format, dimensions,
 * bytes per pixel and scans, or expects a refusal. The second passes the header on to withinLimits
 * with a target of 192, and the last test checks the byte count of decodingBytes directly.
 */
#include "kit/image/ImageHeader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace tolvane {
namespace {

using Format = ImageHeader::Format;

// Most significant byte first, as PNG and JPEG store numbers: 300 in two bytes is 01 2C. Bits
// above the requested bytes are dropped.
std::string be(uint32_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// Least significant byte first, as GIF, BMP, ICO and WebP store numbers: 300 in two bytes is 2C
// 01.
std::string le(uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// The signature and header of a PNG; no pixel data is needed to weigh it.
std::string png(uint32_t width, uint32_t height, int depth) {
    // The 13 is the length of the IHDR body: two sizes of 4 bytes, the depth and 4 more. The
    // checksum at the end is written as zero, so these cases pass only while the reader does not
    // verify it. The whole is 33 bytes.
    return std::string("\x89PNG\r\n\x1a\n", 8) + be(13, 4) + "IHDR" + be(width, 4) + be(height, 4) +
           static_cast<char>(depth) + std::string("\x06\x00\x00\x00", 4) + be(0, 4);
}

std::string segment(uint8_t marker, const std::string& body) {
    // A JPEG segment length counts its own two bytes but not the marker, hence the 2 added to the
    // body size.
    return std::string("\xFF", 1) + static_cast<char>(marker) + be(uint32_t(body.size() + 2), 2) + body;
}

// A JPEG frame of YCbCr 4:2:0 followed by `scans` scans, each with a little coded data that holds a
// stuffed 0xFF and a restart marker.
std::string jpeg(uint32_t width, uint32_t height, bool progressive, int scans,
                 const std::string& extra = {}) {
    // A JPEG frame stores the height before the width.
    std::string frame = std::string("\x08", 1) + be(height, 2) + be(width, 2) + "\x03";
    frame += std::string("\x01\x22\x00\x02\x11\x01\x03\x11\x01", 9);
    // The extra segments go in front of the frame, so the reader has to step over them to reach
    // the size.
    std::string out = std::string("\xFF\xD8", 2) + extra + segment(progressive ? 0xC2 : 0xC0, frame);
    // The coded data follows the segment and is not counted in its length, so a reader has to
    // search it for the next marker and pass over the stuffed 0xFF and the restart marker on the
    // way.
    for (int i = 0; i < scans; ++i)
        out += segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6)) +
               std::string("\x12\xFF\x00\x34\xFF\xD0\x56", 7);
    return out + std::string("\xFF\xD9", 2);
}

std::string gif(uint32_t screenWidth, uint32_t screenHeight, uint32_t frameWidth, uint32_t frameHeight) {
    std::string out = "GIF89a" + le(screenWidth, 2) + le(screenHeight, 2) + std::string("\x80\x00\x00", 3);
    out += std::string(6, '\0');                                // a global table of two colours
    out += std::string("\x21\xF9\x04\x00\x00\x00\x00\x00", 8);  // a graphic control extension
    // The frame carries its own size, apart from the screen size at the start of the file, so a
    // test can make it larger than the screen.
    out += "\x2C" + le(0, 2) + le(0, 2) + le(frameWidth, 2) + le(frameHeight, 2) + std::string(1, '\0');
    return out + std::string("\x02\x02\x44\x01\x00\x3B", 6);
}

std::string dib(int32_t width, int32_t height) {
    // These fields add up to the 40 bytes that the first one announces. A negative height, which
    // marks rows stored from the top down, keeps its bit pattern through the cast.
    return le(40, 4) + le(uint32_t(width), 4) + le(uint32_t(height), 4) + le(1, 2) + le(32, 2) +
           std::string(24, '\0');
}

// An icon file whose directory says 16 × 16 for every entry, whatever the entries hold.
std::string icon(const std::vector<std::string>& entries, uint32_t type = 1) {
    std::string out = le(0, 2) + le(type, 2) + le(uint32_t(entries.size()), 2);
    // Picture data starts after the 6-byte header and 16 bytes for each entry. With two 33-byte
    // PNGs the first lies at 38 and the second at 71.
    uint32_t offset = uint32_t(6 + 16 * entries.size());
    for (const std::string& entry : entries) {
        out += std::string("\x10\x10\x00\x00", 4) + le(1, 2) + le(32, 2) + le(uint32_t(entry.size()), 4) +
               le(offset, 4);
        offset += uint32_t(entry.size());
    }
    for (const std::string& entry : entries) out += entry;
    return out;
}

struct HeaderCase {
    // Becomes part of the test's name, so it must be unique in the suite and hold only letters,
    // digits and underscores.
    const char* name;
    std::string bytes;
    std::optional<Format> format;  // none: refused
    // The zeros stand for refused files, whose sizes are not compared, and for the scans of
    // formats other than JPEG.
    int64_t width = 0, height = 0, bytesPerPixel = 0, scans = 0;
};

// GoogleTest finds this by the argument's type and prints the name on a failure instead of the raw
// bytes of the struct.
void PrintTo(const HeaderCase& c, std::ostream* out) {
    *out << c.name;
}

class ImageHeaders : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(ImageHeaders, SayWhatDecodingTakes) {
    const HeaderCase& c = GetParam();
    const std::optional<ImageHeader> header = readImageHeader(c.bytes);
    ASSERT_EQ(header.has_value(), c.format.has_value());
    if (!header) return;
    EXPECT_EQ(header->format, *c.format);
    // Calling back() on an empty list is undefined, so the test has to end here if there are no
    // pictures.
    ASSERT_FALSE(header->pictures.empty());
    // The largest picture of the file.
    const ImageHeader::Picture& p = header->pictures.back();
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
    EXPECT_EQ(p.bytesPerPixel, c.bytesPerPixel);
    EXPECT_EQ(p.scans, c.scans);
}

// The 20 bytes of pngCutShort end after the width, before the height. Bitmaps inside icons give
// twice their height because a mask follows the colours, so 32 × 64 is read as 32 × 32. Lossless
// WebP packs each size less one into 14 bits: 99 and 199 mean 100 × 200. The icon cut to 30 bytes
// holds only 8 of the 33 its directory promises at offset 22.
INSTANTIATE_TEST_SUITE_P(
    Files, ImageHeaders,
    ::testing::Values(
        HeaderCase{"png8", png(100, 50, 8), Format::png, 100, 50, 4},
        HeaderCase{"png16", png(4096, 4096, 16), Format::png, 4096, 4096, 8},
        HeaderCase{"pngWithoutWidth", png(0, 50, 8), std::nullopt},
        HeaderCase{"pngCutShort", png(100, 50, 8).substr(0, 20), std::nullopt},
        HeaderCase{"baselineJpeg", jpeg(640, 480, false, 1), Format::jpeg, 640, 480, 4, 1},
        HeaderCase{"progressiveJpeg", jpeg(640, 480, true, 12), Format::jpeg, 640, 480, 4, 12},
        // A marker inside another segment's data is no scan.
        HeaderCase{"scanMarkerInAComment", jpeg(64, 64, false, 1, segment(0xFE, "\xFF\xDA\xFF\xDA")),
                   Format::jpeg, 64, 64, 4, 1},
        HeaderCase{"jpegWithoutFrame", std::string("\xFF\xD8\xFF\xD9", 4), std::nullopt},
        HeaderCase{"gifFrameLargerThanScreen", gif(16, 16, 3000, 20), Format::gif, 3000, 20, 4},
        HeaderCase{"gif", gif(120, 60, 120, 60), Format::gif, 120, 60, 4},
        HeaderCase{"bmpTopDown", "BM" + std::string(12, '\0') + dib(300, -200), Format::bmp, 300, 200, 4},
        HeaderCase{"iconOfALargePng", icon({png(16, 16, 8), png(5600, 5600, 8)}), Format::ico, 5600, 5600, 4},
        HeaderCase{"iconOfABitmap", icon({dib(32, 64)}), Format::ico, 32, 32, 4},
        HeaderCase{"cursor", icon({dib(48, 96)}, 2), Format::cur, 48, 48, 4},
        HeaderCase{"iconEntryOutsideTheFile", icon({png(16, 16, 8)}).substr(0, 30), std::nullopt},
        HeaderCase{"webpLossy",
                   "RIFF" + le(30, 4) + "WEBPVP8 " + le(18, 4) + std::string("\x00\x00\x00\x9D\x01\x2A", 6) +
                       le(400, 2) + le(300, 2),
                   Format::webp, 400, 300, 4},
        HeaderCase{"webpLossless",
                   "RIFF" + le(30, 4) + "WEBPVP8L" + le(5, 4) + "\x2F" + le((199u << 14) | 99u, 4),
                   Format::webp, 100, 200, 4},
        HeaderCase{
            "webpExtended",
            "RIFF" + le(30, 4) + "WEBPVP8X" + le(10, 4) + std::string(4, '\0') + le(9999, 3) + le(4999, 3),
            Format::webp, 10000, 5000, 4},
        HeaderCase{"svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", std::nullopt},
        HeaderCase{"empty", "", std::nullopt}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

struct LimitCase {
    const char* name;
    std::string bytes;
    bool within;
};

void PrintTo(const LimitCase& c, std::ostream* out) {
    *out << c.name;
}

class ImageLimitsAt192 : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ImageLimitsAt192, WeighEveryPictureBeforeDecoding) {
    const std::optional<ImageHeader> header = readImageHeader(GetParam().bytes);
    ASSERT_TRUE(header);
    EXPECT_EQ(withinLimits(*header, 192), GetParam().within);
}

// At 4 bytes a pixel, 2048 × 2048 takes 16,777,216 bytes and passes, while one more column does
// not. At 8 bytes, 1448 × 1448 takes 16,773,632 and just fits. Bytes are not the only measure: 101
// scans are refused at 64 × 64, and 16384 columns are refused with only 8 rows. One picture that
// is too large refuses the whole icon.
INSTANTIATE_TEST_SUITE_P(
    Files, ImageLimitsAt192,
    ::testing::Values(LimitCase{"png2048", png(2048, 2048, 8), true},
                      LimitCase{"png2049", png(2049, 2048, 8), false},
                      // Sixteen-bit samples take twice the bytes.
                      LimitCase{"png16Of1448", png(1448, 1448, 16), true},
                      LimitCase{"png16Of4096", png(4096, 4096, 16), false},
                      // A one-scan JPEG is decoded at an eighth of its size; more scans hold it whole.
                      LimitCase{"baselineJpeg4096", jpeg(4096, 4096, false, 1), true},
                      LimitCase{"progressiveJpeg4096", jpeg(4096, 4096, true, 10), false},
                      LimitCase{"progressiveJpeg1024", jpeg(1024, 1024, true, 10), true},
                      LimitCase{"jpegOf100Scans", jpeg(64, 64, true, 100), true},
                      LimitCase{"jpegOf101Scans", jpeg(64, 64, true, 101), false},
                      LimitCase{"jpegOf16384Columns", jpeg(16384, 8, false, 1), false},
                      LimitCase{"iconOfALargePng", icon({png(16, 16, 8), png(5600, 5600, 8)}), false},
                      LimitCase{"iconOfSmallPictures", icon({png(16, 16, 8), dib(256, 512)}), true},
                      LimitCase{"gifFrameLargerThanScreen", gif(16, 16, 8000, 8000), false}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

TEST(ImageLimits, AJpegIsWeighedAtTheScaleItIsDecodedAt) {
    const ImageHeader::Picture picture{.width = 4096, .height = 2048, .bytesPerPixel = 4, .scalable = true};
    // 192 of 4096 is less than an eighth: decoded at 512 × 256.
    EXPECT_EQ(decodingBytes(picture, 192), 512 * 256 * 4);
    // 1100 of 4096: three eighths, the least that covers it.
    EXPECT_EQ(decodingBytes(picture, 1100), 1536 * 768 * 4);
    // A target beyond the picture's own size does not enlarge it; it is decoded at full size.
    EXPECT_EQ(decodingBytes(picture, 8192), 4096 * 2048 * 4);
    const ImageHeader::Picture png{.width = 4096, .height = 2048, .bytesPerPixel = 8};
    // This picture is not marked scalable, so the small target saves nothing and all 4096 × 2048
    // pixels count.
    EXPECT_EQ(decodingBytes(png, 192), int64_t(4096) * 2048 * 8);
}

}  // namespace
}  // namespace tolvane
