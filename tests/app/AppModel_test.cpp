/*
 * Exercises AppModel from construction to destruction: what it reads and writes, which changes
 * recompute its station list, and when it saves. A test that needs a model builds its own Rig,
 * seeds settings, cache or library files, and only then calls make, because construction is where
 * the model picks them up. make(true) gives a model that persists and make(false) one that does
 * not. Delays in the model run on rig.timers, so a test moves time by advancing them instead of
 * waiting. Outcomes are read from getters, signal spies, recomputeCount and the files left in the
 * rig's folders.
 */
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/AppModel.h"
#include "kit/base/Files.h"
#include "kit/directory/CatalogStore.h"
#include "kit/library/LibraryStore.h"
#include "support/CountingSettings.h"
#include "support/FakeDirectory.h"
#include "support/FakeEngine.h"
#include "support/FakeTime.h"
#include "support/ModelRig.h"
#include "support/Stations.h"
#include "tests/support/TestStation.h"

using namespace tolvane;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// modelKeyReads sums over these names only, so a setting the model starts to read must be added
// here, or the check for zero reads cannot notice it.
const char* const modelKeys[] = {"theme", "menuBarIcon", "appleMusicMatching", "hideExplicitStations"};

// The shared rig, with the count of the model's own setting reads.
struct Rig : testpeers::ModelRig {
    // A key that was never read has no entry in settings.reads and adds nothing. With theme read
    // twice and menuBarIcon once, the result is 3.
    int modelKeyReads() const {
        int n = 0;
        for (const char* key : modelKeys)
            if (auto it = settings.reads.find(key); it != settings.reads.end()) n += it->second;
        return n;
    }
};

}  // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot named before the suffix. The class has no data members, so tests do not pass state
// to one another through it.
class AppModelTest : public QObject {
    Q_OBJECT

private slots:
    // Starts a persisting model on a saved cache and checks that it only reads: the resolver and
    // transport are not called, no timer is armed and the data folder is not created.
    void constructionMakesNoNetworkRequestAndStartsNoTimer() {
        Rig rig;
        // Three stations share two identifiers, with "a" used twice under different names, so the
        // index check below can tell the first entry from the last.
        const Catalog cached(
            {testStation(
                 {.id = "a", .name = "Alpha", .url = "https://stream.example/a", .lastCheckOK = true}),
             testStation({.id = "b", .name = "Beta", .url = "https://stream.example/b", .lastCheckOK = true}),
             testStation(
                 {.id = "a", .name = "Alpha again", .url = "https://stream.example/a", .lastCheckOK = true})},
            Date(std::chrono::seconds(1'600'000'000)), Catalog::Source::directory);
        // save returns something that tests true on failure, hence the negation. The cache has to
        // be on disk before make, since the model loads it while it is built.
        QVERIFY(!CatalogStore((rig.cache() + "/catalog.json").toStdString(), std::nullopt).save(cached));
        AppModel& m = rig.make(true);
        // Lets work queued by the constructor run first, so a request that was merely deferred
        // would still show in the counts below.
        QCoreApplication::processEvents();
        QCOMPARE(rig.resolver->calls.load(), 0);
        QCOMPARE(rig.transport->calls.load(), 0);
        QCOMPARE(rig.timers.armedCount(), size_t(0));
        // The catalog keeps all three stations, the repeated identifier included. Only byID
        // narrows them to two.
        QCOMPARE(m.catalog(), cached);
        // The index keeps the first of two stations with one identifier.
        QCOMPARE(m.byID().size(), size_t(2));
        QCOMPARE(m.byID().find("a")->name, std::string("Alpha"));
        QCOMPARE(m.recomputeCount(), int64_t(1));
        QVERIFY(!fs::exists(rig.data().toStdString()));  // no folder made before a save
    }

    // The stored theme and hideExplicitStations differ from the defaults, so a read without
    // persist would show both in the read count and in the getters.
    void initialValuesAndNoSettingReadWithoutPersist() {
        Rig rig;
        rig.settings.setValue("theme", std::string("ocean"));
        rig.settings.setValue("hideExplicitStations", false);
        // Seeding goes through the same object that counts writes, so the count is emptied to
        // leave only what the model writes.
        rig.settings.writes.clear();
        AppModel& m = rig.make(false, TOLVANE_RESOURCE_SOURCE_DIR "/stations.json");
        QCOMPARE(rig.modelKeyReads(), 0);
        QCOMPARE(m.theme(), Theme(Theme::system));
        QVERIFY(m.showMenuBarIcon());
        QVERIFY(!m.appleMusicMatching());
        QVERIFY(m.hideExplicit());
        QCOMPARE(m.section(), Section::browse());
        QCOMPARE(m.filter(), StationFilter());
        // Comparing with a default StationFilter would pass whatever that default is, so
        // workingOnly is pinned on its own.
        QVERIFY(m.filter().workingOnly);
        QCOMPARE(m.sort(), StationSort::popularity);
        QVERIFY(!m.ascending());
        QVERIFY(m.selection().empty() && m.directoryHits().empty());
        QVERIFY(!m.directoryQuery() && !m.notice() && !m.sheet() && !m.near());
        QCOMPARE(m.settingsRequest(), qint64(0));
        QCOMPARE(m.library(), Library());
        QVERIFY(!m.catalog().stations.empty());  // the snapshot
        QVERIFY(!m.results().empty());           // listed under All Stations
        QCOMPARE(m.catalog().source, Catalog::Source::snapshot);
        QVERIFY(rig.settings.writes.empty());

        // Yet the theme's setter writes the setting.
        m.setTheme(Theme::forest);
        QCOMPARE(rig.settings.writes["theme"], 1);
        QCOMPARE(std::get<std::string>(*rig.settings.value("theme")), std::string("forest"));
        // And hideExplicit is not written back without persist.
        m.setHideExplicit(false);
        // count only looks the key up, whereas operator[] would insert an entry for it.
        QCOMPARE(rig.settings.writes.count("hideExplicitStations"), size_t(0));
    }

    // With neither a cache nor a readable snapshot the model still holds a Catalog: no stations,
    // source snapshot, and needsRefresh true at the rig's current time.
    void noSnapshotGivesAnEmptyStaleCatalog() {
        Rig rig;
        AppModel& m = rig.make(true, (rig.dir.path() + "/missing.json").toStdString());
        QVERIFY(m.catalog().stations.empty());
        QCOMPARE(m.catalog().source, Catalog::Source::snapshot);
        QVERIFY(m.catalog().needsRefresh(rig.clock.now()));
    }

    // The program reads its catalog on a worker while it builds its windows: the same catalog a model
    // reads itself, the same fallback to the snapshot, and nothing listed before it is taken.
    void aCatalogReadAsideArrivesWhenTaken_data() {
        // The word "cached" makes the test save a real catalog. Other non-empty text is written to
        // the cache file as it stands.
        QTest::addColumn<QString>("cache");
        QTest::addColumn<bool>("snapshot");
        // A Catalog::Source cast to int, or -1 where no catalog is expected.
        QTest::addColumn<int>("source");
        QTest::newRow("the cache") << "cached" << true << int(Catalog::Source::directory);
        QTest::newRow("no cache: the snapshot") << "" << true << int(Catalog::Source::snapshot);
        // The JSON stops inside its array, so the cache file exists but cannot be parsed, which
        // must end in the snapshot just as having no cache does.
        QTest::newRow("a corrupt cache: the snapshot")
            << "{\"stations\": [" << true << int(Catalog::Source::snapshot);
        QTest::newRow("nothing to read") << "" << false << -1;
    }

    // Loads the same two files twice, once directly through CatalogStore and once through
    // readCatalogAside and takeCatalogLoad, and requires equal catalogs. The model must stay empty
    // between make and takeCatalogLoad.
    void aCatalogReadAsideArrivesWhenTaken() {
        QFETCH(QString, cache);
        QFETCH(bool, snapshot);
        QFETCH(int, source);
        Rig rig;
        const Catalog cached({testStation({.id = "a", .name = "Alpha", .lastCheckOK = true}),
                              testStation({.id = "b", .name = "Beta", .lastCheckOK = true})},
                             Date(std::chrono::seconds(1'600'000'000)), Catalog::Source::directory);
        const std::string cacheFile = (rig.cache() + "/catalog.json").toStdString();
        if (cache == "cached") {
            QVERIFY(!CatalogStore(cacheFile, std::nullopt).save(cached));
        } else if (!cache.isEmpty()) {
            fs::create_directories(rig.cache().toStdString());
            QVERIFY(!files::writeAtomically(cacheFile, cache.toStdString()));
        }
        const std::optional<std::string> snapshotFile =
            snapshot ? std::optional<std::string>(TOLVANE_RESOURCE_SOURCE_DIR "/stations.json")
                     : std::nullopt;
        const std::optional<Catalog> expected = CatalogStore(cacheFile, snapshotFile).load();
        // Checks the row against the direct load first, so a wrong table entry fails here and not
        // later as a fault of the model.
        QCOMPARE(expected.has_value(), source >= 0);

        // The load has to be placed in the rig before make. The model then begins with no
        // stations, where otherwise it would have read the catalog during construction.
        rig.catalogLoad = AppModel::readCatalogAside(rig.cache(), snapshotFile);
        AppModel& m = rig.make(true, snapshotFile);
        QVERIFY(m.catalog().stations.empty());
        QVERIFY(m.results().empty());
        // Connected after make, so the count covers only what takeCatalogLoad announces.
        QSignalSpy catalogs(&m, &AppModel::catalogChanged);
        m.takeCatalogLoad();
        // When nothing could be read, taking the load leaves the empty catalog in place and sends
        // no signal, so listeners are not told of a change that did not happen.
        if (!expected) {
            QVERIFY(m.catalog().stations.empty());
            QCOMPARE(catalogs.count(), 0);
            return;
        }
        QCOMPARE(m.catalog(), *expected);
        QCOMPARE(int(m.catalog().source), source);
        if (cache == "cached") QCOMPARE(m.catalog(), cached);
        QCOMPARE(catalogs.count(), 1);
        QVERIFY(m.byID().find(expected->stations.front().id));
        QVERIFY(!m.results().empty());
        // The lookups made on the worker are over the stations the model holds, and searching
        // goes through them.
        QCOMPARE(m.catalogIndex().stations().data(), m.catalog().stations.data());
        QCOMPARE(m.catalogIndex().stations().size(), m.catalog().stations.size());
        QVERIFY(m.byID().isOver(m.catalog().stations));
        // A copy, because the filter edit below recomputes the results this station comes from.
        const Station listed = m.results().back();
        m.editFilter([&](StationFilter& f) { f.text = listed.name; });
        QVERIFY(std::any_of(m.results().begin(), m.results().end(),
                            [&](const Station& s) { return s.id == listed.id; }));
        // Taken once: a second call changes nothing.
        m.takeCatalogLoad();
        QCOMPARE(catalogs.count(), 1);
    }

    // A read that fails in any way, memory running out included, reaches the launch, which shows the
    // snapshot as for an unreadable cache.
    void aCatalogReadThatThrowsLeavesTheSnapshot_data() {
        QTest::addColumn<int>("fault");
        QTest::newRow("out of memory") << 0;
        QTest::newRow("any error") << 1;
        QTest::newRow("not an exception") << 2;
    }

    // Replaces the read with a function that throws and expects the model to end as if the cache
    // were unreadable: snapshot shown, index and tags built, one catalogChanged.
    void aCatalogReadThatThrowsLeavesTheSnapshot() {
        QFETCH(int, fault);
        Rig rig;
        const std::optional<std::string> snapshotFile(TOLVANE_RESOURCE_SOURCE_DIR "/stations.json");
        const std::optional<Catalog> snapshot = CatalogStore("", snapshotFile).loadSnapshot();
        // Without this an empty snapshot would make the later comparison pass for a model that
        // loaded nothing, and dereferencing an absent one would be undefined.
        QVERIFY(snapshot && !snapshot->stations.empty());
        rig.catalogLoad = AppModel::readCatalogAside([fault]() -> std::optional<Catalog> {
            if (fault == 0) throw std::bad_alloc();
            if (fault == 1) throw std::runtime_error("disk");
            // Throws an int, which a handler for std::exception does not match. Only a catch-all
            // handler, or a mechanism such as std::exception_ptr, carries it.
            throw 7;
        });
        AppModel& m = rig.make(true, snapshotFile);
        QSignalSpy catalogs(&m, &AppModel::catalogChanged);
        m.takeCatalogLoad();
        QCOMPARE(m.catalog(), *snapshot);
        QCOMPARE(catalogs.count(), 1);
        QVERIFY(m.byID().isOver(m.catalog().stations));
        QVERIFY(!m.results().empty());
        QVERIFY(!m.topTags().empty());
        // A failed load is used up like a good one, so the second call does not announce the
        // snapshot again.
        m.takeCatalogLoad();
        QCOMPARE(catalogs.count(), 1);
    }

    // A load let go before it was taken (a second launch hands over to the first) waits for its
    // read, which never outlives its holder.
    void aCatalogLoadLetGoJoinsItsRead() {
        // Shared with the closure, so the flag stays alive even if the read were to run on past
        // this block, and the test would fail on its value instead of touching freed memory.
        auto ended = std::make_shared<std::atomic<bool>>(false);
        {
            AppModel::CatalogLoad load = AppModel::readCatalogAside([ended]() -> std::optional<Catalog> {
                // Keeps the read running when the block closes. If letting the load go did not
                // wait, ended would most likely still be false at the check.
                std::this_thread::sleep_for(200ms);
                ended->store(true);
                return std::nullopt;
            });
            QVERIFY(load.valid());
        }
        QVERIFY(ended->load());
    }

    // The worker counts the overview for the setting it was told; the model takes it only when it
    // holds the same setting, and either way ends with what it counts itself, announced in the
    // same order.
    void theOverviewCountedAsideIsTheModelsOwn_data() {
        QTest::addColumn<bool>("modelHides");
        QTest::addColumn<int>("workerHides");  // -1: the worker is not asked; -2: it is never answered
        QTest::newRow("hidden, counted hidden") << true << 1;
        QTest::newRow("shown, counted shown") << false << 0;
        QTest::newRow("hidden, counted shown") << true << 0;
        QTest::newRow("shown, counted hidden") << false << 1;
        QTest::newRow("hidden, not counted") << true << -1;
        QTest::newRow("hidden, never answered") << true << -2;
    }

    // Takes a load whose overview was counted for workerHides, keeps copies of what the model then
    // shows, and has the model count again with rebuildIndex. Equal values before and after mean
    // that a count made for the other setting was not kept.
    void theOverviewCountedAsideIsTheModelsOwn() {
        QFETCH(bool, modelHides);
        QFETCH(int, workerHides);
        Rig rig;
        rig.settings.setValue("hideExplicitStations", modelHides);
        const std::optional<std::string> snapshotFile(TOLVANE_RESOURCE_SOURCE_DIR "/stations.json");
        std::promise<bool> answer;
        std::shared_future<bool> hides;
        // For -1 the future stays default constructed, with no shared state, which is how the
        // worker is told not to count. Otherwise it must be tied to the promise before the read
        // starts.
        if (workerHides != -1) hides = answer.get_future().share();
        if (workerHides >= 0) answer.set_value(workerHides == 1);
        // The temporary takes over the promise's state and is destroyed at the end of the
        // statement, so the future becomes ready with a broken_promise error and its get throws.
        // The worker is therefore not left waiting for an answer.
        if (workerHides == -2) std::promise<bool>().swap(answer);  // dropped unkept
        rig.catalogLoad = AppModel::readCatalogAside(rig.cache(), snapshotFile, hides);
        AppModel& m = rig.make(true, snapshotFile);
        QCOMPARE(m.hideExplicit(), modelHides);

        std::vector<std::string> announced;
        const auto record = [&](void (AppModel::*signal)(), const char* name) {
            QObject::connect(&m, signal, &m, [&announced, name] { announced.push_back(name); });
        };
        record(&AppModel::catalogChanged, "catalog");
        record(&AppModel::byIDChanged, "byID");
        record(&AppModel::topTagsChanged, "topTags");
        record(&AppModel::facetsChanged, "facets");
        record(&AppModel::boardCountsChanged, "boardCounts");
        record(&AppModel::resultsChanged, "results");
        m.takeCatalogLoad();
        // "facets" appears twice because the country and language facets are assigned separately
        // and share one signal. Results come last, after the data they are shown beside.
        QCOMPARE(announced, std::vector<std::string>({"catalog", "byID", "topTags", "facets", "facets",
                                                      "boardCounts", "results"}));
        // These are copies, since rebuildIndex replaces the values inside the model.
        const AppModel::TopTags tags = m.topTags();
        const AppModel::Facets countries = m.countryFacet();
        const AppModel::Facets languages = m.languageFacet();
        const AppModel::BoardCounts counts = m.boardCounts();
        const StationList results = m.results();
        // Empty lists would compare equal below whichever setting was counted.
        QVERIFY(!tags.empty() && !countries.empty() && !languages.empty() && !results.empty());
        // The other setting counts differently, so an overview for the wrong one would show.
        QVERIFY(counts != AppModel::boardCountsOf(m.catalog().stations, !modelHides));

        m.rebuildIndex();
        QVERIFY(tags == m.topTags());
        QVERIFY(countries == m.countryFacet());
        QVERIFY(languages == m.languageFacet());
        QVERIFY(counts == m.boardCounts());
        QVERIFY(results == m.results());
    }

    void settingsAreReadByTheirRules_data() {
        QTest::addColumn<std::optional<SettingValue>>("theme");
        QTest::addColumn<std::optional<SettingValue>>("menuBarIcon");
        QTest::addColumn<std::optional<SettingValue>>("appleMusic");
        QTest::addColumn<std::optional<SettingValue>>("hideExplicit");
        QTest::addColumn<int>("wantTheme");
        QTest::addColumn<bool>("wantMenuBarIcon");
        QTest::addColumn<bool>("wantAppleMusic");
        QTest::addColumn<bool>("wantHideExplicit");
        using V = std::optional<SettingValue>;
        QTest::newRow("absent") << V() << V() << V() << V() << int(Theme::system) << true << false << true;
        QTest::newRow("stored") << V(std::string("tape")) << V(false) << V(true) << V(false)
                                << int(Theme::tape) << false << true << false;
        // Theme names are matched by exact case, so "Midnight" falls back to system. Text is not
        // taken for a bool either: "false" for hideExplicitStations leaves it at its default,
        // true.
        QTest::newRow("capital Midnight, text yes")
            << V(std::string("Midnight")) << V(std::string("yes")) << V(std::string("true"))
            << V(std::string("false")) << int(Theme::system) << true << false << true;
        // Numbers are not converted: 0 for menuBarIcon still gives true and 1 for
        // appleMusicMatching still gives false, the same as when the keys are absent.
        QTest::newRow("dark, numbers") << V(std::string("dark")) << V(int64_t(0)) << V(int64_t(1))
                                       << V(int64_t(0)) << int(Theme::system) << true << false << true;
    }
    void settingsAreReadByTheirRules() {
        QFETCH(std::optional<SettingValue>, theme);
        QFETCH(std::optional<SettingValue>, menuBarIcon);
        QFETCH(std::optional<SettingValue>, appleMusic);
        QFETCH(std::optional<SettingValue>, hideExplicit);
        Rig rig;
        // An absent value leaves the key unset, so the first row tests a missing key and not an
        // empty one.
        if (theme) rig.settings.setValue("theme", *theme);
        if (menuBarIcon) rig.settings.setValue("menuBarIcon", *menuBarIcon);
        if (appleMusic) rig.settings.setValue("appleMusicMatching", *appleMusic);
        if (hideExplicit) rig.settings.setValue("hideExplicitStations", *hideExplicit);
        rig.settings.writes.clear();
        AppModel& m = rig.make(true);
        QTEST(int(m.theme().value), "wantTheme");
        QTEST(m.showMenuBarIcon(), "wantMenuBarIcon");
        QTEST(m.appleMusicMatching(), "wantAppleMusic");
        QTEST(m.hideExplicit(), "wantHideExplicit");
        // The first three are written straight back as what was read; hideExplicit only when false.
        QCOMPARE(std::get<std::string>(*rig.settings.value("theme")), m.theme().rawValue().toStdString());
        // std::get throws if another type is held, so this also checks that an unusable value was
        // replaced by a bool. In the row with numbers, the stored 0 has become true.
        QCOMPARE(std::get<bool>(*rig.settings.value("menuBarIcon")), m.showMenuBarIcon());
        QCOMPARE(std::get<bool>(*rig.settings.value("appleMusicMatching")), m.appleMusicMatching());
        // Only the row that stores a real false expects one write. The other rows end with true
        // and expect none.
        QCOMPARE(rig.settings.writes["hideExplicitStations"], m.hideExplicit() ? 0 : 1);
        if (!m.hideExplicit()) QCOMPARE(std::get<bool>(*rig.settings.value("hideExplicitStations")), false);
    }

    // An absent key leaves hideExplicit at true and construction recomputes once, as the first
    // test shows. A stored false is a change from that default and runs the setter's rule as well,
    // which makes two.
    void hideExplicitFalseAtStartRebuildsOnceMore() {
        Rig rig;
        rig.settings.setValue("hideExplicitStations", false);
        AppModel& m = rig.make(true);
        // Once from the setting's rule, once from the last construction step.
        QCOMPARE(m.recomputeCount(), int64_t(2));
    }

    void equalAssignmentsChangeNothing() {
        Rig rig;
        AppModel& m = rig.make(false);
        // Both are set away from their defaults because a real change of section clears the
        // selection and a real change of sort resets ascending. If an equal assignment ran those
        // rules, the last two checks would show it.
        m.setSelection({"a"});
        m.setAscending(true);
        const int64_t before = m.recomputeCount();
        QSignalSpy section(&m, &AppModel::sectionChanged), filter(&m, &AppModel::filterChanged),
            sort(&m, &AppModel::sortChanged), ascending(&m, &AppModel::ascendingChanged),
            selection(&m, &AppModel::selectionChanged), requests(&m, &AppModel::settingsRequestChanged),
            theme(&m, &AppModel::themeChanged);
        m.setSection(Section::browse());
        m.setFilter(StationFilter());
        // The edit changes nothing, yet filterChanged is sent, while setFilter with an equal value
        // stays silent. Neither recomputes.
        m.editFilter([](StationFilter&) {});
        m.setSort(StationSort::popularity);
        m.setAscending(true);
        m.setSettingsRequest(0);
        m.setTheme(Theme::system);
        // Counts cannot be negative, so a sum of zero means that each one is zero.
        QCOMPARE(section.count() + sort.count() + ascending.count() + selection.count() + requests.count() +
                     theme.count(),
                 0);
        QCOMPARE(filter.count(), 1);  // an in-place edit always notifies
        QCOMPARE(m.recomputeCount(), before);
        QCOMPARE(m.selection(), AppModel::StationIDs{"a"});
        QCOMPARE(m.ascending(), std::optional<bool>(true));
    }

    void realChangesRunTheirRules() {
        Rig rig;
        AppModel& m = rig.make(false);
        m.setSelection({"a"});
        int64_t count = m.recomputeCount();
        // Clearing the selection is part of this change and must not cost a recompute of its own:
        // the count rises by exactly one.
        m.setSection(Section::favorites());
        QVERIFY(m.selection().empty());
        QCOMPARE(m.recomputeCount(), ++count);
        m.setSection(Section::favorites(Uuid::random()));  // another payload is another section
        QCOMPARE(m.recomputeCount(), ++count);

        // ascending is optional, so going from none to an explicit false is a real change and
        // recomputes.
        m.setAscending(false);
        QCOMPARE(m.recomputeCount(), ++count);
        QSignalSpy ascending(&m, &AppModel::ascendingChanged);
        m.setSort(StationSort::name);
        QVERIFY(!m.ascending());
        QCOMPARE(ascending.count(), 1);
        count += 2;  // the reset of ascending, then the sort
        QCOMPARE(m.recomputeCount(), count);
        m.setSort(StationSort::votes);  // ascending already none: one recompute
        QCOMPARE(m.recomputeCount(), ++count);
    }

    void filterTextClearsTheDirectoryHitsOtherCriteriaKeepThem() {
        Rig rig;
        AppModel& m = rig.make(false);
        // Run again before the second text edit, because the first one has emptied both the hits
        // and the query.
        const auto seed = [&m] {
            m.setDirectoryHits({testStation(
                {.id = "x", .name = "Hit", .url = "https://stream.example/x", .lastCheckOK = true})});
            m.setDirectoryQuery("jazz");
        };
        seed();
        m.editFilter([](StationFilter& f) { f.httpsOnly = true; });
        QCOMPARE(m.directoryHits().size(), size_t(1));
        QCOMPARE(m.directoryQuery(), std::optional<std::string>("jazz"));
        StationFilter f = m.filter();
        f.countries.insert("DE");
        m.setFilter(f);
        QCOMPARE(m.directoryHits().size(), size_t(1));

        // The text change also clears the hits and the query, but the three together must cost a
        // single recompute.
        const int64_t before = m.recomputeCount();
        f.text = "jazz fm";
        m.setFilter(f);
        QVERIFY(m.directoryHits().empty());
        QVERIFY(!m.directoryQuery());
        QCOMPARE(m.recomputeCount(), before + 1);
        seed();
        // An in-place edit has to notice a change of text just as setFilter does.
        m.editFilter([](StationFilter& f) { f.text = "rock"; });
        QVERIFY(m.directoryHits().empty());
        QVERIFY(!m.directoryQuery());
    }

    void libraryRuleSavesAlwaysAndRecomputesOnListChanges() {
        Rig rig;
        AppModel& m = rig.make(true);
        QSignalSpy changed(&m, &AppModel::libraryChanged);
        int64_t count = m.recomputeCount();
        // Assigning an equal library sends no signal and recomputes nothing, but it still arms the
        // save.
        m.setLibrary(m.library());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(m.recomputeCount(), count);
        QCOMPARE(rig.timers.armedCount(), size_t(1));  // a save is still on its way
        rig.timers.advance(1s);
        QVERIFY(fs::exists(rig.libraryPath()));

        // A failure count or a song changes no list.
        m.editLibrary([](Library& l) { l.failures["a"] = 1; });
        QCOMPARE(changed.count(), 1);
        QCOMPARE(m.recomputeCount(), count);
        m.editLibrary([](Library& l) { l.hidden.insert("a"); });
        QCOMPARE(m.recomputeCount(), ++count);
        // Moving an identifier from hidden to removed keeps the excluded set.
        m.editLibrary([](Library& l) {
            l.hidden.erase("a");
            l.removed.insert("a");
        });
        // Before the edit hidden holds "a" and removed is empty; afterwards it is the other way
        // round. Their union is {a} both times, so the listed stations cannot differ and no
        // recompute is due.
        QCOMPARE(m.recomputeCount(), count);
        // Changes a copy and assigns it whole, which checks that setLibrary detects a changed list
        // as editLibrary does.
        Library withFavourite = m.library();
        withFavourite.favorites.push_back(Favorite{
            testStation({.id = "f", .name = "Fav", .url = "https://stream.example/f", .lastCheckOK = true}),
            std::nullopt,
            {}});
        m.setLibrary(withFavourite);
        QCOMPARE(m.recomputeCount(), ++count);
    }

    void tenEditsMakeOneSaveOneSecondAfterTheLast() {
        Rig rig;
        AppModel& m = rig.make(true);
        // Edits fall at 0, 90, up to 810 ms, and the loop ends at 900 ms. The next 909 ms reach
        // 1809, which is 999 ms after the last edit, and one more makes the full second. A timer
        // not restarted by later edits would have fired at 1000 ms.
        for (int i = 0; i < 10; ++i) {
            m.editLibrary([i](Library& l) { l.failures["s" + std::to_string(i)] = i; });
            rig.timers.advance(90ms);
        }
        // 90 ms have passed since the last edit.
        rig.timers.advance(909ms);
        QVERIFY(!fs::exists(rig.libraryPath()));
        rig.timers.advance(1ms);
        QVERIFY(fs::exists(rig.libraryPath()));
        QCOMPARE(LibraryStore(rig.libraryPath().string()).load(), m.library());
        QCOMPARE(rig.timers.armedCount(), size_t(0));
        // With the file removed, a second save would show itself by creating it again.
        fs::remove(rig.libraryPath());
        rig.timers.advance(10s);
        QVERIFY(!fs::exists(rig.libraryPath()));  // saved once only
    }

    void noSaveWithoutPersist() {
        Rig rig;
        AppModel& m = rig.make(false);
        for (int i = 0; i < 10; ++i) m.editLibrary([i](Library& l) { l.hidden.insert(std::to_string(i)); });
        QCOMPARE(rig.timers.armedCount(), size_t(0));
        rig.timers.advance(5s);
        // Even the explicit save does nothing without persist, and the data folder is not created.
        m.saveLibraryNow();
        QVERIFY(!fs::exists(rig.libraryPath()));
        QVERIFY(!fs::exists(rig.data().toStdString()));
    }

    void aLibraryThatCouldNotBeReadIsNeverOverwritten() {
        Rig rig;
        // The rig does not create the data folder, and the link needs it.
        fs::create_directories(rig.data().toStdString());
        // Opening a link to itself fails: the file exists but cannot be read.
        fs::create_symlink("library.json", rig.libraryPath());
        AppModel& m = rig.make(true);
        QCOMPARE(m.library(), Library());
        m.editLibrary([](Library& l) { l.hidden.insert("a"); });
        rig.timers.advance(1s);
        // The name is matched by prefix because its ending is not known to the test.
        // symlink_status and read_symlink look at the entry itself without following it, so this
        // shows that the original link was kept under the new name.
        bool asideKept = false;
        for (const auto& entry : fs::directory_iterator(rig.data().toStdString()))
            if (entry.path().filename().string().starts_with("library.unreadable-"))
                asideKept = fs::is_symlink(entry.symlink_status()) &&
                            fs::read_symlink(entry.path()) == fs::path("library.json");
        QVERIFY(asideKept);
        QCOMPARE(LibraryStore(rig.libraryPath().string()).load(), m.library());
    }

    // The timers are not advanced, so the file can only come from saveLibraryNow.
    void terminationSaveIsImmediate() {
        Rig rig;
        AppModel& m = rig.make(true);
        m.editLibrary([](Library& l) { l.hidden.insert("a"); });
        m.saveLibraryNow();
        QCOMPARE(LibraryStore(rig.libraryPath().string()).load(), m.library());
        QCOMPARE(rig.timers.armedCount(), size_t(1));  // the pending save is left alone
    }

    void aNewNoticeReplacesTheShownOneForSevenSeconds() {
        Rig rig;
        AppModel& m = rig.make(false);
        QSignalSpy changed(&m, &AppModel::noticeChanged);
        m.postNotice("first");
        rig.timers.advance(5s);
        m.postNotice("second");
        QCOMPARE(m.notice(), std::optional<std::string>("second"));
        // The second notice is posted at 5 s and must last until 12 s. The first one's timer would
        // have run out at 7 s, inside this step, so it must have been cancelled or made harmless.
        rig.timers.advance(6999ms);
        QCOMPARE(m.notice(), std::optional<std::string>("second"));
        rig.timers.advance(1ms);
        QVERIFY(!m.notice());
        // One change for each notice and one for the final clearing. Replacing the first does not
        // pass through an empty notice.
        QCOMPARE(changed.count(), 3);
        QCOMPARE(rig.timers.armedCount(), size_t(0));
    }

    void aTimerOfAModelThatIsGoneDoesNothing() {
        Rig rig;
        rig.make(true).postNotice("bye");
        // Together with the notice above, this leaves two delays pending when the model is
        // destroyed: the notice's expiry and the library save.
        rig.model->editLibrary([](Library& l) { l.hidden.insert("a"); });
        rig.model.reset();
        QCOMPARE(rig.timers.armedCount(), size_t(0));
        rig.timers.advance(10s);
        // The pending save is dropped, not carried out, so an edit still waiting is lost with the
        // model unless saveLibraryNow is called first.
        QVERIFY(!fs::exists(rig.libraryPath()));
    }

    void facetsNotifyOnEveryAssignment() {
        Rig rig;
        AppModel& m = rig.make(false);
        QSignalSpy tags(&m, &AppModel::topTagsChanged), facets(&m, &AppModel::facetsChanged),
            boards(&m, &AppModel::boardCountsChanged);
        m.setTopTags({});
        m.setCountryFacet({});
        m.setLanguageFacet({});
        // Board counts are the exception: assigning the value already held sends no signal, while
        // the tags and the two facets above notify without such a test.
        m.setBoardCounts(m.boardCounts());
        QCOMPARE(tags.count(), 1);
        QCOMPARE(facets.count(), 2);
        QCOMPARE(boards.count(), 0);
    }

    void playerCallbacksReachTheModelOnlyWhileItExists() {
        Rig rig;
        AppModel& m = rig.make(false);
        // auto makes a copy. A reference into the player would dangle once the model is reset.
        auto onStarted = m.player().onStarted;
        QVERIFY(onStarted && m.player().onFailed && m.player().onSong && m.player().onNext &&
                m.player().onPrevious);
        rig.model.reset();
        onStarted(testStation({.id = "a",
                               .name = "A",
                               .url = "https://stream.example/a",
                               .lastCheckOK = true}));  // a copy that outlives the model does nothing
    }

    void sectionsAndSheetsCompareByCaseAndPayload() {
        // Parsed from lowercase, while the sheet identifiers below contain it in uppercase, so
        // code that compares those strings must use the uppercase form.
        const Uuid id = *Uuid::parse("3f2504e0-4f89-41d3-9a0c-0305e82c3301");
        QCOMPARE(SheetKind::newFolder({"a", "b"}).id(), std::string("newFolder"));
        QCOMPARE(SheetKind::renameFolder(id).id(),
                 std::string("renameFolder-3F2504E0-4F89-41D3-9A0C-0305E82C3301"));
        QCOMPARE(SheetKind::renameCollection(id).id(),
                 std::string("renameCollection-3F2504E0-4F89-41D3-9A0C-0305E82C3301"));
        QCOMPARE(SheetKind::saveCollection().id(), std::string("saveCollection"));
        // Both have the id "newFolder", since that id leaves the stations out. Equality still has
        // to look at the payload, so equal ids do not mean equal sheets.
        QVERIFY(!(SheetKind::newFolder({"a"}) == SheetKind::newFolder({"b"})));
        QVERIFY(!(SheetKind::renameFolder(id) == SheetKind::renameCollection(id)));

        QVERIFY(Section::favorites() != Section::favorites(id));
        QVERIFY(Section::moodBoard("chill") != Section::moodBoard("focus"));
        QVERIFY(Section::smartCollection(id) == Section::smartCollection(id));
        std::hash<Section> hash;
        QCOMPARE(hash(Section::favorites(id)), hash(Section::favorites(id)));
        // Hashes of unequal values may collide in general. This asks only that the payload enters
        // the hash, and the fixed identifier keeps the inputs the same from run to run.
        QVERIFY(hash(Section::favorites(id)) != hash(Section::favorites()));
    }
};

// The class with Q_OBJECT is defined in a source file and not in a header, so the generated moc
// code has to be included after it.
QTEST_MAIN(AppModelTest)
#include "AppModel_test.moc"
