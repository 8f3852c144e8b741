/*
 * Checks how a country code becomes a name and a flag for display. Where a test has a _data
 * method, Qt Test feeds that method's rows one at a time to the test of the same name, which makes
 * a single comparison for each. The locale is passed in with each name lookup, so the results do
 * not depend on the machine's settings.
 */
#include <QtTest>

#include "app/views/toolkit/Countries.h"

using namespace tolvane;

namespace {
const QLocale english(QLocale::English, QLocale::UnitedStates);

// Builds a text from code points, so that surrogate pairs need not be written by hand: 0x1F1E9
// becomes two UTF-16 units.
QString scalars(std::initializer_list<char32_t> list) {
    return QString::fromUcs4(list.begin(), qsizetype(list.size()));
}
}  // namespace

class CountriesTest : public QObject {
    Q_OBJECT

private slots:
    void countryNameUsesTheLocaleThenTheFallbackThenTheCode_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("expected");
        // A name the locale knows wins over the fallback: "Deutschland" is offered here, yet
        // "Germany" comes back.
        QTest::newRow("known code") << "DE"
                                    << "Deutschland"
                                    << "Germany";
        QTest::newRow("lower-case code") << "de"
                                         << ""
                                         << "Germany";
        QTest::newRow("unknown code, fallback") << "XX"
                                                << "Atlantis"
                                                << "Atlantis";
        // With neither a name nor a fallback the code itself is returned, so an unknown country
        // still shows something.
        QTest::newRow("unknown code, no fallback") << "XX"
                                                   << ""
                                                   << "XX";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        QTest::newRow("not a code") << "Deutschland"
                                    << ""
                                    << "Deutschland";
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
        // Each upper-cased scalar moves up by 127397 (0x1F1A5): D is 0x44, and 0x44 + 0x1F1A5 =
        // 0x1F1E9. Whether the pair names a real region plays no part, as the QQ and 12 rows show.
        QTest::newRow("DE") << "DE" << scalars({0x1F1E9, 0x1F1EA});
        QTest::newRow("de is DE") << "de" << scalars({0x1F1E9, 0x1F1EA});
        QTest::newRow("no region") << "QQ" << scalars({0x1F1F6, 0x1F1F6});
        QTest::newRow("digits still shift") << "12" << scalars({0x31 + 127397, 0x32 + 127397});
        // The text must have exactly two characters, counted before upper-casing; one, three or
        // none give an empty result.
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

    // A scalar that would leave the Unicode range is skipped and the other one is kept, so the
    // result is one letter rather than an empty text.
    void flagEmojiDropsResultsPastTheLastScalar() {
        // U+10FFFF + 127397 is no scalar; "a" shifts as "A".
        QCOMPARE(flagEmoji(scalars({0x10FFFF, 'a'})), scalars({0x1F1E6}));
    }
};

QTEST_MAIN(CountriesTest)
#include "Countries_test.moc"
