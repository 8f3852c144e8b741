#pragma once

#include <QString>

#include <vector>

#include "kit/query/MoodBoard.h"
#include "kit/query/StationSort.h"

// The kit's sort orders and mood boards as the screens name them.
namespace tolvane {

// The translated title of a sort order.
QString sortTitle(StationSort sort);
// The symbol of a sort order, the same in the sort menu and the command palette.
QString sortSymbol(StationSort sort);

// The mood boards with their titles and subtitles translated.
std::vector<MoodBoard> moodBoards();

}  // namespace tolvane
