#include <QClipboard>
#include <QDesktopServices>
#include <QWidget>
#include <QtTest>

#include "platform/desktop/QtDesktopServices.h"

using namespace tolvane;

// Stands in for the desktop's handlers: every address QDesktopServices hands on arrives here.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

class DesktopServicesTest : public QObject {
    Q_OBJECT

private:
    UrlCatcher catcher_;
    const QStringList schemes_{"http", "https", "mailto", "file",   "javascript",
                               "ftp",  "data",  "smb",    "tolvane"};

private slots:
    void initTestCase() {
        for (const QString& scheme : schemes_) QDesktopServices::setUrlHandler(scheme, &catcher_, "open");
    }
    void cleanupTestCase() {
        for (const QString& scheme : schemes_) QDesktopServices::unsetUrlHandler(scheme);
    }
    void init() { catcher_.opened.clear(); }

    void webAndMailAddressesAreHandedOn_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("https") << "https://www.example.org/station?id=1";
        QTest::newRow("http") << "http://example.org";
        QTest::newRow("upper-case scheme") << "HTTPS://example.org/";
        QTest::newRow("mailto") << "mailto:removals@example.org?subject=Remove%20station";
    }
    void webAndMailAddressesAreHandedOn() {
        QFETCH(QString, address);
        QtDesktopServices desktop;
        QVERIFY(desktop.openUrl(QUrl(address)));
        QCOMPARE(catcher_.opened, QList<QUrl>{QUrl(address)});
    }

    void otherAddressesAreRefusedAndLogged_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("scheme");
        QTest::newRow("file") << "file:///etc/passwd"
                              << "file";
        QTest::newRow("javascript") << "javascript:alert(1)"
                                    << "javascript";
        QTest::newRow("ftp") << "ftp://example.org/pub"
                             << "ftp";
        QTest::newRow("data") << "data:text/html,<script>alert(1)</script>"
                              << "data";
        QTest::newRow("smb") << "smb://host/share"
                             << "smb";
        QTest::newRow("custom scheme") << "tolvane://play"
                                       << "tolvane";
        QTest::newRow("http without host") << "http:///path"
                                           << "http";
        QTest::newRow("relative") << "/etc/passwd"
                                  << "(none)";
        QTest::newRow("empty") << ""
                               << "(none)";
    }
    void otherAddressesAreRefusedAndLogged() {
        QFETCH(QString, address);
        QFETCH(QString, scheme);
        QtDesktopServices desktop;
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable("refused to open an address with the scheme " + scheme));
        QVERIFY(!desktop.openUrl(QUrl(address)));
        QVERIFY(catcher_.opened.isEmpty());
    }

    void copyingReplacesTheClipboard() {
        QtDesktopServices desktop;
        QGuiApplication::clipboard()->setText("old");
        desktop.copyText("https://stream.example.org/live.mp3");
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://stream.example.org/live.mp3"));
    }

    void activationBringsAWindowForward() {
        QtDesktopServices desktop;
        QWidget first, second;
        first.setWindowTitle("first");
        second.setWindowTitle("second");
        first.show();
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&second));
        second.activateWindow();
        QTRY_COMPARE(QGuiApplication::focusWindow(), second.windowHandle());

        first.showMinimized();
        desktop.activate(first.windowHandle());
        QVERIFY(!(first.windowHandle()->windowStates() & Qt::WindowMinimized));
        QTRY_COMPARE(QGuiApplication::focusWindow(), first.windowHandle());

        // Without a window, the one in front stays in front.
        desktop.activate();
        QTRY_COMPARE(QGuiApplication::focusWindow(), first.windowHandle());
    }
};

QTEST_MAIN(DesktopServicesTest)
#include "DesktopServices_test.moc"
