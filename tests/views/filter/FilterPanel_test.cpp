/*
 * Drives the filter panel and its searchable value pickers through the widgets a user touches, and
 * compares the model's filter, the signals sent and the texts shown with what is expected. Data
 * runs both ways: a click or key press must reach the model as one write, while a filter set on
 * the model must show in the controls without being written back. Tests that need a model build
 * the rig first and the panel after it, so the rig outlives the widgets that use its model.
 * Locale, style and animations are application-wide and are set before the first test runs.
 */
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "app/views/filter/FacetPicker.h"
#include "app/views/filter/FilterPanel.h"
#include "app/views/toolkit/Animations.h"
#include "app/views/toolkit/Chip.h"
#include "support/FilterStations.h"
#include "support/GrabSheet.h"
#include "support/ModelRig.h"

using namespace tolvane;
using testpeers::ModelRig;
using Value = FacetPicker::Value;

namespace {

// Hides ModelRig's make() with one that swaps in the filter catalog. The index is rebuilt after
// the catalog is set, since it has to cover the new stations before a panel reads results or facet
// values.
struct Rig : ModelRig {
    AppModel& make() {
        AppModel& m = ModelRig::make(false);
        m.setCatalog(testpeers::filterCatalog(clock.now()));
        m.rebuildIndex();
        return m;
    }
};

// Looks up a descendant by type and object name. A missing one ends the whole run through qFatal,
// so callers use the result without a null check. Both pickers hold children of the same names, so
// pass the picker, not the panel, to reach one of those.
template <class T>
T* child(QWidget& w, const char* name) {
    T* found = w.findChild<T*>(QString::fromLatin1(name));
    if (!found) qFatal("no child %s", name);
    return found;
}

QStringList values(const std::vector<Value>& vs) {
    QStringList out;
    for (const Value& v : vs) out << QString::fromStdString(v.value);
    return out;
}

// Listed by falling count. This is the facet order that visibleValues must keep, both among the
// chosen values and among the rest.
const std::vector<Value> countries = {
    {"DE", QString::fromUtf8("🇩🇪 Germany"), 40},    {"FR", QString::fromUtf8("🇫🇷 France"), 30},
    {"AT", QString::fromUtf8("🇦🇹 Austria"), 20},    {"RE", QString::fromUtf8("🇷🇪 Réunion"), 10},
    {"AF", QString::fromUtf8("🇦🇫 Afghanistan"), 5},
};

QAbstractItemView* list(FacetPicker& picker) {
    return child<QAbstractItemView>(picker, "facetList");
}

// Clicks the picker's row of `value`, as the user would.
void clickRow(FacetPicker& picker, const std::string& value) {
    // The list shows visible() row for row, so the position found here is also the model row. It
    // stays -1 when the value is not on show.
    int row = -1;
    for (size_t i = 0; i < picker.visible().size(); ++i)
        if (picker.visible()[i].value == value) row = int(i);
    // QVERIFY2 returns from this helper only. The calling test runs on with the failure recorded,
    // so its next check may fail as well.
    QVERIFY2(row >= 0, value.c_str());
    QAbstractItemView* view = list(picker);
    // visualRect() answers in viewport coordinates, so the click goes to the viewport and not to
    // the view itself. Nothing scrolls here, so the row has to be in view already.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(row, 0)).center());
    QCoreApplication::processEvents();
}

}  // namespace

class FilterPanelTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Labels and number texts follow the default locale, so it is pinned to keep the expected
        // strings the same on every machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Animations::setEnabled(false);
        grabs::useFusion(grabs::lightPalette());
    }

    void visibleValuesPutTheChosenFirstThenWhatTheQueryFinds_data() {
        QTest::addColumn<QStringList>("selection");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("visible");
        const QStringList all = {"DE", "FR", "AT", "RE", "AF"};
        QTest::newRow("nothing") << QStringList() << "" << all;
        QTest::newRow("spaces list all") << QStringList() << "   " << all;
        QTest::newRow("tab and spaces") << QStringList() << "\t " << all;
        QTest::newRow("trimmed") << QStringList() << " FR " << QStringList({"FR"});
        // "an" occurs in Germany, France and Afghanistan but not in Austria or Réunion. The query
        // is in capitals, so the match must ignore case.
        QTest::newRow("label, any case") << QStringList() << "AN" << QStringList({"DE", "FR", "AF"});
        // The label Austria does not contain "at", so this row passes only if the country code is
        // searched along with the label.
        QTest::newRow("code") << QStringList() << "at" << QStringList({"AT"});
        QTest::newRow("without accents") << QStringList() << "reunion" << QStringList({"RE"});
        // The selection names AT before DE, yet DE comes first because the facet lists it first.
        // FR follows as the one match of "fr" that is not chosen.
        QTest::newRow("chosen stay on top in facet order")
            << QStringList({"AT", "DE"}) << "fr" << QStringList({"DE", "AT", "FR"});
        // ZZ is chosen but has no entry among the values, so there is no label or count to show
        // and the list stays as it was.
        QTest::newRow("chosen outside the values stay out") << QStringList({"ZZ"}) << "" << all;
        // The query hides only values that are not chosen. AF stays although "zz" matches nothing,
        // so a choice can still be taken back during a search.
        QTest::newRow("chosen shown when nothing matches")
            << QStringList({"AF"}) << "zz" << QStringList({"AF"});
    }
    void visibleValuesPutTheChosenFirstThenWhatTheQueryFinds() {
        QFETCH(QStringList, selection);
        QFETCH(QString, query);
        QFETCH(QStringList, visible);
        TextSet chosen;
        for (const QString& s : selection) chosen.insert(s.toStdString());
        QCOMPARE(values(FacetPicker::visibleValues(countries, chosen, query)), visible);
    }

    void pickerRowsShowLabelsAndCountsAndSearch() {
        FacetPicker picker(QStringLiteral("Country"));
        picker.setValues(countries);
        auto* query = child<QLineEdit>(picker, "facetQuery");
        // The placeholder is made from the title, with "Country" put in lower case inside the
        // sentence.
        QCOMPARE(query->placeholderText(), QString("Find country"));
        QAbstractItemModel* rows = list(picker)->model();
        QCOMPARE(rows->rowCount(), 5);
        QCOMPARE(rows->index(3, 0).data().toString(), QString::fromUtf8("🇷🇪 Réunion"));
        // This role carries the count as text, ready to be drawn, hence the comparison with a
        // string and not with the number 10.
        QCOMPARE(rows->index(3, 0).data(Qt::UserRole + 2).toString(), QString("10"));
        // Assistive technology reads the count drawn beside the label too.
        QCOMPARE(rows->index(3, 0).data(Qt::AccessibleTextRole).toString(),
                 QString::fromUtf8("🇷🇪 Réunion, 10"));
        QTest::keyClicks(query, "an");
        QCOMPARE(rows->rowCount(), 3);
        QCOMPARE(values(picker.visible()), QStringList({"DE", "FR", "AF"}));
        // Three rows are left of five, but the list keeps its fixed height, so the layout below it
        // does not jump while the user types.
        QCOMPARE(list(picker)->height(), FacetPicker::listHeight);
    }

    void checkingRowsEditsTheSelectionAndAnyClearsIt() {
        FacetPicker picker(QStringLiteral("Country"));
        picker.setValues(countries);
        picker.resize(360, 200);
        picker.show();
        // The rows are clicked at their on-screen positions, so the picker needs a size and a
        // finished layout before the first click.
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QSignalSpy edits(&picker, &FacetPicker::selectionEdited);
        // The owner feeds every edit back, as the panel does through the model.
        connect(&picker, &FacetPicker::selectionEdited, &picker,
                [&picker](const TextSet& s) { picker.setSelection(s); });
        auto* any = child<QPushButton>(picker, "facetAny");
        // isHidden() reports the button's own hide flag. It stays meaningful when a parent is not
        // shown, where isVisible() would be false in either case.
        QVERIFY(any->isHidden());
        clickRow(picker, "AT");
        QCOMPARE(edits.count(), 1);
        QVERIFY(picker.selection().count("AT"));
        QVERIFY(!any->isHidden());
        QCOMPARE(values(picker.visible()), QStringList({"AT", "DE", "FR", "RE", "AF"}));
        QCOMPARE(list(picker)->model()->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        // AF joins AT on top. AT keeps the first place because its position in the facet is
        // earlier, not because it was clicked earlier.
        clickRow(picker, "AF");
        QCOMPARE(values(picker.visible()), QStringList({"AT", "AF", "DE", "FR", "RE"}));
        // A click on a checked row takes the value out again, so this is the third edit and AF is
        // left as the only chosen row.
        clickRow(picker, "AT");
        QCOMPARE(edits.count(), 3);
        QCOMPARE(values(picker.visible()).first(), QString("AF"));
        QVERIFY(!picker.selection().count("AT"));
        // Clearing is one edit that carries the empty set. The owner feeds it back, and the button
        // hides once nothing is chosen.
        any->click();
        QCOMPARE(edits.count(), 4);
        QVERIFY(picker.selection().empty());
        QVERIFY(any->isHidden());
        // Showing a selection set elsewhere is no edit.
        picker.setSelection({"FR"});
        QCOMPARE(edits.count(), 4);
    }

    void facetValuesAreTheFirst120WithTheirLabels() {
        std::vector<FacetCount> facet;
        // Builds 130 entries with counts falling from 200 to 71. Only the first 120 may come back,
        // so L120 to L129 are dropped.
        for (int i = 0; i < 130; ++i) facet.push_back({"L" + std::to_string(i), 200 - i});
        facet[0] = {"swiss german", 500};
        const auto languages = FilterPanel::languageValues(facet);
        QCOMPARE(languages.size(), size_t(120));
        // Only the label gets capitals. The value stays "swiss german", since that is what goes
        // into the filter.
        QCOMPARE(languages[0].label, QString("Swiss German"));
        QCOMPARE(languages[0].value, std::string("swiss german"));
        QCOMPARE(languages[0].count, int64_t(500));
        // XX has no country name, so its code serves as the label. The flag is still formed from
        // the two letters.
        const auto countryRows = FilterPanel::countryValues({{"DE", 3}, {"XX", 1}});
        QCOMPARE(countryRows[0].label, QString::fromUtf8("🇩🇪 Germany"));
        QCOMPARE(countryRows[1].label, QString::fromUtf8("🇽🇽 XX"));
    }

    void controlsShowAFilterSetElsewhereWithoutWriting() {
        Rig rig;
        AppModel& m = rig.make();
        FilterPanel panel(m);
        // The spy starts after the panel is built and counts writes from then on. setFilter()
        // below accounts for one; a second would mean that a control wrote back while it was being
        // updated.
        QSignalSpy writes(&m, &AppModel::filterChanged);
        StationFilter f;
        f.countries = {"AT"};
        f.languages = {"german"};
        f.minBitrate = 128;
        f.maxBitrate = 100;  // no option of the menu
        f.codecs = {"FLAC", "AAC+"};
        f.httpsOnly = true;
        f.workingOnly = false;
        m.setFilter(f);
        QCOMPARE(writes.count(), 1);
        QVERIFY(panel.countryPicker().selection().count("AT"));
        QCOMPARE(values(panel.countryPicker().visible()).first(), QString("AT"));
        QVERIFY(panel.languagePicker().selection().count("german"));
        QCOMPARE(child<QComboBox>(panel, "minBitrateCombo")->currentText(), QString("128 kbps"));
        // A limit of 100 is not among the menu's own steps, yet it must be shown as it is and not
        // rounded to a neighbour. The other menu keeps its eight entries.
        QCOMPARE(child<QComboBox>(panel, "maxBitrateCombo")->currentText(), QString("100 kbps"));
        QCOMPARE(child<QComboBox>(panel, "minBitrateCombo")->count(), 8);
        for (const char* codec : {"MP3", "AAC", "AAC+", "OGG", "OPUS", "FLAC"}) {
            Chip* chip = child<Chip>(panel, qPrintable(QString("codecChip_") + codec));
            // Codecs are compared as whole names: AAC has to stay off although AAC+ is chosen.
            QCOMPARE(chip->isSelected(), QString(codec) == "FLAC" || QString(codec) == "AAC+");
            QVERIFY(!chip->isRemovable());
        }
        QVERIFY(!child<QCheckBox>(panel, "workingOnlySwitch")->isChecked());
        QVERIFY(child<QCheckBox>(panel, "httpsOnlySwitch")->isChecked());
        QVERIFY(!child<QCheckBox>(panel, "hlsOnlySwitch")->isChecked());
        QVERIFY(child<QPushButton>(panel, "panelClearFilters")->isEnabled());
        QCOMPARE(writes.count(), 1);
    }

    void eachControlWritesItsFieldOnce() {
        Rig rig;
        AppModel& m = rig.make();
        FilterPanel panel(m);
        panel.show();
        // Key presses and focus changes need an active window, so being exposed is not enough
        // here.
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        // Starts from a filter that already has a text and an upper limit. A control that rebuilt
        // the filter from scratch instead of changing its own field would lose them and fail the
        // comparison.
        StationFilter start;
        start.text = "jazz";
        start.maxBitrate = 256;
        m.setFilter(start);
        QSignalSpy writes(&m, &AppModel::filterChanged);
        struct Case {
            const char* name;
            std::function<void()> act;
            std::function<void(StationFilter&)> expected;
        };
        auto* minCombo = child<QComboBox>(panel, "minBitrateCombo");
        auto* maxCombo = child<QComboBox>(panel, "maxBitrateCombo");
        // The cases run in this order on one panel and build on each other. "Codec off" needs the
        // chip switched on before it, and "lowest back to any" needs the 32 set by the first case.
        const std::vector<Case> cases = {
            {"lowest bitrate",
             [&] {
                 // Taking the focus must not write anything; the single write expected for this
                 // case has to come from the key press.
                 minCombo->setFocus();
                 QTest::keyClick(minCombo, Qt::Key_Down);
             },
             [](StationFilter& f) { f.minBitrate = 32; }},
            {"lowest back to any", [&] { QTest::keyClick(minCombo, Qt::Key_Home); },
             [](StationFilter& f) { f.minBitrate.reset(); }},
            {"highest bitrate",
             [&] {
                 maxCombo->setFocus();
                 // The menu stands at 256 from the start filter, so one step down picks the next
                 // entry, 320.
                 QTest::keyClick(maxCombo, Qt::Key_Down);
             },
             [](StationFilter& f) { f.maxBitrate = 320; }},
            {"codec on", [&] { child<Chip>(panel, "codecChip_OPUS")->click(); },
             [](StationFilter& f) { f.codecs = {"OPUS"}; }},
            {"codec off", [&] { child<Chip>(panel, "codecChip_OPUS")->click(); },
             [](StationFilter& f) { f.codecs.clear(); }},
            {"working", [&] { child<QCheckBox>(panel, "workingOnlySwitch")->click(); },
             [](StationFilter& f) { f.workingOnly = false; }},
            {"https", [&] { child<QCheckBox>(panel, "httpsOnlySwitch")->click(); },
             [](StationFilter& f) { f.httpsOnly = true; }},
            {"hls", [&] { child<QCheckBox>(panel, "hlsOnlySwitch")->click(); },
             [](StationFilter& f) { f.hlsOnly = true; }},
            {"popular", [&] { child<QCheckBox>(panel, "popularNowSwitch")->click(); },
             [](StationFilter& f) { f.popularNow = true; }},
            {"country", [&] { clickRow(panel.countryPicker(), "DE"); },
             [](StationFilter& f) { f.countries = {"DE"}; }},
            {"language", [&] { clickRow(panel.languagePicker(), "english"); },
             [](StationFilter& f) { f.languages = {"english"}; }},
        };
        // Grows along with the cases, so each comparison covers the whole filter: the field just
        // written and everything set earlier.
        StationFilter expected = start;
        for (const Case& c : cases) {
            writes.clear();
            c.act();
            QVERIFY2(writes.count() == 1, c.name);
            c.expected(expected);
            QVERIFY2(m.filter() == expected, c.name);
        }
        // "Any" clears only its own picker's values.
        writes.clear();
        child<QPushButton>(panel.languagePicker(), "facetAny")->click();
        QCOMPARE(writes.count(), 1);
        expected.languages.clear();
        QVERIFY(m.filter() == expected);
        QVERIFY(child<QPushButton>(panel.languagePicker(), "facetAny")->isHidden());
        // The country picker still holds DE, so its own button has to stay.
        QVERIFY(!child<QPushButton>(panel.countryPicker(), "facetAny")->isHidden());
    }

    void clearFiltersKeepsTheTextAndIsOffWithoutCriteria() {
        Rig rig;
        AppModel& m = rig.make();
        FilterPanel panel(m);
        auto* clear = child<QPushButton>(panel, "panelClearFilters");
        StationFilter f;
        f.text = "jazz";
        m.setFilter(f);
        // The text belongs to the search field and does not count as a criterion, so there is
        // nothing to clear yet.
        QVERIFY(!clear->isEnabled());
        child<QCheckBox>(panel, "workingOnlySwitch")->click();
        QVERIFY(clear->isEnabled());
        // Reads the filter back so that the switch just clicked stays in it. Reusing the old copy
        // would undo that click.
        f = m.filter();
        f.countries = {"DE"};
        f.codecs = {"MP3"};
        f.minBitrate = 64;
        f.tags = {"rock"};
        f.anyTags = {"a", "b"};
        m.setFilter(f);
        m.setSort(StationSort::name);
        QSignalSpy writes(&m, &AppModel::filterChanged);
        // All criteria go in a single write. The result must equal a default filter plus the text,
        // so tags without a control in this test are cleared as well, while sort order and section
        // stay put.
        clear->click();
        QCOMPARE(writes.count(), 1);
        StationFilter expected;
        expected.text = "jazz";
        QVERIFY(m.filter() == expected);
        QCOMPARE(m.sort(), StationSort::name);
        QVERIFY(m.section() == Section::browse());
        QVERIFY(!clear->isEnabled());
    }

    void footerCountsTheResults() {
        Rig rig;
        AppModel& m = rig.make();
        FilterPanel panel(m);
        auto* count = child<QLabel>(panel, "panelCount");
        QCOMPARE(count->text(), QString("%1 stations").arg(m.results().size()));
        StationFilter f;
        f.text = "no such station";
        m.setFilter(f);
        QCOMPARE(count->text(), QString("0 stations"));
        f.text = "Rock One";
        m.setFilter(f);
        // Makes sure the catalog has exactly one match before the singular form is checked. Zero
        // takes the plural, as seen above.
        QCOMPARE(m.results().size(), size_t(1));
        QCOMPARE(count->text(), QString("1 station"));
    }

    // The slot shares its name with the grabs namespace. Lookup in front of :: skips functions, so
    // grabs::save still reaches the namespace from in here.
    void grabs() {
        for (const bool dark : {false, true}) {
            // The palette is set before the panel is built, and rig and panel are new for each
            // theme, so nothing carries over from the light round.
            grabs::useFusion(dark ? grabs::darkPalette() : grabs::lightPalette());
            const QString theme = dark ? "dark" : "light";
            Rig rig;
            AppModel& m = rig.make();
            StationFilter f;
            f.countries = {"AT"};
            f.codecs = {"MP3"};
            f.minBitrate = 128;
            f.httpsOnly = true;
            m.setFilter(f);
            FilterPanel panel(m);
            panel.show();
            QVERIFY(QTest::qWaitForWindowExposed(&panel));
            QVERIFY(grabs::save(panel, QString("filterpanel-%1.png").arg(theme)));
            QTest::keyClicks(child<QLineEdit>(panel.languagePicker(), "facetQuery"), "GER");
            QVERIFY(grabs::save(panel.languagePicker(), QString("facetpicker-search-%1.png").arg(theme)));
        }
        // The palette belongs to the application, so the light one is put back for whatever runs
        // next.
        grabs::useFusion(grabs::lightPalette());
    }
};

// The class is declared in a .cpp file, so the moc output has to be included below it for the
// meta-object code to be built.
QTEST_MAIN(FilterPanelTest)
#include "FilterPanel_test.moc"
