/*
 * Pins the theme list to exact strings, order and colours, so that changing one of them fails a
 * test. Raw values are looked up and must lead back to the same theme, while near misses must give
 * an empty optional. Only the system accent depends on the palette, so it is read again after each
 * change of the application palette.
 */
#include <QGuiApplication>
#include <QPalette>
#include <QtTest>

#include "app/Theme.h"

using namespace tolvane;

class ThemeTest : public QObject {
    Q_OBJECT

private slots:
    void allSixInOrderWithRawValuesAndTitles() {
        const auto& all = Theme::all();
        const char* raw[] = {"system", "midnight", "sunset", "ocean", "forest", "tape"};
        const char* titles[] = {"Classic", "Midnight", "Sunset", "Ocean", "Forest", "Cassette"};
        QCOMPARE(all.size(), size_t(6));
        for (size_t i = 0; i < all.size(); ++i) {
            QCOMPARE(all[i].rawValue(), QString(raw[i]));
            QCOMPARE(all[i].title(), QString(titles[i]));
            // The lookup goes by raw value and not by title: "tape" finds the theme titled
            // "Cassette".
            QCOMPARE(Theme::fromRawValue(raw[i]), std::optional<Theme>(all[i]));
        }
        QCOMPARE(all.front(), Theme(Theme::system));
        QCOMPARE(all.back(), Theme(Theme::tape));
    }

    void onlyExactRawValuesMakeATheme() {
        // The text is matched as it stands: "Midnight" fails on its case and " tape" on its
        // leading space.
        for (const char* text : {"Midnight", "dark", "", " tape", "SYSTEM"})
            QVERIFY2(!Theme::fromRawValue(text), text);
    }

    void coloursAreTheTablesIntegers() {
        struct Row {
            Theme theme;
            QRgb accent, first, second;
        };
        const Row rows[] = {
            {Theme::midnight, qRgb(140, 124, 255), qRgb(30, 27, 75), qRgb(11, 10, 26)},
            {Theme::sunset, qRgb(255, 122, 69), qRgb(122, 46, 28), qRgb(36, 16, 26)},
            {Theme::ocean, qRgb(31, 162, 200), qRgb(11, 79, 108), qRgb(6, 26, 38)},
            {Theme::forest, qRgb(63, 166, 107), qRgb(31, 77, 51), qRgb(10, 26, 18)},
            {Theme::tape, qRgb(217, 164, 65), qRgb(90, 69, 32), qRgb(28, 21, 11)},
        };
        for (const Row& row : rows) {
            // qRgb sets alpha to 255, so comparing rgba() also requires an opaque colour.
            QCOMPARE(row.theme.accent().rgba(), row.accent);
            QCOMPARE(row.theme.gradient()[0].rgba(), row.first);
            QCOMPARE(row.theme.gradient()[1].rgba(), row.second);
        }
        // The gradient of this theme is fixed, even though its accent comes from the palette.
        QCOMPARE(Theme(Theme::system).gradient()[0].rgba(), qRgb(58, 28, 50));
        QCOMPARE(Theme(Theme::system).gradient()[1].rgba(), qRgb(20, 18, 28));
    }

    void systemAccentFollowsTheDesktopHighlight() {
        QPalette palette = QGuiApplication::palette();
        for (const QColor colour : {QColor(12, 34, 56), QColor(200, 10, 90)}) {
            palette.setColor(QPalette::Highlight, colour);
            QGuiApplication::setPalette(palette);
            QCOMPARE(Theme(Theme::system).accent(), colour);
            // A theme with its own accent must not react to the palette.
            QCOMPARE(Theme(Theme::ocean).accent().rgba(), qRgb(31, 162, 200));
        }
    }
};

QTEST_MAIN(ThemeTest)
#include "Theme_test.moc"
