#pragma once

#include <QLocale>
#include <QString>

#include "kit/query/StationFilter.h"

namespace tolvane {

// A few words saying what a filter selects, proposed as the name of a new smart collection: the
// mood board, the tags, countries and languages, the lowest bitrate, HTTPS, popular now and the
// search text, the first four of these joined by " · ".
QString suggestedCollectionName(const StationFilter& filter, const QLocale& locale = QLocale());

}  // namespace tolvane
