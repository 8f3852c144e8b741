/*
 * Builds the settings window over a test rig's model, in-memory settings store and recording
 * desktop, then drives it with clicks and tab switches and reads the outcome from widgets, model
 * and store. Changes are checked in both directions: a click must reach the model and the store,
 * and a model change must reach the widget without a second write. The rig's make() has to run
 * before a view is built on its model, and the rig has to outlive that view. Some tests also save
 * pictures of the window, and those that change the application's font or palette put it back at
 * their end.
 */
#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

#include "BuildConfig.h"
#include "app/DateText.h"
#include "app/WindowRegistry.h"
#include "app/interfaces/MusicSearch.h"
#include "app/views/settings/GeneralTab.h"
#include "app/views/settings/PrivacyTab.h"
#include "app/views/settings/SettingsView.h"
#include "app/views/settings/SettingsWindow.h"
#include "app/views/settings/ThemeSwatch.h"
#include "app/views/settings/ThemesTab.h"
#include "app/views/toolkit/AdaptiveGridLayout.h"
#include "app/views/toolkit/Animations.h"
#include "app/views/toolkit/BusyIndicator.h"
#include "applist/MoreAppsList.h"
#include "applist/MoreAppsListView.h"
#include "support/GrabSheet.h"
#include "support/ViewRig.h"

using namespace tolvane;
using testpeers::ViewRig;

namespace {

// The program's app list from its own copy of the feed, never from the network.
QWidget* offlineAppList(QWidget* parent) {
    // The bundled list function is the loader's source here, and the time comes from a callable
    // that reads the loader's own clock.
    moreapps::MoreAppsLoader loader{{},
                                    QString(),
                                    &moreapps::MoreAppsLoader::defaultBundled,
                                    [] { return moreapps::MoreAppsLoader::Clock::now(); },
                                    {}};
    // The loader is moved into the list, so it must not be used after this call.
    auto list = moreapps::MoreAppsList::create(
        moreapps::MoreAppsConfig(QStringLiteral("tolvane"), std::nullopt, true, std::nullopt, false),
        std::move(loader), false);
    // The parent is passed through so that the page can join the widget tree of the view that
    // calls this factory.
    return new moreapps::MoreAppsListView(list, parent);
}

// Dereferences rig.model, so rig.make() must have run first. Tests declare the rig before the
// view, and since locals are destroyed in reverse order the view goes away while its model and
// desktop still exist.
std::unique_ptr<SettingsView> makeView(ViewRig& rig) {
    return std::make_unique<SettingsView>(*rig.model, &rig.desktop, &offlineAppList);
}

// Reads the tag straight from the memory store by naming the base class in the call. A missing key
// and a value that holds something other than a string both give nullopt, so a comparison with a
// tag fails in either case.
std::optional<std::string> storedTab(const ViewRig& rig) {
    const auto value = rig.settings.MemorySettingsStore::value("settingsTab");
    if (!value) return std::nullopt;
    if (const std::string* text = std::get_if<std::string>(&*value)) return *text;
    return std::nullopt;
}

// Takes the parts as local wall-clock time and converts them to milliseconds since the epoch. Text
// formatted in local time then shows the same hour in whatever time zone the test runs.
Date localDate(int year, int month, int day, int hour, int minute) {
    const QDateTime local(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime);
    return Date(std::chrono::milliseconds(local.toMSecsSinceEpoch()));
}

// Asks the accessibility interface, not the widget, so it checks what a screen reader would be
// told. A widget without an interface counts as not selected.
bool accessibleSelected(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface && iface->state().selected;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, in one process. Application-wide
// state such as font, palette and locale therefore carries over from one test to the next unless
// it is put back.
class SettingsWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests. The locale is fixed because expected texts such as "Jun 4, 2024"
    // and "PM" depend on it, and animations are off so that widgets can be checked right after a
    // change.
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Animations::setEnabled(false);
        grabs::useFusion(grabs::lightPalette());
    }

    void theWindowHasFourTabsWithTheirSymbolsAtItsSize() {
        ViewRig rig;
        rig.make();
        auto view = makeView(rig);
        view->show();
        // Sizes are read after the window is exposed, when the layout has been applied.
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        // It opens at 580 × 480 and can be resized: its content sets the smallest size, nothing the
        // largest.
        QCOMPARE(view->size(), QSize(580, 480));
        // A minimum above zero shows that the content sets a limit, and one of at most 580 by 480
        // shows that the opening size does not already break it.
        QVERIFY(view->minimumWidth() > 0 && view->minimumWidth() <= 580);
        QVERIFY(view->minimumHeight() > 0 && view->minimumHeight() <= 480);
        // QWIDGETSIZE_MAX is Qt's default maximum, so equality means that no upper limit has been
        // set.
        QCOMPARE(view->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        QTabWidget& tabs = view->tabs();
        QCOMPARE(tabs.count(), 4);
        const QStringList texts{"General", "Themes", "Privacy", "More Apps"};
        const QStringList symbols{"gearshape", "paintpalette", "hand.raised", "square.grid.2x2"};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(tabs.tabText(i), texts[i]);
            // The symbol name is a property of the page, while the icon belongs to the tab, so the
            // two are checked separately.
            QCOMPARE(tabs.widget(i)->property("symbol").toString(), symbols[i]);
            QVERIFY(!tabs.tabIcon(i).isNull());
        }
        // The tags stand in tab order. Other tests rely on this when they use a tab index to look
        // up a tag for a picture's name.
        QCOMPARE(SettingsView::tags(), QStringList({"general", "themes", "privacy", "more"}));
        // The fourth page must be the widget made by the factory that was passed to the view.
        QVERIFY(qobject_cast<moreapps::MoreAppsListView*>(&view->moreAppsTab()));
    }

    // Each row stores one value, builds a fresh view and checks the tab it opens on. The match is
    // exact, so "Themes" gives index 0 where "themes" gives 1, and a stored bool also falls back
    // to 0.
    void theStoredTabIsShownAndAnUnknownOneGivesGeneral() {
        struct Case {
            const char* name;
            std::optional<SettingValue> stored;
            int index;
        };
        const Case cases[] = {
            {"nothing stored", std::nullopt, 0},
            {"general", SettingValue(std::string("general")), 0},
            {"themes", SettingValue(std::string("themes")), 1},
            {"privacy", SettingValue(std::string("privacy")), 2},
            {"more", SettingValue(std::string("more")), 3},
            {"unknown tag", SettingValue(std::string("advanced")), 0},
            {"tag in another case", SettingValue(std::string("Themes")), 0},
            {"not a text", SettingValue(true), 0},
        };
        for (const Case& c : cases) {
            ViewRig rig;
            rig.make();
            // Must come before the view is made, because the view picks its first tab from the
            // store. Writing through the base class leaves the write counter at 0, which the last
            // check of this loop depends on.
            if (c.stored) rig.settings.MemorySettingsStore::setValue("settingsTab", *c.stored);
            auto view = makeView(rig);
            QVERIFY2(view->tabs().currentIndex() == c.index, c.name);
            // Showing the stored tab is no switch: nothing is written.
            QVERIFY2(rig.settings.writes["settingsTab"] == 0, c.name);
        }
    }

    // Changes the tab once through the tab widget and once through its tab bar, since both ways
    // have to end in the same write.
    void aSwitchWritesTheTabAtOnceAndAWindowMadeAgainShowsIt() {
        ViewRig rig;
        rig.make();
        {
            // The inner scope destroys this view before the next one is made, so the tab can reach
            // the second view only through the rig's store.
            auto view = makeView(rig);
            view->tabs().setCurrentIndex(2);
            QCOMPARE(storedTab(rig), std::optional<std::string>("privacy"));
            view->tabs().tabBar()->setCurrentIndex(1);
            QCOMPARE(storedTab(rig), std::optional<std::string>("themes"));
            // The window title follows the current tab too.
            QCOMPARE(view->windowTitle(), QStringLiteral("Themes"));
        }
        auto again = makeView(rig);
        QCOMPARE(again->currentTag(), QStringLiteral("themes"));
    }

    // Follows the order a caller uses: the model stores the wanted tab first, then the registry
    // opens the window, which reads that tab. Reversing the two steps would show the tab stored
    // earlier.
    void theWindowIsOpenedOnceAndBroughtForwardOnTheStoredTab() {
        ViewRig rig;
        AppModel& m = rig.make();
        WindowRegistry windows;
        SettingsWindow window(m, &rig.desktop, &offlineAppList);
        // The registry keeps a callback that refers to the window object, so that object must be
        // alive whenever settings are opened.
        windows.add(WindowRegistry::settings, [&] { window.open(); });
        // The view is made on the first open; until then the pointer is null.
        QVERIFY(!window.view());

        m.openSettings("privacy");
        QVERIFY(windows.open(WindowRegistry::settings));
        SettingsView* first = window.view();
        QVERIFY(first);
        QVERIFY(first->isVisible());
        QVERIFY(first->isWindow());
        QCOMPARE(first->currentTag(), QStringLiteral("privacy"));

        // Open already: the same window, now on the tab the caller stored.
        const int writes = rig.settings.writes["settingsTab"];
        m.openSettings("themes");
        QVERIFY(windows.open(WindowRegistry::settings));
        // Pointer equality proves that the second open reused the view and did not build another
        // one.
        QCOMPARE(window.view(), first);
        QCOMPARE(first->currentTag(), QStringLiteral("themes"));
        // Only the caller wrote the tag; showing it is no switch.
        QCOMPARE(rig.settings.writes["settingsTab"], writes + 1);

        // Closed, it is only hidden and comes back on the tab last shown.
        first->tabs().setCurrentIndex(0);
        // Index 0 was selected just before, which stored "general". The same pointer after
        // reopening shows that closing does not delete the view.
        first->close();
        QVERIFY(!first->isVisible());
        QVERIFY(windows.open(WindowRegistry::settings));
        QCOMPARE(window.view(), first);
        QVERIFY(first->isVisible());
        QCOMPARE(first->currentTag(), QStringLiteral("general"));
    }

    // Runs one scenario for three settings by means of member pointers: which checkbox to click,
    // how to read and set the value in the model, and the key it is stored under. A new switch of
    // this sort can be covered by adding a row.
    void eachSwitchWritesTheModelAndFollowsAChangeMadeElsewhere() {
        struct Case {
            const char* name;
            QCheckBox* (GeneralTab::*box)() const;
            bool (AppModel::*get)() const;
            void (AppModel::*set)(bool);
            const char* key;
        };
        const Case cases[] = {
            {"mini player", &GeneralTab::menuBarSwitch, &AppModel::showMenuBarIcon,
             &AppModel::setShowMenuBarIcon, "menuBarIcon"},
            {"hide explicit", &GeneralTab::explicitSwitch, &AppModel::hideExplicit,
             &AppModel::setHideExplicit, "hideExplicitStations"},
            {"music matching", &GeneralTab::matchingSwitch, &AppModel::appleMusicMatching,
             &AppModel::setAppleMusicMatching, "appleMusicMatching"},
        };
        for (const Case& c : cases) {
            ViewRig rig;
            AppModel& m = rig.make(true);
            auto view = makeView(rig);
            view->show();
            QCheckBox* box = (view->generalTab().*c.box)();
            // The starting value is taken from the model, so the test holds whether a setting is
            // on or off by default. Clicking must give the opposite value.
            const bool before = (m.*c.get)();
            QVERIFY2(box->isChecked() == before, c.name);

            box->click();
            // The click has to arrive in two places, the model's getter and the store, and the
            // stored value has to be a bool.
            QVERIFY2((m.*c.get)() == !before, c.name);
            const auto stored = rig.settings.MemorySettingsStore::value(c.key);
            QVERIFY2(stored && std::get_if<bool>(&*stored) && *std::get_if<bool>(&*stored) == !before,
                     c.name);

            // The tray's removal or the menu changes the setting; the switch follows without writing.
            const int writes = rig.settings.writes[c.key];
            (m.*c.set)(before);
            // The setter accounts for one write. A count of two would mean that the checkbox, on
            // being updated, wrote the value back to the model as if the user had clicked it.
            QVERIFY2(box->isChecked() == before, c.name);
            QVERIFY2(rig.settings.writes[c.key] == writes + 1, c.name);
        }
    }

    // The hint is the accessible description and stays apart from the name, so assistive
    // technology can tell the label from the explanation.
    void theExplicitSwitchCarriesItsHint() {
        ViewRig rig;
        rig.make();
        auto view = makeView(rig);
        QCheckBox* box = view->generalTab().explicitSwitch();
        QCOMPARE(box->accessibleName(), QStringLiteral("Hide explicit stations"));
        QCOMPARE(box->accessibleDescription(),
                 QStringLiteral("Leaves out stations whose name or tags mark them as adult or explicit."));
    }

    void theUpdatedTextFollowsTheCatalogsSource() {
        // 15:41 local time should read as 3:41 PM in the US English locale set in initTestCase.
        const Date fetched = localDate(2024, 6, 4, 15, 41);
        const QString directory = GeneralTab::updateText(
            Catalog({testpeers::station("a", "A")}, fetched, Catalog::Source::directory));
        // The date, the time and the PM mark are checked separately, which leaves open what stands
        // between them, such as the kind of space.
        QVERIFY2(directory.startsWith(QStringLiteral("Jun 4, 2024")), qPrintable(directory));
        QVERIFY2(directory.contains(QStringLiteral("3:41")), qPrintable(directory));
        QVERIFY2(directory.endsWith(QStringLiteral("PM")), qPrintable(directory));
        // The same date is passed, yet for a snapshot the source decides and the date does not
        // appear.
        QCOMPARE(GeneralTab::updateText(Catalog({}, fetched, Catalog::Source::snapshot)),
                 QStringLiteral("Not yet (using the list that came with the app)"));
        QCOMPARE(DateText::abbreviatedDate(fetched), QStringLiteral("Jun 4, 2024"));
    }

    // The view is built once and the catalog is then replaced under it, so the labels have to
    // follow the model's changes.
    void theStationRowsFollowTheCatalog() {
        ViewRig rig;
        AppModel& m = rig.make();
        auto view = makeView(rig);
        GeneralTab& tab = view->generalTab();
        QCOMPARE(tab.stationCount()->text(), QStringLiteral("12"));
        QCOMPARE(tab.updated()->text(), GeneralTab::updateText(m.catalog()));
        // Makes sure the first text is not already the snapshot sentence; otherwise the last check
        // would pass without any change having happened.
        QVERIFY(tab.updated()->text() != GeneralTab::updateText(Catalog({}, {}, Catalog::Source::snapshot)));

        // Explicit and hidden stations count too.
        std::vector<Station> stations{testpeers::station("x", "X", true), testpeers::station("y", "Y"),
                                      testpeers::station("z", "Z")};
        m.setCatalog(Catalog(stations, rig.clock.now(), Catalog::Source::snapshot));
        // Three stations, one explicit and one hidden, must still count as 3, so the row shows the
        // size of the catalog and not the number of stations listed.
        m.hideStation(stations[1]);
        QCOMPARE(tab.stationCount()->text(), QStringLiteral("3"));
        QCOMPARE(tab.updated()->text(), QStringLiteral("Not yet (using the list that came with the app)"));
    }

    void theStationRowsReadTheirValuesToAssistiveTechnology() {
        ViewRig rig;
        AppModel& m = rig.make();
        m.setCatalog(Catalog({testpeers::station("a", "A"), testpeers::station("b", "B")}, rig.clock.now(),
                             Catalog::Source::snapshot));
        auto view = makeView(rig);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        // Each label reads what it shows: the title, then the value, never the title twice.
        const auto name = [](QWidget* w) {
            // The interface is used without a null check, so this helper is meant for widgets that
            // have one, as labels do.
            return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
        };
        GeneralTab& tab = view->generalTab();
        QCOMPARE(name(tab.stationCount()), QStringLiteral("2"));
        QCOMPARE(name(tab.updated()), QStringLiteral("Not yet (using the list that came with the app)"));
        QStringList shown;
        // Collects the accessible names of the visible labels at any depth. If a value label also
        // carried its title as its name, "Stations" or "Updated" would be counted twice.
        for (QLabel* label : tab.findChildren<QLabel*>())
            if (label->isVisible()) shown << name(label);
        QCOMPARE(shown.count(QStringLiteral("Stations")), 1);
        QCOMPARE(shown.count(QStringLiteral("Updated")), 1);
    }

    // Shrinks the window to its minimum under a 14-point font, in both palettes, and checks that
    // the first two tabs still fit. The font is application-wide, so the old one is kept and set
    // again at the end.
    void aLargeFontWidensTheWindowRatherThanCuttingIt() {
        const QFont saved = QApplication::font();
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
        for (const bool dark : {false, true}) {
            grabs::useFusion(dark ? grabs::darkPalette() : grabs::lightPalette());
            ViewRig rig;
            AppModel& m = rig.make();
            // A snapshot catalog makes the updated row show its long sentence, which needs more
            // room than a date.
            m.setCatalog(Catalog(m.catalog().stations, rig.clock.now(), Catalog::Source::snapshot));
            auto view = makeView(rig);
            view->show();
            QVERIFY(QTest::qWaitForWindowExposed(view.get()));
            QCOMPARE(view->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
            view->resize(view->minimumSize());
            // A sensible smallest size: wider for the larger font, tall enough to read a tab.
            QVERIFY(view->size().width() < 900);
            // The height is measured in text lines, at least 20 of them, so the limit grows with
            // the font.
            QVERIFY(view->size().height() >= 20 * view->fontMetrics().lineSpacing());
            for (int tab = 0; tab < 2; ++tab) {
                view->tabs().setCurrentIndex(tab);
                QWidget* page = view->tabs().currentWidget();
                QTRY_VERIFY(page->isVisible());
                // Lets pending layout work finish before any geometry is read.
                QCoreApplication::processEvents();
                // Nothing runs past the right edge of the page's scroll area, nor into its neighbour.
                auto* scroll = page->findChild<QScrollArea*>();
                QVERIFY(scroll);
                const int right = scroll->viewport()->width();
                for (QWidget* w : scroll->widget()->findChildren<QWidget*>()) {
                    // Hidden widgets need not have an up-to-date geometry, and scroll bars are not
                    // page content, so both are left out.
                    if (!w->isVisible() || qobject_cast<QScrollBar*>(w)) continue;
                    // Positions are mapped into the viewport, so nested widgets can be compared
                    // with one edge. QRect::right() is x + width - 1: in a viewport 500 wide, a
                    // widget filling it ends at 499 and passes, while one pixel more gives 500 and
                    // fails.
                    const QRect r(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
                    QVERIFY2(r.right() < right,
                             qPrintable(QStringLiteral("%1 %2 ends at %3 of %4")
                                            .arg(w->metaObject()->className(), w->objectName())
                                            .arg(r.right())
                                            .arg(right)));
                    // A label that does not wrap would have its text cut if it were narrower than
                    // its size hint. Wrapping labels may be narrower because they add lines.
                    if (auto* label = qobject_cast<QLabel*>(w); label && !label->wordWrap())
                        QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
                }
                QVERIFY(grabs::save(*view, QStringLiteral("settings-14pt-minimum-%1-%2.png")
                                               .arg(SettingsView::tags()[tab], dark ? "dark" : "light")));
                // Scrolls to the end so that the second picture shows the part of the page below
                // the first one.
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                QVERIFY(grabs::save(*view, QStringLiteral("settings-14pt-minimum-%1-end-%2.png")
                                               .arg(SettingsView::tags()[tab], dark ? "dark" : "light")));
            }
            QLabel* updated = view->generalTab().updated();
            // Looks at the value label's direct siblings to find its title, and requires the title
            // to end before the value begins, so the two cannot overlap in the row.
            for (QLabel* label : updated->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
                if (label != updated && label->text() == QStringLiteral("Updated"))
                    QVERIFY(label->geometry().right() < updated->geometry().left());
        }
        QApplication::setFont(saved);
        grabs::useFusion(grabs::lightPalette());
    }

    // Covers a refresh that fails and then a second rig on which the button starts out disabled.
    // After the failure the button and spinner must be back in their first state and the updated
    // text unchanged.
    void updateNowIsDisabledWhileRefreshingOrOffline() {
        ViewRig rig;
        AppModel& m = rig.make();
        auto view = makeView(rig);
        view->show();
        GeneralTab& tab = view->generalTab();
        QVERIFY(tab.updateButton()->isEnabled());
        QVERIFY(tab.spinner()->isHidden());
        const QString updated = tab.updated()->text();

        // The directory cannot be reached here: the refresh runs, then fails.
        tab.updateButton()->click();
        // Checked without waiting: the click itself has to put the model into its refreshing
        // state, before any reply can arrive.
        QVERIFY(m.refreshing());
        QVERIFY(!tab.updateButton()->isEnabled());
        QVERIFY(tab.spinner()->isVisible());
        // The failure arrives later through the event loop, so this polls for up to 20 seconds and
        // goes on as soon as the refresh has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!m.refreshing(), 20000);
        QVERIFY(tab.updateButton()->isEnabled());
        QVERIFY(tab.spinner()->isHidden());
        QCOMPARE(tab.updated()->text(), updated);
        // The failure must leave a notice in the model.
        QVERIFY(m.notice().has_value());

        ViewRig offlineRig;
        AppModel& offline = offlineRig.ModelRig::make(false, std::nullopt, true);
        auto offlineView = makeView(offlineRig);
        QVERIFY(!offlineView->generalTab().updateButton()->isEnabled());
        QVERIFY(offlineView->generalTab().spinner()->isHidden());
        // Qt ignores click() on a disabled button, so no refresh may start.
        offlineView->generalTab().updateButton()->click();
        QVERIFY(!offline.refreshing());
    }

    void theHiddenStationsButtonShowsOnlyWithHiddenStations() {
        ViewRig rig;
        AppModel& m = rig.make();
        auto view = makeView(rig);
        QPushButton* button = view->generalTab().hiddenButton();
        // isHidden() reports the button's own hidden flag and so works although the window is
        // never shown; isVisible() would be false in either case.
        QVERIFY(button->isHidden());

        m.hideStation(m.catalog().stations[0]);
        QVERIFY(!button->isHidden());
        QCOMPARE(button->text(), QStringLiteral("Show Hidden Stations (1)"));
        m.hideStation(m.catalog().stations[1]);
        QCOMPARE(button->text(), QStringLiteral("Show Hidden Stations (2)"));
        QCOMPARE(button->accessibleName(), button->text());

        const int activations = rig.desktop.activations;
        // The number of top-level widgets is taken before the click to show that the hidden
        // stations appear as a section of the main window, not in a window of their own.
        const int windows = QApplication::topLevelWidgets().size();
        button->click();
        QCOMPARE(m.section(), Section::hidden());
        QCOMPARE(rig.desktop.activations, activations + 1);
        QCOMPARE(QApplication::topLevelWidgets().size(), windows);

        // Emptying the hidden list in the model must hide the button again without any action in
        // the view.
        m.editLibrary([](Library& library) { library.hidden.clear(); });
        QVERIFY(button->isHidden());
    }

    // The swatches are addressed by position: 0 is Classic, 3 is Ocean and 5 is Cassette. The
    // title check comes first because the later indexes depend on that order.
    void choosingASwatchSetsTheThemeAndTheMarkFollowsTheModel() {
        ViewRig rig;
        AppModel& m = rig.make();
        auto view = makeView(rig);
        const QList<ThemeSwatch*>& swatches = view->themesTab().swatches();
        QStringList titles;
        for (ThemeSwatch* s : swatches) titles << s->accessibleName();
        QCOMPARE(titles, QStringList({"Classic", "Midnight", "Sunset", "Ocean", "Forest", "Cassette"}));

        // Classic is current: its border takes the platform's accent colour.
        QCOMPARE(m.theme(), Theme(Theme::system));
        QVERIFY(swatches[0]->isCurrent());
        QCOMPARE(swatches[0]->borderColor(), QApplication::palette().color(QPalette::Highlight));
        // A swatch that is not current has a fully transparent border, so its alpha is 0.
        QCOMPARE(swatches[1]->borderColor().alpha(), 0);

        swatches[5]->click();
        QCOMPARE(m.theme(), Theme(Theme::tape));
        // The store holds the theme's raw value, "tape", and not the title "Cassette" shown to the
        // user. Changing the raw value would lose stored choices.
        QCOMPARE(rig.settings.MemorySettingsStore::value("theme"),
                 std::optional<SettingValue>(std::string("tape")));
        // The mark has to move in both forms, the painted one and the selected state given to
        // assistive technology.
        QVERIFY(swatches[5]->isCurrent() && accessibleSelected(swatches[5]));
        QVERIFY(!swatches[0]->isCurrent() && !accessibleSelected(swatches[0]));
        QCOMPARE(swatches[5]->borderColor(), Theme(Theme::tape).accent());

        // Clicking the current theme again changes nothing.
        swatches[5]->click();
        // A second click must not toggle the swatch off, as it would with an ordinary checkable
        // button.
        QCOMPARE(m.theme(), Theme(Theme::tape));
        QVERIFY(swatches[5]->isCurrent());

        // A theme set elsewhere moves the mark.
        m.setTheme(Theme::ocean);
        // Walks through the whole list, which also proves that the mark left Cassette and that no
        // two swatches carry it.
        for (int i = 0; i < swatches.size(); ++i) {
            QCOMPARE(swatches[i]->isCurrent(), i == 3);
            QCOMPARE(accessibleSelected(swatches[i]), i == 3);
        }
    }

    void theGridHasAsManyColumnsAsFit() {
        struct Case {
            int width;
            int columns;
        };
        // Three columns need 474, four 636.
        const Case cases[] = {{540, 3}, {474, 3}, {473, 2}, {636, 4}, {635, 3}, {150, 1}, {100, 1}, {0, 1}};
        // With cells of at least 150 and gaps of 12, n columns take 150n + 12(n - 1): 3 need 450 +
        // 24 = 474 and 4 need 600 + 36 = 636. One pixel less drops a column, and the result never
        // falls below 1, even at width 0.
        for (const Case& c : cases) QCOMPARE(AdaptiveGridLayout::columnCount(c.width, 150, 12), c.columns);

        ViewRig rig;
        rig.make();
        auto view = makeView(rig);
        view->tabs().setCurrentIndex(1);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        ThemesTab& tab = view->themesTab();
        // At the opening size the page has room for three columns, so the six swatches fill two
        // rows.
        QCOMPARE(tab.grid().columns(), 3);
        const QList<ThemeSwatch*>& s = tab.swatches();
        // Two rows of three, cells widened equally.
        QCOMPARE(s[0]->y(), s[2]->y());
        QCOMPARE(s[3]->y(), s[5]->y());
        QVERIFY(s[3]->y() >= s[0]->geometry().bottom() + 12);
        QCOMPARE(s[0]->width(), s[1]->width());
        QVERIFY(s[0]->width() >= 150);
        // right() is the last pixel inside the cell, hence the extra 1. A cell covering 0 to 179
        // with its neighbour at 192 gives 192 - 179 - 1 = 12.
        QCOMPARE(s[1]->x() - s[0]->geometry().right() - 1, 12);
        // Spare width goes to the cells, but their height stays at the size hint.
        QCOMPARE(s[0]->height(), s[0]->sizeHint().height());
    }

    void thePrivacyTabNamesTheSitesAndLinksToTheDirectory() {
        ViewRig rig;
        rig.make();
        auto view = makeView(rig);
        PrivacyTab& tab = view->privacyTab();
        const QString maker = QString::fromUtf8(build::makerSiteName);
        const QString directory = QString::fromUtf8(build::directoryWebsiteHost);
        // An empty constant would let the text checks below pass without any site being named, so
        // both must have content.
        QVERIFY(!maker.isEmpty() && !directory.isEmpty());
        QVERIFY(
            PrivacyTab::connectionText().startsWith(QStringLiteral("Tolvane connects to the Radio Browser")));
        QVERIFY(PrivacyTab::connectionText().contains(QStringLiteral(" and to ") + maker +
                                                      QStringLiteral(" for updates, ")));
        auto* owner = tab.findChild<QLabel*>(QStringLiteral("ownerText"));
        QVERIFY(owner && owner->text().endsWith(QStringLiteral("edit your entry at ") + directory + u'.'));
        QCOMPARE(tab.directoryLink()->text(), QStringLiteral("Station data: ") + directory);

        // The recording desktop keeps the address in its opened list, where the test can compare
        // it with directoryWebsiteURL().
        tab.directoryLink()->click();
        QCOMPARE(rig.desktop.opened.size(), std::size_t(1));
        QCOMPARE(rig.desktop.opened[0], directoryWebsiteURL());
        QCOMPARE(directoryWebsiteURL().host(), directory);
        QCOMPARE(directoryWebsiteURL().scheme(), QStringLiteral("https"));
    }

    // Saves the four tabs, the refreshing state and the themes page under each theme, in light and
    // dark. Inside this slot, grabs:: still means the namespace, because a name before :: is
    // looked up among namespaces and types, not functions.
    void grabs() {
        for (const bool dark : {false, true}) {
            grabs::useFusion(dark ? grabs::darkPalette() : grabs::lightPalette());
            const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
            ViewRig rig;
            AppModel& m = rig.make();
            // One hidden station makes the hidden stations button appear in the pictures.
            m.hideStation(m.catalog().stations[0]);
            auto view = makeView(rig);
            view->show();
            QVERIFY(QTest::qWaitForWindowExposed(view.get()));
            for (int i = 0; i < 4; ++i) {
                view->tabs().setCurrentIndex(i);
                QCoreApplication::processEvents();
                QVERIFY(grabs::save(*view, QStringLiteral("settings-") + SettingsView::tags()[i] + suffix));
            }
            view->tabs().setCurrentIndex(0);
            // Sets the flag directly, so the busy state can be pictured without starting a refresh
            // or waiting for one to end.
            m.setRefreshing(true);
            QVERIFY(grabs::save(*view, QStringLiteral("settings-general-refreshing") + suffix));
            m.setRefreshing(false);
            view->tabs().setCurrentIndex(1);
            QCoreApplication::processEvents();
            for (const Theme theme : Theme::all()) {
                m.setTheme(theme);
                QVERIFY(grabs::save(*view, QStringLiteral("settings-themes-") + theme.rawValue() + suffix));
            }
        }
        grabs::useFusion(grabs::lightPalette());
    }
};

// Supplies main() with an application object. The moc output is included after it because a
// Q_OBJECT class defined in a .cpp file needs its generated code in the same file.
QTEST_MAIN(SettingsWindowTest)
#include "SettingsWindow_test.moc"
