/*
 * Tests the discovery page from its sizing rules up to whole screens. The static helpers for font
 * size, columns and country titles are checked with plain numbers; then screens are built on a
 * test model to see that its boards, tags and countries appear, follow later changes and lead
 * clicks back into the model's section and filter. The last tests save images of an empty and a
 * full catalogue. Animations, locale and palette are set once at the start, since texts and
 * pictures depend on them.
 */
#include <QtTest>

#include "app/views/discover/BoardCard.h"
#include "app/views/discover/DiscoverScreen.h"
#include "app/views/discover/GenreButton.h"
#include "app/views/toolkit/AdaptiveGridLayout.h"
#include "app/views/toolkit/Animations.h"
#include "app/views/toolkit/Chip.h"
#include "app/views/toolkit/Countries.h"
#include "app/views/toolkit/QueryTitles.h"
#include "support/GrabSheet.h"
#include "support/ViewRig.h"

using namespace tolvane;
using testpeers::ViewRig;

namespace {

// Collects the direct children of one type that are not hidden. isHidden() is used because
// isVisible() would be false for everything while the screen itself has not been shown, as in
// several tests here.
template <class T>
QList<T*> shown(QWidget& host) {
    QList<T*> out;
    for (T* w : host.findChildren<T*>(Qt::FindDirectChildrenOnly))
        if (!w->isHidden()) out << w;
    return out;
}

// Makes two-letter codes in order, AA, AB and so on, with counts falling from 1000. Entry 29 is BD
// with 971. An entry does not depend on n, so lists of different length agree where they overlap;
// n may be at most 676 before the letters run out.
AppModel::Facets countries(int n) {
    AppModel::Facets facet;
    for (int i = 0; i < n; ++i) {
        const char code[3] = {char('A' + i / 26), char('A' + i % 26), 0};
        facet.push_back({code, int64_t(1000 - i)});
    }
    return facet;
}

}  // namespace

class DiscoverScreenTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // With animations off, sizes and positions can be checked without waiting for a transition
        // to end.
        Animations::setEnabled(false);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        grabs::useFusion(grabs::lightPalette());
    }

    // The rows follow 12 points plus one for every 40 stations, up to 18: 100 stations give 12 +
    // 2.5 = 14.5, and 239 give 17.975, just below the limit reached at 240.
    void genreFontGrowsWithCountUpToSixPoints_data() {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<qreal>("size");
        QTest::newRow("0") << qint64(0) << 12.0;
        QTest::newRow("20") << qint64(20) << 12.5;
        QTest::newRow("80") << qint64(80) << 14.0;
        QTest::newRow("100") << qint64(100) << 14.5;
        QTest::newRow("239") << qint64(239) << 17.975;
        QTest::newRow("240") << qint64(240) << 18.0;
        QTest::newRow("400") << qint64(400) << 18.0;
    }
    void genreFontGrowsWithCountUpToSixPoints() {
        QFETCH(qint64, count);
        QFETCH(qreal, size);
        QCOMPARE(GenreButton::fontSize(count), size);
    }

    // A column needs 210 points and a gap of 14, and the last one needs no gap, so the count is
    // (width + 14) / 224 rounded down, but at least 1. For 1010 that is 1024 / 224, so 4, and
    // (1010 - 3 * 14) / 4 = 242 points each.
    void gridFitsColumnsOfAtLeastTheMinimum_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("columnWidth");
        // The default window leaves 1010 points, the smallest 710, after the sidebar and padding.
        QTest::newRow("default window") << 1010 << 4 << 242;
        QTest::newRow("smallest window") << 710 << 3 << 227;
        QTest::newRow("exactly three") << 3 * 210 + 2 * 14 << 3 << 210;
        // One point less loses a column: two columns would be 321 wide, which the maximum cuts to
        // 320.
        QTest::newRow("just short of three") << 3 * 210 + 2 * 14 - 1 << 2 << 320;
        QTest::newRow("two") << 434 << 2 << 210;
        QTest::newRow("one, capped") << 433 << 1 << 320;
        // Narrower than the minimum still gives one column, which then takes the width there is.
        QTest::newRow("one, narrow") << 150 << 1 << 150;
    }
    void gridFitsColumnsOfAtLeastTheMinimum() {
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(int, columnWidth);
        const int n =
            AdaptiveGridLayout::columnCount(width, DiscoverScreen::cardMinWidth, DiscoverScreen::cardSpacing);
        QCOMPARE(n, columns);
        QCOMPARE(AdaptiveGridLayout::columnWidth(width, n, DiscoverScreen::cardMaxWidth,
                                                 DiscoverScreen::cardSpacing),
                 columnWidth);
    }

    void countryTitlesAndTheFirstThirty() {
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        // The count is written without a thousands separator even in a locale that has one.
        QCOMPARE(DiscoverScreen::countryTitle({"DE", 1234}, us),
                 flagEmoji(QStringLiteral("DE")) + QStringLiteral(" Germany · 1234"));
        // A code without a known country name stands for itself.
        QCOMPARE(DiscoverScreen::countryTitle({"XQ", 3}, us),
                 flagEmoji(QStringLiteral("XQ")) + QStringLiteral(" XQ · 3"));
        const auto facet = countries(45);
        const auto first = DiscoverScreen::shownCountries(facet);
        QCOMPARE(first.size(), size_t(30));
        // The cut keeps the model's order and takes the front of the list; shorter lists come
        // through whole.
        QVERIFY(std::equal(first.begin(), first.end(), facet.begin()));
        QCOMPARE(DiscoverScreen::shownCountries(countries(4)).size(), size_t(4));
    }

    void showsTheModelsBoardsTagsAndCountries() {
        ViewRig rig;
        AppModel& m = rig.make();
        m.setBoardCounts({{"focus", 120}, {"energy", 1}});
        m.setTopTags({{"rock", 400}, {"jazz", 20}});
        m.setCountryFacet(countries(45));
        DiscoverScreen screen(m);

        QCOMPARE(screen.cards().size(), size_t(10));
        const auto boards = moodBoards();
        // The cards must keep the order of moodBoards(), because the checks below address them by
        // index.
        for (size_t i = 0; i < boards.size(); ++i) QCOMPARE(screen.cards()[i]->board().id, boards[i].id);
        QCOMPARE(screen.cards()[0]->accessibleName(),
                 QStringLiteral("Focus: Ambient, lo-fi and calm instrumentals, 120 stations"));
        // A count of one takes the singular form.
        QCOMPARE(screen.cards()[2]->accessibleName(),
                 QStringLiteral("Energy: Dance, house and techno, 1 station"));
        QCOMPARE(screen.cards()[1]->count(), int64_t(0));  // missing from the counts
        QVERIFY(screen.cards()[1]->accessibleName().endsWith(QStringLiteral("0 stations")));

        const auto genres = shown<GenreButton>(screen.genres());
        QCOMPARE(genres.size(), 2);
        QCOMPARE(genres[0]->tag(), QStringLiteral("rock"));
        QCOMPARE(genres[0]->accessibleName(), QStringLiteral("rock, 400 stations"));
        // By the size rule, 400 stations give 18 points and 20 give 12.5.
        QVERIFY(genres[0]->font().pointSizeF() > genres[1]->font().pointSizeF());

        const auto chips = shown<Chip>(screen.countries());
        QCOMPARE(chips.size(), 30);
        // The expected titles come from shorter lists, which works because entry i is the same in
        // each of them.
        QCOMPARE(chips[0]->title(), DiscoverScreen::countryTitle(countries(1)[0]));
        QCOMPARE(chips[29]->title(), DiscoverScreen::countryTitle(countries(30)[29]));

        // The model's changes show at once.
        m.setBoardCounts({{"latenight", 7}});
        // New counts replace the old ones as a whole: the first board had 120 and is absent now,
        // so it falls back to 0.
        QCOMPARE(screen.cards()[0]->count(), int64_t(0));
        QCOMPARE(screen.cards()[1]->count(), int64_t(7));
        m.setTopTags({});
        m.setCountryFacet(countries(2));
        QCOMPARE(shown<GenreButton>(screen.genres()).size(), 0);
        QCOMPARE(shown<Chip>(screen.countries()).size(), 2);
    }

    void cardsFillAsManyColumnsAsFit() {
        ViewRig rig;
        AppModel& m = rig.make();
        DiscoverScreen screen(m);
        for (const auto& [width, columns] : {std::pair{1050, 4}, std::pair{750, 3}, std::pair{400, 1}}) {
            screen.resize(width, 600);
            screen.show();
            QVERIFY(QTest::qWaitForWindowExposed(&screen));
            // Lets pending layout work finish, so that the card positions read below belong to the
            // new width.
            QCoreApplication::processEvents();
            const auto& cards = screen.cards();
            // Cards with the same top edge as the first one form the first row, so counting them
            // gives the number of columns.
            int perRow = 0;
            while (perRow < int(cards.size()) && cards[perRow]->y() == cards[0]->y()) ++perRow;
            QCOMPARE(perRow, columns);
            QVERIFY(cards[0]->width() <= DiscoverScreen::cardMaxWidth);
            QVERIFY(cards[0]->height() >= BoardCard::minimumHeight);
        }
    }

    void clicksHandOverToTheModel() {
        ViewRig rig;
        AppModel& m = rig.make();
        m.setTopTags({{"jazz", 20}});
        m.setCountryFacet(countries(3));
        {
            DiscoverScreen screen(m);
            // "latenight" has no count and still opens its list.
            QTest::mouseClick(screen.cards()[1], Qt::LeftButton, Qt::NoModifier,
                              screen.cards()[1]->rect().center());
            // The card passes the id of its board to the model, which changes section.
            QCOMPARE(m.section(), Section::moodBoard("latenight"));
        }
        // Back to the start before the next click; without it the section check could pass on the
        // state left by the previous one.
        m.selectSection(Section::discover());
        {
            DiscoverScreen screen(m);
            GenreButton* jazz = shown<GenreButton>(screen.genres()).first();
            QTest::mouseClick(jazz, Qt::LeftButton, Qt::NoModifier, jazz->rect().center());
            // A genre opens the browse section with that tag as its filter, sorted by popularity.
            QCOMPARE(m.section(), Section::browse());
            QCOMPARE(m.filter().tags, TextSet({"jazz"}));
            QCOMPARE(m.sort(), StationSort::popularity);
        }
        m.selectSection(Section::discover());
        {
            DiscoverScreen screen(m);
            // The second chip, so code AB: this shows that a chip passes on its own country and
            // not simply the first.
            Chip* chip = shown<Chip>(screen.countries())[1];
            QTest::mouseClick(chip, Qt::LeftButton, Qt::NoModifier, chip->rect().center());
            QCOMPARE(m.section(), Section::browse());
            QCOMPARE(m.filter().countries, TextSet({"AB"}));
        }
    }

    void emptyCatalogStillShowsEveryPart() {
        ViewRig rig;
        // The qualified name calls ModelRig's make() directly, with the argument that leaves the
        // catalogue empty here.
        AppModel& m = rig.ModelRig::make(false);
        DiscoverScreen screen(m);
        QCOMPARE(screen.cards().size(), size_t(10));
        // The board cards are fixed and stay with a count of 0, while genres and countries come
        // from the catalogue and disappear.
        for (BoardCard* card : screen.cards())
            QVERIFY(card->accessibleName().endsWith(QStringLiteral(", 0 stations")));
        QCOMPARE(shown<GenreButton>(screen.genres()).size(), 0);
        QCOMPARE(shown<Chip>(screen.countries()).size(), 0);
        screen.resize(750, 600);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QVERIFY(grabs::save(screen, QStringLiteral("discover-empty-catalog-750.png")));
    }

    // This slot shares its name with the grabs namespace. Calls such as grabs::save still work
    // inside the class, because a name before :: is looked up among namespaces and types and skips
    // functions.
    void grabs() {
        ViewRig rig;
        // The path is joined by the preprocessor from two string literals, so the macro must be
        // defined as a quoted string.
        AppModel& m = rig.ModelRig::make(false, TOLVANE_RESOURCE_SOURCE_DIR "/stations.json");
        m.rebuildIndex();
        // Makes sure that the station file was loaded and indexed; otherwise the pictures would
        // show an empty page and still be saved.
        QVERIFY(!m.topTags().empty());
        for (const bool dark : {false, true}) {
            // The palette is set before the screen is built, so the widgets start out with its
            // colours.
            grabs::useFusion(dark ? grabs::darkPalette() : grabs::lightPalette());
            for (const QSize size : {QSize(1050, 760), QSize(750, 560)}) {
                DiscoverScreen screen(m);
                screen.resize(size);
                screen.show();
                QVERIFY(QTest::qWaitForWindowExposed(&screen));
                // Gives names such as discover-dark-750.png, so the four combinations of palette
                // and size do not overwrite each other.
                const QString name = QStringLiteral("discover-%1-%2.png")
                                         .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                         .arg(size.width());
                QVERIFY(grabs::save(screen, name));
                // The whole content, below the fold too.
                QWidget* content = screen.widget();
                // Grabbing the inner widget gives its full height, where the first picture ends at
                // the window's edge.
                QVERIFY(grabs::save(*content, QStringLiteral("full-") + name));
            }
        }
        // Puts back the palette from initTestCase(), so that a test added after this one does not
        // start in the dark.
        grabs::useFusion(grabs::lightPalette());
    }
};

QTEST_MAIN(DiscoverScreenTest)
#include "DiscoverScreen_test.moc"
