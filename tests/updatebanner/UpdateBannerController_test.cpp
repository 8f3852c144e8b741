/*
 * Runs the real controller against a banner with a fake badge, covering a start that fails and the
 * windows the updater opens by itself. The banner is declared before the controller that is given
 * it, so it is destroyed after it.
 */
#include <QApplication>
#include <QtTest>

#include "FakeBadge.h"

#include "update/StandardUserDriver.h"
#include "updatebanner/UpdateBannerController.h"
#include "updatebanner/UpdateBannerHost.h"

using namespace updatebanner;
using tolvane::update::UpdaterHost;

namespace {

// Hidden windows are left out, so a dismissed window that still exists no longer counts.
QList<QWidget*> markedWindows() {
    QList<QWidget*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && UpdateBannerHost::isUpdaterWindow(w)) found << w;
    return found;
}

}  // namespace

class UpdateBannerControllerTest : public QObject {
    Q_OBJECT

private slots:
    void aFailedStartIsLoggedOnce() {
        UpdateBanner banner(std::make_unique<testsupport::FakeBadge>());
        UpdaterHost host;
        host.feedAddress = QStringLiteral("http://tolvane.org/feed.xml");
        // Has to come before the controller is built, as the warning is expected from there. The
        // test fails if the message never arrives.
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QStringLiteral("^UpdateBannerController: the updater failed to start: .+")));
        UpdateBannerController controller(true, host, QStringLiteral("org.tolvane.Updater"), banner);
        QVERIFY(!controller.updater().feedURL());
    }

    void standardWindowsAreMarkedAndNeverCarryTheBar() {
        UpdateBanner banner(std::make_unique<testsupport::FakeBadge>());
        UpdaterHost host;  // no feed: a user check reports an error in the standard window
        UpdateBannerController controller(true, host, QStringLiteral("org.tolvane.Updater"), banner);
        controller.checkForUpdates();
        QTRY_COMPARE(markedWindows().size(), 1);
        QWidget* window = markedWindows().first();
        QCOMPARE(window->property(tolvane::update::windowMarkerProperty).toString(),
                 QStringLiteral("org.tolvane.Updater"));
        // The marked window is made the active one, so the empty choice below shows that even then
        // it is not picked.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QVERIFY(!UpdateBannerHost::chooseWindow());
        controller.userDriver().dismissUpdateInstallation();
        QTRY_VERIFY(markedWindows().isEmpty());
    }
};

QTEST_MAIN(UpdateBannerControllerTest)
#include "UpdateBannerController_test.moc"
