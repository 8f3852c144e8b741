/*
 * Splits, capitalizes and compares text. Capitalizing and comparing work on whole code points, so
 * a character that takes two UTF-16 units is never cut in half.
 */
#include "app/views/toolkit/Words.h"

#include <algorithm>

namespace tolvane {

QStringList nameWords(const QString& name) {
    return name.split(u' ', Qt::SkipEmptyParts);
}

QString capitalizeWords(const QString& text) {
    QString out;
    out.reserve(text.size());
    const QList<uint> scalars = text.toUcs4();
    qsizetype wordStart = -1;
    // Ends the current word, if there is one: first character in upper case, the rest in lower
    // case. A negative `wordStart` means no word is open.
    const auto flushWord = [&](qsizetype end) {
        if (wordStart < 0) return;
        const char32_t first = scalars[wordStart];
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
            // White space is copied as it is, so "new  YORK" becomes "New  York" with both spaces.
            out += QString::fromUcs4(&c, 1);
        } else if (wordStart < 0) {
            wordStart = i;
        }
    }
    // The last word has no space after it to end it.
    flushWord(scalars.size());
    return out;
}

bool plainLess(const QString& a, const QString& b) {
    // Normalizing makes an accented letter equal whether stored as one code point or two. The
    // order is by code point, so "Z" comes before "a".
    const QList<uint> x = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> y = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(x.cbegin(), x.cend(), y.cbegin(), y.cend());
}

}  // namespace tolvane
