/*
 * Checks how the driver splits an updater's calls between the in-window bar and the standard
 * driver it wraps. A background offer is held in the banner model until the bar answers, the
 * updater dismisses it, focus is asked for or a newer offer arrives; offers unfit for the bar and
 * the later progress calls go to the recording driver, which logs them as strings. Answers from
 * either side end up in one reply list, so a test can see which reply ran and how often. Every
 * test gets a fresh driver, banner and active main window, torn down in that order.
 */
#include <QMainWindow>
#include <QtTest>

#include "FakeBadge.h"

#include "RecordingDriver.h"
#include "update/StandardUserDriver.h"
#include "updatebanner/UpdateBanner.h"
#include "updatebanner/UpdateBannerHost.h"
#include "updatebanner/UpdateBannerUserDriver.h"

using namespace updatebanner;
using tolvane::update::AppcastItem;
using tolvane::update::UpdateState;
using tolvane::update::UserUpdateChoice;

namespace {

// The HTML list lets tests see the conversion to plain notes, and the release notes address is
// left unset, so by default the full notes address is the one offered.
AppcastItem item(const QString& version = QStringLiteral("2.0")) {
    AppcastItem i;
    i.build = version;
    i.displayVersion = version;
    i.itemDescription = QStringLiteral("<ul><li>Faster</li></ul>");
    i.fullReleaseNotesURL = QUrl(QStringLiteral("https://example.org/full"));
    return i;
}

}  // namespace

class UpdateBannerUserDriverTest : public QObject {
    Q_OBJECT

    testsupport::RecordingDriver standard;
    // Not owned: it points into the badge that the banner took over, so it dangles once cleanup()
    // resets the banner and is valid again after the next init().
    testsupport::FakeBadge* badge = nullptr;
    std::unique_ptr<UpdateBanner> banner;
    // Built from the standard driver and the banner, and declared after both, so that it is also
    // destroyed before them if cleanup() is not reached.
    std::unique_ptr<UpdateBannerUserDriver> driver;
    std::unique_ptr<QMainWindow> window;
    // Answers in order of arrival, kept as int so that whole lists can be compared.
    QList<int> replies;

    // The returned callback captures the fixture, not a local, so it can still be called long
    // after the test line that handed it over.
    UpdateBannerUserDriver::Reply recordReply() {
        return [this](UserUpdateChoice c) { replies << int(c); };
    }

    // A marked updater window, like the standard driver's.
    std::unique_ptr<QWidget> updaterWindow() {
        // The value must equal the identifier given to the host in initTestCase(); the marker is
        // what tells this window apart from the main window.
        auto w = std::make_unique<QWidget>();
        w->setProperty(tolvane::update::windowMarkerProperty, QStringLiteral("org.tolvane.Updater"));
        w->resize(400, 300);
        w->show();
        return w;
    }

private slots:
    // Runs once, before the first init(), because the identifier is a static setting shared by all
    // tests here.
    void initTestCase() {
        UpdateBannerHost::setUpdaterBundleIdentifier(QStringLiteral("org.tolvane.Updater"));
    }

    void init() {
        // The recorder is a member and outlives single tests and data rows, so it is overwritten
        // with a new one; otherwise calls from an earlier row would show up in the next
        // comparison.
        standard = {};
        replies.clear();
        auto fake = std::make_unique<testsupport::FakeBadge>();
        // The raw pointer has to be taken before the move, after which fake is empty.
        badge = fake.get();
        banner = std::make_unique<UpdateBanner>(std::move(fake));
        driver = std::make_unique<UpdateBannerUserDriver>(standard, *banner);
        window = std::make_unique<QMainWindow>();
        window->setCentralWidget(new QWidget);
        // The odd size puts the centre on half a pixel, so the centring test also covers rounding.
        window->setGeometry(100, 100, 801, 601);
        window->show();
        window->activateWindow();
        // The offers below expect to find this window as the one to attach to, so init() waits
        // until it is really active; a failure here skips the test body.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    // The driver goes first because it was built on the banner, and the banner goes before the
    // window its host may be attached to.
    void cleanup() {
        driver.reset();
        banner.reset();
        window.reset();
    }

    void backgroundOfferGoesToTheBar() {
        // In UpdateState the first value says whether the user asked for the check, the second is
        // the stage: 0 here means not user-initiated and not yet downloaded.
        driver->showUpdateFound(item(), UpdateState{false, 0}, recordReply());
        QVERIFY(standard.calls.isEmpty());
        QVERIFY(driver->isHolding());
        QCOMPARE(banner->host().window(), window.get());
        QCOMPARE(badge->shown, std::optional<QString>(QStringLiteral("1")));
        const auto& offer = *banner->offer();
        QCOMPARE(offer.version, QStringLiteral("2.0"));
        // The markup is gone and the list item has become a line with a bullet.
        QCOMPARE(offer.notes, QStringLiteral("\u2022 Faster"));
        QCOMPARE(offer.notesURL, std::optional<QUrl>(QUrl(QStringLiteral("https://example.org/full"))));
    }

    // The bar opens release notes over https only, so any other address is no address: no button
    // that would do nothing.
    void notesAddressesThatAreNotHttpsCountAsNone_data() {
        // The columns are the item's release notes address, its full notes address and the one the
        // offer should carry. The first is preferred, and the second is used when the first is not
        // https.
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("full");
        QTest::addColumn<QString>("offered");
        QTest::newRow("both https") << "https://example.org/2.0"
                                    << "https://example.org/full"
                                    << "https://example.org/2.0";
        QTest::newRow("http notes, https full") << "http://example.org/2.0"
                                                << "https://example.org/full"
                                                << "https://example.org/full";
        QTest::newRow("http both") << "http://example.org/2.0"
                                   << "http://example.org/full"
                                   << "";
        QTest::newRow("file notes, none full") << "file:///etc/passwd"
                                               << ""
                                               << "";
        QTest::newRow("javascript") << "javascript:alert(1)"
                                    << ""
                                    << "";
    }

    void notesAddressesThatAreNotHttpsCountAsNone() {
        QFETCH(QString, notes);
        QFETCH(QString, full);
        QFETCH(QString, offered);
        AppcastItem found = item();
        // Without a description the What's New action can come from the address alone, which is
        // what the last check relies on.
        found.itemDescription.reset();
        found.releaseNotesURL = QUrl(notes);
        // An empty column becomes an absent address, not a present but empty QUrl, so the item
        // looks like one whose feed gave none.
        found.fullReleaseNotesURL = full.isEmpty() ? std::optional<QUrl>() : std::optional<QUrl>(QUrl(full));
        driver->showUpdateFound(found, UpdateState{false, 0}, recordReply());
        // QVERIFY returns from the test on failure, which keeps the next line from dereferencing
        // an empty optional.
        QVERIFY(banner->offer());
        const auto& offer = *banner->offer();
        // The same mapping as for the input: an offer without a usable address must hold nullopt,
        // and a present empty QUrl would not compare equal to that.
        QCOMPARE(offer.notesURL,
                 offered.isEmpty() ? std::optional<QUrl>() : std::optional<QUrl>(QUrl(offered)));
        // No notes and no address leave no What's New button.
        QCOMPARE(offer.actions().front() == UpdateBannerAction::whatsNew, !offered.isEmpty());
    }

    // Each row departs from a plain background offer in a single respect, so a failing row names
    // the condition that was missed. The last column is the badge: of these offers, the one the
    // user asked for leaves none.
    void offersThatGoToTheStandardWindow_data() {
        QTest::addColumn<bool>("userInitiated");
        QTest::addColumn<bool>("critical");
        QTest::addColumn<bool>("informationOnly");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("windowOpen");
        QTest::addColumn<bool>("badged");
        QTest::newRow("user") << true << false << false << true << true << false;
        QTest::newRow("critical") << false << true << false << true << true << true;
        QTest::newRow("information only") << false << false << true << true << true << true;
        QTest::newRow("disabled") << false << false << false << false << true << true;
        QTest::newRow("no window") << false << false << false << true << false << true;
    }

    void offersThatGoToTheStandardWindow() {
        QFETCH(bool, userInitiated);
        QFETCH(bool, critical);
        QFETCH(bool, informationOnly);
        QFETCH(bool, enabled);
        QFETCH(bool, windowOpen);
        QFETCH(bool, badged);
        // Hiding the window has to come before the offer, since the choice between bar and
        // standard window is made when the offer arrives.
        if (!windowOpen) window->hide();
        banner->isEnabled = enabled;
        auto found = item();
        found.critical = critical;
        found.informationOnly = informationOnly;
        driver->showUpdateFound(found, UpdateState{userInitiated, 1}, recordReply());
        // The recorded text carries version, user flag and stage, so this proves that the item and
        // state arrive unchanged; stage 1 is used because it differs from a default 0.
        QCOMPARE(standard.calls,
                 QStringList{QStringLiteral("updateFound 2.0 user=%1 stage=1").arg(userInitiated)});
        QVERIFY(!banner->offer());
        // A diverted background offer still sets the badge although the banner model stays empty.
        QCOMPARE(badge->shown.has_value(), badged);
        // The standard driver's reply leads straight to the updater's own, with no step through
        // the banner.
        standard.reply(UserUpdateChoice::Skip);
        QCOMPARE(replies, QList<int>{int(UserUpdateChoice::Skip)});
    }

    // With attachment off a missing window is no reason to divert: the offer stays in the model,
    // where other code can display it. Stage 2 maps to installing.
    void withoutWindowAttachmentTheModelIsFilledAnyway() {
        window->hide();
        banner->attachesToWindows = false;
        driver->showUpdateFound(item(), UpdateState{false, 2}, recordReply());
        QVERIFY(standard.calls.isEmpty());
        QCOMPARE(banner->offer()->stage, UpdateBannerStage::installing);
    }

    // Both enums travel as int and are cast back in the test. Later is reported to the updater as
    // Dismiss, and install is the one answer that keeps the window's frame.
    void barAnswersReachTheUpdater_data() {
        QTest::addColumn<int>("choice");
        QTest::addColumn<int>("reply");
        QTest::addColumn<bool>("framed");
        QTest::newRow("install") << int(UpdateBannerChoice::install) << int(UserUpdateChoice::Install)
                                 << true;
        QTest::newRow("later") << int(UpdateBannerChoice::later) << int(UserUpdateChoice::Dismiss) << false;
        QTest::newRow("skip") << int(UpdateBannerChoice::skip) << int(UserUpdateChoice::Skip) << false;
    }

    void barAnswersReachTheUpdater() {
        QFETCH(int, choice);
        QFETCH(int, reply);
        QFETCH(bool, framed);
        driver->showUpdateFound(item(), UpdateState{false, 0}, recordReply());
        // Stands in for a click in the bar: finish() runs the handler that the driver gave the
        // banner, which forwards the mapped choice and lets go of the held offer.
        banner->finish(UpdateBannerChoice(choice));
        QCOMPARE(replies, QList<int>{reply});
        QVERIFY(!driver->isHolding());
        QCOMPARE(driver->installFrame().has_value(), framed);
        QVERIFY(!badge->shown);
        driver->resolve(UpdateBannerChoice::install);  // nothing held: nothing happens
        QCOMPARE(replies.size(), 1);
    }

    // Installing from the bar leaves a frame behind, and the updater's own windows are then
    // centred on it, but just for the three steps marked true. The table runs the whole protocol
    // against one updater window to show both the forwarding and the centring.
    void passedOnOperationsKeepTheirArgumentsAndCentreOnlyWhereAsked() {
        driver->showUpdateFound(item(), UpdateState{false, 0}, recordReply());
        banner->finish(UpdateBannerChoice::install);
        QCOMPARE(driver->installFrame(), std::optional<QRectF>(QRectF(window->frameGeometry())));
        const QRectF frame = *driver->installFrame();
        auto updater = updaterWindow();
        const QSize size = updater->frameGeometry().size();
        // Works from frame sizes because pos() includes the window frame. With no decorations the
        // main window's centre is (500.5, 400.5), so a 400 by 300 window belongs at 300.5, 250.5,
        // which rounds to (301, 251).
        const QPoint centred(qRound(frame.center().x() - size.width() / 2.0),
                             qRound(frame.center().y() - size.height() / 2.0));

        // Holds the exact text the recorder should log, the driver call to make and whether that
        // call should move the updater window.
        struct Step {
            const char* call;
            std::function<void()> run;
            bool centres;
        };
        // Captured by reference in callbacks that the recorder keeps until after the loop, so it
        // must live to the end of the test.
        int answered = 0;
        const auto count = [&answered] { ++answered; };
        const std::vector<Step> steps = {
            {"permission", [&] { driver->showUpdatePermissionRequest({}, [&](auto) { ++answered; }); },
             false},
            {"checking", [&] { driver->showUserInitiatedUpdateCheck(count); }, false},
            {"notes abc", [&] { driver->showUpdateReleaseNotes("abc"); }, false},
            {"notesFailed gone",
             [&] { driver->showUpdateReleaseNotesFailedToDownload({QStringLiteral("gone")}); }, false},
            {"notFound", [&] { driver->showUpdateNotFound({QStringLiteral("none")}, count); }, false},
            {"error", [&] { driver->showUpdaterError({QStringLiteral("bad")}, count); }, false},
            {"downloadStarted", [&] { driver->showDownloadInitiated(count); }, true},
            {"expected 1234", [&] { driver->showDownloadDidReceiveExpectedContentLength(1234); }, false},
            {"data 99", [&] { driver->showDownloadDidReceiveData(99); }, false},
            {"extracting", [&] { driver->showDownloadDidStartExtractingUpdate(); }, true},
            {"progress 0.5", [&] { driver->showExtractionReceivedProgress(0.5); }, false},
            {"ready", [&] { driver->showReadyToInstallAndRelaunch([&](auto) { ++answered; }); }, true},
            {"installing 1", [&] { driver->showInstallingUpdate(true, count); }, false},
            {"installed 1", [&] { driver->showUpdateInstalledAndRelaunched(true, count); }, false},
        };
        for (const auto& step : steps) {
            // Clearing first makes the comparison below demand exactly one forwarded call for this
            // step.
            standard.calls.clear();
            // Back to the corner, so that centring done by an earlier step cannot pass for this
            // one's.
            updater->move(0, 0);
            step.run();
            QCOMPARE(standard.calls, QStringList{QString::fromUtf8(step.call)});
            // Comparing the two booleans tests both directions: a marked step must centre the
            // window and an unmarked one must leave it alone.
            QVERIFY2((updater->pos() == centred) == step.centres,
                     qPrintable(QStringLiteral("%1: %2,%3 vs %4,%5")
                                    .arg(step.call)
                                    .arg(updater->pos().x())
                                    .arg(updater->pos().y())
                                    .arg(centred.x())
                                    .arg(centred.y())));
        }
        // Every handed-over callback reaches the updater's own.
        standard.permissionReply({});
        standard.readyReply(UserUpdateChoice::Install);
        standard.callback();
        // The total is three after three calls, so no callback had already run while the steps
        // were being forwarded.
        QCOMPARE(answered, 3);
        QCOMPARE(standard.error, QStringLiteral("bad"));
    }

    // Answering later stores no frame, so the download step has nothing to centre on and the
    // window keeps its place.
    void noCentringWithoutAFrame() {
        driver->showUpdateFound(item(), UpdateState{false, 0}, recordReply());
        banner->finish(UpdateBannerChoice::later);
        auto updater = updaterWindow();
        updater->move(7, 9);
        driver->showDownloadInitiated({});
        QCOMPARE(updater->pos(), QPoint(7, 9));
    }

    void focusMovesAHeldUpdateToTheStandardWindow() {
        driver->showUpdateFound(item(), UpdateState{false, 0}, recordReply());
        // The held offer is handed to the standard driver first and focus follows, since there is
        // no standard window to focus until the offer has been shown there.
        driver->showUpdateInFocus();
        QVERIFY(!banner->offer());
        QVERIFY(!driver->isHolding());
        QCOMPARE(standard.calls,
                 (QStringList{QStringLiteral("updateFound 2.0 user=0 stage=0"), QStringLiteral("focus")}));
        // The updater's reply moved along with the offer and was not used up by the handover, so
        // it can still be answered once.
        standard.reply(UserUpdateChoice::Install);
        QCOMPARE(replies, QList<int>{int(UserUpdateChoice::Install)});
        standard.calls.clear();
        driver->showUpdateInFocus();  // nothing held: passed on
        QCOMPARE(standard.calls, QStringList{QStringLiteral("focus")});
        // With this switched off and nothing held, a focus request must leave no trace in the
        // recorder.
        standard.focusAnswered = false;
        standard.calls.clear();
        driver->showUpdateInFocus();
        QVERIFY(standard.calls.isEmpty());
    }

    // Here the updater itself ends the session, so the held reply is dropped without being called.
    // Bar, handler, window link and badge are all cleared, and the standard driver is told as
    // well.
    void dismissalDropsTheHeldReply() {
        driver->showUpdateFound(item(), UpdateState{false, 0}, recordReply());
        driver->dismissUpdateInstallation();
        QVERIFY(!banner->offer());
        QVERIFY(!banner->hasHandler());
        QVERIFY(!banner->host().window());
        QVERIFY(!badge->shown);
        QVERIFY(replies.isEmpty());
        QCOMPARE(standard.calls, QStringList{QStringLiteral("dismiss")});
    }

    // The second offer takes the place of the first in model and handler. The first reply is never
    // called, not even as a dismissal; the answer goes to the newer one.
    void aNewerOfferReplacesTheHeldOne() {
        QList<int> first;
        driver->showUpdateFound(item(), UpdateState{false, 0}, [&](UserUpdateChoice c) { first << int(c); });
        driver->showUpdateFound(item(QStringLiteral("2.1")), UpdateState{false, 0}, recordReply());
        QCOMPARE(banner->offer()->version, QStringLiteral("2.1"));
        banner->finish(UpdateBannerChoice::later);
        QVERIFY(first.isEmpty());
        QCOMPARE(replies, QList<int>{int(UserUpdateChoice::Dismiss)});
    }
};

// The Q_OBJECT class is defined in this source file, so its moc output has to be included after
// it.
QTEST_MAIN(UpdateBannerUserDriverTest)
#include "UpdateBannerUserDriver_test.moc"
