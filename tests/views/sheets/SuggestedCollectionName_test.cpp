/*
 * Runs a table of station filters through suggestedCollectionName and compares each result with
 * the name expected in US English. The rows pin how a name is built: a mood board's title leads,
 * tags go before countries, parts are joined by middle dots, and the fifth part onwards is
 * dropped. Filters with nothing worth naming must give an empty string. One further test repeats
 * the country case in German to show that names follow the locale passed in.
 */
#include <QtTest>

#include "app/views/sheets/SuggestedCollectionName.h"
#include "kit/query/MoodBoard.h"

using namespace tolvane;

// Qt Test keeps table cells as QVariant, so the type must be declared as a metatype, outside any
// namespace, before a column can hold it.
Q_DECLARE_METATYPE(tolvane::StationFilter)

namespace {
const QLocale english(QLocale::English, QLocale::UnitedStates);
const QString dot = QString::fromUtf8(" \u00B7 ");

// An id that matches no board gives the default filter, whose expected name is empty, so the rows
// using it would fail on the comparison.
StationFilter boardFilter(const char* id) {
    for (const auto& board : MoodBoard::all())
        if (board.id == id) return board.filter();
    return {};
}
}  // namespace

class SuggestedCollectionNameTest : public QObject {
    Q_OBJECT

private slots:
    void namesWhatTheFilterSelects_data() {
        QTest::addColumn<StationFilter>("filter");
        QTest::addColumn<QString>("expected");

        QTest::newRow("default filter") << StationFilter{} << "";

        QTest::newRow("mood board") << boardFilter("latenight") << "Late Night";
        StationFilter boardWithText = boardFilter("latenight");
        boardWithText.text = "smooth";
        QTest::newRow("mood board and text")
            << boardWithText << QString::fromUtf8("Late Night \u00B7 \u201Csmooth\u201D");

        // Two tags that do not make up a whole board earn no board title, and anyTags add no part
        // of their own.
        StationFilter someBoardTags;
        someBoardTags.anyTags = {"jazz", "lounge"};
        QTest::newRow("part of a board's tags") << someBoardTags << "";

        StationFilter tags;
        tags.tags = {"rock", "jazz"};
        QTest::newRow("tags in plain order") << tags << "Jazz" + dot + "Rock";

        // Sorting is by character code and happens before capitalising: "Zouk" precedes "lo-fi"
        // because Z sorts before l. Only the first letter after a space is raised, hence "Lo-fi"
        // but "Swiss German".
        StationFilter capitalised;
        capitalised.tags = {"swiss german", "lo-fi", "Zouk"};
        QTest::newRow("upper case first, words capitalised")
            << capitalised << "Zouk" + dot + "Lo-fi" + dot + "Swiss German";

        StationFilter countries;
        countries.countries = {"DE", "CH"};
        QTest::newRow("countries by code") << countries << "Switzerland" + dot + "Germany";

        StationFilter unknownCountry;
        unknownCountry.countries = {"XX"};
        QTest::newRow("unknown country stands for itself") << unknownCountry << "XX";

        StationFilter languages;
        languages.languages = {"swiss german", "english"};
        QTest::newRow("languages") << languages << "English" + dot + "Swiss German";

        StationFilter bitrate;
        bitrate.minBitrate = 192;
        bitrate.maxBitrate = 320;
        QTest::newRow("lowest bitrate; highest ignored") << bitrate << "192+ kbps";
        StationFilter highestOnly;
        highestOnly.maxBitrate = 128;
        QTest::newRow("highest bitrate alone") << highestOnly << "";

        StationFilter flags;
        flags.httpsOnly = true;
        flags.popularNow = true;
        flags.hlsOnly = true;
        flags.workingOnly = false;
        flags.codecs = {"MP3"};
        QTest::newRow("flags; codecs, HLS and working ignored") << flags << "HTTPS" + dot + "Popular now";

        StationFilter text;
        text.text = "  radio 1 ";
        QTest::newRow("text untrimmed in quotes") << text << QString::fromUtf8("\u201C  radio 1 \u201D");

        // The board title and three tags already make four parts, so countries, bitrate, flags and
        // text all drop out.
        StationFilter full = boardFilter("energy");
        full.tags = {"techno", "house", "acid"};
        full.countries = {"DE", "NL"};
        full.minBitrate = 256;
        full.httpsOnly = true;
        full.popularNow = true;
        full.text = "berlin";
        QTest::newRow("first four parts") << full << "Energy" + dot + "Acid" + dot + "House" + dot + "Techno";

        // Three tags leave one place. BE sorts before FR, so Belgium takes it and France, HTTPS
        // and the text are lost.
        StationFilter threeAndTwo;
        threeAndTwo.tags = {"a", "b", "c"};
        threeAndTwo.countries = {"FR", "BE"};
        threeAndTwo.httpsOnly = true;
        threeAndTwo.text = "x";
        QTest::newRow("three tags, first country")
            << threeAndTwo << "A" + dot + "B" + dot + "C" + dot + "Belgium";
    }
    void namesWhatTheFilterSelects() {
        QFETCH(StationFilter, filter);
        QFETCH(QString, expected);
        QCOMPARE(suggestedCollectionName(filter, english), expected);
    }

    // CH still precedes DE, although "Deutschland" would come before "Schweiz" by name.
    void countryNamesFollowTheLocale() {
        StationFilter countries;
        countries.countries = {"DE", "CH"};
        QCOMPARE(suggestedCollectionName(countries, QLocale(QLocale::German, QLocale::Germany)),
                 "Schweiz" + dot + "Deutschland");
    }
};

QTEST_MAIN(SuggestedCollectionNameTest)
#include "SuggestedCollectionName_test.moc"
