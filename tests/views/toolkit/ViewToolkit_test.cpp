/*
 * Checks the derived fonts, faded text colours and tint colour against fixed inputs, so the
 * expected numbers do not hang on the desktop's own font size or palette. The font and colour
 * checks pass their input as arguments. The tint check differs: it installs an accent source that
 * Tint keeps between calls, and has to take it out again before it ends.
 */
#include <QtTest>

#include "app/views/toolkit/Style.h"
#include "app/views/toolkit/TextStyle.h"
#include "app/views/toolkit/Tint.h"

using namespace tolvane;
using TS = TextStyle::Style;

// QFETCH and addColumn carry the style through a QVariant, which needs the enum known as a
// metatype.
Q_DECLARE_METATYPE(tolvane::TextStyle::Style)

class ViewToolkitTest : public QObject {
    Q_OBJECT

private slots:
    void textStylesScaleTheBodyFont_data() {
        QTest::addColumn<TS>("style");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<bool>("bold");
        // Sizes of a 13-pixel body font.
        QTest::newRow("title") << TS::title << 22 << false;
        QTest::newRow("title 2") << TS::title2 << 17 << false;
        QTest::newRow("title 3") << TS::title3 << 15 << false;
        QTest::newRow("headline") << TS::headline << 13 << true;
        QTest::newRow("body") << TS::body << 13 << false;
        QTest::newRow("callout") << TS::callout << 12 << false;
        QTest::newRow("caption") << TS::caption << 10 << false;
        QTest::newRow("caption 2") << TS::caption2 << 10 << false;
    }
    void textStylesScaleTheBodyFont() {
        QFETCH(TS, style);
        QFETCH(int, pixels);
        QFETCH(bool, bold);
        QFont body;
        body.setPixelSize(13);
        const QFont pixelFont = TextStyle::font(style, body);
        QCOMPARE(pixelFont.pixelSize(), pixels);
        QCOMPARE(pixelFont.weight() >= QFont::DemiBold, bold);
        // A font given in points stays in points.
        QFont points;
        points.setPointSizeF(26);
        // 26 points is twice the 13 of the body font above, so the expected size doubles too: 2 ×
        // 22 = 44 for title, 2 × 10 = 20 for caption.
        QCOMPARE(TextStyle::font(style, points).pointSizeF(), 2.0 * pixels);
    }

    void hierarchicalColoursFadeTheTextColour() {
        QPalette palette;
        palette.setColor(QPalette::WindowText, QColor(20, 30, 40));
        const QColor secondary = Style::fg(Style::Level::secondary, palette);
        // rgb() reports full opacity, so this compares the three colour channels only; the fade is
        // checked on the next line.
        QCOMPARE(secondary.rgb(), QColor(20, 30, 40).rgb());
        QCOMPARE(qRound(secondary.alphaF() * 100), 55);
        // The 0.6 multiplies the level's own fade: 0.072 is 0.6 × 0.12, read as 72 after scaling
        // by 1000.
        QCOMPARE(qRound(Style::fg(Style::Level::quaternary, 0.6, palette).alphaF() * 1000), 72);
        QVERIFY(Style::fg(Style::Level::primary, palette).alphaF() >
                Style::fg(Style::Level::tertiary, palette).alphaF());
    }

    void theTintIsTheThemesAccentElseTheHighlight() {
        QPalette platform;
        platform.setColor(QPalette::Highlight, QColor(0, 100, 200));
        QCOMPARE(Tint::color(platform), QColor(0, 100, 200));

        std::optional<QColor> accent = QColor(230, 80, 30);
        // The source captures accent by reference, so it must be cleared below before the local
        // goes out of scope.
        Tint::setAccentSource([&] { return accent; });
        QCOMPARE(Tint::color(platform), QColor(230, 80, 30));
        const QPalette tinted = Tint::applied(platform);
        QCOMPARE(tinted.color(QPalette::Active, QPalette::Highlight), QColor(230, 80, 30));
        QCOMPARE(tinted.color(QPalette::Inactive, QPalette::Highlight), QColor(230, 80, 30));

        // The theme changes: the next read follows it.
        accent.reset();
        QCOMPARE(Tint::color(platform), QColor(0, 100, 200));
        Tint::setAccentSource({});
        QCOMPARE(Tint::color(platform), QColor(0, 100, 200));
    }
};

QTEST_MAIN(ViewToolkitTest)
#include "ViewToolkit_test.moc"
