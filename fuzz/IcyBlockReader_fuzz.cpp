#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "kit/base/Text.h"
#include "kit/metadata/IcyBlockReader.h"

using namespace tolvane;

// The first byte picks the audio interval and the size of the pieces the rest arrives in.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t interval = data[0] % 64;
    const size_t piece = data[0] / 64 + 1;
    IcyBlockReader reader(interval);
    for (size_t i = 1; i < size; i += piece) {
        for (const std::string& block : reader.feed(data + i, std::min(piece, size - i))) {
            // A block is one length byte's worth of text at most, always UTF-8, and only one with a
            // StreamTitle key is handed on.
            if (block.find("StreamTitle='") == std::string::npos || block.size() > 255 * 16 * 3 ||
                !text::isValidUTF8(block))
                std::abort();
        }
    }
    return 0;
}
