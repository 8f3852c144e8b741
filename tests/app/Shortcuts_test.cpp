/*
 * Checks the key sequences given to the program's commands and to the nine numbered favourites. A
 * data table pins the exact text of selected commands, while a sweep over the command range looks
 * for missing or clashing keys.
 */
#include <QGuiApplication>
#include <QtTest>

#include <set>

#include "app/Shortcuts.h"

using namespace tolvane;
using Shortcuts::Command;

class ShortcutsTest : public QObject {
    Q_OBJECT

private slots:
    void textsAreTheDesktopsOwn_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("text");
        // Commands travel through the table as int, matching the column type, and are cast back
        // when fetched.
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
        QCOMPARE(Shortcuts::text(Command(command)), text);
    }

    void favouritesOneToNineOnly() {
        for (int n = 1; n <= 9; ++n)
            QCOMPARE(Shortcuts::text(Shortcuts::playFavoriteKeys(n)), QStringLiteral("Ctrl+Alt+%1").arg(n));
        // Zero and ten lie just outside the range 1 to 9 and must give an empty sequence.
        QVERIFY(Shortcuts::playFavoriteKeys(0).isEmpty());
        QVERIFY(Shortcuts::playFavoriteKeys(10).isEmpty());
    }

    void noTwoCommandsShareKeys() {
        std::set<QString> seen;
        // Relies on newFolder being the first enumerator, quit the last, and the values between
        // them having no gaps; a command declared outside that span would go unchecked.
        for (int c = int(Command::newFolder); c <= int(Command::quit); ++c) {
            const QKeySequence keys = Shortcuts::keys(Command(c));
            QVERIFY(!keys.isEmpty());
            QVERIFY2(seen.insert(keys.toString()).second, qPrintable(keys.toString()));
        }
        // The favourites go into the same set, so one clashing with a command fails too.
        for (int n = 1; n <= 9; ++n) QVERIFY(seen.insert(Shortcuts::playFavoriteKeys(n).toString()).second);
    }
};

QTEST_MAIN(ShortcutsTest)
#include "Shortcuts_test.moc"
