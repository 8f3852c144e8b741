/*
 * Pins what Monogram makes of a name: the initials, the text on the tile, the hue with its two
 * gradient colours, and the painted result. A slot with a _data partner runs once per table row,
 * the others run once. The checks follow the derivation, from name to initials, name to hash, hash
 * to hue and hue to colours, and end with the pixels of a painted tile. No state passes between
 * the slots.
 */
#include <QtTest>

#include <limits>

#include "app/views/toolkit/Monogram.h"

using namespace tolvane;

class MonogramTest : public QObject {
    Q_OBJECT

private slots:
    void initialsOfNamesInSeveralScripts_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("two words") << "Radio Paradise"
                                   << "RP";
        QTest::newRow("number as second word") << "radio 1 fm"
                                               << "R1";
        QTest::newRow("Radio 1 FM") << "Radio 1 FM"
                                    << "R1";
        QTest::newRow("spaces around") << "  jazz  "
                                       << "J";
        // A word whose first character is neither a letter nor a number gives nothing, not even
        // its next letter: "(the)" is passed over whole, so the result is "B" and not "TB".
        QTest::newRow("parenthesis first") << "(the) Beat"
                                           << "B";
        QTest::newRow("music sign first") << QString::fromUtf8("♫ Lounge") << "L";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("spaces only") << "   "
                                     << "";
        QTest::newRow("emoji only") << QString::fromUtf8("🎵🎶 📻") << "";
        // Only spaces divide words: "\tRadio" is one word starting with the tab, so it gives
        // nothing and "One" supplies the O.
        QTest::newRow("a tab starts no word") << "\tRadio One"
                                              << "O";
        // The capital of ß is the two letters SS, so two initials can fill three characters.
        QTest::newRow("full upper-case mapping") << QString::fromUtf8("ßeta x") << "SSX";
        QTest::newRow("Cyrillic") << QString::fromUtf8("Радио Рекорд") << QString::fromUtf8("РР");
        QTest::newRow("Greek") << QString::fromUtf8("ράδιο άλφα") << QString::fromUtf8("ΡΆ");
        QTest::newRow("Japanese") << QString::fromUtf8("ラジオ 日本") << QString::fromUtf8("ラ日");
        QTest::newRow("Korean") << QString::fromUtf8("한국 방송") << QString::fromUtf8("한방");
        QTest::newRow("Arabic") << QString::fromUtf8("إذاعة القرآن") << QString::fromUtf8("إا");
        // The first initial is three code points, a consonant with its vowel sign and nasal mark;
        // cutting after one code point would lose both marks.
        QTest::newRow("Devanagari keeps vowel signs")
            << QString::fromUtf8("हिंदी रेडियो") << QString::fromUtf8("हिंरे");
        QTest::newRow("combining accent kept")
            << QString::fromUtf8("e\u0301cole radio") << QString::fromUtf8("E\u0301R");
        QTest::newRow("Arabic-Indic digits are numbers")
            << QString::fromUtf8("١٠٠ fm") << QString::fromUtf8("١F");
        QTest::newRow("third word ignored") << "one two three"
                                            << "OT";
    }
    void initialsOfNamesInSeveralScripts() {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(Monogram::initials(name), initials);
    }

    void theTileShowsANoteWithoutInitials() {
        QCOMPARE(Monogram::tileText(""), QString::fromUtf8("\u266A"));
        QCOMPARE(Monogram::tileText(QString::fromUtf8("🎵")), QString::fromUtf8("\u266A"));
        QCOMPARE(Monogram::tileText("Radio Paradise"), QStringLiteral("RP"));
    }

    // Worked values, also computed outside the program: the hash depends on nothing but the
    // name's scalars, so they hold on every run and machine.
    void theHashIsStable_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("hash");
        QTest::addColumn<int>("degrees");
        QTest::newRow("empty") << "" << qint64(7) << 7;
        // From the seed 7, each scalar c turns h into h * 31 + c: 7 * 31 + 65 = 282.
        QTest::newRow("A") << "A" << qint64(282) << 282;
        // The steps are 314, 9832 and 304891, and 304891 mod 360 = 331.
        QTest::newRow("abc") << "abc" << qint64(304891) << 331;
        QTest::newRow("wraps") << "Radio Paradise - Main Mix (EU) 320k AAC" << qint64(8552645279358041137)
                               << 337;
        // The hue uses the remainder of the magnitude, 355; shifting the negative remainder up
        // into the range would give 5.
        QTest::newRow("negative") << "BBC Radio 1 Dance Anthems" << qint64(-2943678336976902235) << 355;
        // The emoji is one scalar but two UTF-16 units, so a walk over units would multiply by 31
        // once more and end at another hash.
        QTest::newRow("scalars, not UTF-16 units")
            << QString::fromUtf8("ラジオ日本 🎵") << qint64(11674392493552) << 232;
    }
    void theHashIsStable() {
        QFETCH(QString, name);
        QFETCH(qint64, hash);
        QFETCH(int, degrees);
        QCOMPARE(stableNameHash(7, name), hash);
        QCOMPARE(Monogram::hue(name), degrees / 360.0);
    }

    // The magnitude 2^63 does not fit in int64_t, so negating this value before taking the
    // remainder would overflow. The second value is the ordinary case: 370 mod 360 = 10.
    void theMostNegativeHashHasAHue() {
        // 2^63 mod 360 = 8.
        QCOMPARE(Monogram::hueOfHash(std::numeric_limits<int64_t>::min()), 8 / 360.0);
        QCOMPARE(Monogram::hueOfHash(-370), 10 / 360.0);
    }

    void theGradientRunsFromLightToDark() {
        const QColor top = Monogram::topColor("A");
        const QColor bottom = Monogram::bottomColor("A");
        // 282 is the hash of "A" from the table above. QColor keeps its parts as 16-bit integers,
        // hence the rounded percentages below.
        QCOMPARE(top.hsvHueF(), float(282 / 360.0));
        QCOMPARE(qRound(top.hsvSaturationF() * 100), 55);
        QCOMPARE(qRound(top.valueF() * 100), 85);
        QCOMPARE(qRound(bottom.hsvSaturationF() * 100), 70);
        QCOMPARE(qRound(bottom.valueF() * 100), 55);
    }

    void theTileIsRoundedAndColouredByTheName() {
        QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner block destroys the painter, which ends the painting before the pixels are
            // read.
            QPainter painter(&image);
            Monogram::paint(painter, QRectF(0, 0, 100, 100), "Radio Paradise");
        }
        // Corner radius 22: the very corner is outside the tile, a point inside the curve is in.
        QCOMPARE(qAlpha(image.pixel(1, 1)), 0);
        QCOMPARE(qAlpha(image.pixel(12, 12)), 255);
        // The sampled points lie a tenth of the way in from the gradient's ends, where the value
        // has already moved by about 3 of its 30 points, or 8 of 255 levels; 12 leaves room for
        // that.
        const auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 &&
                   std::abs(a.blue() - b.blue()) < 12;
        };
        QVERIFY(near(image.pixelColor(10, 10), Monogram::topColor("Radio Paradise")));
        QVERIFY(near(image.pixelColor(90, 90), Monogram::bottomColor("Radio Paradise")));
        // White initials in the middle band.
        int white = 0;
        // The band holds 60 * 30 = 1800 pixels. The gradient's lightness stays far below 240, so
        // only the lettering can be counted.
        for (int x = 20; x < 80; ++x)
            for (int y = 35; y < 65; ++y)
                if (image.pixelColor(x, y).lightness() > 240) ++white;
        QVERIFY(white > 100);
    }
};

QTEST_MAIN(MonogramTest)
#include "Monogram_test.moc"
