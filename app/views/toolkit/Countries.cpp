/*
 * Turns region codes into country names through ICU and into flags by shifting characters.
 * countryName looks only well-formed codes up and keeps the results per thread for one locale at a
 * time; other codes go straight to the fallback. flagEmoji uses neither the locale nor the cache.
 */
#include "app/views/toolkit/Countries.h"

#include <QHash>
#include <QTextBoundaryFinder>

#include <algorithm>

#include "app/views/toolkit/IcuLocale.h"

namespace tolvane {

namespace {

// Checks the form only, not whether such a region exists. Letters must be ASCII, which also keeps
// the later toLatin1 from losing anything.
bool isRegionCode(const QString& code) {
    const auto all = [&](auto test) { return std::all_of(code.cbegin(), code.cend(), test); };
    if (code.size() == 2) return all([](QChar c) { return c.isLetter() && c.unicode() < 0x80; });
    if (code.size() == 3) return all([](QChar c) { return c >= u'0' && c <= u'9'; });
    return false;
}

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
        const QString tag = icu_locale::languageTag(locale);
        // The names belong to one language, so a new tag has to empty the cache.
        if (tag != cachedTag) {
            cachedTag = tag;
            cachedNames.clear();
        }
        const QString upper = code.toUpper();
        auto found = cachedNames.constFind(upper);
        if (found == cachedNames.cend()) {
            icu::UnicodeString display;
            icu::Locale("", upper.toLatin1().constData())
                .getDisplayCountry(icu_locale::fromTag(tag), display);
            QString shown = icu_locale::fromICU(display);
            // ICU answers a code it has no name for with the code itself.
            if (shown.compare(upper, Qt::CaseInsensitive) == 0) shown.clear();
            // An empty name is stored too, so a code ICU doesn't know is looked up only once per
            // locale.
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
        // Moves A to Z onto the regional indicators: "DE" is 68 and 69, which become 127465 and
        // 127466, or U+1F1E9 and U+1F1EA.
        const char32_t shifted = c + 127397;
        if (shifted <= 0x10FFFF) flag += QString::fromUcs4(&shifted, 1);
    }
    return flag;
}

}  // namespace tolvane
