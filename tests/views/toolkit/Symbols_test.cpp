/*
 * Checks that the symbols the program names are bundled and that the bundled ones render properly.
 * The wanted names come from a hand-kept list and from a search through the program's sources, and
 * are compared with Symbols::names(). That same list of bundled names drives the rendering checks,
 * one table row per symbol, and the two sheets saved as pictures. coverage() turns a rendering
 * into numbers that the slots can test. The application palette is the one piece of state shared
 * between slots, and the slot that changes it sets a light one again at its end.
 */
#include <QDirIterator>
#include <QRegularExpression>
#include <QtTest>

#include "app/views/toolkit/QueryTitles.h"
#include "app/views/toolkit/Symbols.h"
#include "app/views/toolkit/TextStyle.h"
#include "support/GrabSheet.h"

using namespace tolvane;

namespace {

// Every symbol the screens name: the list the screens were planned with, the symbols of the
// other windows, the mood boards' and the smart collections' symbols.
QStringList namedSymbols() {
    QStringList names{"info.circle.fill", "xmark", "xmark.circle", "xmark.circle.fill",
                      "dot.radiowaves.left.and.right", "dot.radiowaves.up.forward", "flame", "flame.fill",
                      "square.grid.2x2", "map", "heart", "heart.fill", "folder", "folder.badge.plus", "clock",
                      "clock.fill", "music.note.list", "eye.slash", "magnifyingglass", "speaker.wave.2.fill",
                      "arrow.up.right", "arrow.down.right", "line.3.horizontal.decrease.circle",
                      "sparkles.rectangle.stack", "sparkles", "chart.bar.fill", "hand.thumbsup.fill",
                      "waveform", "textformat", "location.fill", "location.circle", "character.bubble",
                      "lock", "lock.fill", "exclamationmark.triangle", "tag", "command", "return",
                      "play.fill", "pause.fill", "forward.fill", "backward.fill",
                      "arrow.up.left.and.arrow.down.right", "arrow.clockwise", "globe",
                      // Now playing, song history, settings, the app list and the update banner.
                      "speaker.fill", "play.circle.fill", "pause.circle.fill", "doc.on.doc",
                      "square.and.arrow.up", "gearshape", "paintpalette", "hand.raised", "app.fill",
                      "arrow.up.forward.app", "square.grid.2x2.fill", "arrow.down.circle"};
    // Read from the program's own table, so a new mood board's symbol is checked without an edit
    // here.
    for (const auto& board : moodBoards()) names.append(QString::fromStdString(board.symbol));
    names.append({"flame", "tag", "sparkles"});
    // The three names just added are already in the list above, and boards may share a symbol;
    // each name is kept once.
    names.removeDuplicates();
    return names;
}

// Symbol names written in the program's sources: dotted names in string literals and the
// literals handed to Symbols or kept in a variable or property named for a symbol.
QStringList symbolsInSources() {
    // Needs at least one dot and a literal that is nothing but the name: "heart.fill" matches,
    // "heart" does not. The raw string has the delimiter re because the pattern itself contains )"
    // and would otherwise end there.
    static const QRegularExpression dotted(QStringLiteral(R"re("([a-z][a-z0-9]*(?:\.[a-z0-9]+)+)")re"));
    // Finds names without a dot by what stands before them, as in symbol = "lock". Its other
    // groups do not capture, so group 1 is the name here as in the pattern above, and the loop
    // below relies on that.
    static const QRegularExpression named(QStringLiteral(
        R"re((?:Symbols::\w+\(|[sS]ymbol\w*\s*[=,({]\s*|"symbol",\s*)(?:QStringLiteral\(|u)?"([a-z0-9.]+)")re"));
    // Dotted literals are often identifiers or file names, which this drops by their start or
    // ending. The endings need a dot before them: "lock" and "lock.fill" stay, "station.lock"
    // goes.
    static const QRegularExpression notSymbols(QStringLiteral(
        R"re(^(tolvane|org|com)\.|\.(json|svg|png|h|cpp|conf|moc|txt|gz|pls|m3u|csv|lock|com)$|\.so(\.[0-9]+)*$)re"));
    QStringList found;
    // The tests' folder is not searched, so made-up names such as "no.such.symbol" below are not
    // taken for wanted ones. TOLVANE_SOURCE_DIR must be a string literal, since it is joined to
    // "/" at compile time.
    for (const char* folder : {"app", "platform"}) {
        QDirIterator it(QStringLiteral(TOLVANE_SOURCE_DIR "/") + folder, {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (!file.open(QIODevice::ReadOnly)) continue;
            const QString text = QString::fromUtf8(file.readAll());
            for (const auto* re : {&dotted, &named}) {
                auto matches = re->globalMatch(text);
                while (matches.hasNext()) {
                    const QString name = matches.next().captured(1);
                    if (!notSymbols.match(name).hasMatch()) found.append(name);
                }
            }
        }
    }
    // A dotted name handed to Symbols matches both patterns, and many files may use the same
    // symbol.
    found.removeDuplicates();
    found.sort();
    return found;
}

// The share of a rendering's pixels that are drawn, and whether every drawn pixel is `color`.
std::pair<double, bool> coverage(const QPixmap& pm, const QColor& color) {
    // This format stores colours not multiplied by alpha, so a half-transparent edge pixel still
    // shows the colour asked for.
    const QImage image = pm.toImage().convertToFormat(QImage::Format_ARGB32);
    int drawn = 0;
    bool inColor = true;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            if (qAlpha(px) == 0) continue;
            ++drawn;
            // Faint edge pixels count as drawn but are not compared, because rounding at low alpha
            // shifts their colour: 200 at alpha 10 is stored as 8 and comes back as 204. Above 128
            // the error is about 1, within the tolerance of 2.
            if (qAlpha(px) > 128 &&
                (std::abs(qRed(px) - color.red()) > 2 || std::abs(qGreen(px) - color.green()) > 2 ||
                 std::abs(qBlue(px) - color.blue()) > 2))
                inColor = false;
        }
    return {double(drawn) / (image.width() * image.height()), inColor};
}

QImage sheet(const QPalette& palette, const QStringList& names) {
    const int columns = 4, cellWidth = 300, cellHeight = 44;
    // Rounds up so that a last, partly filled column has room: 61 names give (61 + 3) / 4 = 16
    // rows.
    const int rows = int((names.size() + columns - 1) / columns);
    QImage image(columns * cellWidth, rows * cellHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(palette.color(QPalette::Window));
    QPainter p(&image);
    p.setFont(TextStyle::font(TextStyle::Style::callout));
    const QColor text = palette.color(QPalette::WindowText);
    const QColor tint = palette.color(QPalette::Highlight);
    for (int i = 0; i < names.size(); ++i) {
        // Names run down each column before moving right: with 16 rows, index 17 lands in column
        // 1, row 1. Without names rows is 0, but the loop then never runs, so nothing is divided
        // by it.
        const int x = (i / rows) * cellWidth, y = (i % rows) * cellHeight;
        // The offsets centre each size in the 44-pixel cell: (44 - 32) / 2 = 6 and (44 - 16) / 2 =
        // 14.
        p.drawPixmap(x + 6, y + 6, Symbols::pixmap(names[i], 32, text));
        p.drawPixmap(x + 46, y + 14, Symbols::pixmap(names[i], 16, text));
        p.drawPixmap(x + 68, y + 14, Symbols::pixmap(names[i], 16, tint));
        p.setPen(text);
        p.drawText(QRect(x + 92, y, cellWidth - 96, cellHeight), Qt::AlignVCenter, names[i]);
    }
    return image;
}

}  // namespace

class SymbolsTest : public QObject {
    Q_OBJECT

private slots:
    void everyNamedSymbolIsDrawn() {
        const QStringList bundled = Symbols::names();
        // Gathers all absent names before checking, so a single failing run lists them together.
        QStringList missing;
        for (const QString& name : namedSymbols() + symbolsInSources())
            if (!bundled.contains(name)) missing.append(name);
        missing.removeDuplicates();
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));
    }

    void theSourcesAreSearched() {
        // The search must see the names the views write, or the check above proves nothing.
        const QStringList found = symbolsInSources();
        // "xmark" has no dot, so only the second pattern can find it; this shows that the folders
        // were read and that the pattern works.
        QVERIFY2(found.contains("xmark"), qPrintable(found.join(", ")));
    }

    void everySymbolRendersInTheColourAsked_data() {
        QTest::addColumn<QString>("name");
        // The rows come from the bundle itself, so an added symbol is tested at once and a failure
        // carries its name.
        for (const QString& name : Symbols::names()) QTest::newRow(qPrintable(name)) << name;
    }
    void everySymbolRendersInTheColourAsked() {
        QFETCH(QString, name);
        QVERIFY(Symbols::exists(name));
        const QColor color(200, 30, 90);
        for (const int px : {16, 32}) {
            const QPixmap pm = Symbols::pixmap(name, px, color);
            QCOMPARE(pm.size(), QSize(px, px));
            const auto [share, inColor] = coverage(pm, color);
            // At 16 pixels this asks for 16 to 230 drawn pixels out of 256, which rules out both a
            // nearly empty picture and a filled square.
            QVERIFY2(share > 0.06 && share < 0.9, qPrintable(QString::number(share)));
            QVERIFY(inColor);
        }
        // Drawn larger, a symbol still fills its square with room at the edges.
        const QImage large = Symbols::pixmap(name, 96, color).toImage();
        // Both start outside the picture, so if nothing is drawn bottom - top is -97 and the check
        // fails.
        int top = 96, bottom = -1;
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 96; ++x)
                if (qAlpha(large.pixel(x, y)) > 0) top = std::min(top, y), bottom = std::max(bottom, y);
        // Only the height is measured: the first and last drawn rows must span at least 42 of the
        // 96.
        QVERIFY2(bottom - top > 40, qPrintable(QStringLiteral("%1..%2").arg(top).arg(bottom)));
    }

    void higherPixelRatiosRenderSharper() {
        const QPixmap pm = Symbols::pixmap("heart.fill", 16, Qt::black, 2.0);
        // size() counts device pixels, 16 * 2.0 = 32, while the device-independent size stays at
        // the 16 asked for.
        QCOMPARE(pm.size(), QSize(32, 32));
        QCOMPARE(pm.deviceIndependentSize(), QSizeF(16, 16));
    }

    void unknownNamesGetAPlaceholderAndNoPath() {
        // Names are looked up as they stand: "heart/../heart" would lead to an existing symbol if
        // it were resolved as a path, yet it must count as unknown. The empty name must also get a
        // visible placeholder.
        for (const QString& name : {QStringLiteral("no.such.symbol"), QStringLiteral("../heart"),
                                    QStringLiteral("heart/../heart"), QStringLiteral("")}) {
            QVERIFY(!Symbols::exists(name));
            const auto [share, inColor] = coverage(Symbols::pixmap(name, 32, Qt::red), Qt::red);
            QVERIFY(share > 0.0);
            QVERIFY(inColor);
        }
        const QImage placeholder = Symbols::pixmap("no.such.symbol", 32, Qt::red).toImage();
        // Guards against a real symbol standing in for an unknown name.
        QVERIFY(placeholder != Symbols::pixmap("heart", 32, Qt::red).toImage());
    }

    void iconsFollowThePaletteByMode() {
        QPalette palette = grabs::lightPalette();
        // The two roles get clearly different colours, so an icon that mixed up its normal and
        // selected modes would fail.
        palette.setColor(QPalette::WindowText, QColor(10, 20, 30));
        palette.setColor(QPalette::HighlightedText, QColor(250, 240, 230));
        QApplication::setPalette(palette);
        const QIcon icon = Symbols::icon("heart.fill");
        QCOMPARE(icon.name(), QStringLiteral("heart.fill"));
        QVERIFY(!icon.isNull());
        QVERIFY(coverage(icon.pixmap(24, QIcon::Normal), QColor(10, 20, 30)).second);
        QVERIFY(coverage(icon.pixmap(24, QIcon::Selected), QColor(250, 240, 230)).second);
        // A colour passed explicitly takes precedence over the palette's.
        QVERIFY(coverage(Symbols::icon("heart.fill", Qt::red).pixmap(24), Qt::red).second);
        // The application palette outlives this slot, so the test colours are replaced before the
        // next one runs.
        QApplication::setPalette(grabs::lightPalette());
    }

    // Only the saving is checked; how the symbols look is left to whoever opens the two pictures.
    void writesTheSymbolSheets() {
        const QStringList names = Symbols::names();
        QVERIFY(grabs::save(sheet(grabs::lightPalette(), names), "symbols-light.png"));
        QVERIFY(grabs::save(sheet(grabs::darkPalette(), names), "symbols-dark.png"));
    }
};

// Creates the application object before the slots run, which QPixmap and the palette need. The moc
// include must follow the class, since the generated code refers to its full definition.
QTEST_MAIN(SymbolsTest)
#include "Symbols_test.moc"
