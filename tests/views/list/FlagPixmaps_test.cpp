#include <QtTest>

#include <future>

#include "app/views/list/FlagPixmaps.h"

using namespace tolvane;

namespace {

QFont pixelFont(int pixels) {
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    return font;
}

bool hasInk(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) return true;
    return false;
}

QImage pixelsOf(const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

class FlagPixmapsTest : public QObject {
    Q_OBJECT

private slots:
    // What a worker draws is what the table would have drawn itself, to the pixel: a prepared flag
    // must not change the picture.
    void aFlagDrawnOnAWorkerIsTheFlagDrawnHere_data() {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("Germany, 14 px") << QString::fromUtf8("\U0001F1E9\U0001F1EA") << 14 << 1.0;
        QTest::newRow("Japan, 14 px, ratio 2") << QString::fromUtf8("\U0001F1EF\U0001F1F5") << 14 << 2.0;
        QTest::newRow("Brazil, 20 px, ratio 1.5") << QString::fromUtf8("\U0001F1E7\U0001F1F7") << 20 << 1.5;
        // Letters no flag exists for: drawn by whatever font has them.
        QTest::newRow("no such region, 12 px") << QString::fromUtf8("\U0001F1FD\U0001F1FF") << 12 << 1.0;
    }
    void aFlagDrawnOnAWorkerIsTheFlagDrawnHere() {
        QFETCH(QString, flag);
        QFETCH(int, pixels);
        QFETCH(qreal, ratio);
        const QFont font = pixelFont(pixels);
        const QImage here = FlagPixmaps::draw(flag, font, ratio).toImage();
        const QImage aside =
            std::async(std::launch::async, [&] { return FlagPixmaps::drawImage(flag, font, ratio); }).get();
        QVERIFY(hasInk(here));
        QCOMPARE(aside.size(), here.size());
        QCOMPARE(aside.devicePixelRatio(), here.devicePixelRatio());
        QCOMPARE(pixelsOf(aside), pixelsOf(here));
    }

    // Prepared flags are given to the worker at once and taken from it as it drew them; a flag
    // that was not prepared is drawn when first asked for, and only then.
    void preparedFlagsAreTakenAsTheWorkerDrewThem() {
        const QFont font = pixelFont(17);  // a size no other case here uses
        const QStringList prepared{QString::fromUtf8("\U0001F1EB\U0001F1EE"),
                                   QString::fromUtf8("\U0001F1F3\U0001F1F4"),
                                   QString::fromUtf8("\U0001F1F8\U0001F1EA")};
        const QString other = QString::fromUtf8("\U0001F1E9\U0001F1F0");
        for (const QString& flag : prepared) QVERIFY(!FlagPixmaps::isDrawnOrPrepared(flag, font, 1.0));

        FlagPixmaps::prepare(prepared + prepared, font, 1.0);
        for (const QString& flag : prepared) QVERIFY(FlagPixmaps::isDrawnOrPrepared(flag, font, 1.0));
        QVERIFY(!FlagPixmaps::isDrawnOrPrepared(other, font, 1.0));
        // Another ratio is another picture.
        QVERIFY(!FlagPixmaps::isDrawnOrPrepared(prepared.front(), font, 2.0));

        for (const QString& flag : prepared) {
            const QPixmap taken = FlagPixmaps::pixmap(flag, font, 1.0);
            QCOMPARE(pixelsOf(taken.toImage()), pixelsOf(FlagPixmaps::draw(flag, font, 1.0).toImage()));
            // Taken once, kept.
            QCOMPARE(FlagPixmaps::pixmap(flag, font, 1.0).cacheKey(), taken.cacheKey());
        }
        const QPixmap drawnNow = FlagPixmaps::pixmap(other, font, 1.0);
        QVERIFY(FlagPixmaps::isDrawnOrPrepared(other, font, 1.0));
        QCOMPARE(pixelsOf(drawnNow.toImage()), pixelsOf(FlagPixmaps::draw(other, font, 1.0).toImage()));
    }
};

QTEST_MAIN(FlagPixmapsTest)
#include "FlagPixmaps_test.moc"
