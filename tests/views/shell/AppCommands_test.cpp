/*
 * Drives the menu bar's actions against a real AppModel and checks both directions: model changes
 * must update titles, enabled states and the favourites submenu, and triggering an action must
 * change the model or call a hook. Each test builds its own Menus fixture, looks actions up by
 * object name and triggers them directly. The shortcut tests send key presses to an active window
 * instead, including a second window that the commands serve. The last test saves pictures of the
 * menus in a light and a dark palette.
 */
#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>

#include "BuildConfig.h"
#include "app/AppModel.h"
#include "app/views/shell/AppCommands.h"
#include "app/views/toolkit/Animations.h"
#include "support/GrabSheet.h"
#include "support/ViewRig.h"

using namespace tolvane;
using testpeers::station;
using testpeers::ViewRig;

namespace {

// The menus over a model with a small catalog, with every hook counted.
struct Menus {
    // Must stay declared before m, because m is initialised by make(), which already uses the rig.
    ViewRig rig;
    AppModel& m;
    QMainWindow window;
    // Counts by hook name. A hook that never ran has no entry, so comparing the whole map also
    // shows that nothing else was called.
    std::map<QString, int> calls;
    std::vector<QUrl> opened;
    AppCommands* commands;

    explicit Menus(bool offline = false) : m(make(offline)) {
        AppCommands::Hooks hooks;
        // Makes a hook that raises the counter for one name. It holds this and the bare pointer to
        // the name, so names must be string literals and a Menus must stay where it was built.
        const auto count = [this](const char* name) { return [this, name] { ++calls[name]; }; };
        hooks.showAbout = count("about");
        hooks.showOtherApps = count("moreApps");
        hooks.checkForUpdates = count("updates");
        hooks.openSettings = count("settings");
        hooks.quit = count("quit");
        hooks.openUrl = [this](const QUrl& url) { opened.push_back(url); };
        commands = new AppCommands(m, *window.menuBar(), std::move(hooks));
    }

    // The offline model comes from the base rig's own make, so its twelve stations and the search
    // index are put in here by hand. The index is rebuilt after the catalog is set, since it is
    // made from that catalog.
    AppModel& make(bool offline) {
        if (!offline) return rig.make();
        AppModel& model = rig.ModelRig::make(false, std::nullopt, true);
        model.setCatalog(ViewRig::smallCatalog(12, rig.clock.now()));
        model.rebuildIndex();
        return model;
    }

    // A wrong name ends the run with that name in the message, so tests can use the result without
    // a null check.
    QAction* operator[](const char* name) const {
        QAction* action = commands->action(QString::fromLatin1(name));
        if (!action) qFatal("no action %s", name);
        return action;
    }
    // Counts from 1, so catalogStation(1) is stations[0]. There is no range check: n must lie
    // between 1 and the size of the catalog.
    Station catalogStation(int n) const { return m.catalog().stations[n - 1]; }
};

// A menu as "title\tshortcut" lines, "-" for a divider and "title >" for a submenu.
QStringList lines(const QMenu& menu) {
    QStringList out;
    for (QAction* action : menu.actions()) {
        // The divider is tested first and a submenu gives its title alone. Any other item gets the
        // tab even without a shortcut, which is why expected lines such as "About Tolvane\t" end
        // in one.
        if (action->isSeparator())
            out << QStringLiteral("-");
        else if (action->menu())
            out << action->text() + QStringLiteral(" >");
        else
            out << action->text() + u'\t' + action->shortcut().toString(QKeySequence::NativeText);
    }
    return out;
}

}  // namespace

class AppCommandsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the tests, so they all begin without animations and in the
    // light palette. A test that changes the palette has to put it back.
    void initTestCase() {
        Animations::setEnabled(false);
        grabs::useFusion(grabs::lightPalette());
    }

    void menusHoldEveryItemInOrder() {
        Menus menus;
        QStringList titles;
        for (QAction* action : menus.window.menuBar()->actions()) titles << action->text();
        QCOMPARE(titles, (QStringList{"Tolvane", "File", "Edit", "Stations", "View", "Help"}));
        // Looks menus up by object name rather than by title, so "appMenu" is found under the
        // title "Tolvane".
        const auto menu = [&](const char* name) { return lines(*menus.window.findChild<QMenu*>(name)); };
        QCOMPARE(menu("appMenu"), (QStringList{"About Tolvane\t", "More Mac Apps…\t", "Check for Updates…\t",
                                               "-", "Settings…\tCtrl+,", "-", "Quit\tCtrl+Q"}));
        QCOMPARE(menu("fileMenu"),
                 (QStringList{"New Folder…\tCtrl+Shift+N", "Save as Smart Collection…\tCtrl+Shift+S", "-",
                              "Export Song History…\t"}));
        QCOMPARE(menu("editMenu"), (QStringList{"Find Stations\tCtrl+F"}));
        QCOMPARE(menu("stationsMenu"),
                 (QStringList{"Play\tCtrl+P", "Play Selected Station\tCtrl+Return", "Stop\tCtrl+.",
                              "Next Favorite\tCtrl+]", "Previous Favorite\tCtrl+[", "Play Favorite >", "-",
                              "Add to Favorites / Remove\tCtrl+D", "Open Station Website\t",
                              "Vote for Playing Station\t", "Report Broken Stream (Hide)\t", "-",
                              "Update Station List\tCtrl+R"}));
        // The closing "-" is intended: the last entry of this menu is a divider with nothing below
        // it.
        QCOMPARE(menu("viewMenu"), (QStringList{"Command Palette\tCtrl+K", "Big Now Playing\tCtrl+Shift+F",
                                                "-", "All Stations\tCtrl+1", "Popular Now\tCtrl+2",
                                                "Discover\tCtrl+3", "Map\tCtrl+4", "Favorites\tCtrl+5",
                                                "Recents\tCtrl+6", "Song History\tCtrl+7", "-"}));
        QCOMPARE(menu("helpMenu"), (QStringList{"Tolvane Help\t"}));
    }

    void playTitleAndStopFollowThePlayer() {
        Menus menus;
        AppModel& m = menus.m;
        QAction* play = menus["togglePlayAction"];
        QAction* stop = menus["stopAction"];
        QCOMPARE(play->text(), QString("Play"));
        QVERIFY(!stop->isEnabled());  // nothing played yet

        m.play(menus.catalogStation(1));
        // The player stays in connecting until the rig reports playback. The title must say Pause
        // already in that state, not only once sound arrives.
        QCOMPARE(m.player().state().kind, Player::State::Kind::connecting);
        QCOMPARE(play->text(), QString("Pause"));
        QVERIFY(stop->isEnabled());
        menus.rig.reportPlaying();
        QCOMPARE(play->text(), QString("Pause"));

        stop->trigger();
        QVERIFY(m.player().station().has_value());
        QCOMPARE(play->text(), QString("Play"));
        QVERIFY(stop->isEnabled());  // the player keeps its station after a stop

        m.play(menus.catalogStation(2));
        QCOMPARE(play->text(), QString("Pause"));
        // A failure counts as not playing, so the title returns to Play and the next trigger
        // starts another attempt.
        menus.rig.reportFailed();
        QCOMPARE(play->text(), QString("Play"));

        play->trigger();  // toggles the player like the model's own control
        QCOMPARE(play->text(), QString("Pause"));
    }

    // The flag tells whether the item is enabled once the filter holds something. With an empty
    // filter it is disabled in every row.
    void saveAsSmartCollectionNeedsAFilteredCatalogSection_data() {
        QTest::addColumn<Section>("section");
        QTest::addColumn<bool>("enabledWhenFiltered");
        QTest::newRow("browse") << Section::browse() << true;
        QTest::newRow("popular") << Section::popular() << true;
        QTest::newRow("board") << Section::moodBoard("focus") << true;
        QTest::newRow("favorites") << Section::favorites() << false;
        QTest::newRow("discover") << Section::discover() << false;
        QTest::newRow("map") << Section::map() << false;
        QTest::newRow("recents") << Section::recents() << false;
        QTest::newRow("history") << Section::history() << false;
        QTest::newRow("hidden") << Section::hidden() << false;
    }

    void saveAsSmartCollectionNeedsAFilteredCatalogSection() {
        QFETCH(Section, section);
        QFETCH(bool, enabledWhenFiltered);
        Menus menus;
        AppModel& m = menus.m;
        QAction* save = menus["saveCollectionAction"];
        m.selectSection(section);
        // Resets the filter after the section is chosen, so that a filter brought along by the
        // section, as a mood board might do, cannot enable the item.
        m.editFilter([](StationFilter& f) { f = StationFilter(); });
        QVERIFY(!save->isEnabled());
        m.editFilter([](StationFilter& f) { f.text = "j"; });  // one character typed
        QCOMPARE(save->isEnabled(), enabledWhenFiltered);
        // Triggered in every row, also where the item is disabled: the sheet may open only in the
        // sections that enable it.
        save->trigger();
        QCOMPARE(m.sheet() == std::optional(SheetKind::saveCollection()), enabledWhenFiltered);
        // Clears the sheet so the last step sees only the effect of emptying the text.
        m.setSheet(std::nullopt);
        m.editFilter([](StationFilter& f) { f.text.clear(); });
        QVERIFY(!save->isEnabled());
    }

    void saveAsSmartCollectionInACollection() {
        Menus menus;
        AppModel& m = menus.m;
        m.editFilter([](StationFilter& f) { f.text = "rock"; });
        m.saveCollection("Rock");
        // Going to another section and back makes sure the filter checked below comes from the
        // stored collection and is not simply the one typed before saving.
        m.selectSection(Section::browse());
        m.selectSection(Section::smartCollection(m.library().collections.back().id));
        QVERIFY(!m.filter().isEmpty());  // the collection's own filter
        QVERIFY(menus["saveCollectionAction"]->isEnabled());
    }

    void exportNeedsASong() {
        Menus menus;
        QVERIFY(!menus["exportHistoryAction"]->isEnabled());
        // A default SongPlay is enough, as the item depends on the history having an entry and not
        // on what the entry says.
        menus.m.editLibrary([](Library& lib) { lib.history.push_back(SongPlay{}); });
        QVERIFY(menus["exportHistoryAction"]->isEnabled());
    }

    void playFavoriteListsTheFirstNine() {
        Menus menus;
        AppModel& m = menus.m;
        QVERIFY(menus.commands->playFavoriteMenu()->actions().isEmpty());
        // Eleven favourites are two more than the menu takes. The second name carries an ampersand
        // and tags to show how special characters reach the menu text.
        for (int n = 1; n <= 11; ++n)
            m.toggleFavorite(station("f" + std::to_string(n),
                                     n == 2 ? "Rock & Roll <b>FM</b>" : "Fav " + std::to_string(n)));
        const QList<QAction*> items = menus.commands->playFavoriteMenu()->actions();
        QCOMPARE(items.size(), 9);
        for (int n = 1; n <= 9; ++n) {
            QCOMPARE(items[n - 1]->objectName(), QStringLiteral("playFavorite%1").arg(n));
            QCOMPARE(items[n - 1]->shortcut().toString(QKeySequence::NativeText),
                     QStringLiteral("Ctrl+Alt+%1").arg(n));
        }
        QCOMPARE(items[0]->text(), QString("Fav 1"));
        QCOMPARE(items[1]->text(), QString("Rock && Roll <b>FM</b>"));  // plain text, "&" no mnemonic
        QCOMPARE(items[8]->text(), QString("Fav 9"));

        // Index 2 is the third item, so the station played must be f3: the action has to be tied
        // to the right favourite, not just show its name.
        items[2]->trigger();
        QCOMPARE(m.player().station()->id, std::string("f3"));

        // Removing the first moves every later one up.
        m.toggleFavorite(station("f1", "Fav 1"));
        // Read again because the list changed. With f1 gone, f2 to f10 fill the nine places: the
        // last is "Fav 10", and f11 is still left out.
        const QList<QAction*> after = menus.commands->playFavoriteMenu()->actions();
        QCOMPARE(after.size(), 9);
        QCOMPARE(after[0]->text(), QString("Rock && Roll <b>FM</b>"));
        QCOMPARE(after[8]->text(), QString("Fav 10"));
    }

    void offlineDisablesVoteAndUpdate() {
        Menus online;
        QVERIFY(!online["voteAction"]->isEnabled());
        QVERIFY(online["updateStationsAction"]->isEnabled());
        // Voting needs a station in the player, so the item turns on only after play.
        online.m.play(online.catalogStation(1));
        QVERIFY(online["voteAction"]->isEnabled());
        // While a refresh runs the update item is off, which keeps a second one from being started
        // from the menu.
        online.m.setRefreshing(true);
        QVERIFY(!online["updateStationsAction"]->isEnabled());

        Menus offline(true);
        offline.m.play(offline.catalogStation(1));
        // Shows that the player does have a station, so the vote item below is disabled by being
        // offline and not for want of something to vote for.
        QVERIFY(offline.m.player().station().has_value());
        QVERIFY(!offline["voteAction"]->isEnabled());
        QVERIFY(!offline["updateStationsAction"]->isEnabled());
        QVERIFY(offline["reportBrokenAction"]->isEnabled());
    }

    void stationItemsFollowSelectionAndPlayer() {
        Menus menus;
        AppModel& m = menus.m;
        QAction* playSelected = menus["playSelectedAction"];
        QAction* website = menus["openWebsiteAction"];
        QAction* report = menus["reportBrokenAction"];
        QVERIFY(!playSelected->isEnabled() && !website->isEnabled() && !report->isEnabled());

        // The list shows s1, s2, … ; "s3" comes before "s10" on screen though not in the set.
        m.setSelection({"s10", "s3"});
        QVERIFY(playSelected->isEnabled() && report->isEnabled());
        // Gives the station's row in the current results, or the number of results if it is not
        // listed, so a missing station ranks after every listed one.
        const auto shown = [&](const std::string& id) {
            for (std::size_t i = 0; i < m.results().size(); ++i)
                if (m.results()[i].id == id) return i;
            return m.results().size();
        };
        // The expected station is worked out from the list. Compared as text, "s10" sorts before
        // "s3", so code that took the first id of the sorted selection would differ from what the
        // user sees on top.
        const std::string first = shown("s3") < shown("s10") ? "s3" : "s10";
        playSelected->trigger();
        QCOMPARE(m.player().station()->id, first);

        // The new folder takes the whole selection, in the order of the list and not of the set.
        menus["newFolderAction"]->trigger();
        const std::vector<std::string> expected =
            first == "s3" ? std::vector<std::string>{"s3", "s10"} : std::vector<std::string>{"s10", "s3"};
        QCOMPARE(m.sheet(), std::optional(SheetKind::newFolder(expected)));

        // A selected station is hidden before the playing one.
        report->trigger();
        QVERIFY(m.library().hidden.contains(first));

        // With the selection gone, the items fall back to the station in the player where they
        // can. Play Selected Station has no such fallback and turns off.
        m.setSelection({});
        QVERIFY(!playSelected->isEnabled());
        QVERIFY(report->isEnabled());  // the player's station
        QVERIFY(!website->isEnabled());
        // Unlike the station played before, this one has a homepage, which the website item needs.
        // It is played but not selected, so the item must be reading the player.
        StationFields fields{.id = "home", .name = "Home", .url = "https://stream.example/home"};
        fields.homepage = "https://home.example/";
        m.play(testStation(fields));
        QVERIFY(website->isEnabled());
        website->trigger();
        QCOMPARE(menus.opened, std::vector<QUrl>{QUrl("https://home.example/")});
        report->trigger();
        QVERIFY(m.library().hidden.contains("home"));

        menus["newFolderAction"]->trigger();  // nothing selected: an empty folder
        QCOMPARE(m.sheet(), std::optional(SheetKind::newFolder({})));
    }

    void actionsCallTheModelAndTheProgram() {
        Menus menus;
        AppModel& m = menus.m;
        menus["findStationsAction"]->trigger();
        // A request is a counter and not a flag, so a repeated trigger still registers as a
        // change; one trigger brings it to 1.
        QCOMPARE(m.searchFocusRequest(), 1);
        menus["commandPaletteAction"]->trigger();
        QVERIFY(m.showPalette());
        menus["commandPaletteAction"]->trigger();
        QVERIFY(!m.showPalette());
        menus["bigNowPlayingAction"]->trigger();
        QCOMPARE(m.bigModeRequest(), 1);

        // All Stations comes last so that its check follows a real move from another section and
        // cannot pass just because the model was there already.
        const std::pair<const char*, Section> sections[] = {
            {"popularNowAction", Section::popular()},
            {"discoverAction", Section::discover()},
            {"mapAction", Section::map()},
            {"recentsAction", Section::recents()},
            {"songHistoryAction", Section::history()},
            {"allStationsAction", Section::browse()},
        };
        for (const auto& [name, section] : sections) {
            menus[name]->trigger();
            QVERIFY2(m.section() == section, name);
        }
        Uuid folder;
        m.editLibrary([&](Library& lib) { folder = lib.createFolder("Jazz"); });
        // Starts from inside a folder, to tell going to all favourites apart from staying in the
        // favourites section.
        m.selectSection(Section::favorites(folder));
        menus["favoritesAction"]->trigger();
        QVERIFY(m.section() == Section::favorites());  // all favourites, not the folder

        m.setSelection({"s4"});
        // Nothing is playing, so the star goes to the selected s4. As it is then the only
        // favourite, Next Favorite has to play it.
        menus["toggleFavoriteAction"]->trigger();
        QCOMPARE(m.library().favorites.size(), std::size_t(1));
        menus["nextFavoriteAction"]->trigger();
        QCOMPARE(m.player().station()->id, std::string("s4"));

        menus["updateStationsAction"]->trigger();
        QTRY_VERIFY(m.refreshing());

        for (const char* name :
             {"aboutAction", "moreAppsAction", "checkForUpdatesAction", "settingsAction", "quitAction"})
            menus[name]->trigger();
        // Comparing the full map proves that each of the five hooks ran exactly once and that none
        // of the earlier actions called one.
        QCOMPARE(menus.calls,
                 (std::map<QString, int>{
                     {"about", 1}, {"moreApps", 1}, {"updates", 1}, {"settings", 1}, {"quit", 1}}));
        menus["helpAction"]->trigger();
        QCOMPARE(menus.opened.back(), QUrl(QString::fromUtf8(build::productPageURL)));
    }

    // As from the palette: the refresh starts on the event loop's next turn, through the model's own
    // guard, and the menu does not wait for it.
    void updateStartsTheRefreshOnTheNextTurn() {
        Menus menus;
        AppModel& m = menus.m;
        menus["updateStationsAction"]->trigger();
        // This check and the next must directly follow the trigger. Anything that runs the event
        // loop in between would let the refresh begin and make them fail. QTRY_VERIFY below is
        // what turns the loop.
        QVERIFY(!m.refreshing());
        QVERIFY(menus["updateStationsAction"]->isEnabled());
        QTRY_VERIFY(m.refreshing());
        QVERIFY(!menus["updateStationsAction"]->isEnabled());
    }

    void disabledShortcutsDoNotFire() {
        Menus menus;
        AppModel& m = menus.m;
        menus.window.resize(400, 200);
        menus.window.show();
        // Qt matches window shortcuts against the active window, so keys sent before activation
        // might be ignored and make the first check pass for the wrong reason.
        QVERIFY(QTest::qWaitForWindowActive(&menus.window));
        // Nothing selected: Ctrl+Return does nothing, without a menu ever opening.
        QTest::keyClick(&menus.window, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(!m.player().station().has_value());
        m.setSelection({"s5"});
        QTest::keyClick(&menus.window, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(m.player().station().has_value());
        QCOMPARE(m.player().station()->id, std::string("s5"));
        QTest::keyClick(&menus.window, Qt::Key_K, Qt::ControlModifier);
        QVERIFY(m.showPalette());
    }

    // Another window the commands serve takes their shortcuts with the menus' enabled rules, also
    // while the menu bar's own window is hidden, and the favourites' shortcuts as they change.
    void aServedWindowTakesTheShortcutsOfTheMenus() {
        Menus menus;
        AppModel& m = menus.m;
        QWidget other;
        other.resize(300, 200);
        // Served before any favourite exists, so the favourite shortcut used further down proves
        // that later changes reach this window too.
        menus.commands->serve(other);
        other.show();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        // The menu bar's window was never shown, so the shortcuts below cannot be coming from it.
        QVERIFY(!menus.window.isVisible());

        // Nothing selected, nothing played: Ctrl+Return and Ctrl+. do nothing.
        QTest::keyClick(&other, Qt::Key_Return, Qt::ControlModifier);
        QTest::keyClick(&other, Qt::Key_Period, Qt::ControlModifier);
        QVERIFY(!m.player().station());

        QTest::keyClick(&other, Qt::Key_5, Qt::ControlModifier);
        QCOMPARE(m.section(), Section::favorites());
        m.toggleFavorite(menus.catalogStation(3));
        m.toggleFavorite(menus.catalogStation(4));
        // Stations 3 and 4 were added in that order, so Ctrl+Alt+2 has to play station 4.
        QTest::keyClick(&other, Qt::Key_2, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(m.player().station()->id, menus.catalogStation(4).id);
        QCOMPARE(m.player().state().kind, Player::State::Kind::connecting);

        // Ctrl+P pauses even while the player is still connecting. Ctrl+. then takes it from
        // paused to idle, which shows that the two keys lead to different states.
        QTest::keyClick(&other, Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(m.player().state().kind, Player::State::Kind::paused);
        QTest::keyClick(&other, Qt::Key_Period, Qt::ControlModifier);
        QCOMPARE(m.player().state().kind, Player::State::Kind::idle);
        QTest::keyClick(&other, Qt::Key_K, Qt::ControlModifier);
        QVERIFY(m.showPalette());
    }

    void menuGrabs() {
        for (const bool dark : {false, true}) {
            // Set before the fixture is built, so each pass creates its window and menus under its
            // own palette.
            grabs::useFusion(dark ? grabs::darkPalette() : grabs::lightPalette());
            Menus menus;
            AppModel& m = menus.m;
            for (int n = 1; n <= 3; ++n)
                m.toggleFavorite(station("f" + std::to_string(n), "Favourite & Co " + std::to_string(n)));
            m.play(menus.catalogStation(1));
            const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
            menus.window.resize(980, 600);
            menus.window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&menus.window));
            QVERIFY(grabs::save(*menus.window.menuBar(), "menubar" + suffix));
            for (const char* name : {"appMenu", "fileMenu", "stationsMenu", "viewMenu"}) {
                auto* menu = menus.window.findChild<QMenu*>(name);
                // popup() returns at once, where exec() would block until the menu closed and no
                // picture could be taken.
                menu->popup(QPoint(0, 0));
                QVERIFY(QTest::qWaitForWindowExposed(menu));
                QVERIFY(grabs::save(*menu, QStringLiteral("menu-%1%2").arg(name, suffix)));
                menu->hide();
            }
            auto* favorites = menus.commands->playFavoriteMenu();
            favorites->popup(QPoint(0, 0));
            QVERIFY(QTest::qWaitForWindowExposed(favorites));
            QVERIFY(grabs::save(*favorites, "menu-playFavorite" + suffix));
            // Hidden before the pass ends, so no popup is left open when the window goes away or
            // the next palette is set.
            favorites->hide();
        }
        // Puts back the palette that initTestCase chose.
        grabs::useFusion(grabs::lightPalette());
    }
};

QTEST_MAIN(AppCommandsTest)
#include "AppCommands_test.moc"
