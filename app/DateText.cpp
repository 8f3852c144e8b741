/*
 * Words a date through ICU in its medium style, alone or with a short time, and falls back to Qt's
 * short format when ICU returns no formatter. Both public functions share one helper, in which the
 * time style kNone stands for a date without a time.
 */
#include "app/DateText.h"

#include <QDateTime>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace tolvane {

namespace {

QString format(Date date, const QLocale& locale, icu::DateFormat::EStyle time) {
    // ICU and Qt both count milliseconds from the epoch, so this one value serves the formatter
    // and the fallback.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    // Only the locale's name, such as en_US, reaches ICU.
    const icu::Locale icuLocale(locale.name().toStdString().c_str());
    std::unique_ptr<icu::DateFormat> formatter(
        time == icu::DateFormat::kNone
            ? icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, icuLocale)
            : icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, time, icuLocale));
    if (!formatter) {
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms);
        return time == icu::DateFormat::kNone ? locale.toString(local.date(), QLocale::ShortFormat)
                                              : locale.toString(local, QLocale::ShortFormat);
    }
    icu::UnicodeString text;
    formatter->format(static_cast<UDate>(ms), text);
    std::string utf8;
    text.toUTF8String(utf8);
    return QString::fromStdString(utf8);
}

}  // namespace

QString DateText::abbreviatedDate(Date date, const QLocale& locale) {
    return format(date, locale, icu::DateFormat::kNone);
}

QString DateText::abbreviatedDateShortTime(Date date, const QLocale& locale) {
    return format(date, locale, icu::DateFormat::kShort);
}

}  // namespace tolvane
