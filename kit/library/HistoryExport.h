#pragma once

#include <string>
#include <vector>

#include "kit/library/Library.h"

namespace tolvane::HistoryExport {

// The suggested name of the exported file.
inline constexpr const char* defaultFileName = "Tolvane Song History.csv";

// The song history as CSV: a header line, then one line per play in the given order; every line
// ends with a line feed.
std::string csv(const std::vector<SongPlay>& plays);

}  // namespace tolvane::HistoryExport
