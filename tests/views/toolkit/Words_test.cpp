/*
 * Pins down how names are split, capitalized and ordered, with a table row for each rule or edge
 * case. The first two functions differ in what ends a word: nameWords cuts at the plain space
 * alone, while capitalizeWords also starts a new word after a tab or line break. The order tested
 * last is by code point, not by language, and treats canonically equivalent texts as equal.
 */
#include <QtTest>

#include "app/views/toolkit/Words.h"

using namespace tolvane;

class WordsTest : public QObject {
    Q_OBJECT

private slots:
    void nameWordsSplitsAtSpacesOnly_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("spaces around and between") << "  Radio   One " << QStringList{"Radio", "One"};
        QTest::newRow("no space") << "RadioOne" << QStringList{"RadioOne"};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("spaces only") << "   " << QStringList{};
        // Only U+0020 cuts here, so the tab and U+00A0 remain in the first word and the result has
        // two entries, not four.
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
        QTest::newRow("rest lower-cased") << "hIP HOP"
                                          << "Hip Hop";
        QTest::newRow("tabs and line breaks separate") << "a\tb\nc"
                                                       << "A\tB\nC";
        // Runs of spaces survive unchanged, so splitting the text and joining it with single
        // spaces would fail here.
        QTest::newRow("spaces kept") << "  jazz  fm "
                                     << "  Jazz  Fm ";
        // The full upper-case mapping of ß is two letters, so the text grows from six characters
        // to seven; a one-to-one mapping would leave ß as it is.
        QTest::newRow("full mapping") << QString::fromUtf8("ßtraße") << QString::fromUtf8("SStraße");
        QTest::newRow("digit first") << "80s hits"
                                     << "80s Hits";
        QTest::newRow("non-Latin") << QString::fromUtf8("ελληνική μουσική")
                                   << QString::fromUtf8("Ελληνική Μουσική");
        // Each of these letters takes a surrogate pair in UTF-16. Upper-casing a single QChar
        // would see only half a letter, so the first character has to be taken as a whole code
        // point: U+10428 becomes U+10400 and the second one stays.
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
        QTest::newRow("upper before lower") << "Zulu"
                                            << "alpha" << true;
        QTest::newRow("lower after upper") << "alpha"
                                           << "Zulu" << false;
        QTest::newRow("prefix first") << "jazz"
                                      << "jazz fm" << true;
        // Equal texts must not be less than each other, or the order could not be used for
        // sorting.
        QTest::newRow("equal") << "rock"
                               << "rock" << false;
        // In UTF-16 the surrogate (D800) sorts below U+FF21; by scalar U+1F600 is above it.
        QTest::newRow("supplementary after U+FF21")
            << QString::fromUtf8("\uFF21") << QString::fromUtf8("\U0001F600") << true;
        // Decomposed "é" equals precomposed "é", so neither is less.
        QTest::newRow("canonical equivalence")
            << QString::fromUtf8("e\u0301") << QString::fromUtf8("\u00E9") << false;
        // Tested both ways round, since false in one direction alone could also mean that the
        // second text sorts first.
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

QTEST_MAIN(WordsTest)
#include "Words_test.moc"
