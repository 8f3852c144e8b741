/*
 * Drives an AppModel through the actions a listener takes on the library (starring, folders,
 * collections, hiding, voting, asking for a removal) and reads back what each one left in the
 * library, section, filter, sort and notice. Each test function builds its own Rig and takes the
 * model from make(), so no state passes from one test to the next. Votes go out through the rig's
 * scripted transport and mail links land in its desktop log. Time limits are tested by advancing
 * the rig's clock, not by waiting.
 */
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

#include "app/AppModel.h"
#include "support/ModelRig.h"
#include "support/Stations.h"

using namespace tolvane;
using namespace std::chrono_literals;

namespace {
// Every rig here talks to a scripted directory and playlist server.
struct Rig : testpeers::ModelRig {
    // Set in the constructor so that a test can script answers on the transport before it calls
    // make().
    Rig() { scripted = std::make_shared<testpeers::ScriptedTransport>(); }
};
}  // namespace
using testpeers::station;
using Kind = Player::State::Kind;

// Lets std::string serve as a QTest column type. The macro specialises a Qt template and so has to
// stand at global scope, which is why the unnamed namespace is closed before it and reopened after
// it.
Q_DECLARE_METATYPE(std::string)

namespace {

// Compared with the notice in full, so a test that expects it has to vote for a station named
// Alpha.
const std::string thanksText = "Thanks! Your vote for Alpha counts toward its ranking in the directory.";
// Expected both for an answer that says no and for a request that fails outright.
const std::string refusedText =
    "The directory didn’t take the vote. It allows one vote per station every 10 minutes.";

// Keeps the library's order, so one comparison checks which stations are favourites, their order
// and their folders. A missing folder id means the favourite is in no folder.
std::vector<std::pair<std::string, std::optional<Uuid>>> favoriteFolders(const AppModel& m) {
    std::vector<std::pair<std::string, std::optional<Uuid>>> out;
    for (const Favorite& f : m.library().favorites) out.emplace_back(f.station.id, f.folderID);
    return out;
}
using Filed = std::vector<std::pair<std::string, std::optional<Uuid>>>;

}  // namespace

// Qt Test runs the private slots one by one. A slot ending in _data is not a test: it is called
// first to fill the rows for the slot of the same name, which then runs once for each row.
class AppModelLibraryActionsTest : public QObject {
    Q_OBJECT

private slots:
    // The folder comes from the section in force when the star is set: "a" is starred under
    // favorites(jazz) and lands in Jazz, "b" is starred under plain favorites() and lands in no
    // folder.
    void starringWhileAFolderIsShownFilesIntoIt() {
        Rig rig;
        AppModel& m = rig.make(true);
        const Uuid jazz = m.createFolder("Jazz", {});
        m.setSection(Section::favorites(jazz));
        m.toggleFavorite(station("a", "Alpha"));
        m.setSection(Section::favorites());
        m.toggleFavorite(station("b", "Beta"));
        QCOMPARE(favoriteFolders(m), (Filed{{"a", jazz}, {"b", std::nullopt}}));
        // Starring again removes it, whatever folder it is in.
        m.toggleFavorite(station("a", "Alpha"));
        QCOMPARE(favoriteFolders(m), (Filed{{"b", std::nullopt}}));
    }

    // With no argument, toggleFavorite() works on the selection, and turns to the player's station
    // only when nothing is selected. With neither it does nothing and signals nothing.
    void theFavoriteToggleActsOnTheSelectionElseThePlayer() {
        Rig rig;
        AppModel& m = rig.make(true);
        // The later selection holds only identifiers, and "b" is not in the library, so the
        // catalog has to supply the station to be added.
        m.setCatalog(Catalog({station("a", "Alpha"), station("b", "Beta"), station("c", "Gamma")}, Date{},
                             Catalog::Source::directory));
        m.rebuildIndex();
        QSignalSpy changes(&m, &AppModel::libraryChanged);
        m.toggleFavorite();  // nothing selected, nothing playing
        QCOMPARE(changes.count(), 0);

        m.player().setStation(station("c", "Gamma"));
        m.toggleFavorite();
        QCOMPARE(favoriteFolders(m), (Filed{{"c", std::nullopt}}));

        // A mixed selection: each station flips by itself.
        m.setSelection({"b", "c"});
        // Only "c" is a favourite at this point, so the toggle adds "b" and removes "c". The
        // player still holds "c"; had the toggle acted on that alone, the list would now be empty.
        m.toggleFavorite();
        QCOMPARE(favoriteFolders(m), (Filed{{"b", std::nullopt}}));
    }

    // Passing no folder means different things to the two calls: addToFavorites() then leaves an
    // existing favourite in its folder, while moveToFolder() takes it out.
    void addingAndMovingIntoFolders() {
        Rig rig;
        AppModel& m = rig.make(true);
        m.setCatalog(Catalog({station("known", "Known")}, Date{}, Catalog::Source::directory));
        m.rebuildIndex();
        const Uuid rock = m.createFolder("Rock", {});
        const Uuid pop = m.createFolder("Pop", {});
        m.addToFavorites({station("a", "Alpha")}, std::nullopt);
        // "a" is already a favourite outside any folder, so this call moves it into Rock while it
        // adds "b" there.
        m.addToFavorites({station("a", "Alpha"), station("b", "Beta")}, rock);
        QCOMPARE(favoriteFolders(m), (Filed{{"a", rock}, {"b", rock}}));
        m.addToFavorites({station("b", "Beta")}, std::nullopt);  // keeps its folder
        QCOMPARE(favoriteFolders(m), (Filed{{"a", rock}, {"b", rock}}));

        // Three cases in one call: "b" is a favourite and changes folder, "known" is only in the
        // catalog and becomes a favourite in Pop, and "nobody" matches no station and is passed
        // over.
        m.moveToFolder({"b", "known", "nobody"}, pop);
        QCOMPARE(favoriteFolders(m), (Filed{{"a", rock}, {"b", pop}, {"known", pop}}));
        m.moveToFolder({"a"}, std::nullopt);
        QCOMPARE(favoriteFolders(m), (Filed{{"a", std::nullopt}, {"b", pop}, {"known", pop}}));
    }

    // However many stations an action takes, the library changes once, as if each station had
    // been taken in turn.
    void anActionOverManyStationsIsOneEdit_data() {
        // The test branches on these very strings. Its last branch takes whatever the others did
        // not match, so a new row without a branch of its own would run as a removal.
        QTest::addColumn<QString>("action");
        for (const char* action : {"toggle the selection", "add to favorites", "add to a folder",
                                   "move to a folder", "new folder", "remove from favorites"})
            QTest::newRow(action) << QString(action);
    }
    // Applies the Library's own single-station calls to a copy, runs the model's one bulk action,
    // then compares the two lists of favourites.
    void anActionOverManyStationsIsOneEdit() {
        QFETCH(QString, action);
        Rig rig;
        AppModel& m = rig.make(true);
        AppModel::Stations stations;
        std::vector<std::string> ids;
        for (int i = 0; i < 300; ++i) {
            stations.push_back(station("s" + std::to_string(i), "Station " + std::to_string(i)));
            ids.push_back(stations.back().id);
        }
        m.setCatalog(Catalog(stations, Date{}, Catalog::Source::directory));
        m.rebuildIndex();
        const Uuid folder = m.createFolder("Jazz", {});
        // Every third station is a favourite already.
        AppModel::Stations some;
        // Indices 0, 3, ... 297 make 100 favourites out of 300 stations, so an action meets both
        // stations it has to add and stations already there. The toggle, for example, removes 100
        // and adds 200.
        for (size_t i = 0; i < stations.size(); i += 3) some.push_back(stations[i]);
        m.addToFavorites(some, std::nullopt);
        // Copied after the setup and before the action, so both sides start from the same
        // favourites. The spy is also created only after the setup, whose own changes must not be
        // counted.
        Library expected = m.library();
        const std::vector<Favorite> before = expected.favorites;
        // Expected favourites are stamped with the rig clock's time. The test does not advance
        // that clock before the action, so the model's own stamps can match.
        const Date now = rig.clock.now();

        QSignalSpy changes(&m, &AppModel::libraryChanged);
        if (action == "toggle the selection") {
            m.setSelection(AppModel::StationIDs(ids.begin(), ids.end()));
            // Walks selectedStations() and not ids, because new favourites are appended in the
            // order the stations are taken. It has to be read before the model's toggle runs.
            for (const Station& s : m.selectedStations()) expected.toggleFavorite(s, std::nullopt, now);
            m.toggleFavorite();
        } else if (action == "add to favorites" || action == "add to a folder") {
            const std::optional<Uuid> into =
                action == "add to a folder" ? std::optional(folder) : std::nullopt;
            for (const Station& s : stations) expected.addFavorite(s, into, now);
            // For "add to favorites" this moves the stations to no folder, which is right only
            // because the setup put its favourites in none. A favourite already in a folder would
            // keep it under addToFavorites().
            for (const Station& s : stations) expected.moveFavorite(s.id, into);
            m.addToFavorites(stations, into);
        } else if (action == "move to a folder") {
            for (const Station& s : stations) expected.addFavorite(s, folder, now);
            m.moveToFolder(ids, folder);
        } else if (action == "new folder") {
            // The model goes first here, since the new folder's id is not known until it exists.
            // The copy never gets that folder, which is why only the favourites are compared
            // below.
            m.createFolder("Rock", ids);
            for (const Station& s : stations) expected.addFavorite(s, m.library().folders.back().id, now);
        } else {
            for (const std::string& id : ids) expected.removeFavorite(id);
            m.removeFromFavorites(ids);
        }
        QCOMPARE(changes.count(), 1);
        QCOMPARE(m.library().favorites, expected.favorites);
        // Guards against a row that passes because neither side did anything.
        QVERIFY(expected.favorites != before);
    }

    // The name is trimmed, so "  Night " is stored as "Night" and the second "Night" clashes with
    // it and gets another name. "b" moves into the new folder, while "a", which was not given,
    // stays where it was.
    void aNewFolderTakesTheGivenStations() {
        Rig rig;
        AppModel& m = rig.make(true);
        m.addToFavorites({station("a", "Alpha"), station("b", "Beta")}, std::nullopt);
        const Uuid first = m.createFolder("  Night ", {"b"});
        const Uuid second = m.createFolder("Night", {});
        QCOMPARE(m.library().folders.size(), size_t(2));
        QCOMPARE(m.library().folders[0].id, first);
        QCOMPARE(m.library().folders[0].name, std::string("Night"));
        QVERIFY(m.library().folders[1].name != "Night");  // made unique
        QCOMPARE(m.library().folders[1].id, second);
        QCOMPARE(favoriteFolders(m), (Filed{{"a", std::nullopt}, {"b", first}}));
    }

    // Only the loss of the folder on show changes the section. The favourite inside it is kept
    // without a folder, and the filter text set beforehand survives the change of section.
    void deletingTheShownFolderShowsAllFavorites() {
        Rig rig;
        AppModel& m = rig.make(true);
        const Uuid shown = m.createFolder("Shown", {});
        const Uuid other = m.createFolder("Other", {});
        m.addToFavorites({station("a", "Alpha")}, shown);
        m.setSection(Section::favorites(shown));
        m.editFilter([](StationFilter& f) { f.text = "al"; });
        m.deleteFolder(other);
        QCOMPARE(m.section(), Section::favorites(shown));
        m.deleteFolder(shown);
        QCOMPARE(m.section(), Section::favorites());
        QCOMPARE(m.filter().text, std::string("al"));
        QCOMPARE(favoriteFolders(m), (Filed{{"a", std::nullopt}}));
    }

    void savingACollection_data() {
        QTest::addColumn<std::string>("name");
        QTest::addColumn<bool>("popularNow");
        QTest::addColumn<bool>("tags");
        QTest::addColumn<std::string>("wantName");
        QTest::addColumn<std::string>("symbol");
        // Values are wrapped in std::string because QTest stores a bare literal as a QString,
        // which would not match the column's type. The rows also fix the symbol's precedence:
        // popularNow gives "flame" even with tags set, tags alone give "tag", neither gives
        // "sparkles".
        QTest::newRow("blank name") << std::string(" \n\t ") << false << false << std::string("My Collection")
                                    << std::string("sparkles");
        QTest::newRow("popular now and tags")
            << std::string(" Hot\n") << true << true << std::string("Hot") << std::string("flame");
        QTest::newRow("tags only") << std::string("Jazz") << false << true << std::string("Jazz")
                                   << std::string("tag");
    }
    void savingACollection() {
        QFETCH(std::string, name);
        QFETCH(bool, popularNow);
        QFETCH(bool, tags);
        QFETCH(std::string, wantName);
        QFETCH(std::string, symbol);
        Rig rig;
        AppModel& m = rig.make(true);
        m.editFilter([&](StationFilter& f) {
            f.popularNow = popularNow;
            if (tags) f.tags.insert("jazz");
        });
        m.setSort(StationSort::name);
        // Copied before saving, because saveCollection() also switches the section, and the filter
        // has to be the same after that switch.
        const StationFilter filter = m.filter();
        m.saveCollection(name);
        QCOMPARE(m.library().collections.size(), size_t(1));
        const SmartCollection& saved = m.library().collections[0];
        QCOMPARE(saved.name, wantName);
        QCOMPARE(saved.symbol, symbol);
        QCOMPARE(saved.filter, filter);
        QCOMPARE(saved.sort, StationSort::name);
        // Shown at once, with the filter and sort as they were.
        QCOMPARE(m.section(), Section::smartCollection(saved.id));
        QCOMPARE(m.filter(), filter);
        QCOMPARE(m.sort(), StationSort::name);
    }

    // updateCollection() writes the present filter and sort into the collection on show, found by
    // its id: both are named "Mine", and only the second one changes.
    void updatingACollectionOnlyWhereOneIsShown() {
        Rig rig;
        AppModel& m = rig.make(true);
        m.saveCollection("Mine");
        m.saveCollection("Mine");  // names need not be unique
        const Uuid shown = m.library().collections[1].id;
        QCOMPARE(m.section(), Section::smartCollection(shown));
        m.editFilter([](StationFilter& f) { f.tags.insert("rock"); });
        m.setSort(StationSort::votes);
        m.updateCollection();
        QCOMPARE(m.library().collections[1].filter, m.filter());
        QCOMPARE(m.library().collections[1].sort, StationSort::votes);
        QVERIFY(m.library().collections[0].filter != m.filter());

        // Two sections with nothing to update: browse is no collection, and a random id matches no
        // saved one. The whole library is compared, so a stray edit anywhere in it would show.
        const Library before = m.library();
        m.setSection(Section::browse());
        m.updateCollection();
        m.setSection(Section::smartCollection(Uuid::random()));
        m.updateCollection();
        QCOMPARE(m.library(), before);
    }

    void deletingTheShownCollectionGoesToBrowse() {
        Rig rig;
        AppModel& m = rig.make(true);
        m.saveCollection("Other");
        const Uuid other = m.library().collections[0].id;
        m.editFilter([](StationFilter& f) {
            f.text = "jazz";
            f.popularNow = true;
        });
        m.saveCollection("Shown");
        // Kept as an id because deleting "Other" first moves this collection from index 1 to index
        // 0.
        const Uuid shown = m.library().collections[1].id;
        m.deleteCollection(other);
        QCOMPARE(m.section(), Section::smartCollection(shown));
        m.deleteCollection(shown);
        QVERIFY(m.library().collections.empty());
        // Browse keeps the search text but drops popularNow and goes back to sorting by
        // popularity, so the deleted collection's criteria do not linger.
        QCOMPARE(m.section(), Section::browse());
        QCOMPARE(m.filter().text, std::string("jazz"));
        QVERIFY(!m.filter().popularNow);
        QCOMPARE(m.sort(), StationSort::popularity);
    }

    void hidingStopsOnlyThePlayingStation() {
        Rig rig;
        AppModel& m = rig.make(true);
        const Station a = station("a", "Alpha"), b = station("b", "Beta");
        m.play(a);
        QCOMPARE(m.player().state().kind, Kind::connecting);
        m.hideStation(b);
        // Hiding another station gives its notice but leaves the player alone. Only when the
        // hidden station is the player's own does the state go to idle, as checked below.
        QCOMPARE(m.player().state().kind, Kind::connecting);
        QCOMPARE(m.notice(),
                 std::optional<std::string>("Beta is hidden on this computer. The directory checks every "
                                            "stream on its own and marks dead ones."));
        rig.reportPlaying();
        m.hideStation(a);
        QCOMPARE(m.player().state().kind, Kind::idle);
        QCOMPARE(m.player().station()->id, std::string("a"));  // still shown in the bar
        QCOMPARE(rig.engineLog.items.back().first, std::string());
        QCOMPARE(m.notice(),
                 std::optional<std::string>("Alpha is hidden on this computer. The directory checks every "
                                            "stream on its own and marks dead ones."));
        QCOMPARE(m.library().hidden, (std::set<std::string, std::less<>>{"a", "b"}));
        m.hideStation(a);  // again: the notice again
        QVERIFY(m.notice());
    }

    void unhidingForgetsTheFailuresQuietly() {
        Rig rig;
        AppModel& m = rig.make(true);
        const Station a = station("a", "Alpha");
        m.handleFailed(a, "");
        // The second failure is what puts the station on the hidden list, without the user having
        // hidden it.
        m.handleFailed(a, "");
        QCOMPARE(m.library().hidden.count("a"), size_t(1));
        // Cleared so that the last check can tell that unhideStation() itself sets no notice.
        m.setNotice(std::nullopt);
        m.unhideStation(a);
        QVERIFY(m.library().hidden.empty());
        QVERIFY(m.library().failures.empty());
        QVERIFY(!m.notice());
    }

    // The limit is exclusive: at exactly 600 seconds a vote is still barred, at 601 it is allowed.
    // The time is kept per station, so "b" can be voted for throughout.
    void votesWaitMoreThanTenMinutes() {
        Rig rig;
        AppModel& m = rig.make(true);
        const Station a = station("a", "Alpha");
        QVERIFY(m.canVote(a));
        m.votedAt()["a"] = rig.clock.now();
        rig.clock.advance(600s);
        QVERIFY(!m.canVote(a));
        rig.clock.advance(1s);
        QVERIFY(m.canVote(a));
        QVERIFY(m.canVote(station("b", "Beta")));
    }

    void voteNotices_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<std::string>("notice");
        QTest::newRow("taken") << "{\"ok\":true,\"message\":\"voted\"}" << thanksText;
        QTest::newRow("refused") << "{\"ok\":false,\"message\":\"too often\"}" << refusedText;
        QTest::newRow("failed") << "" << refusedText;
    }
    void voteNotices() {
        QFETCH(QString, answer);
        QFETCH(std::string, notice);
        Rig rig;
        const std::string body = answer.toStdString();
        // The lambda copies body because rig is declared first and so outlives it; a reference
        // held by the transport would dangle at the end of the test. An empty body makes the
        // request throw instead of answering.
        rig.scripted->directoryAnswer = [body]() -> HTTPResponse {
            if (body.empty()) throw TransportError(TransportError::Kind::connection, "down");
            return {200, body};
        };
        AppModel& m = rig.make(true);
        const Station a = station("a", "Alpha");
        m.vote(a);
        // The time is noted as soon as vote() is called, so a second click is barred even while
        // the first request is under way.
        QCOMPARE(m.votedAt().count("a"), size_t(1));  // set before the answer
        QVERIFY(!m.canVote(a));
        // The answer arrives through the event loop, so the notice is polled for.
        QTRY_COMPARE(m.notice(), std::optional<std::string>(notice));
        // The number of requests one vote makes is not fixed here; it is remembered, so that the
        // check below can show that none was added.
        const int asked = rig.scripted->count("/json/vote/a");
        QVERIFY(asked >= 1);

        // Within ten minutes nothing happens, whatever the answer was.
        m.setNotice(std::nullopt);
        rig.clock.advance(600s);
        m.vote(a);
        // That something does not happen cannot be polled for, so a stray request or notice gets
        // 100 ms to turn up.
        QTest::qWait(100);
        QVERIFY(!m.notice());
        QCOMPARE(rig.scripted->count("/json/vote/a"), asked);
        rig.clock.advance(1s);
        m.vote(a);
        QTRY_COMPARE(m.notice(), std::optional<std::string>(notice));
    }

    // An offline model drops the vote before noting the time, so nothing bars a later one, and it
    // neither sends a request nor sets a notice.
    void offlineModelsDoNotVote() {
        Rig rig;
        AppModel& m = rig.make(true, std::nullopt, true);
        m.vote(station("a", "Alpha"));
        QTest::qWait(100);
        QVERIFY(m.votedAt().empty());
        QVERIFY(rig.scripted->requests().empty());
        QVERIFY(!m.notice());
    }

    void theRemovalMailCarriesExactlyTheSubjectAndBody_data() {
        QTest::addColumn<std::string>("name");
        QTest::addColumn<std::string>("subjectName");
        QTest::newRow("plain") << std::string("Alpha FM") << std::string("Alpha FM");
        QTest::newRow("query characters") << std::string("A&cc=x@y.z") << std::string("A&cc=x@y.z");
        // In the subject the carriage return and the line feed each become one space, hence the
        // two spaces before "Bcc". The body keeps the name unchanged, line break included.
        QTest::newRow("header injection") << std::string("A\r\nBcc: x@y.z") << std::string("A  Bcc: x@y.z");
        QTest::newRow("plus, hash and percent")
            << std::string("50% + #1 ünïcode") << std::string("50% + #1 ünïcode");
    }
    void theRemovalMailCarriesExactlyTheSubjectAndBody() {
        QFETCH(std::string, name);
        QFETCH(std::string, subjectName);
        Rig rig;
        AppModel& m = rig.make(true, std::nullopt, true);  // works offline too
        Station s = station("id-1", name);
        // The surrounding spaces and the "&" and "=" have to reach the body as they are. That is
        // why the expected text has two spaces after "Homepage:" and one before the line break.
        s.homepage = " https://home.example/?a=b&c=d ";
        m.requestRemoval(s);
        QCOMPARE(rig.desktop.opened.size(), size_t(1));
        const QUrl url = rig.desktop.opened[0];
        QCOMPARE(url.scheme(), QString("mailto"));
        QCOMPARE(url.path(), QString("support@tolvane.org"));
        const QUrlQuery query(url);
        const auto items = query.queryItems(QUrl::FullyDecoded);
        // Had an "&" from the name or homepage gone in unescaped, it would have split the query
        // into more than two items.
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0].first, QString("subject"));
        QCOMPARE(items[0].second.toStdString(), "Tolvane removal request: " + subjectName);
        QCOMPARE(items[1].first, QString("body"));
        QCOMPARE(items[1].second.toStdString(),
                 "Station: " + name + "\nDirectory id: id-1\nHomepage:  https://home.example/?a=b&c=d \n\n" +
                     "Please tell us why you'd like it removed (you can also edit or remove the entry at "
                     "www.radio-browser.info).");
    }
};

// Needs no GUI, but does create a QCoreApplication, whose event loop the polling and waiting above
// depend on. The .moc file is included below because the Q_OBJECT class is defined in this source
// file.
QTEST_GUILESS_MAIN(AppModelLibraryActionsTest)
#include "AppModelLibraryActions_test.moc"
