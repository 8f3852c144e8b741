/*
 * Checks Chip by its size, its pixels, its accessibility and its response to clicks, and writes
 * sheets of chips and station icons in a light and a dark palette. The pixel checks render a chip
 * at its size hint and compare sampled points, within a tolerance, with colours blended over the
 * window colour. They depend on initTestCase, which sets the light palette and fixes the accent to
 * testTint. Expected sizes are worked out from the chip's own font and symbolSide, so they hold
 * for other fonts as well.
 */
#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>

#include "app/views/toolkit/Chip.h"
#include "app/views/toolkit/StationIconWidget.h"
#include "app/views/toolkit/Style.h"
#include "app/views/toolkit/Symbols.h"
#include "app/views/toolkit/Tint.h"
#include "support/GrabSheet.h"

using namespace tolvane;

namespace {

// Serves as the accent for the whole run, so the fill and outline of a selected chip can be
// computed from it.
const QColor testTint(0xE0, 0x4F, 0x1F);

// Each channel may differ by the tolerance, and alpha is ignored. By default 100 and 106 count as
// near, 100 and 107 do not.
bool near(QColor a, QColor b, int tolerance = 6) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Blends a translucent colour onto an opaque one and returns an opaque result. For example, a
// channel of 224 with alpha 56 of 255 over 255 gives about 248.
QColor over(const QColor& top, const QColor& under) {
    const qreal a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + under.redF() * (1 - a),
                            top.greenF() * a + under.greenF() * (1 - a),
                            top.blueF() * a + under.blueF() * (1 - a));
}

QImage render(QWidget& widget) {
    // The widget has not been shown or laid out, so it needs its size before it is grabbed.
    widget.resize(widget.sizeHint());
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

Station named(const char* name) {
    return Station({.name = name});
}

// The chips in their four states and with a symbol, and monograms of several names and sizes.
QWidget* chipsAndMonograms() {
    // The caller owns the sheet. The chips, labels and icons start without a parent and become its
    // children when their line is added to the column.
    auto* sheet = new QWidget;
    sheet->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    const auto row = [&](std::initializer_list<QWidget*> widgets) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        for (QWidget* w : widgets) line->addWidget(w, 0, Qt::AlignVCenter);
        // The stretch takes up the spare width, so the widgets stay at the left instead of
        // spreading out.
        line->addStretch();
        column->addLayout(line);
    };
    row({new QLabel("Chips"), new Chip("Jazz", "", false, false), new Chip("Jazz", "", true, false),
         new Chip("Rock & Roll", "", false, true), new Chip("Rock & Roll", "", true, true)});
    row({new Chip("Late Night", "moon.stars.fill", true, true), new Chip("HTTPS", "lock.fill", true, true),
         new Chip("MP3", "", false, false), new Chip("AAC+", "", true, false),
         new Chip(QString::fromUtf8("🇩🇪 Germany · 1,024"), "", false, false)});
    // The names cover the harder cases for a monogram: lower case, a leading bracket or symbol, an
    // empty name, many words, and Cyrillic, Japanese and Korean script.
    const char* names[] = {"Radio Paradise",
                           "radio 1 fm",
                           "(the) Beat",
                           "",
                           "Радио Рекорд",
                           "ラジオ 日本",
                           "BBC Radio 1 Dance Anthems",
                           "♫ Lounge",
                           "Deutschlandfunk Kultur",
                           "한국 방송"};
    for (const int side : {24, 26, 40, 84}) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        for (const char* name : names) {
            auto* icon = new StationIconWidget(nullptr, true, side);
            icon->setStation(named(name));
            line->addWidget(icon);
        }
        line->addStretch();
        column->addLayout(line);
    }
    return sheet;
}

}  // namespace

class ChipTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        grabs::useFusion(grabs::lightPalette());
        Tint::setAccentSource([] { return testTint; });
    }

    void theLabelHasOnlyThePartsPresent_data() {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("removable");
        // Counts the leading symbol and the remove mark alike, as each takes up the same width.
        QTest::addColumn<int>("symbols");
        QTest::newRow("title only") << "" << false << 0;
        QTest::newRow("symbol") << "tag" << false << 1;
        QTest::newRow("removable") << "" << true << 1;
        QTest::newRow("symbol and removable") << "tag" << true << 2;
    }
    void theLabelHasOnlyThePartsPresent() {
        QFETCH(QString, symbol);
        QFETCH(bool, removable);
        QFETCH(int, symbols);
        Chip chip("Jazz", symbol, false, removable);
        const QFontMetrics fm(chip.font());
        // Padding 10 left and right, 4 points between the parts that are present.
        const int expected = 20 + qCeil(QFontMetricsF(chip.font()).horizontalAdvance("Jazz")) +
                             symbols * (chip.symbolSide() + 4);
        QCOMPARE(chip.sizeHint().width(), expected);
        // The symbol's side counts even when there is no symbol, so chips with and without one
        // have the same height.
        QCOMPARE(chip.sizeHint().height(), std::max(fm.height(), chip.symbolSide()) + 8);
        // The property names the leading symbol alone: for a chip that is merely removable it
        // stays empty.
        QCOMPARE(chip.property("symbol").toString(), symbol);
    }

    void theFourStatesLookAndReadDifferently_data() {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("removable");
        QTest::newRow("plain") << false << false;
        QTest::newRow("selected") << true << false;
        QTest::newRow("removable") << false << true;
        QTest::newRow("selected and removable") << true << true;
    }
    void theFourStatesLookAndReadDifferently() {
        QFETCH(bool, selected);
        QFETCH(bool, removable);
        Chip chip("Rock & Roll", "", selected, removable);
        const QImage image = render(chip);
        const QColor window = chip.palette().color(QPalette::Window);
        // Both fills are translucent, so what shows is their blend with the window colour behind
        // them.
        const QColor fill = selected
                                ? over(QColor(testTint.red(), testTint.green(), testTint.blue(), 56), window)
                                : over(Style::fg(Style::Level::quaternary, 0.6, chip.palette()), window);
        // Inside the capsule, clear of text and outline.
        QVERIFY(near(image.pixelColor(image.width() / 2, 2), fill));
        // The outline: the tint when selected, none otherwise.
        const QColor edge = image.pixelColor(image.width() / 2, 0);
        QVERIFY2(selected ? near(edge, testTint, 40) : near(edge, fill), qPrintable(edge.name()));
        // The corners lie outside the capsule.
        QVERIFY(near(image.pixelColor(0, 0), window));

        // The xmark sits after the title when removable (without it the title ends there).
        const int side = chip.symbolSide();
        int marked = 0;
        // Scans the columns just before the right padding of 10. In a chip 80 wide with a side of
        // 12 these are 58 to 69, and a pixel counts when it differs clearly from the fill.
        for (int x = image.width() - 10 - side; x < image.width() - 10; ++x)
            for (int y = 0; y < image.height(); ++y)
                if (!near(image.pixelColor(x, y), fill, 20)) ++marked;
        if (removable) QVERIFY(marked > 0);

        QCOMPARE(chip.accessibleName(), QStringLiteral("Rock & Roll"));
        QCOMPARE(chip.accessibleDescription(), removable ? QStringLiteral("Removes this filter") : QString());
        QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(&chip);
        QVERIFY(a11y);
        QCOMPARE(a11y->text(QAccessible::Name), QStringLiteral("Rock & Roll"));
        // Assistive tools learn of the selection through the checked state, not through the name,
        // which is the same in all four states.
        QCOMPARE(a11y->state().checked, selected);
    }

    void aClickRunsTheActionAndLeavesSelectionToTheOwner() {
        int runs = 0;
        Chip chip("Jazz", "", true, true, [&] { ++runs; });
        chip.resize(chip.sizeHint());
        QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(chip.width() / 2, chip.height() / 2));
        QCOMPARE(runs, 1);
        // The chip was made selected, and the click ran the action without toggling it. Only
        // setSelected, called by the owner, changes the selection.
        QVERIFY(chip.isSelected());
        // The padding is part of the hit area; the corners outside the capsule are not.
        QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(chip.width() / 2, 1));
        QCOMPARE(runs, 2);
        QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(1, 1));
        QCOMPARE(runs, 2);
        chip.setSelected(false);
        QVERIFY(!chip.isSelected());
    }

    void aLongTitleIsCutBeforeTheRemoveMark() {
        Chip longChip(QString("Classic Rock ").repeated(8), "", false, true);
        Chip shortChip("Jazz", "", false, true);
        // Makes sure that 120 is really too narrow for the long title, otherwise nothing would be
        // cut.
        QVERIFY(longChip.sizeHint().width() > 120);
        longChip.resize(120, longChip.sizeHint().height());
        // Both chips get the same width, so their remove marks must lie in the same columns.
        shortChip.resize(120, shortChip.sizeHint().height());
        const QImage cut = longChip.grab().toImage();
        const QImage reference = shortChip.grab().toImage();
        // The mark and the padding after it are the same as beside a short title: the cut
        // title stops before them.
        const int from = 120 - 10 - longChip.symbolSide() - 2;
        QCOMPARE(cut.copy(from, 0, 120 - from, cut.height()),
                 reference.copy(from, 0, 120 - from, reference.height()));
    }

    void writesTheChipsAndMonogramsSheets() {
        for (const auto& [palette, name] :
             {std::pair{grabs::lightPalette(), "chips-and-monograms-light.png"},
              std::pair{grabs::darkPalette(), "chips-and-monograms-dark.png"}}) {
            // Set before the sheet is built, so that its widgets are created under this palette.
            QApplication::setPalette(palette);
            std::unique_ptr<QWidget> sheet(chipsAndMonograms());
            sheet->setPalette(palette);
            sheet->resize(sheet->sizeHint());
            QVERIFY(grabs::save(*sheet, name));
        }
        // Restores the palette that initTestCase chose, as the loop ends on the dark one.
        QApplication::setPalette(grabs::lightPalette());
    }
};

QTEST_MAIN(ChipTest)
#include "Chip_test.moc"
