// Arbitrary bytes through the image header reader: nothing may crash or overflow, and what it
// reads must make sense.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kit/image/ImageHeader.h"

using namespace tolvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<ImageHeader> header = readImageHeader(bytes);
    if (!header) return 0;
    if (header->pictures.empty()) std::abort();
    for (const ImageHeader::Picture& picture : header->pictures) {
        if (picture.width <= 0 || picture.height <= 0 || picture.bytesPerPixel <= 0 || picture.fixedBytes < 0)
            std::abort();
        for (const int64_t side : {int64_t(1), int64_t(192), int64_t(1) << 40})
            if (decodingBytes(picture, side) <= 0) std::abort();
    }
    (void)withinLimits(*header, 192);
    return 0;
}
