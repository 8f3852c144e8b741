/*
 * Drives a real FilterBar over an AppModel with synthetic keys, clicks and menu triggers, and
 * checks that the two stay in step. The widget tests build a Rig, take its model and then put a
 * bar on it, so the bar is destroyed before the model it follows. Input goes in at the widgets and
 * is read back from the model, or the other way round, while QSignalSpy counts the writes so that
 * an echo or a doubled write shows up. Widgets are found by object name and chips by title, so
 * renaming either in the views breaks these tests. The chip list and the bitrate label are also
 * checked directly through ChipRow's static functions, without a bar.
 */
#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include "app/views/filter/ChipRow.h"
#include "app/views/filter/FilterBar.h"
#include "app/views/filter/FilterPanel.h"
#include "app/views/toolkit/Animations.h"
#include "app/views/toolkit/Chip.h"
#include "app/views/toolkit/QueryTitles.h"
#include "support/FilterStations.h"
#include "support/GrabSheet.h"
#include "support/ViewRig.h"

// QTest keeps data columns in QVariants, so StationSort has to be a known metatype before
// addColumn and QFETCH can carry it. The macro has to stand at global scope, outside every
// namespace.
Q_DECLARE_METATYPE(tolvane::StationSort)

using namespace tolvane;
using testpeers::ModelRig;

namespace {

// The main window's widths, less the sidebar.
constexpr int minimumWidth = 980 - 230;
constexpr int defaultWidth = 1280 - 230;

// Hides ModelRig::make() with one that also loads the filter stations. Call it on a Rig, since a
// call through ModelRig would give a model without them.
struct Rig : ModelRig {
    AppModel& make() {
        AppModel& m = ModelRig::make(false);
        // The stations are built against the rig's own clock rather than the system's. The index
        // is rebuilt after the catalog goes in because the tests read results() straight away.
        m.setCatalog(testpeers::filterCatalog(clock.now()));
        m.rebuildIndex();
        return m;
    }
};

// Finds a descendant at any depth by both type and object name. A miss ends the whole run through
// qFatal, so callers may use the result without a null check.
template <class T>
T* child(QWidget& w, const char* name) {
    T* found = w.findChild<T*>(QString::fromLatin1(name));
    if (!found) qFatal("no child %s", name);
    return found;
}

QLineEdit* field(FilterBar& bar) {
    return child<QLineEdit>(bar, "searchField");
}

// The chips shown, in order (replaced ones are hidden until they go).
QList<Chip*> chips(FilterBar& bar) {
    // Goes by isHidden(), which reports an explicit hide, and not by isVisible(), which is false
    // for every child of a bar that was never shown. Many tests here never show the bar.
    QList<Chip*> out;
    for (Chip* c : bar.chipRow().findChildren<Chip*>())
        if (!c->isHidden()) out << c;
    return out;
}

// Keeps order and repeats, so comparing the list checks the sequence of chips as well as their
// presence.
QStringList chipTitles(FilterBar& bar) {
    QStringList out;
    for (Chip* c : chips(bar)) out << c->title();
    return out;
}

// Needs the exact title and returns the first match, or null when no shown chip has it. The
// pointer is good only until the row replaces its chips, so look the chip up again after a change
// to the filter.
Chip* chipTitled(FilterBar& bar, const QString& title) {
    for (Chip* c : chips(bar))
        if (c->title() == title) return c;
    return nullptr;
}

// A set drops the order, so a comparison with it holds under whatever sort the model is using.
QSet<QString> ids(const StationList& stations) {
    QSet<QString> out;
    for (const Station& s : stations) out << QString::fromStdString(s.id);
    return out;
}

// Matches on the enum value stored in the action's data. The isCheckable() test matters because an
// action without data reads as 0 and could pass for the sort numbered 0.
QAction* sortAction(FilterBar& bar, StationSort sort) {
    for (QAction* a : bar.sortMenu()->actions())
        if (a->isCheckable() && a->data().toInt() == int(sort)) return a;
    return nullptr;
}

// The direction item carries no sort value, so it is found by object name. The result is null if
// the menu has no such item.
QAction* directionAction(FilterBar& bar) {
    return bar.sortMenu()->findChild<QAction*>(QStringLiteral("sortDirection"));
}

// Destroys what was released with deleteLater(). processEvents() alone leaves DeferredDelete
// events queued, so they are sent by hand first. Chip and panel pointers taken before this call
// may dangle after it.
void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

}  // namespace

// QTest runs the private slots as tests in the order they are declared, and a slot named with
// _data fills the table for its namesake. Each test builds its own rig and bar, so no model state
// passes from one to the next.
class FilterBarTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Fixes the default locale so that texts built from it do not vary with the machine.
        // Animations are off because the tests read widget state right after a change, without
        // waiting for a transition.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Animations::setEnabled(false);
        grabs::useFusion(grabs::lightPalette());
    }

    // The query column says whether the section searches the catalog, and the prompt is a separate
    // column because it does not follow from that: the hidden section is not a query section, yet
    // has the same prompt as browse.
    void placeholderAndControlsFollowTheSectionGroup_data() {
        QTest::addColumn<Section>("section");
        QTest::addColumn<bool>("query");
        QTest::addColumn<QString>("prompt");
        const QString stations = "Search stations, genres, countries, languages";
        QTest::newRow("browse") << Section::browse() << true << stations;
        QTest::newRow("popular") << Section::popular() << true << stations;
        QTest::newRow("board") << Section::moodBoard("focus") << true << stations;
        QTest::newRow("collection") << Section::smartCollection(Uuid()) << true << stations;
        QTest::newRow("favorites") << Section::favorites() << false << "Search favorites";
        QTest::newRow("folder") << Section::favorites(Uuid()) << false << "Search favorites";
        QTest::newRow("recents") << Section::recents() << false << "Search recents";
        QTest::newRow("hidden") << Section::hidden() << false << stations;
    }
    void placeholderAndControlsFollowTheSectionGroup() {
        QFETCH(Section, section);
        QFETCH(bool, query);
        QFETCH(QString, prompt);
        Rig rig;
        AppModel& m = rig.make();
        FilterBar bar(m);
        // The section changes after the bar exists, so this tests that the bar follows the model
        // and not just what it reads when constructed.
        m.setSection(section);
        // Checks the table against the model's own rule first, so that a wrong row fails here and
        // not as a puzzling widget failure below.
        QCOMPARE(section.queriesCatalog(), query);
        QCOMPARE(field(bar)->placeholderText(), prompt);
        QCOMPARE(field(bar)->accessibleName(), prompt);
        for (const char* name : {"sortMenuButton", "filtersButton", "collectionButton"})
            QCOMPARE(!child<QWidget>(bar, name)->isHidden(), query);
        // The chip row shows in the query sections only because the rig's model has top tags; with
        // neither tags nor criteria it would be hidden there too.
        QCOMPARE(!bar.chipRow().isHidden(), query);
    }

    void typingWritesTheTextOncePerKeyAndClearsDirectoryHits() {
        Rig rig;
        AppModel& m = rig.make();
        FilterBar bar(m);
        // Plants leftover directory hits and a directory query, which the first typed text has to
        // clear.
        m.setDirectoryHits({testpeers::filterStation("x1", "Elsewhere", {}, "NL", "dutch", "MP3", 128)});
        m.setDirectoryQuery("jaz");
        const int allResults = int(m.results().size());
        // Holds the chip pointers themselves. Comparing them after typing proves that the same
        // widgets are still there, where equal titles would also pass for a rebuilt row.
        const QList<Chip*> before = chips(bar);
        QSignalSpy writes(&m, &AppModel::filterChanged);
        QTest::keyClicks(field(bar), "jazz");
        // One write per key, so the four letters of "jazz" give four signals. A bar that wrote
        // again when the model reported its own change would give more.
        QCOMPARE(writes.count(), 4);
        // The text has no chip: typing leaves the chip row's widgets alone.
        QCOMPARE(chips(bar), before);
        QCOMPARE(m.filter().text, std::string("jazz"));
        QVERIFY(!m.directoryQuery());
        QVERIFY(m.directoryHits().empty());
        // The table narrows at once: the working jazz stations only.
        QCOMPARE(ids(m.results()), QSet<QString>({"j1", "j2", "j3"}));
        QVERIFY(int(m.results().size()) < allResults);

        // A text set elsewhere shows in the field without a write of the bar's own.
        writes.clear();
        // The one signal counted below is the test's own setFilter(). If the bar wrote the text
        // back on showing it, the count would be 2. Changing the section and the sort afterwards
        // must not write the filter either, so it stays at 1.
        StationFilter f = m.filter();
        f.text = "rock";
        m.setFilter(f);
        QCOMPARE(field(bar)->text(), QString("rock"));
        QCOMPARE(writes.count(), 1);
        m.setSection(Section::favorites());
        m.setSort(StationSort::name);
        QCOMPARE(writes.count(), 1);
    }

    void clearButtonShowsForAnyTextAndClearsOnlyTheText() {
        Rig rig;
        AppModel& m = rig.make();
        FilterBar bar(m);
        auto* clear = child<QToolButton>(bar, "searchClear");
        QVERIFY(clear->isHidden());
        QCOMPARE(clear->accessibleName(), QString("Clear Search"));
        // A single space is enough to show the button, so it goes by the raw text and not by a
        // trimmed one.
        QTest::keyClicks(field(bar), " ");
        QVERIFY(!clear->isHidden());
        StationFilter f = m.filter();
        f.text = "jazz";
        // The country is there to be kept: clearing must write once, empty the text and leave the
        // other criteria alone.
        f.countries = {"DE"};
        m.setFilter(f);
        QSignalSpy writes(&m, &AppModel::filterChanged);
        clear->click();
        QCOMPARE(writes.count(), 1);
        QCOMPARE(m.filter().text, std::string());
        QVERIFY(m.filter().countries.count("DE"));
        QVERIFY(clear->isHidden());
        QCOMPARE(field(bar)->text(), QString());
    }

    void returnPlaysTheFirstSelectedStationOnly() {
        Rig rig;
        AppModel& m = rig.make();
        FilterBar bar(m);
        bar.show();
        // Keyboard focus is only given to a widget in an active window, so the test waits for
        // activation before it sets or checks focus.
        QVERIFY(QTest::qWaitForWindowActive(&bar));
        field(bar)->setFocus();
        QTest::keyClicks(field(bar), "rock");
        // Created after the typing, so it counts only what Return and Escape write, which must be
        // nothing.
        QSignalSpy writes(&m, &AppModel::filterChanged);

        // Nothing is selected yet, so Return must start nothing even though the search has
        // results.
        QTest::keyClick(field(bar), Qt::Key_Return);
        QVERIFY(rig.startedURLs().empty());

        m.setSelection({"r1", "r2"});
        // Which of the two counts as first is up to the model's order, so it is read from the
        // model and not assumed to be r1.
        const std::string first = m.selectedStations().front().id;
        QTest::keyClick(field(bar), Qt::Key_Return);
        // Lets queued work run before the started streams are read. The directory check below
        // shows that Return in the field does not begin a directory search.
        QCoreApplication::processEvents();
        QCOMPARE(rig.startedURLs(), std::vector<std::string>({"https://stream.example/" + first}));
        QVERIFY(!m.directorySearching());
        QVERIFY(bar.searchFocused());
        QCOMPARE(field(bar)->text(), QString("rock"));

        // Escape is left to the field, which keeps its text.
        QTest::keyClick(field(bar), Qt::Key_Escape);
        QCOMPARE(field(bar)->text(), QString("rock"));
        QCOMPARE(writes.count(), 0);
    }

    void downArrowSelectsTheFirstResultWhenNothingIsSelectedAndReleasesFocus() {
        Rig rig;
        AppModel& m = rig.make();
        FilterBar bar(m);
        bar.show();
        QVERIFY(QTest::qWaitForWindowActive(&bar));
        field(bar)->setFocus();
        QTest::keyClicks(field(bar), "jazz");
        QTest::keyClick(field(bar), Qt::Key_Down);
        QCOMPARE(m.selection(), AppModel::StationIDs({m.results().front().id}));
        QVERIFY(!bar.searchFocused());

        // A selected station that the list shows must survive Down. j3 matches "jazz", so the
        // selection stays and only the focus moves.
        m.setSelection({"j3"});
        field(bar)->setFocus();
        QTest::keyClick(field(bar), Qt::Key_Down);
        QCOMPARE(m.selection(), AppModel::StationIDs({"j3"}));
        QVERIFY(!bar.searchFocused());

        // With no results the arrow only releases the focus.
        m.setSelection({});
        // keyClicks sends events straight to the widget, so the field takes the text without
        // focus. The focus is set afterwards so that its release by Down can be seen. The
        // selection was emptied first, as otherwise the check below could not tell whether Down
        // had selected something.
        QTest::keyClicks(field(bar), "nothing matches this");
        field(bar)->setFocus();
        QTest::keyClick(field(bar), Qt::Key_Down);
        QVERIFY(m.selection().empty());
        QVERIFY(!bar.searchFocused());
    }

    void returnAndDownGoByTheSelectedStationsTheListShows() {
        Rig rig;
        AppModel& m = rig.make();
        FilterBar bar(m);
        bar.show();
        QVERIFY(QTest::qWaitForWindowActive(&bar));
        // Down can end with or without a request to focus the list, and losing focus alone does
        // not tell these apart, so the signal is counted as well.
        QSignalSpy toList(&bar, &FilterBar::listFocusRequested);
        field(bar)->setFocus();
        QTest::keyClicks(field(bar), "rock");
        QCOMPARE(ids(m.results()), QSet<QString>({"r1", "r2"}));
        // Indexing the second result is sound because the check above has just established that
        // there are exactly two.
        const std::string first = m.results().front().id, second = m.results()[1].id;

        // A jazz station selected before the search: Return plays nothing, Down selects the first
        // result and hands the keyboard to the list.
        m.setSelection({"j1"});
        QTest::keyClick(field(bar), Qt::Key_Return);
        QCoreApplication::processEvents();
        QVERIFY(rig.startedURLs().empty());
        QTest::keyClick(field(bar), Qt::Key_Down);
        QCOMPARE(m.selection(), AppModel::StationIDs({first}));
        QVERIFY(!bar.searchFocused());
        QCOMPARE(toList.count(), 1);

        // With a hidden and a listed station selected, the listed one plays and Down keeps both.
        m.setSelection({"j1", second});
        field(bar)->setFocus();
        QTest::keyClick(field(bar), Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(rig.startedURLs(), std::vector<std::string>({"https://stream.example/" + second}));
        QTest::keyClick(field(bar), Qt::Key_Down);
        QCOMPARE(m.selection(), AppModel::StationIDs({"j1", second}));
        QCOMPARE(toList.count(), 2);

        // With nothing listed Down only lets go of the keyboard.
        field(bar)->setFocus();
        // The words are added to "rock" already in the field, which leaves no results. The request
        // count must stay at 2, since there is no row to hand the keyboard to.
        QTest::keyClicks(field(bar), " nothing at all");
        QVERIFY(m.results().empty());
        QTest::keyClick(field(bar), Qt::Key_Down);
        QVERIFY(!bar.searchFocused());
        QCOMPARE(toList.count(), 2);
    }

    void theChipRowFollowsTopTagsThatComeLater() {
        Rig rig;
        AppModel& m = rig.make();
        const std::vector<TopTag> tags = m.topTags();
        QVERIFY(!tags.empty());
        // The tags are taken away before the bar is built, so it starts with an empty row and has
        // to react when they arrive.
        m.setTopTags({});
        FilterBar bar(m);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QVERIFY(bar.chipRow().isHidden());
        m.setTopTags(tags);
        QVERIFY(!bar.chipRow().isHidden());
        // With the default filter each top tag gives one suggestion chip. The sizes agree only
        // while the rig has no more than 24 tags, because ChipRow suggests no more than that.
        QCOMPARE(chipTitles(bar).size(), int(tags.size()));
        m.setTopTags({});
        QVERIFY(bar.chipRow().isHidden());
        // In a section without chips the row stays hidden whatever the tags.
        m.selectSection(Section::recents());
        m.setTopTags(tags);
        QVERIFY(bar.chipRow().isHidden());
    }

    void eachLaterFocusRequestFocusesTheField() {
        Rig rig;
        AppModel& m = rig.make();
        // The request is a number and a change of it is what asks for focus. It is already 5 when
        // the bar is made, so 6 and 7 are the first changes the bar sees.
        m.setSearchFocusRequest(5);
        FilterBar bar(m);
        // Parented to the bar so that both fields share one window, and focus can move away from
        // the search field without the window losing activation.
        auto* other = new QLineEdit(&bar);
        other->setObjectName("elsewhere");
        bar.show();
        QVERIFY(QTest::qWaitForWindowActive(&bar));
        other->setFocus();
        QVERIFY(!bar.searchFocused());
        m.setSearchFocusRequest(6);
        QVERIFY(bar.searchFocused());
        other->setFocus();
        m.setSearchFocusRequest(7);
        QVERIFY(bar.searchFocused());
    }

    void sortMenuItemsSetTheSortAndShowItsSymbol() {
        Rig rig;
        AppModel& m = rig.make();
        FilterBar bar(m);
        auto* button = child<QToolButton>(bar, "sortMenuButton");
        QCOMPARE(button->toolTip(), QString("Sort the list"));
        QStringList titles;
        for (QAction* a : bar.sortMenu()->actions())
            if (a->isCheckable()) titles << a->text();
        // Besides the wording this pins the order: below, titles and symbols are indexed by
        // int(sort), so the enum values have to run in the same order as the menu.
        QCOMPARE(titles, QStringList({"Popularity", "Trending", "Votes", "Bitrate", "Name", "Recently Added",
                                      "Near Me"}));
        const QStringList symbols = {"chart.bar.fill", "flame.fill", "hand.thumbsup.fill", "waveform",
                                     "textformat",     "clock.fill", "location.fill"};
        rig.withLocation = false;
        m.setNear(Coordinate{52.5, 13.4});
        for (size_t i = 0; i < stationSortAllCases.size(); ++i) {
            // Starts at the second case and wraps round, so the seven sorts are visited as 1, 2,
            // 3, 4, 5, 6, 0. Each trigger has to be a real change for the count of one to hold, so
            // no step may pick the sort already in use. The spy is made anew in each round and
            // counts from zero.
            const StationSort sort = stationSortAllCases[(i + 1) % stationSortAllCases.size()];
            QSignalSpy sorts(&m, &AppModel::sortChanged);
            sortAction(bar, sort)->trigger();
            QCOMPARE(sorts.count(), 1);
            QCOMPARE(m.sort(), sort);
            QCOMPARE(sortSymbol(sort), symbols[int(sort)]);
            QCOMPARE(button->property("symbol").toString(), symbols[int(sort)]);
            QCOMPARE(button->text(), titles[int(sort)]);
            QVERIFY(sortAction(bar, sort)->isChecked());
        }
        // While locating for Near Me the label shows the locating symbol.
        sortAction(bar, StationSort::nearMe)->trigger();
        m.setLocating(true);
        QCOMPARE(button->property("symbol").toString(), QString("location.circle"));
        m.setLocating(false);
        QCOMPARE(button->property("symbol").toString(), QString("location.fill"));
    }

    // The first column is the item's text while the sort has its default direction, and written is
    // the value of ascending that the first trigger stores. Name is ascending by default, so its
    // item reads "Descending" and writes false; popularity is the reverse.
    void directionItemNamesTheDirectionItSwitchesTo_data() {
        QTest::addColumn<StationSort>("sort");
        QTest::addColumn<QString>("first");
        QTest::addColumn<bool>("written");
        QTest::newRow("name") << StationSort::name << "Descending" << false;
        QTest::newRow("near me") << StationSort::nearMe << "Descending" << false;
        QTest::newRow("popularity") << StationSort::popularity << "Ascending" << true;
        QTest::newRow("bitrate") << StationSort::bitrate << "Ascending" << true;
    }
    void directionItemNamesTheDirectionItSwitchesTo() {
        QFETCH(StationSort, sort);
        QFETCH(QString, first);
        QFETCH(bool, written);
        Rig rig;
        AppModel& m = rig.make();
        m.setNear(Coordinate{52.5, 13.4});
        FilterBar bar(m);
        m.setSort(sort);
        QAction* direction = directionAction(bar);
        QCOMPARE(direction->text(), first);
        direction->trigger();
        // An empty ascending() means the sort's default applies. Triggering stores an explicit
        // value, and the second trigger stores the opposite one and does not go back to empty.
        QCOMPARE(m.ascending(), std::optional<bool>(written));
        QCOMPARE(direction->text(), written ? QString("Descending") : QString("Ascending"));
        direction->trigger();
        QCOMPARE(m.ascending(), std::optional<bool>(!written));
        QCOMPARE(direction->text(), first);
        // Another sort brings back its own default direction.
        sortAction(bar, sort == StationSort::name ? StationSort::votes : StationSort::name)->trigger();
        QCOMPARE(m.ascending(), std::nullopt);
        QCOMPARE(direction->text(), QString(sort == StationSort::name ? "Ascending" : "Descending"));
    }

    void badgeCountsActiveCriteriaButNotTheText() {
        Rig rig;
        AppModel& m = rig.make();
        FilterBar bar(m);
        QWidget* badge = child<QWidget>(bar, "filtersBadge");
        QVERIFY(badge->isHidden());
        StationFilter f = m.filter();
        f.text = "jazz";
        m.setFilter(f);
        QVERIFY(badge->isHidden());
        // Working stations only is the default, so it is switching this off that counts as a
        // criterion.
        f.workingOnly = false;
        m.setFilter(f);
        QVERIFY(!badge->isHidden());
        QCOMPARE(badge->accessibleName(), QString("1"));
        f.countries = {"DE", "AT"};
        f.minBitrate = 64;
        f.maxBitrate = 320;
        f.httpsOnly = true;
        f.tags = {"jazz"};
        m.setFilter(f);
        // Seven values are now set apart from the text: the broken stations, two countries, two
        // bitrate limits, HTTPS and one tag. The badge says 6, so it counts criteria and not
        // single values.
        QCOMPARE(badge->accessibleName(), QString("6"));
        // The badge overhangs the button's top-trailing corner.
        bar.resize(defaultWidth, bar.sizeHint().height());
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        // geometry() is relative to the parent, so the comparison means something only while badge
        // and button are siblings. The bar is sized and shown first so that the layout has placed
        // them.
        const QRect button = child<QWidget>(bar, "filtersButton")->geometry();
        QVERIFY(badge->geometry().right() > button.right());
        QVERIFY(badge->geometry().top() < button.top());
    }

    void filtersButtonTogglesThePopup() {
        Rig rig;
        AppModel& m = rig.make();
        FilterBar bar(m);
        bar.show();
        QVERIFY(QTest::qWaitForWindowActive(&bar));
        auto* filters = child<QToolButton>(bar, "filtersButton");
        QCOMPARE(filters->toolTip(), QString("Country, language, bitrate, codec, HTTPS, HLS, stream health"));
        filters->click();
        QVERIFY(bar.showFilters());
        QVERIFY(bar.filterPanel());
        QCOMPARE(bar.filterPanel()->width(), FilterPanel::panelWidth);
        QWidget* popup = bar.filterPanel()->window();
        QVERIFY(popup->isVisible());
        QCOMPARE(popup->objectName(), QString("filterPopup"));
        // Every control of the bar and of the open panel has a name for screen readers.
        for (QWidget* w : bar.findChildren<QWidget*>()) {
            // Checks only the kinds of widget a user operates; labels and containers are passed
            // over. The next test leaves out the direct children of a combo box, such as its inner
            // line edit, because they belong to the named box.
            if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QLineEdit*>(w) &&
                !qobject_cast<QComboBox*>(w) && !qobject_cast<QAbstractItemView*>(w))
                continue;
            if (w->parentWidget() && qobject_cast<QComboBox*>(w->parentWidget())) continue;
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            QVERIFY2(a && !a->text(QAccessible::Name).isEmpty(), qPrintable(w->objectName()));
        }
        // Escape closes it, and the state follows.
        QTest::keyClick(popup, Qt::Key_Escape);
        QVERIFY(!bar.showFilters());
        // The open state drops at once, but the panel is destroyed later through the event queue,
        // so filterPanel() turns null only after this flush.
        flushDeletes();
        QVERIFY(!bar.filterPanel());
        filters->click();
        QVERIFY(bar.showFilters());
        filters->click();
        QVERIFY(!bar.showFilters());
    }

    void collectionButtonSavesOrUpdates() {
        Rig rig;
        AppModel& m = rig.make();
        FilterBar bar(m);
        auto* button = child<QToolButton>(bar, "collectionButton");
        QCOMPARE(button->text(), QString("Save"));
        QCOMPARE(button->toolTip(), QString("Save these filters as a Smart Collection"));
        QVERIFY(!button->isEnabled());
        QTest::keyClicks(field(bar), "j");
        QVERIFY(button->isEnabled());
        button->click();
        QCOMPARE(m.sheet(), std::optional(SheetKind::saveCollection()));

        // The test closes the sheet and saves the collection on the model itself. Saving moves the
        // model into the new collection, where nothing differs yet, so the button still reads
        // "Save".
        m.setSheet(std::nullopt);
        m.saveCollection("Jazz");
        QVERIFY(m.section().kind == Section::Kind::collection);
        QCOMPARE(button->text(), QString("Save"));
        sortAction(bar, StationSort::name)->trigger();
        QCOMPARE(button->text(), QString("Update Collection"));
        QVERIFY(button->isEnabled());
        button->click();
        QCOMPARE(m.library().collections.front().sort, StationSort::name);
        QCOMPARE(button->text(), QString("Save"));
        // The field now holds "ja" against the saved "j", so a change of text makes the collection
        // differ just as a change of sort did. The sheet is still closed at the end because
        // updating does not open it.
        QTest::keyClicks(field(bar), "a");
        QCOMPARE(button->text(), QString("Update Collection"));
        QVERIFY(!m.sheet());
    }

    void chipSpecsListEveryCriterionInOrder() {
        StationFilter f;
        // The sets are filled out of order on purpose: the chips must come out sorted, with
        // ambient before lounge, Austria before Germany and AAC+ before OGG.
        f.anyTags = {"lounge", "ambient", "chill"};
        f.countries = {"DE", "AT"};
        f.languages = {"swiss german"};
        f.minBitrate = 128;
        f.maxBitrate = 320;
        f.codecs = {"OGG", "AAC+"};
        f.httpsOnly = f.hlsOnly = f.popularNow = true;
        f.workingOnly = false;
        f.tags = {"rock", "jazz"};
        // jazz is a top tag and a required one, so it must appear once, as a selected tag, and
        // only pop and news remain as suggestions.
        const std::vector<TopTag> top = {{"pop", 9}, {"jazz", 8}, {"news", 7}};
        const auto specs = ChipRow::specs(f, top, moodBoardsForTest());
        QStringList titles, symbols;
        for (const ChipRow::Spec& s : specs) {
            titles << s.title;
            symbols << s.symbol;
            const bool criterion = s.criterion != ChipRow::Criterion::suggestion;
            QCOMPARE(s.selected, criterion && s.criterion != ChipRow::Criterion::divider);
        }
        QCOMPARE(titles, QStringList({"ambient / chill / lounge", QString::fromUtf8("🇦🇹 Austria"),
                                      QString::fromUtf8("🇩🇪 Germany"), "Swiss German",
                                      QString::fromUtf8("128–320 kbps"), "AAC+", "OGG", "HTTPS", "HLS",
                                      "Popular now", "Including broken", "", "jazz", "rock", "pop", "news"}));
        QCOMPARE(symbols,
                 QStringList({"square.grid.2x2", "", "", "character.bubble", "waveform", "", "", "lock.fill",
                              "", "flame.fill", "exclamationmark.triangle", "", "tag", "tag", "", ""}));
        // Eleven criterion chips fill places 0 to 10, from the board tags to "Including broken".
        // The divider follows at 11, and the required tags and the suggestions come after it.
        QCOMPARE(specs[11].criterion, ChipRow::Criterion::divider);
    }

    void anyTagsOfABoardShowTheBoard() {
        const auto boards = moodBoardsForTest();
        const MoodBoard& board = boards.at(2);
        StationFilter f;
        // When anyTags equals a board's whole tag set, the chip takes the board's title and symbol
        // instead of the joined tag names. The divider follows even though no tag or suggestion
        // comes after it.
        f.anyTags = TextSet(board.tags.begin(), board.tags.end());
        const auto specs = ChipRow::specs(f, {}, boards);
        QCOMPARE(specs.size(), size_t(2));
        QCOMPARE(specs[0].title, QString::fromStdString(board.title));
        QCOMPARE(specs[0].symbol, QString::fromStdString(board.symbol));
        QCOMPARE(specs[1].criterion, ChipRow::Criterion::divider);
    }

    // In this table 0 stands for a limit that is not set. The crossed row shows that the label
    // prints the limits as they stand, 256 before 64, without swapping them.
    void bitrateRangeLabels_data() {
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("label");
        QTest::newRow("max only") << 0 << 64 << "up to 64 kbps";
        QTest::newRow("min only") << 192 << 0 << "192+ kbps";
        QTest::newRow("both") << 128 << 320 << QString::fromUtf8("128–320 kbps");
        QTest::newRow("crossed") << 256 << 64 << QString::fromUtf8("256–64 kbps");
        QTest::newRow("none") << 0 << 0 << "";
    }
    void bitrateRangeLabels() {
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(QString, label);
        StationFilter f;
        if (min) f.minBitrate = min;
        if (max) f.maxBitrate = max;
        QCOMPARE(ChipRow::bitrateRangeLabel(f), label);
    }

    void suggestionsAreTheFirst24TopTagsNotAlreadyRequired() {
        std::vector<TopTag> top;
        // Makes t100 to t129 with falling counts. The first 24 of these are t100 to t123.
        for (int i = 0; i < 30; ++i) top.push_back({"t" + std::to_string(100 + i), 100 - i});
        StationFilter f;
        auto suggestions = [&] {
            QStringList out;
            for (const auto& s : ChipRow::specs(f, top, {}))
                if (s.criterion == ChipRow::Criterion::suggestion) out << s.title;
            return out;
        };
        QCOMPARE(suggestions().size(), 24);
        QCOMPARE(suggestions().front(), QString("t100"));
        QCOMPARE(suggestions().back(), QString("t123"));
        // The cut to 24 comes before the required tags are taken out. Requiring t101 therefore
        // leaves 23 and does not pull t124 in, and t129 changes nothing because it was beyond the
        // cut. By the same rule, requiring all 24 leaves no suggestions although six tags remain.
        f.tags = {"t101", "t129"};
        QCOMPARE(suggestions().size(), 23);
        QVERIFY(!suggestions().contains("t101"));
        QVERIFY(!suggestions().contains("t124"));
        f.tags.clear();
        for (int i = 0; i < 24; ++i) f.tags.insert("t" + std::to_string(100 + i));
        QVERIFY(suggestions().isEmpty());
    }

    void removingAChipClearsOnlyItsCriterion() {
        Rig rig;
        AppModel& m = rig.make();
        FilterBar bar(m);
        StationFilter full;
        full.text = "a";
        full.anyTags = {"jazz", "rock"};
        full.countries = {"DE", "AT"};
        full.languages = {"german"};
        full.minBitrate = 64;
        full.maxBitrate = 320;
        full.codecs = {"MP3"};
        full.httpsOnly = full.hlsOnly = full.popularNow = true;
        full.workingOnly = false;
        full.tags = {"jazz"};
        // Each case names a chip, the number of writes its click causes, and the change that turns
        // the full filter into the expected one.
        struct Case {
            QString title;
            int writes;
            std::function<void(StationFilter&)> expected;
        };
        const std::vector<Case> cases = {
            {"jazz / rock", 1, [](StationFilter& f) { f.anyTags.clear(); }},
            {QString::fromUtf8("🇩🇪 Germany"), 1, [](StationFilter& f) { f.countries = {"AT"}; }},
            {"German", 1, [](StationFilter& f) { f.languages.clear(); }},
            {QString::fromUtf8("64–320 kbps"), 2,
             [](StationFilter& f) {
                 // The two limits are separate fields under one chip. They are cleared by separate
                 // writes, which is why this is the one case that expects 2 signals.
                 f.minBitrate.reset();
                 f.maxBitrate.reset();
             }},
            {"MP3", 1, [](StationFilter& f) { f.codecs.clear(); }},
            {"HTTPS", 1, [](StationFilter& f) { f.httpsOnly = false; }},
            {"HLS", 1, [](StationFilter& f) { f.hlsOnly = false; }},
            {"Popular now", 1, [](StationFilter& f) { f.popularNow = false; }},
            {"Including broken", 1, [](StationFilter& f) { f.workingOnly = true; }},
            {"jazz", 1, [](StationFilter& f) { f.tags.clear(); }},
        };
        for (const Case& c : cases) {
            // Puts back what the previous case removed, and the flush then clears away the
            // replaced chips before the next one is looked up.
            m.setFilter(full);
            flushDeletes();
            Chip* chip = chipTitled(bar, c.title);
            QVERIFY2(chip, qPrintable(c.title));
            QVERIFY(chip->isSelected() && chip->isRemovable());
            QSignalSpy writes(&m, &AppModel::filterChanged);
            chip->click();
            QCOMPARE(writes.count(), c.writes);
            StationFilter expected = full;
            c.expected(expected);
            // Compares the whole filter, so a click that also touched any other criterion, or the
            // text, fails here.
            QVERIFY2(m.filter() == expected, qPrintable(c.title));
            // A removed tag may come back as a suggestion, never as a criterion.
            flushDeletes();
            const Chip* left = chipTitled(bar, c.title);
            QVERIFY2(!left || !left->isSelected(), qPrintable(c.title));
        }
    }

    void theDefaultFilterShowsOnlySuggestionsAndASuggestionAddsItsTag() {
        Rig rig;
        AppModel& m = rig.make();
        FilterBar bar(m);
        QVERIFY(!m.topTags().empty());
        QStringList top;
        for (const TopTag& t : m.topTags()) top << QString::fromStdString(t.tag);
        QCOMPARE(chipTitles(bar), top);
        QVERIFY(!bar.chipRow().findChild<QWidget*>("chipDivider"));
        for (Chip* c : chips(bar)) QVERIFY(!c->isSelected() && !c->isRemovable());

        QSignalSpy writes(&m, &AppModel::filterChanged);
        chipTitled(bar, "rock")->click();
        QCOMPARE(writes.count(), 1);
        QVERIFY(m.filter().tags.count("rock"));
        flushDeletes();
        // The row may have replaced its chips after the click, so the chip is looked up afresh.
        // The count below makes sure rock is not shown both as a required tag and as a suggestion.
        Chip* rock = chipTitled(bar, "rock");
        QVERIFY(rock->isSelected() && rock->isRemovable());
        QCOMPARE(rock->symbol(), QString("tag"));
        QCOMPARE(chipTitles(bar).count("rock"), 1);

        // Without tags and criteria there is nothing to show, and the row goes.
        m.setTopTags({});
        m.setFilter(StationFilter{});
        QVERIFY(bar.chipRow().isHidden());
    }

    void aUserNarrowsByTextAndCountryAndWidensAgain() {
        Rig rig;
        AppModel& m = rig.make();
        FilterBar bar(m);
        bar.resize(defaultWidth, bar.sizeHint().height());
        bar.show();
        QVERIFY(QTest::qWaitForWindowActive(&bar));
        QTest::keyClicks(field(bar), "jazz");
        QCOMPARE(ids(m.results()), QSet<QString>({"j1", "j2", "j3"}));

        child<QToolButton>(bar, "filtersButton")->click();
        FilterPanel* panel = bar.filterPanel();
        QVERIFY(panel);
        FacetPicker& countries = panel->countryPicker();
        auto* list = countries.findChild<QAbstractItemView*>("facetList");
        int row = -1;
        // Looks the country up by value, since its row depends on how the picker orders its
        // entries. The index into visible() is then used as the row in the list's model, so the
        // two must stay parallel.
        for (size_t i = 0; i < countries.visible().size(); ++i)
            if (countries.visible()[i].value == "DE") row = int(i);
        QVERIFY(row >= 0);
        // Item views take mouse events on their viewport, and visualRect() gives viewport
        // coordinates, so both the target and the point refer to the viewport.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(row, 0)).center());
        QCOMPARE(ids(m.results()), QSet<QString>({"j1"}));
        QTest::keyClick(panel->window(), Qt::Key_Escape);
        flushDeletes();

        Chip* germany = chipTitled(bar, QString::fromUtf8("🇩🇪 Germany"));
        QVERIFY(germany);
        // Undoes through the chip what was set in the panel. The text is untouched, so all three
        // jazz stations return.
        germany->click();
        QCOMPARE(ids(m.results()), QSet<QString>({"j1", "j2", "j3"}));
    }

    // Saves three images per theme: the query bar at widths 750 and 1050, with names like
    // filterbar-query-light-750.png, and the recents bar at the smaller width. It checks only that
    // saving succeeds and compares nothing.
    void grabs() {
        for (const bool dark : {false, true}) {
            // Set before the widgets are built, so that they are made under the palette they are
            // grabbed in.
            grabs::useFusion(dark ? grabs::darkPalette() : grabs::lightPalette());
            const QString theme = dark ? "dark" : "light";
            Rig rig;
            AppModel& m = rig.make();
            StationFilter f;
            f.text = "jazz";
            f.countries = {"DE", "AT"};
            f.languages = {"german"};
            f.minBitrate = 128;
            f.httpsOnly = true;
            f.workingOnly = false;
            f.tags = {"jazz"};
            m.setFilter(f);
            for (const int width : {minimumWidth, defaultWidth}) {
                FilterBar bar(m);
                bar.resize(width, bar.sizeHint().height());
                bar.show();
                QVERIFY(QTest::qWaitForWindowExposed(&bar));
                QVERIFY(grabs::save(bar, QString("filterbar-query-%1-%2.png").arg(theme).arg(width)));
            }
            // Comes after the loop over the widths because it changes the shared model; the query
            // bars need a section that shows chips and buttons.
            m.setSection(Section::recents());
            FilterBar recents(m);
            recents.resize(minimumWidth, recents.sizeHint().height());
            recents.show();
            QVERIFY(QTest::qWaitForWindowExposed(&recents));
            QVERIFY(grabs::save(recents, QString("filterbar-recents-%1.png").arg(theme)));
        }
        // The palette is global to the application, so the light one from initTestCase() is put
        // back for whatever runs next.
        grabs::useFusion(grabs::lightPalette());
    }

private:
    // Kept out of the slots section so that QTest does not run it as a test.
    static std::vector<MoodBoard> moodBoardsForTest() { return MoodBoard::all(); }
};

// Supplies main() with the application object that widgets need. The .moc include has to follow
// the class, because a Q_OBJECT class defined in a .cpp file gets its meta-object code only that
// way.
QTEST_MAIN(FilterBarTest)
#include "FilterBar_test.moc"
