/*
 * Collects the title of each sort in stationSortAllCases, so one comparison fixes the texts, their
 * order and their number; a new sort needs its title added here.
 */
#include <QtTest>

#include "app/views/toolkit/QueryTitles.h"

using namespace tolvane;

class QueryTitlesTest : public QObject {
    Q_OBJECT

private slots:
    void sortTitlesAreTheEnglishTexts() {
        const QStringList titles{"Popularity", "Trending",       "Votes",  "Bitrate",
                                 "Name",       "Recently Added", "Near Me"};
        QStringList got;
        for (const StationSort sort : stationSortAllCases) got.append(sortTitle(sort));
        QCOMPARE(got, titles);
    }
};

QTEST_MAIN(QueryTitlesTest)
#include "QueryTitles_test.moc"
