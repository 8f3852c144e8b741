/*
 * Checks the wording of numbers shown to the user: counts shortened in a locale's compact
 * notation, and station counts with the right singular or plural. Rows from each _data method go
 * one by one to the test of the same name.
 */
#include <QtTest>

#include "app/views/toolkit/Counts.h"

using namespace tolvane;

namespace {
const QLocale english(QLocale::English, QLocale::UnitedStates);
}  // namespace

class CountsTest : public QObject {
    Q_OBJECT

private slots:
    void compactCountUsesTheShortCompactNotation_data() {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << qint64(0) << "0";
        QTest::newRow("999") << qint64(999) << "999";
        // One decimal is kept where it says something: 1234 becomes 1.2K, while 15000 becomes 15K
        // without a zero decimal.
        QTest::newRow("1234") << qint64(1234) << "1.2K";
        QTest::newRow("15000") << qint64(15000) << "15K";
        QTest::newRow("2500000") << qint64(2500000) << "2.5M";
        QTest::newRow("negative") << qint64(-1234) << "-1.2K";
    }
    void compactCountUsesTheShortCompactNotation() {
        QFETCH(qint64, n);
        QFETCH(QString, expected);
        QCOMPARE(compactCount(n, english), expected);
    }

    void compactCountFollowsTheLocale() {
        // 1234567 is rounded to 1.2 million and written with a decimal comma and a no-break space
        // before the unit.
        QCOMPARE(compactCount(1234567, QLocale(QLocale::German, QLocale::Germany)),
                 QString::fromUtf8("1,2\u00A0Mio."));
    }

    void stationCountsTakeTheirNumber_data() {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << qint64(0) << "0 stations";
        QTest::newRow("one") << qint64(1) << "1 station";
        QTest::newRow("two") << qint64(2) << "2 stations";
        QTest::newRow("eleven") << qint64(11) << "11 stations";
        // Unlike compactCount, this text neither shortens nor groups the digits.
        QTest::newRow("many") << qint64(10000) << "10000 stations";
    }
    void stationCountsTakeTheirNumber() {
        QFETCH(qint64, count);
        QFETCH(QString, text);
        QCOMPARE(stationCount(count), text);
    }
};

QTEST_MAIN(CountsTest)
#include "Counts_test.moc"
