/*
 * Collects the filter's parts in a fixed order, leaves out those not set and joins the first four.
 * Tags, countries and languages are sorted first, so their order in the name does not depend on
 * the set's. A filter with nothing set gives an empty name.
 */
#include "app/views/sheets/SuggestedCollectionName.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>

#include "app/views/toolkit/Countries.h"
#include "app/views/toolkit/QueryTitles.h"
#include "app/views/toolkit/Words.h"

namespace tolvane {

namespace {

QStringList plainSorted(const TextSet& texts) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(texts.size()));
    for (const auto& t : texts) list.append(QString::fromStdString(t));
    std::sort(list.begin(), list.end(), plainLess);
    return list;
}

}  // namespace

QString suggestedCollectionName(const StationFilter& filter, const QLocale& locale) {
    QStringList parts;
    if (!filter.anyTags.empty()) {
        // The first board whose tags match the whole of anyTags gives its title; without a match,
        // anyTags adds nothing to the name.
        for (const auto& board : moodBoards()) {
            const TextSet boardTags(board.tags.cbegin(), board.tags.cend());
            if (sameTexts(boardTags, filter.anyTags)) {
                parts.append(QString::fromStdString(board.title));
                break;
            }
        }
    }
    for (const QString& tag : plainSorted(filter.tags)) parts.append(capitalizeWords(tag));
    for (const QString& code : plainSorted(filter.countries))
        parts.append(countryName(code, QString(), locale));
    for (const QString& language : plainSorted(filter.languages)) parts.append(capitalizeWords(language));
    if (filter.minBitrate) parts.append(QString::number(*filter.minBitrate) + QStringLiteral("+ kbps"));
    if (filter.httpsOnly) parts.append(QStringLiteral("HTTPS"));
    if (filter.popularNow)
        parts.append(QCoreApplication::translate("SuggestedCollectionName", "Popular now"));
    if (!filter.text.empty()) parts.append(u'\u201C' + QString::fromStdString(filter.text) + u'\u201D');
    // Each tag, country and language counts as a part, so four tags fill the name and a bitrate
    // beside them is left out.
    return parts.mid(0, 4).join(QStringLiteral(" \u00B7 "));
}

}  // namespace tolvane
