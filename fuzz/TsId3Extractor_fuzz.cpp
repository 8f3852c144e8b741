#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "kit/metadata/ID3.h"
#include "kit/metadata/TsId3Extractor.h"

using namespace tolvane;

// The first byte picks the size of the pieces the rest arrives in; every tag found goes on to
// the ID3 reader, as in the player.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = size_t{data[0]} * 8 + 1;
    TsId3Extractor extractor;
    for (size_t i = 1; i < size; i += piece) {
        for (const auto& [tag, offsetNs] : extractor.feed(data + i, std::min(piece, size - i))) {
            if (tag.size() < 10 || tag.size() > TsId3Extractor::maxTagBytes || tag[0] != 'I') std::abort();
            // Times are 33-bit counts of a 90 kHz clock, taken modulo the wrap: never more than
            // half of it (about 13.3 hours) either way.
            if (offsetNs &&
                (*offsetNs > 14 * 3600 * 1'000'000'000LL || *offsetNs < -14 * 3600 * 1'000'000'000LL))
                std::abort();
            (void)ID3::frames(tag);
        }
    }
    return 0;
}
