/*
 * Reads arbitrary bytes as an ID3 tag through each of the reader's entry points and aborts on text
 * that is not valid UTF-8.
 */
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "kit/base/Text.h"
#include "kit/metadata/ID3.h"

using namespace tolvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ID3::Bytes bytes(data, size);
    const auto song = ID3::song(bytes, "Radio");
    if (song && (song->title.empty() || !tolvane::text::isValidUTF8(song->title))) std::abort();
    for (const auto& [name, value] : ID3::frames(bytes))
        if (name.empty() || name[0] != 'T' || !tolvane::text::isValidUTF8(value)) std::abort();
    for (const auto& value : ID3::frameValues(bytes))
        if (!tolvane::text::isValidUTF8(value)) std::abort();
    // The first byte acts as the encoding and the rest as text; both need a non-empty input.
    if (size > 0) ID3::decodeText(bytes.subspan(1), data[0]);
    return 0;
}
