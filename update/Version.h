#pragma once

#include <QString>

namespace tolvane::update {

// Orders build numbers: digit runs numerically, letter runs by ASCII, a trailing letter run
// marks a pre-release ("1.0b1" < "1.0"). Negative, zero or positive like strcmp.
int compareVersions(const QString& a, const QString& b);

}  // namespace tolvane::update
