/*
 * Gives sort orders their translated titles and their symbol names, and builds the mood boards
 * with translated text. These are free functions without a tr() of their own, so they name the
 * translation context explicitly. Titles are looked up on each call and so follow the translators
 * installed at that moment.
 */
#include "app/views/toolkit/QueryTitles.h"

#include <QCoreApplication>

namespace tolvane {

QString sortTitle(StationSort sort) {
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
    // Reached only by a value outside the cases above. With no default case, a compiler that
    // checks enum switches can report a newly added order.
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

std::vector<MoodBoard> moodBoards() {
    // The English text is itself the lookup key and comes back unchanged when it has no
    // translation. Both conversions use UTF-8.
    return MoodBoard::all([](const std::string& english) {
        return QCoreApplication::translate("MoodBoard", english.c_str()).toStdString();
    });
}

}  // namespace tolvane
