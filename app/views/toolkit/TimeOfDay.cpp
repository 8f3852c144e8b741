/*
 * Formats a time with the locale's own short pattern after removing the seconds and the separator
 * before them: "HH:mm:ss" becomes "HH:mm".
 */
#include "app/views/toolkit/TimeOfDay.h"

#include <QRegularExpression>

namespace tolvane {

QString shortTime(const QTime& time, const QLocale& locale) {
    static const QRegularExpression seconds(QStringLiteral("[:.]?s+"));
    return locale.toString(time, locale.timeFormat(QLocale::ShortFormat).remove(seconds));
}

}  // namespace tolvane
