/*
 * Checks what AppModel derives from its inputs: the station list, tag and country counts, mood
 * board counts, section titles and selected stations. Apart from the board count comparison, each
 * test starts a ListRig on the same six-station catalog, changes the section, filter, sort,
 * library or directory hits, and compares station ids in order. Edits to the filter, the sort and
 * the section refresh the list by themselves. After setCatalog() or setDirectoryHits() the tests
 * call rebuildIndex() or recompute() before they read the list.
 */
#include <QSignalSpy>
#include <QtTest>

#include "app/AppModel.h"
#include "kit/query/MoodBoard.h"
#include "kit/query/StationQuery.h"
#include "support/ModelRig.h"
#include "support/Snapshot.h"
#include "support/Stations.h"

using namespace tolvane;
using testpeers::station;

namespace {

// A fixed date for wherever one is required, so that no result depends on the day the tests run.
const Date someDate{std::chrono::seconds(1'700'000'000)};

// The click count matters most here: the expected orders under the popularity sort follow it,
// highest first. A station made without one has zero clicks and no country.
Station tagged(const std::string& id, const std::string& name, std::vector<std::string> tags,
               const std::string& country = "", int64_t clicks = 0) {
    Station s = station(id, name);
    s.tags = std::move(tags);
    s.countryCode = country;
    s.clickCount = clicks;
    return s;
}

// Six catalog stations: two jazz, one rock, one explicit, one failing, one German talk station.
std::vector<Station> fixture() {
    // Matches jazz by name and by tag, so wherever it is missing from a jazz list, the failed
    // check is the reason.
    Station failing = tagged("f", "Failing Jazz", {"jazz"}, "FR", 1);
    failing.lastCheckOK = false;
    Station rude = tagged("x", "Explicit Jazz", {"jazz"}, "US", 50);
    // "Explicit" in its name makes it explicit, as the decoder would find.
    Station talk = tagged("t", "Berlin Talk", {"talk", "news"}, "DE", 30);
    talk.languages = {"german"};
    // Deliberately not in click order: by clicks it runs j1 100, r 70, x 50, j2 40, t 30, f 1. A
    // list that merely kept the catalog's order would therefore fail the tests.
    return {tagged("j1", "Jazz One", {"jazz"}, "US", 100),
            tagged("j2", "Jazz Two", {"jazz", "lounge"}, "FR", 40),
            tagged("r", "Rock FM", {"rock"}, "US", 70),
            rude,
            failing,
            talk};
}

// A template because it serves whatever container results() and selectedStations() return. Ids
// keep the list's order, so a comparison checks the sort as well as the content.
template <class List>
std::vector<std::string> ids(const List& stations) {
    std::vector<std::string> out;
    for (const Station& s : stations) out.push_back(s.id);
    return out;
}

using IDs = std::vector<std::string>;

struct ListRig : testpeers::ModelRig {
    AppModel& start() {
        AppModel& m = make(false);
        // The order matters: rebuildIndex() derives the lookup, tags, facets, board counts and
        // results from the catalog set just before it.
        m.setCatalog(Catalog(fixture(), someDate, Catalog::Source::directory));
        m.rebuildIndex();
        return m;
    }
};

}  // namespace

class AppModelListsTest : public QObject {
    Q_OBJECT

private slots:
    // The one-pass count must agree with each board's own query on the real catalog, with
    // explicit stations hidden and shown.
    void boardCountsAgreeWithTheBoardsQueries() {
        const std::vector<Station>& stations = testpeers::snapshotStations();
        // Hiding explicit stations changes the counts, so both settings are compared.
        for (const bool hide : {true, false}) {
            const AppModel::BoardCounts counts = AppModel::boardCountsOf(stations, hide);
            QCOMPARE(counts.size(), MoodBoard::all().size());
            for (const MoodBoard& board : MoodBoard::all()) {
                const auto listed = StationQuery::run(stations, board.filter(), StationSort::popularity,
                                                      std::nullopt, std::nullopt, {}, hide);
                // Without this a board that matches nothing would pass with zero on both sides.
                QVERIFY2(!listed.empty(), board.id.c_str());
                QCOMPARE(counts.at(board.id), int64_t(listed.size()));
            }
        }
    }

    void rebuildIndexDerivesTagsFacetsAndBoardCounts() {
        ListRig rig;
        AppModel& m = rig.start();
        QCOMPARE(m.byID().size(), size_t(6));
        // The explicit and the failing stations count toward neither the tags nor the facets.
        QCOMPARE(m.topTags().front(), (TopTag{"jazz", 2}));
        // US counts j1 and r, DE counts t, and FR counts j2 alone. With x and f included, US would
        // be 3 and FR 2.
        const AppModel::Facets countries{{"US", 2}, {"DE", 1}, {"FR", 1}};
        QCOMPARE(m.countryFacet(), countries);
        QCOMPARE(m.languageFacet(), (AppModel::Facets{{"german", 1}}));
        QCOMPARE(m.boardCounts().size(), MoodBoard::all().size());
        QCOMPARE(m.boardCounts().at("latenight"), int64_t(2));  // working, not explicit
        QCOMPARE(m.boardCounts().at("rock"), int64_t(1));

        // Hidden stations still count on the boards but leave the lists.
        m.editLibrary([](Library& l) { l.hide("j1"); });
        m.rebuildIndex();
        QCOMPARE(m.boardCounts().at("latenight"), int64_t(2));
        QCOMPARE(ids(m.results()), (IDs{"r", "j2", "t"}));

        // Takes effect with no rebuildIndex() after it: x joins the count and takes its place by
        // clicks, 50, between r at 70 and j2 at 40. j1 stays out as hidden, f as failing.
        m.setHideExplicit(false);
        QCOMPARE(m.boardCounts().at("latenight"), int64_t(3));
        QCOMPARE(ids(m.results()), (IDs{"r", "x", "j2", "t"}));
    }

    // Calls recompute() without rebuildIndex(), so the index still belongs to the old catalog. The
    // results must nevertheless come from the new one, not from anything kept from the earlier
    // query.
    void aCatalogSetAfterTheIndexIsQueriedAfresh() {
        ListRig rig;
        AppModel& m = rig.start();
        m.setCatalog(Catalog({tagged("n", "New", {"jazz"})}, someDate, Catalog::Source::directory));
        m.recompute();
        QCOMPARE(ids(m.results()), IDs{"n"});
    }

    // A refresh that brings the same stations notifies no list, yet the lists move to the new
    // catalog, so the old one is not kept alive by them.
    void anEqualCatalogNotifiesNothingAndTheListsTakeIt() {
        ListRig rig;
        AppModel& m = rig.start();
        QSignalSpy results(&m, &AppModel::resultsChanged);
        QSignalSpy byID(&m, &AppModel::byIDChanged);
        QSignalSpy boards(&m, &AppModel::boardCountsChanged);
        // Same stations, but dated one hour later: a new date alone must not count as a change to
        // the lists.
        m.setCatalog(Catalog(fixture(), someDate + std::chrono::hours(1), Catalog::Source::directory));
        m.rebuildIndex();
        QCOMPARE(results.count(), 0);
        QCOMPARE(byID.count(), 0);
        QCOMPARE(boards.count(), 0);
        // Tells by address whether a station lies in the present catalog's own array. Lists still
        // referring to the old catalog would give addresses outside it, even though the stations
        // compare equal.
        const auto inCatalog = [&m](const Station* s) {
            const auto& stations = m.catalog().stations;
            return s >= stations.data() && s < stations.data() + stations.size();
        };
        QVERIFY(!m.results().empty());
        QVERIFY(inCatalog(&m.results().front()));
        QVERIFY(inCatalog(m.byID().find("j1")));

        // A changed station is news to both.
        std::vector<Station> changed = fixture();
        // One renamed station is enough to make both the results and the lookup differ, and each
        // signals once for the whole rebuild.
        changed[0].name = "Jazz One Renamed";
        m.setCatalog(Catalog(changed, someDate, Catalog::Source::directory));
        m.rebuildIndex();
        QCOMPARE(results.count(), 1);
        QCOMPARE(byID.count(), 1);
        QCOMPARE(m.byID().find("j1")->name, std::string("Jazz One Renamed"));
    }

    void browseKeepsTheTextAndDropsOtherCriteria() {
        ListRig rig;
        AppModel& m = rig.start();
        m.editFilter([](StationFilter& f) {
            f.text = "jazz";
            f.countries.insert("FR");
        });
        m.setSort(StationSort::name);
        // Three working or failing jazz stations besides x match the text, but of the two French
        // ones f failed its check, so j2 is left. Dropping the country below brings j1 back.
        QCOMPARE(ids(m.results()), IDs{"j2"});
        m.selectSection(Section::browse());
        StationFilter expected;
        expected.text = "jazz";
        QCOMPARE(m.filter(), expected);
        QCOMPARE(m.sort(), StationSort::popularity);
        QCOMPARE(ids(m.results()), (IDs{"j1", "j2"}));
        QCOMPARE(m.sectionTitle(), std::string("All Stations"));
    }

    // Unlike browse, this section starts from an empty filter: the text goes too, popularNow is
    // the only criterion set, and the sort becomes trending.
    void popularClearsTheTextAndSortsByTrend() {
        ListRig rig;
        AppModel& m = rig.start();
        m.editFilter([](StationFilter& f) { f.text = "jazz"; });
        m.selectSection(Section::popular());
        StationFilter expected;
        expected.popularNow = true;
        QCOMPARE(m.filter(), expected);
        QCOMPARE(m.sort(), StationSort::trending);
        QCOMPARE(m.section(), Section::popular());
        QCOMPARE(m.sectionTitle(), std::string("Popular Now"));
    }

    void aBoardBringsItsFilterAnUnknownOneKeepsFilterAndSort() {
        ListRig rig;
        AppModel& m = rig.start();
        m.selectSection(Section::moodBoard("latenight"));
        // The index ties the test to the boards' order: "latenight" has to remain the second entry
        // of MoodBoard::all().
        QCOMPARE(m.filter(), MoodBoard::all()[1].filter());
        QCOMPARE(m.sectionTitle(), std::string("Late Night"));
        QCOMPARE(ids(m.results()), (IDs{"j1", "j2"}));

        // Moves the sort away from what the board brought, so that the check below shows an
        // unknown board leaves it alone. Only the title falls back, to "Discover".
        m.setSort(StationSort::name);
        const StationFilter before = m.filter();
        m.selectSection(Section::moodBoard("no-such-board"));
        QCOMPARE(m.sectionTitle(), std::string("Discover"));
        QCOMPARE(m.filter(), before);
        QCOMPARE(m.sort(), StationSort::name);
    }

    // Favourites and recents differ over explicit stations: favourites show them, recents leave
    // them out while explicit stations are hidden. A station hidden by the user shows in both.
    void ownListsKeepTheirOrderAndFilterByTextAlone() {
        ListRig rig;
        AppModel& m = rig.start();
        Station rude = station("xr", "Rude Jazz", true);
        Station failing = station("fv", "Dead Jazz");
        failing.lastCheckOK = false;
        m.editLibrary([&](Library& l) {
            l.addFavorite(failing, std::nullopt, someDate);
            l.addFavorite(rude, std::nullopt, someDate);
            l.addFavorite(station("z", "Zeta"), std::nullopt, someDate);
            l.recordRecent(station("z", "Zeta"), someDate);
            l.recordRecent(rude, someDate);
            l.hide("z");
        });
        m.setSort(StationSort::name);
        m.selectSection(Section::favorites());
        // Hidden, explicit and failing favourites all show, in the order they were added.
        QCOMPARE(ids(m.results()), (IDs{"fv", "xr", "z"}));
        // Only the text narrows the list: Zeta goes for lacking "jazz", while the country
        // criterion set with it takes nothing out.
        m.editFilter([](StationFilter& f) {
            f.text = "jazz";
            f.countries.insert("US");
        });
        QCOMPARE(ids(m.results()), (IDs{"fv", "xr"}));

        // The text "jazz" stays in force across the change from favourites to recents, which is
        // why this list starts out empty.
        m.selectSection(Section::recents());
        QCOMPARE(ids(m.results()), IDs{});  // the explicit recent is left out, Zeta lacks the text
        m.editFilter([](StationFilter& f) { f.text.clear(); });
        QCOMPARE(ids(m.results()), IDs{"z"});
    }

    // When a station is both in the catalog and among the hits, it is listed once, with the
    // catalog's data.
    void theCatalogsCopyWinsOverADirectoryHitWithTheSameID() {
        ListRig rig;
        AppModel& m = rig.start();
        m.editFilter([](StationFilter& f) { f.text = "jazz"; });
        // The 999 clicks mark this copy: had it won over the catalog's, they would show up in
        // place of the 40 checked below.
        Station copy = tagged("j2", "Jazz Two", {"jazz"}, "FR", 999);
        Station fresh = tagged("d", "Directory Jazz", {"jazz"}, "NL", 60);
        m.setDirectoryHits({copy, fresh});
        m.recompute();
        // Names that begin with the text come first.
        QCOMPARE(ids(m.results()), (IDs{"j1", "j2", "d"}));
        QCOMPARE(m.results()[1].clickCount, int64_t(40));
        QCOMPARE(m.stationForID("d")->name, std::string("Directory Jazz"));

        // A toggled tag keeps the hits, a new text drops them.
        m.toggleTag("jazz");
        QCOMPARE(m.directoryHits().size(), size_t(2));
        QCOMPARE(ids(m.results()), (IDs{"j1", "j2", "d"}));
        // Hits belong to the text they were found for, so a new text discards them, whereas the
        // tag toggled above only narrows them.
        m.editFilter([](StationFilter& f) { f.text = "jazz one"; });
        QVERIFY(m.directoryHits().empty());
        QCOMPARE(ids(m.results()), IDs{"j1"});
    }

    void hiddenListsKnownStationsByNameWithNumbersInOrder() {
        ListRig rig;
        AppModel& m = rig.start();
        // Each hidden id is known from a different place: r from the catalog, s9 from the recents,
        // s10 from both favourites and recents. "nowhere" is known from none, so there is no
        // station to list for it.
        m.editLibrary([&](Library& l) {
            l.addFavorite(station("s10", "Station 10"), std::nullopt, someDate);
            l.recordRecent(station("s9", "Station 9"), someDate);
            l.recordRecent(station("s10", "Recent copy of 10"), someDate);
            for (const char* id : {"s10", "s9", "r", "nowhere"}) l.hide(id);
        });
        m.selectSection(Section::hidden());
        // Numbers in names compare by value, so Station 9 precedes Station 10; a plain character
        // comparison would put 10 first.
        QCOMPARE(ids(m.results()), (IDs{"r", "s9", "s10"}));
        QCOMPARE(m.results()[2].name, std::string("Station 10"));  // the favourite's copy
        QCOMPARE(m.sectionTitle(), std::string("Hidden Stations"));
        m.editFilter([](StationFilter& f) { f.text = "rock"; });
        QCOMPARE(ids(m.results()), IDs{"r"});
    }

    void discoverMapAndHistoryListNothing() {
        ListRig rig;
        AppModel& m = rig.start();
        for (const Section& s : {Section::discover(), Section::map(), Section::history()}) {
            m.selectSection(s);
            QVERIFY(m.results().empty());
        }
        // The loop ends on history, so this is that section's title.
        QCOMPARE(m.sectionTitle(), std::string("Song History"));
    }

    void missingFoldersAndCollectionsGiveFallbackTitles() {
        ListRig rig;
        AppModel& m = rig.start();
        Uuid folder;
        m.editLibrary([&](Library& l) {
            folder = l.createFolder("Mornings");
            l.addFavorite(station("a", "A"), folder, someDate);
        });
        m.selectSection(Section::favorites(folder));
        QCOMPARE(m.sectionTitle(), std::string("Mornings"));
        QCOMPARE(ids(m.results()), IDs{"a"});
        m.editLibrary([&](Library& l) { l.deleteFolder(folder); });
        // A random id matches no folder. The title falls back to the one for favourites, but the
        // list stays empty and does not widen to all of them.
        m.selectSection(Section::favorites(Uuid::random()));
        QCOMPARE(m.sectionTitle(), std::string("Favorites"));
        QVERIFY(m.results().empty());
        m.selectSection(Section::smartCollection(Uuid::random()));
        QCOMPARE(m.sectionTitle(), std::string("Smart Collection"));
    }

    // Each of r, fav and rec is put in two places under different names, so the name returned
    // tells which place was searched first. An id found nowhere gives an empty result.
    void stationForIDLooksInTheCatalogThenTheLibraryThenTheHits() {
        ListRig rig;
        AppModel& m = rig.start();
        m.editLibrary([&](Library& l) {
            l.addFavorite(station("r", "Favourite copy of Rock"), std::nullopt, someDate);
            l.addFavorite(station("fav", "Favourite"), std::nullopt, someDate);
            l.recordRecent(station("fav", "Recent copy"), someDate);
            l.recordRecent(station("rec", "Recent"), someDate);
        });
        // No recompute() follows: stationForID() finds the hits as soon as they are set.
        m.setDirectoryHits({station("rec", "Hit copy"), station("hit", "Hit")});
        QCOMPARE(m.stationForID("r")->name, std::string("Rock FM"));
        QCOMPARE(m.stationForID("fav")->name, std::string("Favourite"));
        QCOMPARE(m.stationForID("rec")->name, std::string("Recent"));
        QCOMPARE(m.stationForID("hit")->name, std::string("Hit"));
        QVERIFY(!m.stationForID("none"));
    }

    void selectedStationsFollowTheListThenTheIdentifiers() {
        ListRig rig;
        AppModel& m = rig.start();
        m.editLibrary(
            [&](Library& l) { l.addFavorite(station("a-fav", "Elsewhere"), std::nullopt, someDate); });
        // results: j1 (100 clicks), r (70), j2 (40), t (30)
        m.setSelection({"t", "j1", "a-fav", "gone"});
        // Stations in the results come first, in list order, so j1 with 100 clicks precedes t with
        // 30. Then comes a-fav, which is known only from the library, and "gone" is dropped
        // because no station has that id.
        QCOMPARE(ids(m.selectedStations()), (IDs{"j1", "t", "a-fav"}));
        m.setSort(StationSort::name);
        // Selected again so that the check does not depend on whether setSort() keeps the
        // selection. By name, Berlin Talk now precedes Jazz One.
        m.setSelection({"t", "j1", "a-fav", "gone"});
        QCOMPARE(ids(m.selectedStations()), (IDs{"t", "j1", "a-fav"}));
    }

    // collectionIsModified() holds only while a saved collection is on show and the present filter
    // or sort differs from what it stores. With no collection on show, or with one that is gone,
    // it is false.
    void aCollectionBringsItsFilterAndSortAndReportsChanges() {
        ListRig rig;
        AppModel& m = rig.start();
        StationFilter rock;
        rock.tags.insert("rock");
        const SmartCollection collection(Uuid::random(), "Loud", rock, StationSort::votes, "bolt");
        m.editLibrary([&](Library& l) { l.collections.push_back(collection); });
        QVERIFY(!m.collectionIsModified());
        m.selectSection(Section::smartCollection(collection.id));
        QCOMPARE(m.filter(), rock);
        QCOMPARE(m.sort(), StationSort::votes);
        QCOMPARE(m.sectionTitle(), std::string("Loud"));
        QCOMPARE(ids(m.results()), IDs{"r"});
        QVERIFY(!m.collectionIsModified());
        m.setSort(StationSort::name);
        QVERIFY(m.collectionIsModified());
        // Puts the saved sort back, so that the next check rests on the added tag alone.
        m.setSort(StationSort::votes);
        m.toggleTag("live");
        QVERIFY(m.collectionIsModified());
        // The section still names the deleted collection. With nothing left to compare against, it
        // no longer counts as modified, and the title falls back.
        m.editLibrary([&](Library& l) { l.collections.clear(); });
        QVERIFY(!m.collectionIsModified());
        QCOMPARE(m.sectionTitle(), std::string("Smart Collection"));
    }

    // Both calls replace the whole filter. The text, the httpsOnly setting, the sort, the section
    // and the directory hits set up here are all there to show that none of them carries over.
    void showTagAndShowCountryStartAfreshInBrowse() {
        ListRig rig;
        AppModel& m = rig.start();
        m.selectSection(Section::favorites());
        m.editFilter([](StationFilter& f) {
            f.text = "jazz";
            f.httpsOnly = true;
        });
        m.setDirectoryHits({station("d", "Hit")});
        m.setSort(StationSort::name);
        m.showTag("jazz");
        StationFilter expected;
        expected.tags.insert("jazz");
        QCOMPARE(m.filter(), expected);
        QCOMPARE(m.sort(), StationSort::popularity);
        QCOMPARE(m.section(), Section::browse());
        QVERIFY(m.directoryHits().empty());
        QCOMPARE(ids(m.results()), (IDs{"j1", "j2"}));

        // Replaces the tag from the call before as well; with jazz still set, the German talk
        // station could not be listed.
        m.showCountry("DE");
        StationFilter germany;
        germany.countries.insert("DE");
        QCOMPARE(m.filter(), germany);
        QCOMPARE(ids(m.results()), IDs{"t"});
    }

    void toggleTagTwiceRestoresTheFilter() {
        ListRig rig;
        AppModel& m = rig.start();
        m.editFilter([](StationFilter& f) { f.tags.insert("jazz"); });
        const StationFilter before = m.filter();
        QSignalSpy changed(&m, &AppModel::filterChanged);
        m.toggleTag("lounge");
        // Several tags narrow the list together: j1 has jazz but not lounge, so only j2 remains.
        QCOMPARE(ids(m.results()), IDs{"j2"});
        m.toggleTag("lounge");
        QCOMPARE(m.filter(), before);
        // Each toggle signals once, including the one that brings the filter back to where it
        // began.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(ids(m.results()), (IDs{"j1", "j2"}));
    }
};

// Creates the application object that suits the Qt modules linked in. The .moc file has to be
// included after the class, since its Q_OBJECT code is not in a header.
QTEST_MAIN(AppModelListsTest)
#include "AppModelLists_test.moc"
