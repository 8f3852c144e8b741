/*
 * Builds display text from region codes, sort orders, counts, times and names. Country names and
 * compact numbers come from ICU: languageTag turns the QLocale into a tag, the tag keys a
 * per-thread cache, icuLocale makes the ICU locale from it and fromICU brings the text back. Each
 * cache holds one locale, so switching back and forth between two rebuilds it each time. Fixed
 * words go through Qt's translator instead, and capitalizeWords and plainLess work on Unicode
 * scalars rather than UTF-16 units.
 */
#include "app/views/toolkit/DisplayHelpers.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include <algorithm>
#include <climits>
#include <optional>

namespace tolvane {

namespace {

// Both string types hold UTF-16, so the buffer is copied without conversion; the length is passed
// because the buffer need not end in a null.
QString fromICU(const icu::UnicodeString& s) {
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

// A BCP 47 tag for ICU, keeping the script (QLocale::name() drops it).
QString languageTag(const QLocale& locale) {
    // The C locale names no real language, so it is given American English.
    if (locale.language() == QLocale::C) return QStringLiteral("en-US");
    QString tag = QLocale::languageToCode(locale.language());
    // The script matters where one language is written in two, as in zh-Hans and zh-Hant; tag
    // order is language, script, territory.
    if (locale.script() != QLocale::AnyScript) tag += u'-' + QLocale::scriptToCode(locale.script());
    if (locale.territory() != QLocale::AnyTerritory)
        tag += u'-' + QLocale::territoryToCode(locale.territory());
    return tag;
}

icu::Locale icuLocale(const QString& tag) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(tag.toStdString(), status);
    // A tag ICU can't parse falls back to the root locale, so callers always get a usable one.
    return U_SUCCESS(status) ? locale : icu::Locale::getRoot();
}

// Tests only the form, two ASCII letters or three ASCII digits; isLetter alone would let accented
// and non-Latin letters through.
bool isRegionCode(const QString& code) {
    const auto all = [&](auto test) { return std::all_of(code.cbegin(), code.cend(), test); };
    if (code.size() == 2) return all([](QChar c) { return c.isLetter() && c.unicode() < 0x80; });
    if (code.size() == 3) return all([](QChar c) { return c >= u'0' && c <= u'9'; });
    return false;
}

// Counts what a reader sees as characters, so a letter with a combining accent is one;
// toNextBoundary gives -1 past the end, and an empty string counts 0.
int graphemeCount(const QString& s) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    int count = 0;
    while (finder.toNextBoundary() > 0) ++count;
    return count;
}

}  // namespace

QString countryName(const QString& code, const QString& fallback, const QLocale& locale) {
    QString name;
    if (isRegionCode(code)) {
        // The table paints a country per row, so the names of one locale are kept.
        thread_local QString cachedTag;
        thread_local QHash<QString, QString> cachedNames;
        const QString tag = languageTag(locale);
        if (tag != cachedTag) {
            cachedTag = tag;
            cachedNames.clear();
        }
        // "de" and "DE" share one cache entry; the code returned when no name is found keeps the
        // caller's spelling.
        const QString upper = code.toUpper();
        auto found = cachedNames.constFind(upper);
        if (found == cachedNames.cend()) {
            icu::UnicodeString display;
            icu::Locale("", upper.toLatin1().constData()).getDisplayCountry(icuLocale(tag), display);
            QString shown = fromICU(display);
            // ICU answers a code it has no name for with the code itself.
            if (shown.compare(upper, Qt::CaseInsensitive) == 0) shown.clear();
            // Caches the empty answer as well, so an unknown code doesn't go back to ICU on each
            // repaint.
            found = cachedNames.insert(upper, shown);
        }
        name = *found;
    }
    if (!name.isEmpty()) return name;
    return fallback.isEmpty() ? code : fallback;
}

QString flagEmoji(const QString& code) {
    if (graphemeCount(code) != 2) return QString();
    QString flag;
    for (const char32_t c : code.toUpper().toUcs4()) {
        const char32_t shifted = c + 127397;
        // Drops values past the last Unicode code point, which can't be encoded.
        if (shifted <= 0x10FFFF) flag += QString::fromUcs4(&shifted, 1);
    }
    return flag;
}

QString sortTitle(StationSort sort) {
    // There is no default case, so a compiler that warns about unhandled enumerators points out a
    // newly added sort order. The texts stay literals inside translate so that the translation
    // tools can find them.
    switch (sort) {
        case StationSort::popularity:
            return QCoreApplication::translate("StationSort", "Popularity");
        case StationSort::trending:
            return QCoreApplication::translate("StationSort", "Trending");
        case StationSort::votes:
            return QCoreApplication::translate("StationSort", "Votes");
        case StationSort::bitrate:
            return QCoreApplication::translate("StationSort", "Bitrate");
        case StationSort::name:
            return QCoreApplication::translate("StationSort", "Name");
        case StationSort::recent:
            return QCoreApplication::translate("StationSort", "Recently Added");
        case StationSort::nearMe:
            return QCoreApplication::translate("StationSort", "Near Me");
    }
    return QString();
}

QString sortSymbol(StationSort sort) {
    switch (sort) {
        case StationSort::popularity:
            return QStringLiteral("chart.bar.fill");
        case StationSort::trending:
            return QStringLiteral("flame.fill");
        case StationSort::votes:
            return QStringLiteral("hand.thumbsup.fill");
        case StationSort::bitrate:
            return QStringLiteral("waveform");
        case StationSort::name:
            return QStringLiteral("textformat");
        case StationSort::recent:
            return QStringLiteral("clock.fill");
        case StationSort::nearMe:
            return QStringLiteral("location.fill");
    }
    return QString();
}

QString compactCount(qint64 n, const QLocale& locale) {
    // Making a formatter costs far more than formatting with it; the table formats two per row.
    thread_local QString cachedTag;
    thread_local std::optional<icu::number::LocalizedNumberFormatter> formatter;
    const QString tag = languageTag(locale);
    // The formatter is tied to its locale, so it is built on a thread's first call and again when
    // the tag changes.
    if (!formatter || tag != cachedTag) {
        cachedTag = tag;
        formatter = icu::number::NumberFormatter::withLocale(icuLocale(tag))
                        .notation(icu::number::Notation::compactShort());
    }
    UErrorCode status = U_ZERO_ERROR;
    // One status runs through both calls, so a failure in either ends in the plain digits below.
    const icu::UnicodeString text = formatter->formatInt(n, status).toString(status);
    return U_SUCCESS(status) ? fromICU(text) : QString::number(n);
}

QString countedText(const char* context, const char* singular, const char* plural, qint64 count) {
    // translate takes an int, so larger counts are held at its limits instead of wrapping round to
    // a wrong number.
    const int n = int(std::clamp<qint64>(count, INT_MIN, INT_MAX));
    // Untranslated, the plural's source would read "1 stations"; a translation of it holds every
    // number form of its language.
    const bool translated = QCoreApplication::translate(context, plural) != QString::fromUtf8(plural);
    // Untranslated, 1 picks the singular and 0 or 12 the plural. With a translation the plural's
    // key is used even for 1, and the translator picks the form from n.
    return QCoreApplication::translate(context, translated || n != 1 ? plural : singular, nullptr, n);
}

QString stationCount(qint64 count) {
    // The macros only mark the texts for extraction, and their context has to match the first
    // argument, under which countedText looks them up.
    return countedText("DisplayHelpers", QT_TRANSLATE_NOOP("DisplayHelpers", "%n station"),
                       QT_TRANSLATE_NOOP("DisplayHelpers", "%n stations"), count);
}

QString shortTime(const QTime& time, const QLocale& locale) {
    // Takes the seconds out of the format together with the separator before them: "HH:mm:ss"
    // becomes "HH:mm". Static, so the pattern is set up only once.
    static const QRegularExpression seconds(QStringLiteral("[:.]?s+"));
    return locale.toString(time, locale.timeFormat(QLocale::ShortFormat).remove(seconds));
}

QStringList nameWords(const QString& name) {
    return name.split(u' ', Qt::SkipEmptyParts);
}

// Walks the scalars and remembers where the current word began; white space or the end of the text
// flushes it. White space is copied as it stands, so runs of spaces and line breaks survive.
QString capitalizeWords(const QString& text) {
    QString out;
    out.reserve(text.size());
    const QList<uint> scalars = text.toUcs4();
    // -1 means that no word is open, which makes a flush between two spaces do nothing.
    qsizetype wordStart = -1;
    const auto flushWord = [&](qsizetype end) {
        if (wordStart < 0) return;
        const char32_t first = scalars[wordStart];
        // Upper-cased as a string because one character can become two, as "ß" becomes "SS".
        out += QString::fromUcs4(&first, 1).toUpper();
        if (end > wordStart + 1) {
            const auto* rest = reinterpret_cast<const char32_t*>(scalars.constData()) + wordStart + 1;
            out += QString::fromUcs4(rest, end - wordStart - 1).toLower();
        }
        wordStart = -1;
    };
    for (qsizetype i = 0; i < scalars.size(); ++i) {
        const char32_t c = scalars[i];
        if (QChar::isSpace(c)) {
            flushWord(i);
            out += QString::fromUcs4(&c, 1);
        } else if (wordStart < 0) {
            wordStart = i;
        }
    }
    // The last word has no white space after it, so it would be lost without this flush.
    flushWord(scalars.size());
    return out;
}

// Normalizing first makes "é" equal whether stored as one character or as a letter plus accent.
// Comparing scalars matters above U+FFFF: by UTF-16 units U+1F600 starts with 0xD83D and would
// sort before U+FF01, while here it comes after.
bool plainLess(const QString& a, const QString& b) {
    const QList<uint> x = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> y = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(x.cbegin(), x.cend(), y.cbegin(), y.cend());
}

std::vector<MoodBoard> moodBoards() {
    return MoodBoard::all([](const std::string& english) {
        // The English text itself is the translation key; where no translation is found, translate
        // returns it unchanged.
        return QCoreApplication::translate("MoodBoard", english.c_str()).toStdString();
    });
}

}  // namespace tolvane
