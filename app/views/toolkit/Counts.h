#pragma once

#include <QLocale>
#include <QString>

// Numbers of things as the screens word them.
namespace tolvane {

// A count in the locale's short compact notation ("1.2K").
QString compactCount(qint64 n, const QLocale& locale = QLocale());

// A text holding a count ("%n" in the sources), in the number form the count takes: the
// translation of `plural` where there is one, else `singular` for one and `plural` otherwise.
QString countedText(const char* context, const char* singular, const char* plural, qint64 count);
// "1 station", "12 stations".
QString stationCount(qint64 count);

}  // namespace tolvane
