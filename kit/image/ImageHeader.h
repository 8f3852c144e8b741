#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tolvane {

// What an image file's own headers say its decoding takes, read without decoding it. Only the
// formats a station logo may have are known: PNG, JPEG, GIF, BMP, ICO (and CUR) and WebP.
struct ImageHeader {
    enum class Format { png, jpeg, gif, bmp, ico, cur, webp };

    // One picture a decoder may be asked for, with the size its own header gives.
    struct Picture {
        int64_t width = 0;
        int64_t height = 0;
        // What the decoder holds per pixel of its output at full size (16-bit channels count twice).
        int64_t bytesPerPixel = 4;
        // A JPEG decoded at a reduced scale: its output shrinks, but these do not.
        bool scalable = false;
        int64_t fixedBytes = 0;  // e.g. a multi-scan JPEG's coefficients for the whole picture
        int64_t scans = 0;       // JPEG: scans the picture is coded in
    };

    Format format = Format::png;
    // One picture; an ICO file's every entry, each read from the entry's own data, since the
    // directory's sizes need not be true.
    std::vector<Picture> pictures;
};

// None for bytes that are no image of a known format, or whose headers are cut short or make no
// sense (a zero side, an entry outside the file).
std::optional<ImageHeader> readImageHeader(std::string_view bytes);

struct ImageLimits {
    int64_t side = 8192;
    int64_t pixels = 16 * 1024 * 1024;
    int64_t decodedBytes = 16 * 1024 * 1024;
    int64_t scans = 100;
};

// The bytes a decoder holds at once for the picture, decoded to fit `side` pixels square.
int64_t decodingBytes(const ImageHeader::Picture& picture, int64_t side);

// Whether every picture of the image is decoded, to fit `side` pixels square, within the limits.
bool withinLimits(const ImageHeader& header, int64_t side, const ImageLimits& limits = {});

}  // namespace tolvane
