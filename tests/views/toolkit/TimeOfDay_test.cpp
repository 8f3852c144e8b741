/*
 * Checks that shortTime drops the seconds of 21:07:42 and follows the locale's clock and
 * separator, one table row per locale.
 */
#include <QtTest>

#include "app/views/toolkit/TimeOfDay.h"

using namespace tolvane;

namespace {
const QLocale english(QLocale::English, QLocale::UnitedStates);
}  // namespace

class TimeOfDayTest : public QObject {
    Q_OBJECT

private slots:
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
        QString shown = shortTime(QTime(21, 7, 42), locale);
        // Newer locale data puts U+202F, a narrow no-break space, before PM; mapping it to a plain
        // space lets one expected text serve either form.
        shown.replace(QChar(0x202f), u' ');
        QCOMPARE(shown, expected);
    }
};

QTEST_MAIN(TimeOfDayTest)
#include "TimeOfDay_test.moc"
