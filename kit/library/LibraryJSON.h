#pragma once

#include <string>
#include <string_view>

#include "kit/library/Library.h"

// The library file's form: compact JSON with sorted keys, sets in sorted order.
namespace tolvane::LibraryJSON {

std::string encode(const Library& library);
// Throws KitJSON::DecodingError when any part is unusable.
Library decode(std::string_view json);

}  // namespace tolvane::LibraryJSON
