/*
 * Checks which rows the palette offers for a query and what they do, without creating a widget.
 * CommandPalette::items() turns the model and the typed text into an ordered list, and the tests
 * compare its ids, texts and symbols, or call run() on an item and look at the model afterwards.
 * Fixture asks for a new list on each call of ids() or item(), so a change in the model shows up
 * in the next call. A test with a _data slot runs once per row of that slot, with a new Fixture
 * each time.
 */
#include <QLocale>
#include <QtTest>

#include <map>
#include <string>
#include <vector>

#include "app/views/palette/CommandPalette.h"
#include "support/ModelRig.h"
#include "support/Stations.h"
#include "tests/support/TestStation.h"

using namespace tolvane;
using testpeers::ModelRig;
using testpeers::rankedStation;

namespace {

// A catalog of a few jazz and rock stations, one favourite among them, one hidden, one explicit;
// two folders and a smart collection.
struct Fixture {
    // The rig has to stand above the reference, which is bound by a call on it. The three ids are
    // filled in by the constructor and differ from run to run, so tests build the row ids from
    // them with sc() and f().
    ModelRig rig;
    AppModel& m = rig.make(false);
    Uuid picks, later, evening;

    // Extra stations go behind the fixed ones, so among themselves they keep the order the caller
    // gave them, which matters where ranking ends in a tie. "hid" and "expl" have the highest
    // click counts, 2000 and 3000, so they would stand out at the head of the station rows if they
    // were not filtered out.
    explicit Fixture(std::vector<Station> extra = {}) {
        std::vector<Station> stations{
            rankedStation("jfm", "Jazz FM", {"jazz", "swing"}, "DE", "Germany", 900),
            rankedStation("sjr", "Smooth Jazz Radio", {"jazz"}, "US", "United States", 500),
            rankedStation("kj", "KJazz", {"jazz", "blues"}, "US", "United States", 700),
            rankedStation("rock", "Rock Antenne", {"rock", "metal", "80s", "indie"}, "DE", "Germany", 800),
            rankedStation("bare", "Plain Signal", {}, "", "", 10),
            rankedStation("cafe", "Jazz Cafe", {"jazz"}, "FR", "France", 1000),
            rankedStation("hid", "Jazz Hidden", {"jazz"}, "", "", 2000),
            rankedStation("expl", "Jazz Explicit", {"jazz", "explicit"}, "", "", 3000),
        };
        stations.insert(stations.end(), extra.begin(), extra.end());
        m.setCatalog(Catalog(std::move(stations), rig.clock.now(), Catalog::Source::directory));
        m.rebuildIndex();
        // Runs after the catalog is set, because the favourite is looked up by id there and
        // dereferenced. The collection gets its own sort, votes, so that a test can see the sort
        // being applied when the collection is opened.
        m.editLibrary([&](Library& lib) {
            lib.addFavorite(*m.stationForID("cafe"), std::nullopt, rig.clock.now());
            lib.hide("hid");
            picks = lib.createFolder("Jazz Picks");
            later = lib.createFolder("Later");
            evening = Uuid::random();
            lib.collections.push_back(
                SmartCollection(evening, "Evening Jazz", StationFilter{}, StationSort::votes, "sparkles"));
        });
        // Sets the genres the model knows. A query equal to one of them, such as "jazz", gets a
        // "tag-" row at the head of the list.
        m.setTopTags({{"rock", 3}, {"jazz", 5}, {"swing", 1}});
    }

    QStringList ids(const QString& query) {
        QStringList out;
        for (const PaletteItem& item : CommandPalette::items(m, query)) out << item.id;
        return out;
    }
    // Returns a copy of the first item with this id, so it stays usable after the list is gone and
    // after the model has changed. If the query does not list the id, the result is a
    // default-built item, whose empty texts then fail the comparison.
    PaletteItem item(const QString& query, const QString& id) {
        for (PaletteItem& item : CommandPalette::items(m, query))
            if (item.id == id) return item;
        return {};
    }
    QString sc(const Uuid& id) const { return "sc-" + QString::fromStdString(id.text()); }
    QString f(const Uuid& id) const { return "f-" + QString::fromStdString(id.text()); }
};

// The commands of the start list in their expected order. Comparisons are made on whole lists, so
// a new, missing or moved command has to be changed here too.
const QStringList startCommands{"c-play", "c-next", "c-prev", "c-big", "c-all", "c-pop",
                                "c-disc", "c-map",  "c-fav",  "c-rec", "c-hist"};
// The ids behind "mood" and "sort", also in the order shown. Section::moodBoard() takes the
// board's name without the "b-" prefix.
const QStringList boards{"b-focus", "b-latenight", "b-energy", "b-throwback", "b-classical",
                         "b-rock",  "b-talk",      "b-world",  "b-unwind",    "b-groove"};
const QStringList sorts{"c-sort-popularity", "c-sort-trending", "c-sort-votes", "c-sort-bitrate",
                        "c-sort-name",       "c-sort-recent",   "c-sort-nearMe"};

}  // namespace

class PaletteItemsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Twelve favourites are more than the list shows: f1 to f9 appear and f10 to f12 do not.
    // "cafe" is removed first so that f1 takes the first place. The number in each shortcut is the
    // favourite's position, counted from 1.
    void startListIsNineFavoritesThenElevenCommands() {
        std::vector<Station> extra;
        for (int i = 1; i <= 12; ++i)
            extra.push_back(rankedStation("f" + std::to_string(i), "Fav " + std::to_string(i)));
        Fixture fx(extra);
        fx.m.editLibrary([&](Library& lib) {
            lib.removeFavorite("cafe");
            for (int i = 1; i <= 12; ++i)
                lib.addFavorite(*fx.m.stationForID("f" + std::to_string(i)), std::nullopt,
                                fx.rig.clock.now());
        });
        const QVector<PaletteItem> items = CommandPalette::items(fx.m, "");
        QCOMPARE(items.size(), 20);
        for (int n = 1; n <= 9; ++n) {
            const PaletteItem& fav = items[n - 1];
            QCOMPARE(fav.id, QString("fav-f%1").arg(n));
            QCOMPARE(fav.title, QString("Fav %1").arg(n));
            QCOMPARE(fav.subtitle, QString("Favorite · Ctrl+Alt+%1").arg(n));
            QCOMPARE(fav.symbol, QString("heart"));
            QCOMPARE(fav.kind, PaletteItem::Kind::station);
            QVERIFY(fav.station && fav.station->id == "f" + std::to_string(n));
        }
        QStringList commands;
        // The commands begin right behind the nine favourites, at index 9. The indexes below
        // follow from startCommands: 9 is "c-play", 12 is "c-big" and 19, the last, is "c-hist".
        for (int i = 9; i < items.size(); ++i) commands << items[i].id;
        QCOMPARE(commands, startCommands);
        QCOMPARE(items[9].title, QString("Play"));
        QCOMPARE(items[9].subtitle, QString("Ctrl+P"));
        QCOMPARE(items[12].subtitle, QString("Ctrl+Shift+F"));
        QCOMPARE(items[19].subtitle, QString("Ctrl+7"));
        QVERIFY(!items[9].station);

        // Only spaces and commas are no search at all.
        QCOMPARE(fx.ids(" , ,"), fx.ids(""));
    }

    // Expected lists are complete and ordered, so a row also proves what must not appear. For
    // "jazz" the favourite "cafe" comes as "fav-cafe" and not a second time as "st-cafe", and the
    // three stations follow by clicks: 900, 700 and 500 for "jfm", "kj" and "sjr".
    void queriesListGenreThenPlacesFavoritesStationsCommands_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        // The fixture's folder and collection ids are made per run; "%sc" and "%f" stand for them.
        QTest::newRow("genre first, hidden and explicit left out")
            << "jazz" << QStringList{"tag-jazz", "b-latenight", "%sc",   "%picks",
                                     "fav-cafe", "st-jfm",      "st-kj", "st-sjr"};
        QTest::newRow("genre matched in capitals")
            << "JAZZ" << QStringList{"tag-jazz", "b-latenight", "%sc",   "%picks",
                                     "fav-cafe", "st-jfm",      "st-kj", "st-sjr"};
        // The genre row compares the text as typed, apart from capitals, so the space prevents a
        // match. The other rows are matched by tokens and do not notice it.
        QTest::newRow("a leading space: no genre row")
            << " jazz"
            << QStringList{"b-latenight", "%sc", "%picks", "fav-cafe", "st-jfm", "st-kj", "st-sjr"};
        // The two rows match in different places: the station has "metal" as a tag, and the board
        // is found through its subtitle.
        QTest::newRow("station by tag and board by subtitle") << "metal" << QStringList{"b-rock", "st-rock"};
        QTest::newRow("station by country") << "germany" << QStringList{"st-jfm", "st-rock"};
        QTest::newRow("all tokens, any order") << "night late" << QStringList{"b-latenight"};
        QTest::newRow("section commands")
            << "go to" << QStringList{"c-all", "c-pop", "c-disc", "c-map", "c-fav", "c-rec", "c-hist"};
        QTest::newRow("section by name") << "discover" << QStringList{"c-disc"};
        // A command's subtitle holds its shortcut, and subtitles are searched, so typing part of a
        // shortcut finds the commands that use it.
        QTest::newRow("shortcut text") << "ctrl+shift+" << QStringList{"c-big", "c-save", "c-folder"};
        QTest::newRow("filters") << "filter" << QStringList{"c-https", "c-hls", "c-hifi", "c-clear"};
        QTest::newRow("sorts") << "sort" << sorts;
        // Both folders match through their subtitle, "Folder", although neither name contains the
        // word. The command to make a new folder comes after them.
        QTest::newRow("folders") << "folder" << QStringList{"%picks", "%later", "c-folder"};
        QTest::newRow("moods") << "mood" << boards;
        QTest::newRow("nothing matches") << "zzqx" << QStringList{};
    }

    void queriesListGenreThenPlacesFavoritesStationsCommands() {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        Fixture fx;
        // The ids exist only once the Fixture is built, so the placeholders are replaced here and
        // not in the _data slot. Rows without a placeholder pass through unchanged.
        expected.replaceInStrings("%sc", fx.sc(fx.evening));
        expected.replaceInStrings("%picks", fx.f(fx.picks));
        expected.replaceInStrings("%later", fx.f(fx.later));
        QCOMPARE(fx.ids(query), expected);
    }

    // Takes one item of each sort from the lists and pins its exact texts. The favourite's
    // subtitle is plain "Favorite" here, because the shortcut number is part of the start list and
    // not of search results.
    void itemTextsAndSymbols() {
        Fixture fx;
        const PaletteItem genre = fx.item("jazz", "tag-jazz");
        QCOMPARE(genre.title, QString("Browse “jazz” stations"));
        QCOMPARE(genre.subtitle, QString("Genre"));
        QCOMPARE(genre.symbol, QString("tag"));
        QCOMPARE(genre.kind, PaletteItem::Kind::place);
        const PaletteItem board = fx.item("jazz", "b-latenight");
        QCOMPARE(board.title, QString("Late Night"));
        QCOMPARE(board.subtitle, QString("Mood · Jazz, lounge and slow soul"));
        QCOMPARE(board.symbol, QString("moon.stars.fill"));
        const PaletteItem collection = fx.item("jazz", fx.sc(fx.evening));
        QCOMPARE(collection.title, QString("Evening Jazz"));
        QCOMPARE(collection.subtitle, QString("Smart Collection"));
        QCOMPARE(collection.symbol, QString("sparkles"));
        const PaletteItem folder = fx.item("jazz", fx.f(fx.picks));
        QCOMPARE(folder.subtitle, QString("Folder"));
        QCOMPARE(folder.symbol, QString("folder"));
        QCOMPARE(fx.item("jazz", "fav-cafe").subtitle, QString("Favorite"));
        const PaletteItem station = fx.item("jazz", "st-jfm");
        QCOMPARE(station.subtitle, QString("Germany · jazz, swing"));
        QCOMPARE(station.symbol, QString("dot.radiowaves.left.and.right"));
        QCOMPARE(station.kind, PaletteItem::Kind::station);
        const PaletteItem sort = fx.item("sort", "c-sort-nearMe");
        QCOMPARE(sort.title, QString("Sort by Near Me"));
        QCOMPARE(sort.subtitle, QString("Sort"));
        QCOMPARE(sort.symbol, QString("location.fill"));
        QCOMPARE(fx.item("sort", "c-sort-popularity").symbol, QString("chart.bar.fill"));
        QCOMPARE(fx.item("filter", "c-hifi").title, QString("Only 192 kbps and Up"));
        QCOMPARE(fx.item("update", "c-refresh").subtitle, QString("Ctrl+R"));
    }

    // The country code wins over the country text: "DE" with "Deutschland" gives "Germany". The
    // text is used as it stands when the code is empty, as with "Atlantis". Tags stop after three,
    // so "indie" is dropped, and the separator appears only when both halves are present.
    void stationSubtitleJoinsCountryAndThreeTags_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("country name from the code, three tags")
            << "DE"
            << "Deutschland" << QStringList{"rock", "metal", "80s", "indie"} << "Germany · rock, metal, 80s";
        QTest::newRow("the station's country without a code")
            << ""
            << "Atlantis" << QStringList{"pop"} << "Atlantis · pop";
        QTest::newRow("tags only") << ""
                                   << "" << QStringList{"news"} << "news";
        QTest::newRow("country only") << "FR"
                                      << "" << QStringList{} << "France";
        QTest::newRow("nothing: an empty subtitle") << ""
                                                    << "" << QStringList{} << "";
    }

    void stationSubtitleJoinsCountryAndThreeTags() {
        QFETCH(QString, code);
        QFETCH(QString, country);
        QFETCH(QStringList, tags);
        QFETCH(QString, subtitle);
        Fixture fx;
        std::vector<std::string> t;
        for (const QString& tag : tags) t.push_back(tag.toStdString());
        const Station s = rankedStation("x", "X", t, code.toStdString(), country.toStdString());
        // The item is built straight from a station that is not in the catalog, so the subtitle
        // has to come from the station's own fields.
        QCOMPARE(CommandPalette::stationItem(fx.m, s).subtitle, subtitle);
    }

    // The clicks fall from 999 to 975, so the stations rank a01 to a25. Seven are favourites, of
    // which six are shown, and of the eighteen others the first twelve appear, a08 to a19. Seven
    // stations are left out: a07 and a20 to a25.
    void favoritesCapAtSixAndStationsAtTwelveWithoutFavorites() {
        std::vector<Station> extra;
        // The number is padded to two digits, so "Alpha 02" also sorts ahead of "Alpha 10" by
        // name.
        for (int i = 1; i <= 25; ++i)
            extra.push_back(rankedStation(QString("a%1").arg(i, 2, 10, QChar('0')).toStdString(),
                                          QString("Alpha %1").arg(i, 2, 10, QChar('0')).toStdString(), {}, "",
                                          "", 1000 - i));
        Fixture fx(extra);
        fx.m.editLibrary([&](Library& lib) {
            for (int i = 1; i <= 7; ++i)
                lib.addFavorite(*fx.m.stationForID(QString("a%1").arg(i, 2, 10, QChar('0')).toStdString()),
                                std::nullopt, fx.rig.clock.now());
        });
        QStringList expected;
        for (int i = 1; i <= 6; ++i) expected << QString("fav-a%1").arg(i, 2, 10, QChar('0'));
        // The seventh favourite shows nowhere; the stations start after the favourites.
        for (int i = 8; i <= 19; ++i) expected << QString("st-a%1").arg(i, 2, 10, QChar('0'));
        QCOMPARE(fx.ids("alpha"), expected);
    }

    void stationTiesFollowTheStationQuery() {
        // Names that begin with the query first, then clicks, then votes; equal ones keep catalog order.
        Fixture fx({rankedStation("g", "Gamma Beta", {}, "", "", 100),
                    rankedStation("ba", "Beta A", {}, "", "", 5, 1),
                    rankedStation("bb", "Beta B", {}, "", "", 5, 9),
                    rankedStation("bc", "Beta C", {}, "", "", 5, 1)});
        // "g" comes last in spite of its 100 clicks, because its name does not begin with "beta".
        // The others have 5 clicks each, so the 9 votes of "bb" put it first, and "ba" and "bc",
        // with 1 vote each, keep their catalog order.
        QCOMPARE(fx.ids("beta"), (QStringList{"st-bb", "st-ba", "st-bc", "st-g"}));
    }

    // Connecting counts as playing, so the entry offers Pause before any sound has started. The
    // state travels as an int, which Qt's test table can hold without registering the enum, and is
    // cast back in the test.
    void playEntryFollowsThePlayerState_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("symbol");
        using K = Player::State::Kind;
        QTest::newRow("playing") << int(K::playing) << "Pause"
                                 << "pause.fill";
        QTest::newRow("connecting") << int(K::connecting) << "Pause"
                                    << "pause.fill";
        QTest::newRow("paused") << int(K::paused) << "Play"
                                << "play.fill";
        QTest::newRow("idle") << int(K::idle) << "Play"
                              << "play.fill";
        QTest::newRow("failed") << int(K::failed) << "Play"
                                << "play.fill";
    }

    void playEntryFollowsThePlayerState() {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, symbol);
        Fixture fx;
        fx.m.player().setState(Player::State{Player::State::Kind(kind), "x"});
        const PaletteItem play = CommandPalette::items(fx.m, "")[1];  // after the one favourite
        QCOMPARE(play.id, QString("c-play"));
        QCOMPARE(play.title, title);
        QCOMPARE(play.symbol, symbol);
    }

    // An item reads the model when the list is built, so each step fetches it again: the title
    // names what the next run will do. Running a filter or sort from a section that is not a
    // station list, here favourites, history or the map, also moves to browse. A mood board and
    // the popular section stay where they are.
    void streamFilterEntriesToggleAndLandInAListSection() {
        Fixture fx;
        AppModel& m = fx.m;
        m.selectSection(Section::favorites());
        QCOMPARE(fx.item("https", "c-https").title, QString("Only HTTPS Streams"));
        fx.item("https", "c-https").run();
        QVERIFY(m.filter().httpsOnly);
        QCOMPARE(m.section(), Section::browse());
        QCOMPARE(fx.item("https", "c-https").title, QString("Show All Streams (not only HTTPS)"));
        fx.item("https", "c-https").run();
        QVERIFY(!m.filter().httpsOnly);

        // A mood board keeps its place and takes the filter.
        m.selectSection(Section::moodBoard("latenight"));
        fx.item("hls", "c-hls").run();
        QVERIFY(m.filter().hlsOnly);
        QCOMPARE(m.section(), Section::moodBoard("latenight"));
        QCOMPARE(fx.item("hls", "c-hls").title, QString("Show All Streams (not only HLS)"));
        QVERIFY(!m.filter().anyTags.empty());  // the board's own criteria stay

        m.selectSection(Section::history());
        // Sets a country while history is selected, to show that the move to browse keeps the
        // filter already there and merely adds the bitrate.
        m.editFilter([](StationFilter& f) { f.countries.insert("DE"); });
        fx.item("192", "c-hifi").run();
        QCOMPARE(m.filter().minBitrate, std::optional<int64_t>(192));
        QVERIFY(m.filter().countries.contains("DE"));
        QCOMPARE(m.section(), Section::browse());

        m.selectSection(Section::map());
        fx.item("sort", "c-sort-name").run();
        QCOMPARE(m.sort(), StationSort::name);
        QCOMPARE(m.section(), Section::browse());
        m.selectSection(Section::popular());
        fx.item("sort", "c-sort-votes").run();
        QCOMPARE(m.sort(), StationSort::votes);
        QCOMPARE(m.section(), Section::popular());
    }

    // Compares the whole filter with a default one that has just the text set. That way a
    // criterion left over fails the test, whether it was set here or came with the mood board.
    void clearFiltersKeepsTextAndSection() {
        Fixture fx;
        AppModel& m = fx.m;
        m.selectSection(Section::moodBoard("energy"));
        m.editFilter([](StationFilter& f) {
            f.text = "house";
            f.httpsOnly = true;
            f.minBitrate = 320;
        });
        fx.item("clear", "c-clear").run();
        StationFilter expected;
        expected.text = "house";
        QVERIFY(m.filter() == expected);
        QCOMPARE(m.section(), Section::moodBoard("energy"));
    }

    // The actions run one after another on one model, and each check follows its own step, because
    // the next one changes the section again. Opening the collection also brings in the votes sort
    // it was created with.
    void placesSheetsAndStationsRunTheirActions() {
        Fixture fx;
        AppModel& m = fx.m;
        fx.item("late", "b-latenight").run();
        QCOMPARE(m.section(), Section::moodBoard("latenight"));
        fx.item("picks", fx.f(fx.picks)).run();
        QCOMPARE(m.section(), Section::favorites(fx.picks));
        fx.item("evening", fx.sc(fx.evening)).run();
        QCOMPARE(m.section(), Section::smartCollection(fx.evening));
        QCOMPARE(m.sort(), StationSort::votes);
        fx.item("favorites", "c-fav").run();
        QCOMPARE(m.section(), Section::favorites());
        // A genre opens browse with the tag set as a filter, since it has no section of its own.
        fx.item("jazz", "tag-jazz").run();
        QCOMPARE(m.section(), Section::browse());
        QVERIFY(m.filter().tags.contains("jazz"));

        fx.item("smart", "c-save").run();
        QCOMPARE(m.sheet(), std::optional(SheetKind::saveCollection()));
        fx.item("new folder", "c-folder").run();
        QCOMPARE(m.sheet(), std::optional(SheetKind::newFolder({})));

        fx.item("jazz", "st-jfm").run();
        QCOMPARE(m.player().station()->id, std::string("jfm"));
        // Uses the empty query, so this favourite comes from the start list and not from a search.
        // The recorded addresses prove both the order and that neither station was started twice.
        fx.item("", "fav-cafe").run();
        QCOMPARE(fx.rig.startedURLs(),
                 (std::vector<std::string>{"https://stream.example/jfm", "https://stream.example/cafe"}));
    }

    // run() has to return before the refresh begins, so the flag is still false right after it.
    // QTRY_VERIFY then processes events until the refresh has started.
    void refreshStartsOnTheNextTurnWithoutWaiting() {
        Fixture fx;
        fx.item("update", "c-refresh").run();
        QVERIFY(!fx.m.refreshing());
        QTRY_VERIFY(fx.m.refreshing());
    }

    // The entry depends on the player's station, not on the catalog, and needs a web address: with
    // no station, or with an ftp homepage, it is missing from the list.
    void websiteEntryOnlyForAPlayerStationWithAWebHomepage() {
        Fixture fx;
        AppModel& m = fx.m;
        QVERIFY(!fx.ids("website").contains("c-home"));
        StationFields ftp{.id = "ftp", .name = "Old", .homepage = "ftp://old.example/"};
        m.player().setStation(testStation(ftp));
        QVERIFY(!fx.ids("website").contains("c-home"));
        StationFields web{.id = "web", .name = "Jazz & Co", .homepage = "https://jazz.example/home"};
        m.player().setStation(testStation(web));
        QCOMPARE(fx.ids("website"), QStringList{"c-home"});
        const PaletteItem home = fx.item("website", "c-home");
        QCOMPARE(home.title, QString("Open Station Website"));
        QCOMPARE(home.subtitle, QString("Jazz & Co"));
        QCOMPARE(home.symbol, QString("globe"));
        // The address was taken when the list was built.
        m.player().setStation(std::nullopt);
        // Runs the item taken before the station was cleared. The rig's desktop records the
        // address, so the test can read it back.
        home.run();
        QCOMPARE(fx.rig.desktop.opened, (std::vector<QUrl>{QUrl("https://jazz.example/home")}));
        // It comes last among the commands.
        m.player().setStation(testStation(web));
        QCOMPARE(fx.ids("open").last(), QString("c-home"));
    }
};

// A QCoreApplication is enough here because items() and stationItem() are static and no test
// creates a widget. A test that needs one belongs under QTEST_MAIN.
QTEST_GUILESS_MAIN(PaletteItemsTest)
#include "PaletteItems_test.moc"
