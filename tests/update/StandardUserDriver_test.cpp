/*
 * Shows the updater's windows through StandardUserDriver and checks what comes back through its
 * callbacks. Each test builds its own driver, asks it to show something, then reaches the live
 * window through driver.window() and clicks or closes it as a user would. Results that may arrive
 * after the click or close are awaited with the QTRY macros, which keep the event loop running
 * meanwhile.
 */
#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "update/StandardUserDriver.h"

using namespace tolvane::update;

namespace {

AppcastItem item() {
    AppcastItem i;
    i.build = QStringLiteral("2.4.0");
    i.displayVersion = QStringLiteral("2.4");
    i.itemDescription = QStringLiteral("<b>Faster</b>");
    i.descriptionFormat = QStringLiteral("html");
    return i;
}

// Compares the whole label, so a reworded button gives nullptr.
QPushButton* buttonNamed(QWidget* window, const QString& text) {
    for (auto* button : window->findChildren<QPushButton*>())
        if (button->text() == text) return button;
    return nullptr;
}

}  // namespace

class StandardUserDriverTest : public QObject {
    Q_OBJECT

private slots:
    void updateWindowShowsPlainNotesAndAnswersOnce() {
        QCoreApplication::setApplicationName(QStringLiteral("Tolvane"));
        std::optional<QString> seenDescription;
        // The converter records its input and returns a fixed text, so finding "Faster" without
        // tags in the window proves that the converter's result is shown, not the raw HTML.
        StandardUserDriver driver(QStringLiteral("org.tolvane.Updater"),
                                  [&](const std::optional<QString>& text, const std::optional<QString>&) {
                                      seenDescription = text;
                                      return QStringLiteral("Faster");
                                  });
        // A list rather than a last value, so a second answer would show up as an extra entry.
        QList<int> replies;
        driver.showUpdateFound(item(), {}, [&](UserUpdateChoice c) { replies << int(c); });
        QWidget* window = driver.window();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->property(windowMarkerProperty).toString(), QStringLiteral("org.tolvane.Updater"));
        QCOMPARE(seenDescription, std::optional<QString>(QStringLiteral("<b>Faster</b>")));
        QCOMPARE(window->findChild<QPlainTextEdit*>()->toPlainText(), QStringLiteral("Faster"));
        // Saving a pixmap does not create missing directories.
        QDir().mkpath(QStringLiteral(TOLVANE_TEST_ARTIFACTS_DIR));
        QVERIFY(window->grab().save(QStringLiteral(TOLVANE_TEST_ARTIFACTS_DIR "/updater-update-found.png")));
        buttonNamed(window, QStringLiteral("Skip This Version"))->click();
        // Wait until the window is gone before counting, otherwise an answer sent while it closes
        // could be missed.
        QTRY_VERIFY(!driver.window());
        QCOMPARE(replies, QList<int>{int(UserUpdateChoice::Skip)});  // closing did not answer again
    }

    void closingTheUpdateWindowAnswersLater() {
        StandardUserDriver driver(QStringLiteral("org.tolvane.Updater"), {});
        QList<int> replies;
        driver.showUpdateFound(item(), {}, [&](UserUpdateChoice c) { replies << int(c); });
        driver.window()->close();
        QTRY_COMPARE(replies, QList<int>{int(UserUpdateChoice::Dismiss)});
    }

    void errorsAreAcknowledgedAndDismissalClosesTheWindow() {
        StandardUserDriver driver(QStringLiteral("org.tolvane.Updater"), {});
        int acknowledged = 0;
        driver.showUpdaterError({QStringLiteral("The downloaded update is not signed correctly.")},
                                [&] { ++acknowledged; });
        auto* box = qobject_cast<QMessageBox*>(driver.window());
        QVERIFY(box);
        QCOMPARE(box->informativeText(), QStringLiteral("The downloaded update is not signed correctly."));
        QVERIFY(box->grab().save(QStringLiteral(TOLVANE_TEST_ARTIFACTS_DIR "/updater-error.png")));
        box->button(QMessageBox::Ok)->click();
        QTRY_COMPARE(acknowledged, 1);

        // The same driver now shows a download. Dismissal by the program must close that window
        // without counting as a cancel by the user, so the counter stays at 0.
        int cancelled = 0;
        driver.showDownloadInitiated([&] { ++cancelled; });
        QVERIFY(driver.window()->property(windowMarkerProperty).isValid());
        driver.dismissUpdateInstallation();
        QTRY_VERIFY(!driver.window());
        QCOMPARE(cancelled, 0);
    }
};

QTEST_MAIN(StandardUserDriverTest)
#include "StandardUserDriver_test.moc"
