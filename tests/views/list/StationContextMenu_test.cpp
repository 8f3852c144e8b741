/*
 * Builds station context menus for lists of identifiers, triggers their actions and reads what
 * came of it. A test makes a MenuRig, gets a menu from it, finds an action by object name with
 * item() and fires it with trigger(). The effect is then read from the library, the player, the
 * open sheet, or the rig's desktop record of opened and copied addresses. Where a test changes the
 * library or the votes, it builds a fresh menu before it looks at the changed items. The palette's
 * website entry and the heart button are held to the same results.
 */
#include <QMenu>
#include <QtTest>

#include <memory>

#include "app/views/list/StationContextMenu.h"
#include "app/views/nowplaying/FavoriteButton.h"
#include "app/views/palette/CommandPalette.h"
#include "app/views/toolkit/Animations.h"
#include "support/GrabSheet.h"
#include "support/ViewRig.h"

using namespace tolvane;
using testpeers::ViewRig;

namespace {

// The visible items, "-" for a separator, ">Title" for a submenu.
QStringList items(const QMenu& menu) {
    QStringList out;
    for (QAction* a : menu.actions()) {
        if (a->isSeparator())
            out << "-";
        else
            out << (a->menu() ? ">" : "") + a->text();
    }
    return out;
}

// Looks through one level completely before going into its submenus, so an action of the menu
// itself wins over a nested one with the same name. Null means the name was not found at any
// depth, which the tests use to assert that an item is absent.
QAction* item(const QMenu& menu, const QString& name) {
    for (QAction* a : menu.actions())
        if (a->objectName() == name) return a;
    for (QAction* a : menu.actions())
        if (a->menu())
            if (QAction* found = item(*a->menu(), name)) return found;
    return nullptr;
}

// QVERIFY returns from this helper alone: a null action marks the test as failed, but the caller
// carries on. The event round afterwards lets queued work started by the action run before the
// caller checks its effect.
void trigger(QAction* action) {
    QVERIFY(action);
    action->trigger();
    QCoreApplication::processEvents();
}

// The check flag is set to passed, so only the two addresses make such a station special.
Station withAddresses(const std::string& id, const std::string& url, const std::string& homepage) {
    return testStation(
        {.id = id, .name = "Station " + id, .url = url, .homepage = homepage, .lastCheckOK = true});
}

// The model reference points into the rig, so rig has to be declared before m. The catalog is
// replaced after the model is made, and the index is rebuilt by hand so that it matches the new
// stations.
struct MenuRig {
    ViewRig rig;
    AppModel& m;
    explicit MenuRig(bool offline = false) : m(rig.ModelRig::make(false, std::nullopt, offline)) {
        std::vector<Station> stations = ViewRig::smallCatalog(6, rig.clock.now()).stations;
        // These two join the six plain stations s1, s2 and so on. The first has blanks around its
        // stream address, to show that a copy is trimmed; the second has no readable stream
        // address and an ftp homepage, to show when the website item is left out.
        stations.push_back(withAddresses("web", " https://stream.example/web ", "https://web.example/"));
        stations.push_back(withAddresses("raw", "not an address", "ftp://files.example/"));
        m.setCatalog(Catalog(std::move(stations), rig.clock.now(), Catalog::Source::directory));
        m.rebuildIndex();
    }
    // The caller owns the menu, and its actions die with it. In a call such as item(*r.menu(ids),
    // name) the menu lives until the end of the full expression, long enough to trigger the action
    // but not to keep it.
    std::unique_ptr<QMenu> menu(const std::vector<std::string>& ids) {
        return std::unique_ptr<QMenu>(StationContextMenu::build(ids, m));
    }
};

}  // namespace

class StationContextMenuTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        Animations::setEnabled(false);
        grabs::useFusion(grabs::lightPalette());
    }

    void oneStationHasEveryItem() {
        MenuRig r;
        auto menu = r.menu({"web"});
        QCOMPARE(items(*menu),
                 QStringList({"Play", "-", "Add to Favorites", ">Add to Folder", "-", "Open Station Website",
                              "Vote for This Station", "Report Broken Stream (Hide)",
                              "Ask to Remove This Station…", "-", "Copy Stream Address"}));
        QVERIFY(item(*menu, "menuVote")->isEnabled());
        // With no folders yet the submenu holds the creating item alone, without a separator.
        QCOMPARE(items(*item(*menu, "menuAddToFolder")->menu()), QStringList({"New Folder…"}));

        trigger(item(*menu, "menuWebsite"));
        QCOMPARE(r.rig.desktop.opened, std::vector<QUrl>{QUrl("https://web.example/")});
        trigger(item(*menu, "menuCopyStream"));
        QCOMPARE(r.rig.desktop.copied, std::vector<QString>{"https://stream.example/web"});
        trigger(item(*menu, "menuToggleFavorite"));
        QVERIFY(r.m.library().isFavorite("web"));
        trigger(item(*menu, "menuPlay"));
        QTRY_VERIFY(r.m.player().station() && r.m.player().station()->id == "web");
    }

    // The station menu and the palette read a homepage the same lenient way: characters a strict
    // reading refuses are escaped, and the site opens from both.
    void theWebsiteOpensFromTheMenuAndThePaletteAlike_data() {
        QTest::addColumn<QString>("homepage");
        QTest::addColumn<QString>("opened");
        QTest::newRow("plain") << "https://web.example/"
                               << "https://web.example/";
        QTest::newRow("spaces around") << "  http://web.example/live  "
                                       << "http://web.example/live";
        QTest::newRow("bar in the path") << "https://web.example/a|b"
                                         << "https://web.example/a%7Cb";
        QTest::newRow("braces in the query") << "http://web.example/?q={x}"
                                             << "http://web.example/?q=%7Bx%7D";
        QTest::newRow("caret") << "https://web.example/^top"
                               << "https://web.example/%5Etop";
    }
    void theWebsiteOpensFromTheMenuAndThePaletteAlike() {
        QFETCH(QString, homepage);
        QFETCH(QString, opened);
        MenuRig r;
        const Station station = withAddresses("home", "https://stream.example/home", homepage.toStdString());
        // One station replaces the rig's catalog, so the menu and the palette can find no other
        // homepage.
        r.m.setCatalog(Catalog({station}, r.rig.clock.now(), Catalog::Source::directory));
        r.m.rebuildIndex();
        trigger(item(*r.menu({"home"}), "menuWebsite"));
        r.m.player().setStation(station);
        bool found = false;
        // The loop does not stop at the match. A second entry with the same identifier would open
        // the site again and break the count of two below: one opening from the menu, one from the
        // palette.
        for (const PaletteItem& entry : CommandPalette::items(r.m, QStringLiteral("website"))) {
            if (entry.id != QStringLiteral("c-home")) continue;
            found = true;
            entry.run();
        }
        QVERIFY(found);
        QCOMPARE(r.rig.desktop.opened.size(), size_t(2));
        // Compared fully encoded, because a readable form of a QUrl may show escaped characters
        // decoded; "a|b" has to come out as "a%7Cb".
        QCOMPARE(r.rig.desktop.opened[0].toString(QUrl::FullyEncoded), opened);
        QCOMPARE(r.rig.desktop.opened[1], r.rig.desktop.opened[0]);
    }

    void severalStationsOfferOnlyTheCommonItems() {
        MenuRig r;
        // The identifier without a station is dropped and the order given is kept: "s2", "gone",
        // "s1" becomes s2, s1. That is why Play starts s2 further down.
        auto menu = r.menu({"s2", "gone", "s1"});
        QCOMPARE(items(*menu), QStringList({"Play", "-", "Add to Favorites", ">Add to Folder"}));
        trigger(item(*menu, "menuAddAllToFavorites"));
        QVERIFY(r.m.library().isFavorite("s1") && r.m.library().isFavorite("s2"));
        trigger(item(*menu, "menuPlay"));
        QTRY_VERIFY(r.m.player().station() && r.m.player().station()->id == "s2");
        // Only identifiers without stations: no items at all.
        QVERIFY(r.menu({"gone", "also-gone"})->actions().isEmpty());
    }

    void itemsFollowTheStationsState() {
        MenuRig r;
        AppModel& m = r.m;
        // A station without a web address: no website item, the separator stays.
        auto menu = r.menu({"raw"});
        QVERIFY(!item(*menu, "menuWebsite"));
        // Positions 3 to 5 of the menu. With a website item, position 5 would be "Open Station
        // Website"; here the vote moves up to it.
        QCOMPARE(items(*menu).mid(3, 3), QStringList({">Add to Folder", "-", "Vote for This Station"}));
        trigger(item(*menu, "menuCopyStream"));
        // Text that is no address is copied as it stands.
        QCOMPARE(r.rig.desktop.copied.back(), QString("not an address"));

        m.editLibrary(
            [&](Library& lib) { lib.addFavorite(*m.stationForID("s1"), std::nullopt, m.clock().now()); });
        QCOMPARE(item(*r.menu({"s1"}), "menuToggleFavorite")->text(), QString("Remove from Favorites"));

        // A vote recorded at the clock's present time is enough to disable the item; it stays in
        // the menu.
        m.votedAt()["s1"] = m.clock().now();
        QVERIFY(!item(*r.menu({"s1"}), "menuVote")->isEnabled());

        m.editLibrary([&](Library& lib) { lib.hide("s3"); });
        menu = r.menu({"s3"});
        QVERIFY(item(*menu, "menuUnhide") && !item(*menu, "menuHide"));
        trigger(item(*menu, "menuUnhide"));
        QVERIFY(!m.library().hidden.contains("s3"));
        trigger(item(*r.menu({"s4"}), "menuHide"));
        QVERIFY(m.library().hidden.contains("s4"));
    }

    void offlineTheVoteIsDisabled() {
        MenuRig r(true);
        QVERIFY(!item(*r.menu({"s1"}), "menuVote")->isEnabled());
    }

    void folderItemsKeepTheirNamesAndFileTheStations() {
        MenuRig r;
        AppModel& m = r.m;
        Uuid rock;
        m.editLibrary([&](Library& lib) {
            rock = lib.createFolder("Rock & Roll");
            lib.createFolder("Jazz");
        });
        auto menu = r.menu({"s1", "s2"});
        QMenu* folders = item(*menu, "menuAddToFolder")->menu();
        // Qt reads a single "&" in an action's text as a shortcut mark, so the menu doubles it.
        // The folder's own name keeps one.
        QCOMPARE(items(*folders), QStringList({"Rock && Roll", "Jazz", "-", "New Folder…"}));
        trigger(folders->actions().first());
        QCOMPARE(m.library().favoritesInFolder(rock).size(), size_t(2));

        trigger(item(*r.menu({"s3", "gone", "s4"}), "menuNewFolder"));
        QVERIFY(m.sheet());
        // The sheet carries the stations to file once the folder exists: "gone" is dropped, and s3
        // stays before s4.
        QCOMPARE(*m.sheet(), SheetKind::newFolder({"s3", "s4"}));
    }

    void inFavoritesTheLastItemRemovesEveryOne() {
        MenuRig r;
        AppModel& m = r.m;
        Uuid folder;
        m.editLibrary([&](Library& lib) {
            folder = lib.createFolder("Mine");
            lib.addFavorite(*m.stationForID("s1"), folder, m.clock().now());
            lib.addFavorite(*m.stationForID("s2"), std::nullopt, m.clock().now());
            lib.addFavorite(*m.stationForID("s3"), folder, m.clock().now());
        });
        // Built before a favorites section is selected: s1 is a favorite already, yet the item is
        // missing, so the section decides and not the station.
        QVERIFY(!item(*r.menu({"s1"}), "menuRemoveFromFavorites"));
        m.selectSection(Section::favorites(folder));
        auto menu = r.menu({"s1", "s2", "s3"});
        QCOMPARE(items(*menu).mid(items(*menu).size() - 2), QStringList({"-", "Remove from Favorites"}));
        QVERIFY(item(*menu, "menuRemoveFromFavorites")->property("destructive").toBool());
        trigger(item(*menu, "menuRemoveFromFavorites"));
        // s2 was filed in no folder and is removed as well, although the selected section is one
        // folder: the item acts on the identifiers given, not on the folder.
        QVERIFY(m.library().favorites.empty());
    }

    void favoriteButtonTogglesAndFollowsTheLibrary() {
        MenuRig r;
        AppModel& m = r.m;
        FavoriteButton button(m);
        button.setStation(*m.stationForID("s1"));
        QCOMPARE(button.property("symbol").toString(), QString("heart"));
        QCOMPARE(button.accessibleName(), QString("Add to Favorites"));
        button.click();
        QTRY_VERIFY(m.library().isFavorite("s1"));
        QCOMPARE(button.property("symbol").toString(), QString("heart.fill"));
        QCOMPARE(button.accessibleName(), QString("Remove from Favorites"));
        // The library is changed behind the button's back, and the symbol has to follow without a
        // click or a new setStation().
        m.editLibrary([](Library& lib) { lib.removeFavorite("s1"); });
        QCOMPARE(button.property("symbol").toString(), QString("heart"));
    }
};

QTEST_MAIN(StationContextMenuTest)
#include "StationContextMenu_test.moc"
