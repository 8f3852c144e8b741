/*
 * Checks the small text functions behind the display: country names and flags, sort titles,
 * counts, times, word splitting, capitalizing and plain ordering. Each is called directly with its
 * input, and with a locale where the result depends on one, so the tests share no changing state
 * and need no order. Where a _data method exists, Qt Test runs the test of the same name once for
 * each of its rows. The rows concentrate on Unicode cases in which counting UTF-16 units would
 * give another answer than counting characters or scalars.
 */
#include <QtTest>

#include "app/views/toolkit/DisplayHelpers.h"

using namespace tolvane;

namespace {
// A fixed locale keeps the expected texts independent of the language the tests are run under.
const QLocale english(QLocale::English, QLocale::UnitedStates);

// Lets the expected texts be given as code points; those above 0xFFFF are turned into surrogate
// pairs by fromUcs4.
QString scalars(std::initializer_list<char32_t> list) {
    return QString::fromUcs4(list.begin(), qsizetype(list.size()));
}
}  // namespace

class DisplayHelpersTest : public QObject {
    Q_OBJECT

private slots:
    void countryNameUsesTheLocaleThenTheFallbackThenTheCode_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("expected");
        QTest::newRow("known code") << "DE"
                                    << "Deutschland"
                                    << "Germany";
        QTest::newRow("lower-case code") << "de"
                                         << ""
                                         << "Germany";
        // The fallback is used only once the locale has no name for the code; compare the first
        // row, where "Germany" wins over the fallback.
        QTest::newRow("unknown code, fallback") << "XX"
                                                << "Atlantis"
                                                << "Atlantis";
        QTest::newRow("unknown code, no fallback") << "XX"
                                                   << ""
                                                   << "XX";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        // Text that is no code passes through unchanged, so a caller may hand over a full country
        // name in place of a code.
        QTest::newRow("not a code") << "Deutschland"
                                    << ""
                                    << "Deutschland";
        // A three-digit area code is looked up as well, so the lookup must not be limited to two
        // letters.
        QTest::newRow("area code") << "419"
                                   << ""
                                   << "Latin America";
    }
    void countryNameUsesTheLocaleThenTheFallbackThenTheCode() {
        QFETCH(QString, code);
        QFETCH(QString, fallback);
        QFETCH(QString, expected);
        QCOMPARE(countryName(code, fallback, english), expected);
    }

    void countryNameFollowsTheLocale() {
        QCOMPARE(countryName("DE", "", QLocale(QLocale::German, QLocale::Germany)),
                 QStringLiteral("Deutschland"));
        QCOMPARE(countryName("CH", "", QLocale(QLocale::French, QLocale::France)), QStringLiteral("Suisse"));
        // Asked again in English after another locale: no name of the other locale is kept.
        QCOMPARE(countryName("CH", "", english), QStringLiteral("Switzerland"));
    }

    void flagEmojiShiftsTwoCharacterCodes_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        // The shift is 127397, or 0x1F1A5, which takes A (0x41) to 0x1F1E6; E is 0x45 and so lands
        // on 0x1F1EA.
        QTest::newRow("DE") << "DE" << scalars({0x1F1E9, 0x1F1EA});
        QTest::newRow("de is DE") << "de" << scalars({0x1F1E9, 0x1F1EA});
        QTest::newRow("no region") << "QQ" << scalars({0x1F1F6, 0x1F1F6});
        QTest::newRow("digits still shift") << "12" << scalars({0x31 + 127397, 0x32 + 127397});
        // Any length but two characters gives an empty text. The length is that of the input as
        // the user sees it, neither its scalars nor its upper-cased form, as the last two rows
        // show.
        QTest::newRow("one character") << "D"
                                       << "";
        QTest::newRow("three characters") << "DEU"
                                          << "";
        QTest::newRow("empty") << ""
                               << "";
        // Two user-perceived characters, three scalars: the combining accent shifts too.
        QTest::newRow("combining mark")
            << QString::fromUtf8("e\u0301x") << scalars({0x45 + 127397, 0x301 + 127397, 0x58 + 127397});
        // Upper-casing "ß" gives "SS": three scalars from two characters.
        QTest::newRow("full case mapping") << QString::fromUtf8("ßa") << scalars({0x1F1F8, 0x1F1F8, 0x1F1E6});
    }
    void flagEmojiShiftsTwoCharacterCodes() {
        QFETCH(QString, code);
        QFETCH(QString, expected);
        QCOMPARE(flagEmoji(code), expected);
    }

    // U+10FFFF is one character although it takes two UTF-16 units, so the input passes the length
    // rule and the range is what decides: one scalar is left out, the other stays.
    void flagEmojiDropsResultsPastTheLastScalar() {
        // U+10FFFF + 127397 is no scalar; "a" shifts as "A".
        QCOMPARE(flagEmoji(scalars({0x10FFFF, 'a'})), scalars({0x1F1E6}));
    }

    void sortTitlesAreTheEnglishTexts() {
        // The titles stand in the order of stationSortAllCases. Adding, removing or moving a sort
        // makes the lists differ, so this list has to change with it.
        const QStringList titles{"Popularity", "Trending",       "Votes",  "Bitrate",
                                 "Name",       "Recently Added", "Near Me"};
        QStringList got;
        for (const StationSort sort : stationSortAllCases) got.append(sortTitle(sort));
        QCOMPARE(got, titles);
    }

    void compactCountUsesTheShortCompactNotation_data() {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << qint64(0) << "0";
        QTest::newRow("999") << qint64(999) << "999";
        QTest::newRow("1234") << qint64(1234) << "1.2K";
        QTest::newRow("15000") << qint64(15000) << "15K";
        QTest::newRow("2500000") << qint64(2500000) << "2.5M";
        // The sign is kept and the size is rounded as for a positive number.
        QTest::newRow("negative") << qint64(-1234) << "-1.2K";
    }
    void compactCountUsesTheShortCompactNotation() {
        QFETCH(qint64, n);
        QFETCH(QString, expected);
        QCOMPARE(compactCount(n, english), expected);
    }

    void compactCountFollowsTheLocale() {
        // The unit and the decimal sign both come from the locale: 1234567 is 1.2 million, with a
        // comma and a no-break space in German.
        QCOMPARE(compactCount(1234567, QLocale(QLocale::German, QLocale::Germany)),
                 QString::fromUtf8("1,2\u00A0Mio."));
    }

    void stationCountsTakeTheirNumber_data() {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        // Only 1 takes the singular; 0 and 11 take the plural, so neither "not more than one" nor
        // "ends in 1" would do as the rule.
        QTest::newRow("none") << qint64(0) << "0 stations";
        QTest::newRow("one") << qint64(1) << "1 station";
        QTest::newRow("two") << qint64(2) << "2 stations";
        QTest::newRow("eleven") << qint64(11) << "11 stations";
        QTest::newRow("many") << qint64(10000) << "10000 stations";
    }
    void stationCountsTakeTheirNumber() {
        QFETCH(qint64, count);
        QFETCH(QString, text);
        QCOMPARE(stationCount(count), text);
    }

    void shortTimeLeavesOutSeconds_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("C") << QLocale::c() << "21:07";
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "21:07";
        QTest::newRow("US English") << english << "9:07 PM";
        QTest::newRow("Finnish") << QLocale(QLocale::Finnish, QLocale::Finland) << "21.07";
    }
    void shortTimeLeavesOutSeconds() {
        QFETCH(QLocale, locale);
        QFETCH(QString, expected);
        // The time has 42 seconds, so a format that showed or rounded them would give a different
        // text from the expected 21:07.
        QString shown = shortTime(QTime(21, 7, 42), locale);
        // Locale data may put a narrow no-break space before "PM". It is replaced by a plain space
        // so that the row holds with either form.
        shown.replace(QChar(0x202f), u' ');
        QCOMPARE(shown, expected);
    }

    void nameWordsSplitsAtSpacesOnly_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("expected");
        // Runs of spaces count as one separator, and those at the ends give no empty words.
        QTest::newRow("spaces around and between") << "  Radio   One " << QStringList{"Radio", "One"};
        QTest::newRow("no space") << "RadioOne" << QStringList{"RadioOne"};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("spaces only") << "   " << QStringList{};
        // Only U+0020 separates here, unlike in capitalizeWords, where tabs and line breaks do
        // too. Of this text just the last space splits, which leaves two words.
        QTest::newRow("tab and no-break space stay inside")
            << QString::fromUtf8("a\tb\u00A0c d") << QStringList{QString::fromUtf8("a\tb\u00A0c"), "d"};
        QTest::newRow("case kept") << "rADio FM" << QStringList{"rADio", "FM"};
    }
    void nameWordsSplitsAtSpacesOnly() {
        QFETCH(QString, name);
        QFETCH(QStringList, expected);
        QCOMPARE(nameWords(name), expected);
    }

    void capitalizeWordsUpperCasesTheFirstCharacterOfEachWord_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two words") << "swiss german"
                                   << "Swiss German";
        QTest::newRow("hyphen is inside a word") << "lo-fi"
                                                 << "Lo-fi";
        QTest::newRow("ampersand is inside a word") << "r&b"
                                                    << "R&b";
        // Letters after the first are lower-cased, so an acronym does not survive: "HOP" becomes
        // "Hop".
        QTest::newRow("rest lower-cased") << "hIP HOP"
                                          << "Hip Hop";
        QTest::newRow("tabs and line breaks separate") << "a\tb\nc"
                                                       << "A\tB\nC";
        // The text is changed in place rather than split and joined, since leading, double and
        // trailing spaces must come out as they went in.
        QTest::newRow("spaces kept") << "  jazz  fm "
                                     << "  Jazz  Fm ";
        // Upper-casing can lengthen the text: "ß" becomes "SS", both letters in upper case.
        QTest::newRow("full mapping") << QString::fromUtf8("ßtraße") << QString::fromUtf8("SStraße");
        QTest::newRow("digit first") << "80s hits"
                                     << "80s Hits";
        QTest::newRow("non-Latin") << QString::fromUtf8("ελληνική μουσική")
                                   << QString::fromUtf8("Ελληνική Μουσική");
        // Each letter here is a surrogate pair. Taking one UTF-16 unit as the first character
        // would leave it in lower case; instead U+10428 becomes U+10400, and the second letter
        // stays as it is.
        QTest::newRow("outside the basic plane")
            << QString::fromUtf8("\U00010428\U00010428") << QString::fromUtf8("\U00010400\U00010428");
        QTest::newRow("empty") << ""
                               << "";
    }
    void capitalizeWordsUpperCasesTheFirstCharacterOfEachWord() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(capitalizeWords(text), expected);
    }

    void plainLessComparesScalarsOfTheCanonicalForm_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("less");
        // The order is by scalar value and not by alphabet: Z is 0x5A and a is 0x61, so upper case
        // comes first.
        QTest::newRow("upper before lower") << "Zulu"
                                            << "alpha" << true;
        QTest::newRow("lower after upper") << "alpha"
                                           << "Zulu" << false;
        QTest::newRow("prefix first") << "jazz"
                                      << "jazz fm" << true;
        // Equal texts must give false both ways, as a strict ordering for sorting requires.
        QTest::newRow("equal") << "rock"
                               << "rock" << false;
        // In UTF-16 the surrogate (D800) sorts below U+FF21; by scalar U+1F600 is above it.
        QTest::newRow("supplementary after U+FF21")
            << QString::fromUtf8("\uFF21") << QString::fromUtf8("\U0001F600") << true;
        // Decomposed "é" equals precomposed "é", so neither is less.
        QTest::newRow("canonical equivalence")
            << QString::fromUtf8("e\u0301") << QString::fromUtf8("\u00E9") << false;
        // The reversed pair is needed as well: compared without normalizing, "e" (0x65) sorts
        // below "é" (0xE9), so one direction alone would not show that the two are equal.
        QTest::newRow("canonical equivalence reversed")
            << QString::fromUtf8("\u00E9") << QString::fromUtf8("e\u0301") << false;
    }
    void plainLessComparesScalarsOfTheCanonicalForm() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, less);
        QCOMPARE(plainLess(a, b), less);
    }
};

QTEST_MAIN(DisplayHelpersTest)
#include "DisplayHelpers_test.moc"
