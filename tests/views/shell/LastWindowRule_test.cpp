/*
 * Checks when closing windows ends the program. LastWindowRule gets a model, a function telling
 * whether there is a tray, and a function to call for quitting, which these tests replace with a
 * counter. Closing the last ordinary window quits unless the icon is on and a tray exists to show
 * it.
 */
#include <QDialog>
#include <QMainWindow>
#include <QtTest>

#include "app/views/shell/LastWindowRule.h"
#include "app/views/shell/TrayPanel.h"
#include "support/ViewRig.h"

using namespace tolvane;
using testpeers::ViewRig;

class LastWindowRuleTest : public QObject {
    Q_OBJECT

private slots:
    void closingTheLastWindow_data() {
        QTest::addColumn<bool>("menuBarIcon");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("quits");
        QTest::newRow("icon off") << false << true << true;
        QTest::newRow("icon on, tray") << true << true << false;
        QTest::newRow("icon on, no tray") << true << false << true;
    }

    void closingTheLastWindow() {
        QFETCH(bool, menuBarIcon);
        QFETCH(bool, tray);
        QFETCH(bool, quits);
        ViewRig rig;
        // Written before the model is made, because the model has to pick the setting up while it
        // is built.
        rig.settings.setValue("menuBarIcon", menuBarIcon);
        AppModel& m = rig.make(true);
        QCOMPARE(m.showMenuBarIcon(), menuBarIcon);
        int quitCalls = 0;
        LastWindowRule rule(
            &m, [&] { return tray; }, [&] { ++quitCalls; });

        QMainWindow main;
        QDialog about;
        TrayPanel panel;  // open panels do not keep the program
        main.show();
        about.show();
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        main.close();
        QCoreApplication::processEvents();
        QCOMPARE(quitCalls, 0);  // the About panel is still open
        about.close();
        QTRY_COMPARE(quitCalls, quits ? 1 : 0);
        // In the row that must not quit, the wait above passes at once on 0. Handling events once
        // more gives a late or second call the chance to show.
        QCoreApplication::processEvents();
        QCOMPARE(quitCalls, quits ? 1 : 0);
    }

    void withoutAModelClosingQuits() {
        int quitCalls = 0;
        LastWindowRule rule(
            nullptr, [] { return true; }, [&] { ++quitCalls; });
        // The tray function says yes, so the missing model alone decides.
        QVERIFY(rule.quitsOnLastWindow());
        QMainWindow main;
        main.show();
        main.close();
        QTRY_COMPARE(quitCalls, 1);
    }

    void aRefusedCloseKeepsRunning() {
        struct Stubborn : QMainWindow {
            void closeEvent(QCloseEvent* event) override { event->ignore(); }
        };
        int quitCalls = 0;
        LastWindowRule rule(
            nullptr, [] { return false; }, [&] { ++quitCalls; });
        Stubborn main;
        main.show();
        main.close();
        // Gives a wrongly queued quit time to arrive before the count is checked.
        QTest::qWait(20);
        QCOMPARE(quitCalls, 0);
    }
};

QTEST_MAIN(LastWindowRuleTest)
#include "LastWindowRule_test.moc"
