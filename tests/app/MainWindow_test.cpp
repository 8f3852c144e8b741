/*
 * Checks the main window's title and sizes, and that the station file shipped with the program can
 * be found.
 */
#include <QFileInfo>
#include <QtTest>

#include "app/MainWindow.h"
#include "app/Resources.h"

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void opensWithTitleAndSizes() {
        tolvane::MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QStringLiteral("Tolvane"));
        QCOMPARE(window.objectName(), QStringLiteral("main"));
        QCOMPARE(window.minimumSize(), QSize(980, 600));
        QCOMPARE(window.size(), QSize(1280, 820));
        // 200 by 100 is below the minimum, so the window has to stay at 980 by 600 or more.
        window.resize(200, 100);
        QVERIFY(window.width() >= 980 && window.height() >= 600);
    }

    void findsTheStationSnapshot() {
        const QString path = tolvane::resourcePath(QStringLiteral("stations.json"));
        // An empty path means not found, and the message then names the resource folder.
        QVERIFY2(!path.isEmpty(), qPrintable(tolvane::resourceDir()));
        QVERIFY(QFileInfo(path).size() > 1000000);
        QVERIFY(tolvane::resourcePath(QStringLiteral("no-such-resource.json")).isEmpty());
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindow_test.moc"
