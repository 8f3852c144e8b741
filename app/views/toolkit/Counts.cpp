#include "app/views/toolkit/Counts.h"

#include <QCoreApplication>

#include <unicode/numberformatter.h>

#include <algorithm>
#include <climits>
#include <optional>

#include "app/views/toolkit/IcuLocale.h"

namespace tolvane {

QString compactCount(qint64 n, const QLocale& locale) {
    // Making a formatter costs far more than formatting with it; the table formats two per row.
    thread_local QString cachedTag;
    thread_local std::optional<icu::number::LocalizedNumberFormatter> formatter;
    const QString tag = icu_locale::languageTag(locale);
    if (!formatter || tag != cachedTag) {
        cachedTag = tag;
        formatter = icu::number::NumberFormatter::withLocale(icu_locale::fromTag(tag))
                        .notation(icu::number::Notation::compactShort());
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = formatter->formatInt(n, status).toString(status);
    return U_SUCCESS(status) ? icu_locale::fromICU(text) : QString::number(n);
}

QString countedText(const char* context, const char* singular, const char* plural, qint64 count) {
    const int n = int(std::clamp<qint64>(count, INT_MIN, INT_MAX));
    // Untranslated, the plural's source would read "1 stations"; a translation of it holds every
    // number form of its language.
    const bool translated = QCoreApplication::translate(context, plural) != QString::fromUtf8(plural);
    return QCoreApplication::translate(context, translated || n != 1 ? plural : singular, nullptr, n);
}

QString stationCount(qint64 count) {
    return countedText("Counts", QT_TRANSLATE_NOOP("Counts", "%n station"),
                       QT_TRANSLATE_NOOP("Counts", "%n stations"), count);
}

}  // namespace tolvane
