#pragma once

#include <QLocale>
#include <QString>

#include "kit/base/Date.h"

namespace tolvane {

// Dates in the styles the screens name, worded by ICU for the locale and shown in local time. Qt
// has no abbreviated ("medium") date style of its own.
class DateText {
public:
    // "Jun 4, 2024" in en_US.
    static QString abbreviatedDate(Date date, const QLocale& locale = QLocale());
    // The abbreviated date and the short time, joined the locale's way ("Jun 4, 2024, 3:41 PM").
    static QString abbreviatedDateShortTime(Date date, const QLocale& locale = QLocale());
};

}  // namespace tolvane
