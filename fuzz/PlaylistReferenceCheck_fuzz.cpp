#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kit/metadata/PlaylistReferenceCheck.h"

using namespace tolvane;

namespace {

bool judge(std::string_view text, size_t piece) {
    PlaylistReferenceCheck check;
    for (size_t i = 0; i < text.size(); i += piece)
        if (!check.feed(text.substr(i, std::min(piece, text.size() - i)))) return false;
    return check.finish();
}

}  // namespace

// The first byte picks the size of the pieces the rest arrives in; however the playlist is cut,
// the verdict is the same.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = size_t{data[0]} + 1;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (judge(text, piece) != judge(text, text.size() + 1)) std::abort();
    return 0;
}
