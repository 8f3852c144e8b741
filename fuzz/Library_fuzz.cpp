// Feeds arbitrary bytes to the strict library reader. Whatever it accepts must be written back to
// bytes that read again and then write the very same bytes: a saved library must always load.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kit/base/KitJSON.h"
#include "kit/library/Library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tolvane::Library library;
    try {
        library = tolvane::Library::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const tolvane::KitJSON::DecodingError&) {
        return 0;
    }
    const std::string first = library.encode();
    const std::string second = tolvane::Library::decode(first).encode();
    if (first != second) std::abort();
    return 0;
}
