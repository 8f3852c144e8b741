// The program on scaled screens (125 %, 150 %, 200 %): every scale draws the same map and opens
// windows that fit. A screen's scale is fixed when the application starts, so each scale is drawn by
// this program started again on an offscreen screen of its own ("--draw"), and compared here.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "app/WindowRegistry.h"
#include "app/views/map/MapBrowse.h"
#include "app/views/map/WorldMapWidget.h"
#include "app/views/shell/MainWindow.h"
#include "app/views/toolkit/Animations.h"
#include "app/views/toolkit/ScreenFit.h"
#include "kit/query/MapClusters.h"
#include "support/GrabSheet.h"
#include "support/OffscreenScreen.h"
#include "support/Snapshot.h"
#include "support/ViewRig.h"

using namespace tolvane;

namespace {

// Logical size of every map drawn here. Each picture is brought back to it before comparing, so
// index i of two masks means the same spot whatever the scale: 900 × 600 gives 540,000 flags.
constexpr QSize mapSize(900, 600);

// Regions of the map whose land the scales must agree on.
struct Region {
    const char* name;
    MapRegion region;
};
// Each name is also the name of the picture file, written by the child and read back by
// Drawn::region.
const Region regions[] = {{"world", MapBrowse::defaultRegion()}, {"europe", {50, 10, 28, 44}}};

// Stored as [x, y, width, height]; rectFrom reads the same order.
QJsonArray rectJSON(const QRect& r) {
    return {r.x(), r.y(), r.width(), r.height()};
}

// A missing value gives an empty array, and so a rectangle of zeros instead of an error.
QRect rectFrom(const QJsonValue& v) {
    const QJsonArray a = v.toArray();
    return QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
}

// Call it only once the window is exposed, since the frame and the screen are settled by then. The
// window must have a child widget with the object name "nowPlayingBar". The bar is stored in
// global coordinates, so that it can be compared directly with the available area.
QJsonObject windowState(QWidget& window) {
    const auto* bar = window.findChild<QWidget*>(QStringLiteral("nowPlayingBar"));
    return {{"size", rectJSON(QRect(QPoint(), window.size()))},
            {"frame", rectJSON(window.frameGeometry())},
            {"available", rectJSON(window.screen()->availableGeometry())},
            {"nowPlayingBar", rectJSON(QRect(bar->mapToGlobal(QPoint()), bar->size()))}};
}

// The child: draws the map's land at this process's scale, and opens the main window over the
// real snapshot.
int draw(int argc, char* argv[]) {
    // main has already checked for four arguments: argv[2] is the folder for the results and
    // argv[3] the tag for the picture names. The exit code tells the parent what went wrong: 2 for
    // a file that could not be written, 3 for a window never exposed, 4 for a map not drawn in
    // full in time.
    QApplication app(argc, argv);
    Animations::setEnabled(false);
    // The region maps below set no palette of their own, and landMask knows just one pair of
    // colours for them.
    grabs::useFusion(grabs::lightPalette());
    const QString out = QString::fromLocal8Bit(argv[2]);
    const QString tag = QString::fromLocal8Bit(argv[3]);
    // The parent compares this with the ratio it asked for, which shows that the environment took
    // effect in this process.
    QJsonObject result{{"ratio", qApp->devicePixelRatio()}};

    for (const Region& r : regions) {
        WorldMapWidget map;
        map.resize(mapSize);
        map.setRegion(r.region);
        // The map is never shown, so grab() is what makes it paint. Each try paints first and then
        // asks drawnInFull(); the comma operator drops the picture and returns only that answer.
        // Between tries qWaitFor runs the event loop.
        if (!QTest::qWaitFor([&] { return map.grab(), map.drawnInFull(); })) return 4;
        // The file holds device pixels: 1125 × 750 at a scale of 1.25, for example.
        if (!map.grab().toImage().save(out + "/" + r.name + ".png")) return 2;
    }
    // For a person to look at: the opening view with its pins, light and dark.
    const auto& stations = testpeers::snapshotStations();
    for (const bool dark : {false, true}) {
        WorldMapWidget map;
        map.setPalette(dark ? grabs::darkPalette() : grabs::lightPalette());
        map.resize(mapSize);
        map.setRegion(MapBrowse::defaultRegion());
        map.setClusters(MapClusters::clusters(stations, MapClusters::Level::country),
                        MapClusters::Level::country);
        if (!QTest::qWaitFor([&] { return map.grab(), map.drawnInFull(); })) return 4;
        grabs::save(map, QStringLiteral("scaled-map-%1-%2.png").arg(tag, dark ? "dark" : "light"));
    }

    testpeers::ViewRig rig;
    AppModel& m = rig.make();
    m.setCatalog(Catalog(stations, rig.clock.now(), Catalog::Source::directory));
    m.rebuildIndex();
    WindowRegistry windows;
    // Both windows are registered with an action that does nothing, as only the main window is
    // examined.
    for (const QString& id : {WindowRegistry::settings, WindowRegistry::nowPlaying}) windows.add(id, [] {});
    MainWindow window(m, windows);
    window.show();
    // The state must be read after this wait and before the pictures are taken or the size is
    // changed.
    if (!QTest::qWaitForWindowExposed(&window)) return 3;
    result["first"] = windowState(window);
    grabs::saveLightAndDark(window, QStringLiteral("scaled-main-%1").arg(tag));
    // Shown again after the user made it larger than this screen.
    window.hide();
    // Far beyond the 1920 × 1080 screens used here. The size changes while the window is hidden,
    // so showing it has to fit it again, and "again" must pass the same checks as "first".
    window.resize(4000, 3000);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 3;
    result["again"] = windowState(window);

    QFile file(out + "/result.json");
    if (!file.open(QIODevice::WriteOnly)) return 2;
    file.write(QJsonDocument(result).toJson());
    return 0;
}

// What the child drew at one scale.
struct Drawn {
    QString folder;
    QJsonObject result;
    // A file that cannot be read gives a null image, which then fails the caller's size check.
    QImage region(const char* name) const { return QImage(folder + "/" + name + ".png"); }
};

// Land and sea told apart by the nearer of the two colours, one flag per logical pixel.
std::vector<bool> landMask(const QImage& drawn) {
    // Smooth scaling averages neighbouring pixels, so coasts blend while open land and sea keep
    // their colours. Ignoring the aspect ratio makes the result exactly mapSize, even if a
    // picture's size was rounded.
    const QImage image = drawn.convertToFormat(QImage::Format_RGB32)
                             .scaled(mapSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QColor land(0xf3, 0xf0, 0xe8), sea(0xc4, 0xdb, 0xee);
    // Sum of the differences in red, green and blue. Land and sea are 47 + 21 + 6 = 74 apart.
    const auto distance = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    // Filled row by row, so the flag of pixel (x, y) is at y × 900 + x.
    std::vector<bool> mask;
    mask.reserve(size_t(mapSize.width()) * mapSize.height());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Every pixel falls on one side, whatever its colour, and a tie counts as sea. The
            // blend (220, 230, 235) is 36 from land and 38 from sea, so it is land.
            mask.push_back(distance(c, land) < distance(c, sea));
        }
    return mask;
}

}  // namespace

// The first two tests examine drawings made by child processes, which drawnAt starts on demand and
// keeps, so both can use the same "1x", "1.5x" and "2x" drawings. The last two call ScreenFit
// directly with numbers and need no child.
class ScaledScreensTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Keyed by the tag alone: a tag must stand for the same screen, ratio and factor wherever it
    // is used, or a test would be given another scale's drawing.
    QHash<QString, Drawn> drawn_;

    // The child's drawing on a screen of `screen` logical pixels and `ratio`, or at
    // QT_SCALE_FACTOR `factor`; drawn once per test run.
    const Drawn* drawnAt(const QString& tag, QSize screen, double ratio, double factor) {
        // A failed drawing is never stored, so the next row that asks for it starts a child again.
        if (drawn_.contains(tag)) return &drawn_[tag];
        const QString folder = dir_.filePath(tag);
        QDir().mkpath(folder);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", QString::fromUtf8(testpeers::offscreenPlatform(screen, ratio)));
        // Scale settings inherited from the user's session would multiply with the ones under
        // test, so this one is removed, and QT_SCALE_FACTOR is either replaced or removed.
        env.remove("QT_SCREEN_SCALE_FACTORS");
        if (factor != 1)
            env.insert("QT_SCALE_FACTOR", QString::number(factor));
        else
            env.remove("QT_SCALE_FACTOR");
        child.setProcessEnvironment(env);
        // The child's warnings appear in this test's own output.
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        // main recognises this call by its exact argument count and by "--draw", so the two must
        // change together.
        child.start(QCoreApplication::applicationFilePath(), {"--draw", folder, tag});
        // Two minutes at most. The exit status is checked as well, because the exit code means
        // nothing after a crash.
        if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit ||
            child.exitCode() != 0) {
            qWarning("the drawing at %s failed: exit code %d", qPrintable(tag), child.exitCode());
            return nullptr;
        }
        QFile file(folder + "/result.json");
        if (!file.open(QIODevice::ReadOnly)) return nullptr;
        // Unreadable JSON becomes an empty object, whose values read as zero and fail the tests'
        // comparisons.
        drawn_[tag] = Drawn{folder, QJsonDocument::fromJson(file.readAll()).object()};
        return &drawn_[tag];
    }

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void theLandLiesWhereItDoesUnscaled_data() {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<double>("factor");
        QTest::newRow("scale factor 1.25") << "1.25x" << 1.0 << 1.25;
        QTest::newRow("scale factor 1.5") << "1.5x" << 1.0 << 1.5;
        QTest::newRow("scale factor 2") << "2x" << 1.0 << 2.0;
        // The same total scale as the row above, reached through the screen's own ratio and not
        // through the environment's factor.
        QTest::newRow("a screen of ratio 2") << "screen-2x" << 2.0 << 1.0;
    }

    void theLandLiesWhereItDoesUnscaled() {
        QFETCH(QString, tag);
        QFETCH(double, ratio);
        QFETCH(double, factor);
        const QSize screen(1920, 1080);
        // The unscaled drawing is the reference for every row.
        const Drawn* plain = drawnAt("1x", screen, 1, 1);
        const Drawn* scaled = drawnAt(tag, screen, ratio, factor);
        QVERIFY(plain && scaled);
        QCOMPARE(scaled->result["ratio"].toDouble(), ratio * factor);
        for (const Region& r : regions) {
            const QImage one = plain->region(r.name);
            const QImage many = scaled->region(r.name);
            QCOMPARE(one.size(), mapSize);
            // At 1.25 this is 1125 × 750: the map must really be drawn in device pixels, not drawn
            // small and enlarged later.
            QCOMPARE(many.size(), (QSizeF(mapSize) * ratio * factor).toSize());
            const std::vector<bool> expected = landMask(one);
            const std::vector<bool> seen = landMask(many);
            // Land must cover more than 54,000 and fewer than 486,000 of the 540,000 pixels.
            // Without that, two pictures of one plain colour would agree completely and pass.
            size_t land = 0, differing = 0;
            for (size_t i = 0; i < expected.size(); ++i) {
                land += expected[i];
                differing += expected[i] != seen[i];
            }
            // Both views show land and sea; only pixels along the coasts may differ.
            QVERIFY2(land > expected.size() / 10 && land < expected.size() * 9 / 10, r.name);
            // Under one pixel in a hundred, so at most 5,399 of 540,000. Multiplying keeps the sum
            // in whole numbers.
            QVERIFY2(differing * 100 < expected.size(),
                     qPrintable(QStringLiteral("%1: %2 of %3 pixels differ")
                                    .arg(r.name)
                                    .arg(differing)
                                    .arg(expected.size())));
        }
    }

    void theMainWindowFitsTheScreen_data() {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<double>("factor");
        // An invalid size, as in the 150 % row, means that no exact opening size is expected and
        // only the limits are checked.
        QTest::addColumn<QSize>("first");
        // 1920×1080 at 150 % is 1280×720: less than the window's default height.
        QTest::newRow("1920x1080 at 150 %") << "1.5x" << QSize(1920, 1080) << 1.5 << QSize();
        // The logical screen is 960 × 540, so the expected window is larger than the screen: it is
        // not shrunk below this size.
        QTest::newRow("1920x1080 at 200 %") << "2x" << QSize(1920, 1080) << 2.0 << QSize(980, 600);
        QTest::newRow("1920x1080 unscaled") << "1x" << QSize(1920, 1080) << 1.0 << QSize(1280, 820);
    }

    void theMainWindowFitsTheScreen() {
        QFETCH(QString, tag);
        QFETCH(QSize, screen);
        QFETCH(double, factor);
        QFETCH(QSize, first);
        const Drawn* drawn = drawnAt(tag, screen, 1, factor);
        QVERIFY(drawn);
        for (const char* when : {"first", "again"}) {
            const QJsonObject state = drawn->result[when].toObject();
            const QRect available = rectFrom(state["available"]);
            const QSize size = rectFrom(state["size"]).size();
            const QRect frame = rectFrom(state["frame"]);
            const QSize minimum(MainWindow::minimumWidth, MainWindow::minimumHeight);
            QVERIFY2(size.width() >= minimum.width() && size.height() >= minimum.height(), when);
            // Where the screen has room for it, the whole window with the play button is on it.
            if (available.width() >= minimum.width() && available.height() >= minimum.height() + 40) {
                // Only the frame's size is compared here; the position is checked through the bar
                // below.
                QVERIFY2(frame.width() <= available.width() && frame.height() <= available.height(), when);
                QVERIFY2(available.contains(rectFrom(state["nowPlayingBar"])), when);
            }
        }
        // Only the opening size is exact; "again" started from 4000 × 3000.
        if (first.isValid()) QCOMPARE(rectFrom(drawn->result["first"].toObject()["size"]).size(), first);
    }

    void aWindowIsFittedToTheAreaItOpensIn_data() {
        QTest::addColumn<QSize>("wanted");
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QSize>("fitted");
        QTest::newRow("room for it") << QSize(1280, 820) << QSize(1920, 1050) << QMargins(1, 30, 1, 1)
                                     << QSize(1280, 820);
        // The frame comes off the area: 1280 − 1 − 1 = 1278 wide and 690 − 30 − 1 = 659 high.
        QTest::newRow("a panel and a title bar take height")
            << QSize(1280, 820) << QSize(1280, 690) << QMargins(1, 30, 1, 1) << QSize(1278, 659);
        // Width and height are fitted separately: the width is cut to 1100 while the height stays
        // 820.
        QTest::newRow("narrower than wanted")
            << QSize(1280, 820) << QSize(1100, 1000) << QMargins() << QSize(1100, 820);
        // The area leaves 800 × 470, and the minimum wins in both directions.
        QTest::newRow("smaller than the minimum")
            << QSize(1280, 820) << QSize(800, 500) << QMargins(0, 30, 0, 0) << QSize(980, 600);
        // The limit itself: 850 − 30 = 820, so nothing is cut.
        QTest::newRow("exactly the area")
            << QSize(1280, 820) << QSize(1280, 850) << QMargins(0, 30, 0, 0) << QSize(1280, 820);
    }

    void aWindowIsFittedToTheAreaItOpensIn() {
        QFETCH(QSize, wanted);
        QFETCH(QSize, available);
        QFETCH(QMargins, frame);
        QFETCH(QSize, fitted);
        QCOMPARE(ScreenFit::fittedSize(wanted, QSize(980, 600), available, frame), fitted);
    }

    void onlyWaylandKeepsWindowPositionsToItself_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("known");
        QTest::newRow("xcb") << "xcb" << true;
        QTest::newRow("offscreen") << "offscreen" << true;
        QTest::newRow("wayland") << "wayland" << false;
        // Platform names that merely begin with "wayland" count too.
        QTest::newRow("wayland-egl") << "wayland-egl" << false;
    }

    void onlyWaylandKeepsWindowPositionsToItself() {
        QFETCH(QString, platform);
        QFETCH(bool, known);
        QCOMPARE(ScreenFit::positionsKnown(platform), known);
    }
};

int main(int argc, char* argv[]) {
    // Decided before any application object exists, because draw creates its own and a process can
    // have only one. Other arguments go on to the test framework.
    if (argc == 4 && qstrcmp(argv[1], "--draw") == 0) return draw(argc, argv);
    QApplication app(argc, argv);
    ScaledScreensTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ScaledScreens_test.moc"
