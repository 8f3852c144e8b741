#pragma once

#include <QLocale>
#include <QString>
#include <QTime>

namespace tolvane {

// The time of day as hours and minutes in the locale's short style ("3:41 PM", "15:41"); some
// locales' short style (the C locale's) carries seconds, which are left out.
QString shortTime(const QTime& time, const QLocale& locale = QLocale());

}  // namespace tolvane
