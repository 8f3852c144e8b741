// Feeds arbitrary bytes to the strict library reader. Whatever it accepts must be written back to
// bytes that read again and then write the very same bytes: a saved library must always load.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kit/base/KitJSON.h"
#include "kit/library/Library.h"
#include "kit/library/LibraryJSON.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tolvane::Library library;
    try {
        library = tolvane::LibraryJSON::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const tolvane::KitJSON::DecodingError&) {
        return 0;
    }
    const std::string first = tolvane::LibraryJSON::encode(library);
    const std::string second = tolvane::LibraryJSON::encode(tolvane::LibraryJSON::decode(first));
    if (first != second) std::abort();
    return 0;
}
