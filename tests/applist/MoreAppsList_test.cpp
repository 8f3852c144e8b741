/*
 * Drives the list model with a faked transport and a temporary folder, and checks what it shows,
 * where its entries came from and which signals it sends. A list takes its first entries from the
 * memo, the cache file or the package copy, and refresh() later replaces them with a downloaded
 * feed. The memo is static and so shared by the lists of one process, which is why init() clears
 * it before building a new harness. Refreshes end asynchronously, so the tests wait on
 * refreshFinished or poll instead of reading the result straight after the call.
 */
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <future>

#include "LoaderFixtures.h"
#include "applist/MoreAppsList.h"
#include "applist/MoreAppsNetwork.h"

using namespace tolvane::moreapps;
using namespace applisttest;
using Clock = MoreAppsLoader::Clock;

namespace {

// The defaults describe a direct build with network permission, so a test spells out only what it
// changes. The first argument is the program's own id, which is why an entry with the id "tolvane"
// is hidden in the tests below.
MoreAppsConfig config(bool isDirect = true, bool allowsNetwork = true,
                      std::optional<QString> bundleID = QStringLiteral("org.tolvane")) {
    return MoreAppsConfig(QStringLiteral("tolvane"), std::nullopt, isDirect, bundleID, allowsNetwork);
}

// Keeps the order of the entries, so comparing the result checks order as well as content.
QStringList idsOf(const QList<MoreAppsEntry>& entries) {
    QStringList ids;
    for (const auto& e : entries) ids << e.id;
    return ids;
}

MoreAppsEntry withBundle(MoreAppsEntry e, const QString& bundle) {
    e.bundleId = bundle;
    return e;
}

}  // namespace

class MoreAppsListTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ListHarness> h_;

    // The file the loader reads as its cache. Writing it before create() gives a list its starting
    // entries, and removing it shows whether a list relied on the memo.
    QString cacheFile() const { return h_->folder.filePath(QStringLiteral("more-apps.json")); }

private slots:
    // QtTest runs this before every test function and every data row. Without the reset, a memo
    // left by an earlier test would hide the files that the next one writes.
    void init() {
        MoreAppsList::resetMemo();
        h_ = std::make_unique<ListHarness>();
    }

    void visibleEntries_data() {
        QTest::addColumn<QList<MoreAppsEntry>>("entries");
        QTest::addColumn<bool>("isDirect");
        QTest::addColumn<std::optional<QString>>("bundleID");
        QTest::addColumn<QStringList>("visible");
        const auto maker = [](const char* id) {
            return entry(id, QStringLiteral("https://maker.example/a"));
        };
        // Only links to this host pass in a store build. The row that uses it also has an entry on
        // shop.example, which is dropped although its link is https too.
        const auto store = [](const char* id) {
            return entry(id, QStringLiteral("https://appstore.example/a"));
        };
        const std::optional<QString> ours = QStringLiteral("org.tolvane");
        // The id alone decides here: "tolvane" goes although its bundle is org.other. The next row
        // covers the other way, where the id is foreign and the bundle is ours.
        QTest::newRow("own id hidden whatever its bundle")
            << QList{maker("a"), withBundle(maker("tolvane"), "org.other"), maker("b")} << true << ours
            << QStringList{"a", "b"};
        QTest::newRow("own bundle hidden")
            << QList{withBundle(maker("a"), "org.tolvane"), maker("b")} << true << ours << QStringList{"b"};
        QTest::newRow("bundle compared exactly")
            << QList{withBundle(maker("a"), "org.Tolvane")} << true << ours << QStringList{"a"};
        // With no bundle id of our own there is nothing to compare, so the entry with org.tolvane
        // stays. It must not be treated as a match.
        QTest::newRow("no bundle of ours hides none by bundle")
            << QList{withBundle(maker("a"), "org.tolvane"), maker("b")} << true << std::optional<QString>()
            << QStringList{"a", "b"};
        // Of z, a, s and b only z and b link to the store. They come out in feed order, not sorted
        // by id.
        QTest::newRow("store build keeps app store links in order")
            << QList{store("z"), maker("a"), entry("s", "https://shop.example/s"), store("b")} << false
            << ours << QStringList{"z", "b"};
    }

    void visibleEntries() {
        QFETCH(QList<MoreAppsEntry>, entries);
        QFETCH(bool, isDirect);
        QFETCH(std::optional<QString>, bundleID);
        QFETCH(QStringList, visible);
        QCOMPARE(idsOf(MoreAppsList::visibleEntries(entries, config(isDirect, true, bundleID))), visible);
    }

    // Goes from no local copy to the package copy to the cache file, adding one source at a time.
    // The cache wins at the end although the package copy is still there.
    void startsFromTheCacheThenThePackageCopy() {
        auto empty = MoreAppsList::create(config(), h_->loader(), true);
        QCOMPARE(empty->source(), MoreAppsSource::none);
        QCOMPARE(empty->rowCount(), 0);
        // A list that found nothing leaves the memo empty even with useMemo on, so a later list
        // still looks at the local copies.
        QVERIFY(!MoreAppsList::memo());

        h_->bundled = feedOf(2, QStringLiteral("b"));
        QCOMPARE(MoreAppsList::create(config(), h_->loader(), false)->source(), MoreAppsSource::bundled);
        QVERIFY(!MoreAppsList::memo());  // not written without useMemo

        writeFile(cacheFile(), feedOf(3, QStringLiteral("c")));
        auto list = MoreAppsList::create(config(), h_->loader(), true);
        QCOMPARE(list->source(), MoreAppsSource::cache);
        QCOMPARE(idsOf(list->apps()), (QStringList{"c0", "c1", "c2"}));
        QVERIFY(MoreAppsList::memo());
        QCOMPARE(MoreAppsList::memo()->source, MoreAppsSource::cache);
    }

    // Removing the file between the two lists proves that the second one never needed it. The memo
    // carries the source along with the entries, so the second list also reports cache.
    void laterListsStartFromTheMemo() {
        writeFile(cacheFile(), feedOf(2, QStringLiteral("c")));
        auto first = MoreAppsList::create(config(), h_->loader(), true);
        QFile::remove(cacheFile());
        auto second = MoreAppsList::create(config(), h_->loader(), true);
        QCOMPARE(second->apps(), first->apps());
        QCOMPARE(second->source(), MoreAppsSource::cache);

        // Without the memo a list reads its local copies, which are gone now.
        QCOMPARE(MoreAppsList::create(config(), h_->loader(), false)->source(), MoreAppsSource::none);
    }

    // The source tells where the feed came from, not whether anything is visible: all entries are
    // filtered out, yet it stays cache and does not fall to none.
    void aStoreBuildMayShowNothingFromAFeed() {
        writeFile(cacheFile(), feedOf(2));  // maker-site links only
        auto list = MoreAppsList::create(config(false), h_->loader(), true);
        QVERIFY(list->apps().isEmpty());
        QCOMPARE(list->source(), MoreAppsSource::cache);
    }

    // The missing meta file matters as much as the missing request. A refresh that is not
    // permitted must not use up the daily check, or one permitted later that day would be skipped.
    void refreshWithoutNetworkPermissionDoesNothing() {
        auto list = MoreAppsList::create(config(true, false), h_->loader(), true);
        QSignalSpy finished(list.get(), &MoreAppsList::refreshFinished);
        list->refresh();
        QVERIFY(!finished.wait(200));
        QVERIFY(h_->fake.sent().empty());
        QVERIFY(!QFile::exists(h_->folder.filePath(QStringLiteral("more-apps.meta.json"))));
    }

    // The list is made without useMemo, so the memo checked at the end can only come from the
    // refresh. That flag governs the start of a list, not what a refresh writes.
    void refreshAppliesANewFeedAndWritesTheMemo() {
        writeFile(cacheFile(), feedOf(2, QStringLiteral("c")));
        auto list = MoreAppsList::create(config(), h_->loader(), false);
        // Watches the model's signals while the rows change from two to three and turns a breach
        // of the model rules into a test failure.
        QAbstractItemModelTester tester(list.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy apps(list.get(), &MoreAppsList::appsChanged);
        QSignalSpy source(list.get(), &MoreAppsList::sourceChanged);
        QSignalSpy finished(list.get(), &MoreAppsList::refreshFinished);

        h_->fake.answer(firstURL, 200, feedOf(3, QStringLiteral("n")));
        list->refresh();
        // wait() succeeds only for a signal sent while it runs the event loop, so refresh() must
        // report its end later and not from within the call.
        QVERIFY(finished.wait());
        QCOMPARE(idsOf(list->apps()), (QStringList{"n0", "n1", "n2"}));
        QCOMPARE(list->rowCount(), 3);
        QCOMPARE(list->data(list->index(1), MoreAppsList::NameRole).toString(), QStringLiteral("App n1"));
        QCOMPARE(list->source(), MoreAppsSource::network);
        QCOMPARE(apps.count(), 1);
        QCOMPARE(source.count(), 1);
        QVERIFY(MoreAppsList::memo());
        // The memo says cache while this list says network: a list that starts from the memo has
        // not downloaded anything itself.
        QCOMPARE(MoreAppsList::memo()->source, MoreAppsSource::cache);
        QCOMPARE(MoreAppsList::memo()->feed.apps.size(), 3);

        // The next refresh within the day brings nothing and changes nothing.
        list->refresh();
        // refreshFinished comes even when the loader returns no feed, so whoever waits for it is
        // not left hanging. The counts and the source stay as they were.
        QVERIFY(finished.wait());
        QCOMPARE(apps.count(), 1);
        QCOMPARE(list->source(), MoreAppsSource::network);
    }

    // Both feeds come down to a and b once "tolvane" is filtered out. The comparison is made on
    // the visible entries, so views are not told to rebuild for a change nobody can see.
    void anEqualFeedOnlyChangesTheSource() {
        // The downloaded feed differs only in an entry this program hides.
        writeFile(cacheFile(), feedBytes({appObject("a"), appObject("b")}));
        auto list = MoreAppsList::create(config(), h_->loader(), true);
        QSignalSpy apps(list.get(), &MoreAppsList::appsChanged);
        QSignalSpy source(list.get(), &MoreAppsList::sourceChanged);
        QSignalSpy finished(list.get(), &MoreAppsList::refreshFinished);
        h_->fake.answer(firstURL, 200, feedBytes({appObject("a"), appObject("tolvane"), appObject("b")}));
        list->refresh();
        QVERIFY(finished.wait());
        QCOMPARE(apps.count(), 0);
        QCOMPARE(source.count(), 1);
        QCOMPARE(list->source(), MoreAppsSource::network);
    }

    // Holds the answer back until the only outside owner has let go of the list. The refresh
    // itself must keep the list alive until then, and let it go afterwards.
    void aRefreshOutlivesItsOwner() {
        std::promise<void> release;
        // A shared_future can be copied into the answer function, which a plain future cannot. If
        // a check fails before set_value(), destroying the promise also ends the wait.
        std::shared_future<void> released = release.get_future().share();
        const QByteArray body = feedOf(2, QStringLiteral("late"));
        h_->fake.answer(firstURL, [released, body](const tolvane::HTTPRequest&) {
            released.wait();
            tolvane::HTTPResponse response;
            response.status = 200;
            response.body = body.toStdString();
            return response;
        });

        auto list = MoreAppsList::create(config(), h_->loader(), false);
        std::weak_ptr<MoreAppsList> watcher = list;
        // Must return while the answer is still blocked. A request made on this thread would wait
        // here forever, since release is set only further down.
        list->refresh();
        list.reset();  // the view that held it is gone
        QVERIFY(!watcher.expired());
        release.set_value();

        QTRY_VERIFY(MoreAppsList::memo().has_value());
        QCOMPARE(MoreAppsList::memo()->feed.apps.first().id, QStringLiteral("late0"));
        // Polled separately because the last reference may be dropped a little after the memo is
        // written.
        QTRY_VERIFY(watcher.expired());
    }

    void networkPermission_data() {
        QTest::addColumn<QByteArray>("flatpakInfo");  // empty: no file, not sandboxed
        QTest::addColumn<bool>("allowed");
        QTest::newRow("not sandboxed") << QByteArray() << true;
        QTest::newRow("sandbox with network")
            << QByteArray("[Application]\nname=org.tolvane\n[Context]\nshared=network;ipc;\n") << true;
        QTest::newRow("sandbox without network")
            << QByteArray("[Context]\nshared=ipc;\nsockets=x11;\n") << false;
        // Only the shared key of the [Context] group counts. A search of the whole file for
        // "network" would wrongly allow this row.
        QTest::newRow("network only in another group")
            << QByteArray("[Context]\nshared=ipc;\n[Session Bus Policy]\nshared=network\n") << false;
    }

    void networkPermission() {
        QFETCH(QByteArray, flatpakInfo);
        QFETCH(bool, allowed);
        const QString path = h_->folder.filePath(QStringLiteral(".flatpak-info"));
        if (!flatpakInfo.isEmpty()) writeFile(path, flatpakInfo);
        // A file at the path means sandboxed. The row without a file therefore tests the
        // unsandboxed case, where the network flag plays no part.
        const auto facts = MoreAppsNetwork::sandboxFacts(path);
        QCOMPARE(MoreAppsNetwork::allows(facts.sandboxed, facts.networkClient), allowed);
    }

    // The whole truth table: only a sandbox without network permission is refused.
    void allowsRule() {
        QVERIFY(MoreAppsNetwork::allows(false, false));
        QVERIFY(MoreAppsNetwork::allows(false, true));
        QVERIFY(MoreAppsNetwork::allows(true, true));
        QVERIFY(!MoreAppsNetwork::allows(true, false));
    }
};

// Needs no display but still supplies the event loop that the signal spies and QTRY_VERIFY depend
// on. The moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(MoreAppsListTest)
#include "MoreAppsList_test.moc"
