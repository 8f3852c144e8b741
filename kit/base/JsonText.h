#pragma once

#include <string>
#include <string_view>

namespace tolvane::json {

// Appends `text` as a JSON string literal. Ill-formed UTF-8 is written as U+FFFD so that the
// output always reads back.
void appendString(std::string& out, std::string_view text);

}  // namespace tolvane::json
