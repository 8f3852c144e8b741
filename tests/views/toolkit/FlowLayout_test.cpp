/*
 * Checks a layout that sets children in lines from left to right and wraps them at a given width.
 * The arithmetic is tested first through the static functions measure and place, which take plain
 * sizes and need no widgets. The widget tests then hold the live layout to those same functions,
 * so a change to the wrapping rule shows up in the tables before it shows up in the chips.
 */
#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>

#include "app/views/toolkit/Chip.h"
#include "app/views/toolkit/FlowLayout.h"
#include "support/GrabSheet.h"

using namespace tolvane;

using Sizes = QList<QSize>;
using Rects = QList<QRect>;
// An optional width travels through the data table, where an empty one means that no width is
// proposed and so nothing wraps.
Q_DECLARE_METATYPE(std::optional<int>)

class FlowLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void measureWrapsAgainstTheProposedWidth_data() {
        QTest::addColumn<Sizes>("sizes");
        QTest::addColumn<int>("spacing");
        QTest::addColumn<std::optional<int>>("width");
        QTest::addColumn<QSize>("expected");
        const Sizes example{{40, 20}, {40, 24}, {30, 20}};
        // At width 100 the first two take 40 + 6 + 40 = 86, and the third would need 122, so it
        // wraps. The height is 24 + 6 + 20 = 50, and the width is that of the widest line, not the
        // 100 proposed.
        QTest::newRow("worked example") << example << 6 << std::optional(100) << QSize(86, 50);
        QTest::newRow("no children") << Sizes{} << 6 << std::optional(100) << QSize(0, 0);
        QTest::newRow("no children, no width") << Sizes{} << 6 << std::optional<int>() << QSize(0, 0);
        QTest::newRow("unspecified width: one line")
            << example << 6 << std::optional<int>() << QSize(122, 24);
        // A line always takes at least one child, even when it does not fit, so width 0 gives
        // three lines: 20 + 6 + 24 + 6 + 20 = 76.
        QTest::newRow("width 0: one child a line") << example << 6 << std::optional(0) << QSize(0, 76);
        // The reported width is capped at the proposed one: the child is 150 wide, but 100 is
        // returned.
        QTest::newRow("a child wider than the width")
            << Sizes{{150, 20}, {30, 20}} << 6 << std::optional(100) << QSize(100, 46);
        // 47 + 6 + 47 is exactly 100 and still fits; one more in the next row makes 101 and wraps.
        QTest::newRow("exact fit stays on the line")
            << Sizes{{47, 10}, {47, 10}} << 6 << std::optional(100) << QSize(100, 10);
        QTest::newRow("one point short wraps")
            << Sizes{{47, 10}, {48, 10}} << 6 << std::optional(100) << QSize(48, 26);
        QTest::newRow("line as tall as its tallest")
            << Sizes{{20, 20}, {20, 30}} << 4 << std::optional(100) << QSize(44, 30);
        // With no spacing 40 + 40 fills the 80 exactly, and the lines touch: 24 + 20 = 44.
        QTest::newRow("no spacing") << example << 0 << std::optional(80) << QSize(80, 44);
    }
    void measureWrapsAgainstTheProposedWidth() {
        QFETCH(Sizes, sizes);
        QFETCH(int, spacing);
        QFETCH(std::optional<int>, width);
        QFETCH(QSize, expected);
        QCOMPARE(FlowLayout::measure(sizes, spacing, width), expected);
    }

    void placeLinesUpTopAlignedRows_data() {
        QTest::addColumn<Sizes>("sizes");
        QTest::addColumn<QRect>("bounds");
        QTest::addColumn<Rects>("expected");
        const Sizes example{{40, 20}, {40, 24}, {30, 20}};
        QTest::newRow("worked example")
            << example << QRect(0, 0, 100, 50) << Rects{{0, 0, 40, 20}, {46, 0, 40, 24}, {0, 30, 30, 20}};
        // Wrapping depends on the width of the bounds alone; their origin is added to each
        // position, as in 10 + 40 + 6 = 56 and 5 + 24 + 6 = 35.
        QTest::newRow("offset bounds")
            << example << QRect(10, 5, 100, 50) << Rects{{10, 5, 40, 20}, {56, 5, 40, 24}, {10, 35, 30, 20}};
        QTest::newRow("wide: one line")
            << example << QRect(0, 0, 200, 24) << Rects{{0, 0, 40, 20}, {46, 0, 40, 24}, {92, 0, 30, 20}};
        QTest::newRow("narrow: a child a line")
            << example << QRect(0, 0, 0, 0) << Rects{{0, 0, 40, 20}, {0, 26, 40, 24}, {0, 56, 30, 20}};
        // Unlike measure, place does not cap: the child keeps its 150 and reaches past the bounds.
        QTest::newRow("too wide child keeps its width")
            << Sizes{{150, 20}, {30, 20}} << QRect(0, 0, 100, 46) << Rects{{0, 0, 150, 20}, {0, 26, 30, 20}};
        // The next line starts below the tallest child of the line above, at 30 + 6 = 36, while
        // shorter ones stay at the top.
        QTest::newRow("tops shared") << Sizes{{20, 20}, {20, 30}, {20, 10}} << QRect(0, 0, 48, 60)
                                     << Rects{{0, 0, 20, 20}, {26, 0, 20, 30}, {0, 36, 20, 10}};
    }
    void placeLinesUpTopAlignedRows() {
        QFETCH(Sizes, sizes);
        QFETCH(QRect, bounds);
        QFETCH(Rects, expected);
        QCOMPARE(FlowLayout::place(sizes, bounds, 6), expected);
    }

    // The bounds are the measured size, which may be narrower than the width asked for. At 120 the
    // widest line is 71 + 6 + 38 = 115, and placing at 115 must break the lines in the same
    // places.
    void measureAndPlaceAgreeAtTheWidthAskedFor() {
        const Sizes sizes{{53, 22}, {71, 22}, {38, 22}, {90, 22}, {45, 22}, {64, 22}, {29, 22}};
        for (const int width : {0, 60, 120, 150, 200, 260, 400}) {
            const QSize asked = FlowLayout::measure(sizes, 6, width);
            const Rects rects = FlowLayout::place(sizes, QRect(QPoint(0, 0), asked), 6);
            QRect united;
            for (const QRect& r : rects) united |= r;
            QCOMPARE(united.height(), asked.height());
            // The widest child is 90. Below that width measure caps its answer while place lets
            // the child stick out, so only the heights can agree.
            if (width >= 90) QCOMPARE(united.width(), asked.width());
        }
    }

    void chipsWrapInAWidget() {
        grabs::useFusion(grabs::lightPalette());
        for (const auto& [palette, suffix] :
             {std::pair{grabs::lightPalette(), "light"}, std::pair{grabs::darkPalette(), "dark"}}) {
            QApplication::setPalette(palette);
            QWidget host;
            host.setAutoFillBackground(true);
            auto* flow = new FlowLayout(6, &host);
            QList<Chip*> chips;
            for (const char* title :
                 {"Pop", "Rock", "Jazz", "Classical", "Electronic", "Hip Hop", "Oldies", "News & Talk",
                  "Ambient", "Country", "Lo-fi", "Reggae", "Soul", "Metal"}) {
                // The size is read before the chip is appended, so the chips at 0, 3, 6 and so on
                // get true and the grabs show both kinds.
                chips.append(new Chip(title, "", chips.size() % 3 == 0, false));
                flow->addWidget(chips.last());
            }
            // Size hints are taken anew for each palette, from the chips themselves, so the
            // expected geometry follows the platform's fonts instead of fixed numbers.
            Sizes sizes;
            for (Chip* chip : chips) sizes.append(chip->sizeHint());
            QCOMPARE(flow->sizeHint(), FlowLayout::measure(sizes, 6, std::nullopt));

            for (const int width : {160, 320, 560}) {
                host.resize(width, flow->heightForWidth(width));
                host.show();
                QVERIFY(QTest::qWaitForWindowExposed(&host));
                // Runs the pending layout now, so that the geometries read below belong to this
                // width.
                flow->activate();
                QCOMPARE(flow->heightForWidth(width), FlowLayout::measure(sizes, 6, width).height());
                const Rects expected = FlowLayout::place(sizes, host.rect(), 6);
                for (int i = 0; i < chips.size(); ++i) QCOMPARE(chips[i]->geometry(), expected[i]);
                QVERIFY(grabs::save(host, QStringLiteral("flow-layout-%1-%2.png").arg(width).arg(suffix)));
            }

            // A hidden child takes no place.
            chips[1]->hide();
            flow->activate();
            // QRect::right() is the last column inside the chip, so 1 leads past it and 6 is the
            // spacing.
            QCOMPARE(chips[2]->geometry().left(), chips[0]->geometry().right() + 1 + 6);
        }
        QApplication::setPalette(grabs::lightPalette());
    }

    void minimumIsTheWidestChild() {
        QWidget host;
        auto* flow = new FlowLayout(6, &host);
        auto* small = new QLabel("a");
        auto* wide = new QLabel("a considerably wider label");
        flow->addWidget(small);
        flow->addWidget(wide);
        QCOMPARE(flow->minimumSize().width(), wide->sizeHint().width());
        QVERIFY(flow->hasHeightForWidth());
        QCOMPARE(flow->count(), 2);
        // takeAt hands the layout item to the caller, who deletes it. The label itself stays a
        // child of the host and goes with it.
        delete flow->takeAt(0);
        QCOMPARE(flow->count(), 1);
    }
};

QTEST_MAIN(FlowLayoutTest)
#include "FlowLayout_test.moc"
