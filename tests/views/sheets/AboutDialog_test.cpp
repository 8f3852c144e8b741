/*
 * Checks the about dialog's wording, its label styling and its single shared panel. The text tests
 * read labels by object name, so those names are part of what the dialog must keep. The panel test
 * goes through present() and shown(), with a recording desktop counting how often the application
 * is brought forward.
 */
#include <QLabel>
#include <QtTest>

#include "BuildConfig.h"
#include "app/views/sheets/AboutDialog.h"
#include "app/views/toolkit/Style.h"
#include "support/GrabSheet.h"
#include "support/RecordingDesktop.h"

using namespace tolvane;

class AboutDialogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { grabs::useFusion(grabs::lightPalette()); }

    void creditsAreTheTwoParagraphs() {
        const QString host = QString::fromUtf8(build::directoryWebsiteHost);
        QVERIFY(!host.isEmpty());
        QCOMPARE(AboutDialog::creditsText(),
                 "Station data from " + host +
                     ", the free, open, community-built directory. Each station plays from its own stream; "
                     "Tolvane doesn’t record, re-encode or relay anything.\n\n"
                     "Apple Music, AirPlay and Mac are trademarks of Apple Inc., registered in the U.S. "
                     "and other countries and regions. Tolvane is not affiliated with or endorsed by Apple.");
    }

    void showsNameVersionAndSmallSecondaryCredits() {
        // Set before the dialog is made, so that the version is in place when its label is filled.
        QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
        AboutDialog about;
        QCOMPARE(about.windowTitle(), QString("About Tolvane"));
        QCOMPARE(about.findChild<QLabel*>("aboutName")->text(), QString::fromUtf8(build::displayName));
        QCOMPARE(about.findChild<QLabel*>("aboutVersion")->text(), QString("Version 1.2.3"));
        auto* credits = about.findChild<QLabel*>("aboutCredits");
        QCOMPARE(credits->text(), AboutDialog::creditsText());
        QCOMPARE(credits->textFormat(), Qt::PlainText);
        // The credits scale with the application font: a base of 13 points gives 11. The size is a
        // floating-point value, so multiplying before dividing loses no fraction.
        QCOMPARE(credits->font().pointSizeF(), QApplication::font().pointSizeF() * 11 / 13);
        QVERIFY(credits->font().pointSizeF() < about.findChild<QLabel*>("aboutName")->font().pointSizeF());
        QCOMPARE(credits->palette().color(QPalette::WindowText),
                 Style::fg(Style::Level::secondary, QApplication::palette()));
        QVERIFY(!about.findChild<QLabel*>("aboutIcon")->pixmap().isNull());
        // Covers the icon label too, which has a picture and no text for a screen reader to fall
        // back on.
        for (QLabel* label : about.findChildren<QLabel*>()) QVERIFY(!label->accessibleName().isEmpty());
    }

    void presentShowsOnePanelInFront() {
        testpeers::RecordingDesktop desktop;
        AboutDialog::present(&desktop);
        // A QPointer turns null when its object is deleted, which lets the end of this test see
        // the dialog go.
        QPointer<AboutDialog> first = AboutDialog::shown();
        QVERIFY(first && first->isVisible());
        AboutDialog::present(&desktop);
        QCOMPARE(AboutDialog::shown(), first.data());
        // The second call reuses the panel but still brings it forward, so the count is 2.
        QCOMPARE(desktop.activations, 2);
        first->close();
        // Polls because the deletion may happen later, in the event loop.
        QTRY_VERIFY(!first);  // made again next time
    }

    void grabs() {
        for (const bool dark : {false, true}) {
            grabs::useFusion(dark ? grabs::darkPalette() : grabs::lightPalette());
            AboutDialog about;
            about.show();
            QVERIFY(QTest::qWaitForWindowExposed(&about));
            QVERIFY(grabs::save(about, dark ? "about-dark.png" : "about-light.png"));
        }
        grabs::useFusion(grabs::lightPalette());
    }
};

QTEST_MAIN(AboutDialogTest)
#include "AboutDialog_test.moc"
