/*
 * Checks the table that gives menu commands their key sequences: the text that a choice of
 * commands shows, the keys of the nine numbered favourites, and that no sequence serves twice. The
 * first test is driven by rows that carry a command as an int, cast back to the enumeration in the
 * test. The tests call only static functions, so they share no state and need no order.
 */
#include <QGuiApplication>
#include <QtTest>

#include <set>

#include "app/CommandTable.h"

using namespace tolvane;
using CommandTable::Command;

class CommandTableTest : public QObject {
    Q_OBJECT

private slots:
    void textsAreTheDesktopsOwn_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("text");
        QTest::newRow("play") << int(Command::togglePlay) << "Ctrl+P";
        QTest::newRow("play selected") << int(Command::playSelected) << "Ctrl+Return";
        QTest::newRow("stop") << int(Command::stop) << "Ctrl+.";
        QTest::newRow("next") << int(Command::nextFavorite) << "Ctrl+]";
        QTest::newRow("previous") << int(Command::previousFavorite) << "Ctrl+[";
        QTest::newRow("big") << int(Command::bigNowPlaying) << "Ctrl+Shift+F";
        QTest::newRow("folder") << int(Command::newFolder) << "Ctrl+Shift+N";
        QTest::newRow("history") << int(Command::songHistory) << "Ctrl+7";
        QTest::newRow("settings") << int(Command::settings) << "Ctrl+,";
        QTest::newRow("quit") << int(Command::quit) << "Ctrl+Q";
    }

    void textsAreTheDesktopsOwn() {
        QFETCH(int, command);
        QFETCH(QString, text);
        QCOMPARE(CommandTable::text(Command(command)), text);
    }

    void favouritesOneToNineOnly() {
        for (int n = 1; n <= 9; ++n)
            QCOMPARE(CommandTable::text(CommandTable::playFavoriteKeys(n)),
                     QStringLiteral("Ctrl+Alt+%1").arg(n));
        // 0 and 10 lie just outside the range and give an empty sequence, not Ctrl+Alt+0 or
        // Ctrl+Alt+10.
        QVERIFY(CommandTable::playFavoriteKeys(0).isEmpty());
        QVERIFY(CommandTable::playFavoriteKeys(10).isEmpty());
    }

    void noTwoCommandsShareKeys() {
        std::set<QString> seen;
        // Walks the enumeration by number, so it relies on newFolder being the first entry and
        // quit the last; a command placed outside these two would go unchecked.
        for (int c = int(Command::newFolder); c <= int(Command::quit); ++c) {
            const QKeySequence keys = CommandTable::keys(Command(c));
            QVERIFY(!keys.isEmpty());
            // second is false when the text is already in the set, so a clash fails here and the
            // message names the keys.
            QVERIFY2(seen.insert(keys.toString()).second, qPrintable(keys.toString()));
        }
        // The set goes on from the loop above, so a favourite may not take a command's keys
        // either.
        for (int n = 1; n <= 9; ++n)
            QVERIFY(seen.insert(CommandTable::playFavoriteKeys(n).toString()).second);
    }
};

QTEST_MAIN(CommandTableTest)
#include "CommandTable_test.moc"
