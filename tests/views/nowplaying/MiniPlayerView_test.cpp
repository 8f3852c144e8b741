/*
 * Drives MiniPlayerView against a model built by ViewRig and reads the result back from its
 * widgets by object name. The Mini fixture fills the catalog, rebuilds the index and hides one
 * station before it creates and shows the view. The tests then edit the library, the player or the
 * search field and compare the listed titles and rows, the marks, the palette or the recorded side
 * effects. Changes go through the model, so the checks cover the whole path from model to widget,
 * while the static sections function is also called directly where only the selection of stations
 * matters.
 */
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QtTest>

#include "app/WindowRegistry.h"
#include "app/views/nowplaying/AudioOutputButton.h"
#include "app/views/nowplaying/MiniPlayerView.h"
#include "app/views/nowplaying/StatusLine.h"
#include "app/views/toolkit/Animations.h"
#include "app/views/toolkit/OneLineLabel.h"
#include "app/views/toolkit/Tint.h"
#include "support/GrabSheet.h"
#include "support/ViewRig.h"

using namespace tolvane;
using testpeers::ViewRig;
using Kind = Player::State::Kind;

namespace {

Station make(const std::string& id, const std::string& name, int64_t clicks, bool isExplicit = false) {
    StationFields fields{.id = id, .name = name, .url = "https://stream.example/" + id};
    if (isExplicit) fields.tags = {"explicit"};
    fields.codec = "MP3";
    fields.bitrate = 128;
    fields.lastCheckOK = true;
    fields.clickCount = clicks;
    return testStation(std::move(fields));
}

// A catalog of 20 stations, four of them jazz, one jazz station explicit and one hidden.
Catalog catalog(const Date& fetched) {
    std::vector<Station> stations;
    // Clicks fall from 99 for s1 to 84 for s16, so these stations rank in number order and all of
    // them come after the jazz stations, which start at 500.
    for (int i = 1; i <= 16; ++i)
        stations.push_back(make("s" + std::to_string(i), "Station " + std::to_string(i), 100 - i));
    // The two visible jazz stations pull in different directions: Smooth Jazz has more clicks, but
    // only Jazz FM begins with "jazz". The other two have the highest counts of all, so a filter
    // that let them through would show them at the top.
    stations.push_back(make("j1", "Jazz FM", 500));
    stations.push_back(make("j2", "Smooth Jazz", 700));
    stations.push_back(make("j3", "Jazz After Dark", 900, true));
    stations.push_back(make("j4", "Hidden Jazz", 1000));
    return Catalog(std::move(stations), fetched, Catalog::Source::directory);
}

// Member order matters here. The model comes from the rig, the registry's callback writes to the
// opened list, and the view uses both model and registry, so it is declared last and destroyed
// first.
struct Mini {
    ViewRig rig;
    AppModel& m = rig.make();
    QStringList opened;
    WindowRegistry registry;
    std::unique_ptr<MiniPlayerView> view;

    Mini() {
        m.setCatalog(catalog(rig.clock.now()));
        m.rebuildIndex();
        // The catalog itself knows nothing of hiding; j4 becomes hidden only through this library
        // edit.
        m.editLibrary([](Library& l) { l.hide("j4"); });
        // Stands in for the main window: opening it just notes its name, which
        // openTolvaneBringsTheMainWindowForward compares.
        registry.add(WindowRegistry::main, [this] { opened << WindowRegistry::main; });
        view = std::make_unique<MiniPlayerView>(m, registry);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }
    QLineEdit* search() { return view->findChild<QLineEdit*>("miniSearch"); }
    // The titles and rows of the list, in order: "# Title" for a title, the station's id for a row.
    QStringList list() {
        QStringList out;
        auto* content = view->findChild<QWidget*>("miniListContent");
        QWidgetList children;
        // Only direct children are taken, so a label inside a station row is not mistaken for a
        // section title.
        for (QObject* o : content->children())
            if (auto* w = qobject_cast<QWidget*>(o)) children << w;
        // The order of child objects need not be their order on screen, so the widgets are sorted
        // by vertical position before they are read.
        std::sort(children.begin(), children.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        for (QWidget* w : children) {
            if (auto* title = qobject_cast<QLabel*>(w))
                out << "# " + title->text();
            else if (w->objectName() == "miniStationRow")
                out << w->property("stationID").toString();
        }
        return out;
    }
    void type(const QString& text) {
        // Setting a text the field already holds emits no change signal. For an empty query the
        // list therefore comes from the earlier library edit, and the events run below only let
        // pending updates finish.
        search()->setText(text);
        QCoreApplication::processEvents();
    }
    void grab(const QString& name) { QVERIFY(grabs::saveLightAndDark(*view, name)); }
};

std::vector<std::string> ids(const std::vector<Station>& stations) {
    std::vector<std::string> out;
    for (const Station& s : stations) out.push_back(s.id);
    return out;
}

}  // namespace

class MiniPlayerViewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Switched off for the whole run, so that checks and grabs don't catch a widget halfway
        // through an animation.
        Animations::setEnabled(false);
        grabs::useFusion(grabs::lightPalette());
    }

    // A new library has neither favourites nor recents, and then the section titles must be
    // missing too, not just the rows. The list area still keeps its height of 230.
    void nothingToListLeavesTheAreaBlank() {
        Mini mini;
        QCOMPARE(mini.list(), QStringList());
        QVERIFY(mini.view->findChild<QLabel*>("miniNothingPlaying")->isVisible());
        QCOMPARE(mini.view->width(), 330);
        QCOMPARE(mini.view->findChild<QScrollArea*>("miniList")->height(), 230);
        QCOMPARE(mini.search()->placeholderText(), QStringLiteral("Search stations"));
        QCOMPARE(mini.view->findChild<QPushButton*>("miniOpenMain")->text(), QStringLiteral("Open Tolvane"));
        QCOMPARE(mini.view->findChild<QPushButton*>("miniQuit")->text(), QStringLiteral("Quit"));
        QCOMPARE(mini.view->findChild<AudioOutputButton*>("audioOutput")->size(), QSize(24, 20));
        QVERIFY(mini.view->findChild<AudioOutputButton*>("audioOutput")->toolTip().isEmpty());
        mini.grab("miniplayer-blank");
    }

    // The space row expects twelve stations: j2 with 700 clicks, j1 with 500, then s1 to s10. In
    // the empty row the recents were recorded as s6, j3, s5, so they read s5, s6 once reversed and
    // without the explicit j3, which still shows as a favourite.
    void sectionsFollowTheQuery_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty") << "" << QStringList{"# Favorites", "j3", "s2", "j4", "# Recents", "s5", "s6"};
        // One space is text: every visible station, most popular first.
        QTest::newRow("space") << " " << QStringList{"# Stations", "j2", "j1", "s1", "s2", "s3", "s4",
                                                     "s5",         "s6", "s7", "s8", "s9", "s10"};
        // Names that begin with the text come first.
        QTest::newRow("jazz") << "jazz" << QStringList{"# Stations", "j1", "j2"};
        QTest::newRow("no match") << "zzzz" << QStringList{};
    }

    void sectionsFollowTheQuery() {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        Mini mini;
        // Favourites are listed unfiltered: explicit and hidden ones too. Explicit recents are not.
        mini.m.editLibrary([&](Library& l) {
            // Favourites keep the order in which they are added here, which is the order the
            // expected list has.
            for (const char* id : {"j3", "s2", "j4"})
                l.addFavorite(*mini.m.stationForID(id), std::nullopt, {});
            for (const char* id : {"s6", "j3", "s5"}) l.recordRecent(*mini.m.stationForID(id), {});
        });
        mini.type(query);
        QCOMPARE(mini.list(), expected);
        mini.grab(QStringLiteral("miniplayer-%1").arg(QString::fromLatin1(QTest::currentDataTag())));
    }

    void favoritesAndRecentsAreCapped() {
        Mini mini;
        mini.m.editLibrary([&](Library& l) {
            // Four more than the section shows: of s1 to s16 the first twelve added stay, so the
            // last one listed is s12.
            for (int i = 1; i <= 16; ++i)
                l.addFavorite(*mini.m.stationForID("s" + std::to_string(i)), std::nullopt, {});
            for (const char* id : {"j1", "j2", "j3", "s1", "s2", "s3", "s4", "s5"})
                l.recordRecent(*mini.m.stationForID(id), {});
        });
        const auto sections = MiniPlayerView::sections(mini.m, QString());
        QCOMPARE(sections.size(), std::size_t(2));
        QCOMPARE(sections[0].stations.size(), std::size_t(12));
        QCOMPARE(sections[0].stations.front().id, std::string("s1"));
        QCOMPARE(sections[0].stations.back().id, std::string("s12"));
        // Newest first, the explicit one skipped, five in all.
        QCOMPARE(ids(sections[1].stations), (std::vector<std::string>{"s5", "s4", "s3", "s2", "s1"}));
        // Allowing explicit stations changes nothing yet, because j3 is only the sixth newest
        // recent and falls beyond the five shown.
        mini.m.setHideExplicit(false);
        QCOMPARE(ids(MiniPlayerView::sections(mini.m, QString())[1].stations),
                 (std::vector<std::string>{"s5", "s4", "s3", "s2", "s1"}));
        // Recording j3 again makes it the newest, so it moves to the front and must not appear a
        // second time. The widgets are read without running events, so the view has to be up to
        // date when the edit returns.
        mini.m.editLibrary([&](Library& l) { l.recordRecent(*mini.m.stationForID("j3"), {}); });
        QCOMPARE(MiniPlayerView::sections(mini.m, QString())[1].stations.front().id, std::string("j3"));
        QCOMPARE(mini.list().count("j3"), 1);
    }

    void thePlayersStationIsMarkedEvenWhenPaused() {
        Mini mini;
        mini.m.editLibrary([&](Library& l) {
            for (const char* id : {"s1", "s2"}) l.addFavorite(*mini.m.stationForID(id), std::nullopt, {});
        });
        // Set directly on the player, so no stream has to be started to reach the paused state.
        mini.m.player().setStation(*mini.m.stationForID("s2"));
        mini.m.player().setSong(Song("Artist", "Song"));
        mini.m.player().setState({Kind::paused, {}});
        QCoreApplication::processEvents();
        QStringList marked;
        for (auto* row : mini.view->findChildren<QAbstractButton*>("miniStationRow"))
            if (row->property("playingMark").toBool()) marked << row->property("stationID").toString();
        QCOMPARE(marked, QStringList{"s2"});
        QVERIFY(!mini.view->findChild<QLabel*>("miniNothingPlaying")->isVisible());
        QCOMPARE(mini.view->findChild<OneLineLabel*>("miniStationName")->fullText(),
                 QStringLiteral("Station 2"));
        QCOMPARE(mini.view->findChild<StatusLine*>("statusLine")->fullText(), QStringLiteral("Paused"));
        mini.grab("miniplayer-paused");
    }

    void clickingARowPlaysIt() {
        Mini mini;
        // Only Smooth Jazz contains this text, which leaves a single row to click.
        mini.type("smooth");
        auto rows = mini.view->findChildren<QAbstractButton*>("miniStationRow");
        QCOMPARE(rows.size(), 1);
        QTest::mouseClick(rows.front(), Qt::LeftButton, {}, QPoint(100, 5));
        QCOMPARE(mini.rig.startedURLs(), std::vector<std::string>{"https://stream.example/j2"});
        QCoreApplication::processEvents();
        // The rows are looked up again because starting a station may rebuild the list, and
        // pointers from the first search could then be stale.
        rows = mini.view->findChildren<QAbstractButton*>("miniStationRow");
        QCOMPARE(rows.size(), 1);
        QVERIFY(rows.front()->property("playingMark").toBool());
    }

    void theTintFollowsTheTheme() {
        Mini mini;
        // The accent source is global to Tint and captures this test's model by reference. It is
        // therefore cleared at the end of the test, before the model is destroyed.
        Tint::setAccentSource([&m = mini.m]() -> std::optional<QColor> { return m.theme().accent(); });
        for (const Theme theme : {Theme(Theme::sunset), Theme(Theme::forest)}) {
            mini.m.setTheme(theme);
            QCOMPARE(mini.view->palette().color(QPalette::Highlight), theme.accent());
            // The slider is checked apart from the view, since a child with a palette of its own
            // would not take over the parent's colour.
            QCOMPARE(mini.view->findChild<QSlider*>("volume")->palette().color(QPalette::Highlight),
                     theme.accent());
        }
        Tint::setAccentSource({});
    }

    void openTolvaneBringsTheMainWindowForward() {
        Mini mini;
        mini.view->findChild<QPushButton*>("miniOpenMain")->click();
        QCOMPARE(mini.opened, QStringList{WindowRegistry::main});
        // Opening the window through the registry is not enough: the desktop must also have been
        // asked once to activate it.
        QCOMPARE(mini.rig.desktop.activations, 1);
    }
};

QTEST_MAIN(MiniPlayerViewTest)
#include "MiniPlayerView_test.moc"
