/*
 * Tests the banner model on its own: showing an offer stores it with a handler, sets the badge and
 * announces it, and finishing undoes this and calls the handler once. The badge is shared with
 * other code, so much of the checking is about who owns its value. A fresh banner with a fake
 * badge is built for each test and kept away from windows, except where a test turns attachment
 * on.
 */
#include <QAccessible>
#include <QMainWindow>
#include <QtTest>

#include "FakeBadge.h"

#include "updatebanner/UpdateBanner.h"
#include "updatebanner/UpdateBannerHost.h"

using namespace updatebanner;

// Lets the optional badge text be used as a test data column and fetched again.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The values are positional: app name, offered version, running version, notes, notes address and
// stage. Two calls with the same version give equal offers.
UpdateBanner::Offer offer(const QString& version = QStringLiteral("2.0")) {
    return {QStringLiteral("Tolvane"), version,      QStringLiteral("1.0"),
            QStringLiteral("Notes"),   std::nullopt, UpdateBannerStage::notDownloaded};
}

}  // namespace

class UpdateBannerTest : public QObject {
    Q_OBJECT

    testsupport::FakeBadge* badge = nullptr;
    std::unique_ptr<UpdateBanner> banner;

private slots:
    void init() {
        auto fake = std::make_unique<testsupport::FakeBadge>();
        badge = fake.get();
        banner = std::make_unique<UpdateBanner>(std::move(fake));
        // Without this, showing an offer would look for a window to attach to; most tests here
        // have none and need just the model.
        banner->attachesToWindows = false;
    }

    void showSetsBadgeAndAnnounces() {
        QSignalSpy changed(banner.get(), &UpdateBanner::offerChanged);
        banner->show(offer(), [](UpdateBannerChoice) {});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(badge->shown, std::optional<QString>(QStringLiteral("1")));
        QVERIFY(banner->badgeIsOurs);
        // The offscreen platform has no accessibility bridge to deliver events to, so the
        // element that carries the announcement is checked instead.
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(banner->announcer().element());
        QVERIFY(element);
        QCOMPARE(element->role(), QAccessible::AlertMessage);
        QCOMPARE(element->text(QAccessible::Name),
                 QStringLiteral("Tolvane 2.0 is available. The update bar is at the top of the window."));
        // An equal offer is not a change, so no second signal is sent and listeners need not
        // redraw.
        banner->setOffer(offer());
        QCOMPARE(changed.count(), 1);
    }

    void finishCallsOnlyTheLatestHandlerOnce() {
        QList<int> first, second;
        banner->show(offer(), [&](UpdateBannerChoice c) { first << int(c); });
        // A second show without a finish in between replaces offer and handler. The badge already
        // belongs to the banner and stays at 1; it does not count offers.
        banner->show(offer(QStringLiteral("2.1")), [&](UpdateBannerChoice c) { second << int(c); });
        QCOMPARE(badge->shown, std::optional<QString>(QStringLiteral("1")));
        banner->finish(UpdateBannerChoice::skip);
        // The handler was released by the first finish, so this call has nobody to tell.
        banner->finish(UpdateBannerChoice::later);
        QVERIFY(first.isEmpty());
        QCOMPARE(second, QList<int>{int(UpdateBannerChoice::skip)});
        QVERIFY(!banner->offer());
        QVERIFY(!banner->hasHandler());
        QVERIFY(!badge->shown);
        QVERIFY(!banner->badgeIsOurs);
        // No window anywhere: no frame is remembered.
        QVERIFY(!banner->lastFrame);
    }

    // Ownership is decided when the offer is shown and checked again when it ends. A 3 is someone
    // else's and stays. A 1 equals the banner's own text, so it is taken over and later removed.
    // If an owned badge has become 2 in the meantime, it is left as it is.
    void foreignBadgesStay_data() {
        QTest::addColumn<std::optional<QString>>("before");
        QTest::addColumn<std::optional<QString>>("changedTo");  // by someone else while the offer waits
        QTest::addColumn<std::optional<QString>>("after");
        QTest::addColumn<bool>("owned");
        QTest::newRow("three stays") << std::optional<QString>("3") << std::optional<QString>()
                                     << std::optional<QString>("3") << false;
        QTest::newRow("empty taken") << std::optional<QString>("") << std::optional<QString>()
                                     << std::optional<QString>() << true;
        QTest::newRow("one taken over")
            << std::optional<QString>("1") << std::optional<QString>() << std::optional<QString>() << true;
        QTest::newRow("changed to two")
            << std::optional<QString>() << std::optional<QString>("2") << std::optional<QString>("2") << true;
    }

    void foreignBadgesStay() {
        QFETCH(std::optional<QString>, before);
        QFETCH(std::optional<QString>, changedTo);
        QFETCH(std::optional<QString>, after);
        QFETCH(bool, owned);
        // Set before show(), because that is when the banner looks at the present value and
        // decides whether to take the badge.
        badge->shown = before;
        banner->show(offer(), [](UpdateBannerChoice) {});
        QCOMPARE(banner->badgeIsOurs, owned);
        if (changedTo) badge->shown = changedTo;
        banner->finish(UpdateBannerChoice::later);
        QCOMPARE(badge->shown, after);
        // Ownership ends with the offer even if the badge text was left in place.
        QVERIFY(!banner->badgeIsOurs);
    }

    void finishRemembersTheCarryingWindowsFrame() {
        banner->attachesToWindows = true;
        QMainWindow window;
        window.setCentralWidget(new QWidget);
        window.setGeometry(40, 50, 700, 500);
        window.show();
        window.activateWindow();
        // The host should attach to this window, so the offer waits until it is active.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        banner->show(offer(), [](UpdateBannerChoice) {});
        QCOMPARE(banner->host().window(), &window);
        banner->finish(UpdateBannerChoice::install);
        // The frame is read before the host lets go of the window: afterwards the link is gone and
        // the host no longer observes, but the position remains known.
        QCOMPARE(banner->lastFrame, std::optional<QRectF>(QRectF(window.frameGeometry())));
        QVERIFY(!banner->host().window());
        QVERIFY(!banner->host().isObserving());
    }

    void sampleUsesTheRunningVersionOrOnePointZero() {
        // The application version is global to the process, so the test sets it before each sample
        // and does not rely on its starting value.
        QCoreApplication::setApplicationVersion(QString());
        banner->showSample(QStringLiteral("9.0"), QStringLiteral("<b>raw</b>"));
        QCOMPARE(banner->offer()->currentVersion, QStringLiteral("1.0"));
        // Sample notes are stored as given; this path does not turn markup into plain text.
        QCOMPARE(banner->offer()->notes, QStringLiteral("<b>raw</b>"));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.4"));
        banner->showSample(QStringLiteral("9.0"), QString());
        QCOMPARE(banner->offer()->currentVersion, QStringLiteral("1.4"));
        QVERIFY(!banner->offer()->hasNotes());
    }
};

QTEST_MAIN(UpdateBannerTest)
#include "UpdateBanner_test.moc"
