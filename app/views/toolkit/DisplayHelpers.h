#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTime>

#include <vector>

#include "kit/query/MoodBoard.h"
#include "kit/query/StationSort.h"

// Turning station data into the words and symbols the screens show. Pure functions of their
// arguments and the locale.
namespace tolvane {

// The locale's name of a region code (ISO 3166-1 alpha-2, or a three-digit UN M.49 area); else
// `fallback` when not empty; else the code itself.
QString countryName(const QString& code, const QString& fallback, const QLocale& locale = QLocale());

// The pair of regional indicator symbols of a two-character code (its flag in an emoji font);
// empty unless the code is exactly two user-perceived characters.
QString flagEmoji(const QString& code);

// The translated title of a sort order.
QString sortTitle(StationSort sort);
// The symbol of a sort order, the same in the sort menu and the command palette.
QString sortSymbol(StationSort sort);

// A count in the locale's short compact notation ("1.2K").
QString compactCount(qint64 n, const QLocale& locale = QLocale());

// A text holding a count ("%n" in the sources), in the number form the count takes: the
// translation of `plural` where there is one, else `singular` for one and `plural` otherwise.
QString countedText(const char* context, const char* singular, const char* plural, qint64 count);
// "1 station", "12 stations".
QString stationCount(qint64 count);
// The time of day as hours and minutes in the locale's short style ("3:41 PM", "15:41"); some
// locales' short style (the C locale's) carries seconds, which are left out.
QString shortTime(const QTime& time, const QLocale& locale = QLocale());

// The words of a name, split at U+0020 only, empty pieces dropped.
QStringList nameWords(const QString& name);

// Every word's first character upper-cased and the rest lower-cased, words being separated by white
// space (line breaks included): "swiss german" → "Swiss German", "lo-fi" → "Lo-fi".
QString capitalizeWords(const QString& text);

// Plain string order: the canonical (NFC) forms compared by Unicode scalar value. Not the
// locale's order; upper-case letters sort before lower-case ones.
bool plainLess(const QString& a, const QString& b);

// The mood boards with their titles and subtitles translated.
std::vector<MoodBoard> moodBoards();

}  // namespace tolvane
