// The program on scaled screens (125 %, 150 %, 200 %): every scale draws the same map. A screen's scale is
// fixed when the application starts, so each scale is drawn by this program started again on an offscreen
// screen of its own ("--draw"), and compared here.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "app/views/Animations.h"
#include "app/views/map/MapBrowse.h"
#include "app/views/map/WorldMapWidget.h"
#include "kit/query/MapClusters.h"
#include "support/GrabSheet.h"
#include "support/OffscreenScreen.h"
#include "support/Snapshot.h"

using namespace tolvane;

namespace {

constexpr QSize mapSize(900, 600);

// Regions of the map whose land the scales must agree on.
struct Region {
    const char* name;
    MapRegion region;
};
const Region regions[] = {{"world", MapBrowse::defaultRegion()}, {"europe", {50, 10, 28, 44}}};

// The child: draws the map's land at this process's scale.
int draw(int argc, char* argv[]) {
    QApplication app(argc, argv);
    Animations::setEnabled(false);
    grabs::useFusion(grabs::lightPalette());
    const QString out = QString::fromLocal8Bit(argv[2]);
    const QString tag = QString::fromLocal8Bit(argv[3]);
    QJsonObject result{{"ratio", qApp->devicePixelRatio()}};

    for (const Region& r : regions) {
        WorldMapWidget map;
        map.resize(mapSize);
        map.setRegion(r.region);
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
        grabs::save(map, QStringLiteral("scaled-map-%1-%2.png").arg(tag, dark ? "dark" : "light"));
    }

    QFile file(out + "/result.json");
    if (!file.open(QIODevice::WriteOnly)) return 2;
    file.write(QJsonDocument(result).toJson());
    return 0;
}

// What the child drew at one scale.
struct Drawn {
    QString folder;
    QJsonObject result;
    QImage region(const char* name) const { return QImage(folder + "/" + name + ".png"); }
};

// Land and sea told apart by the nearer of the two colours, one flag per logical pixel.
std::vector<bool> landMask(const QImage& drawn) {
    const QImage image = drawn.convertToFormat(QImage::Format_RGB32)
                             .scaled(mapSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QColor land(0xf3, 0xf0, 0xe8), sea(0xc4, 0xdb, 0xee);
    const auto distance = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    std::vector<bool> mask;
    mask.reserve(size_t(mapSize.width()) * mapSize.height());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            mask.push_back(distance(c, land) < distance(c, sea));
        }
    return mask;
}

}  // namespace

class ScaledScreensTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QHash<QString, Drawn> drawn_;

    // The child's drawing on a screen of `screen` logical pixels and `ratio`, or at
    // QT_SCALE_FACTOR `factor`; drawn once per test run.
    const Drawn* drawnAt(const QString& tag, QSize screen, double ratio, double factor) {
        if (drawn_.contains(tag)) return &drawn_[tag];
        const QString folder = dir_.filePath(tag);
        QDir().mkpath(folder);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", QString::fromUtf8(testpeers::offscreenPlatform(screen, ratio)));
        env.remove("QT_SCREEN_SCALE_FACTORS");
        if (factor != 1)
            env.insert("QT_SCALE_FACTOR", QString::number(factor));
        else
            env.remove("QT_SCALE_FACTOR");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"--draw", folder, tag});
        if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit ||
            child.exitCode() != 0) {
            qWarning("the drawing at %s failed: exit code %d", qPrintable(tag), child.exitCode());
            return nullptr;
        }
        QFile file(folder + "/result.json");
        if (!file.open(QIODevice::ReadOnly)) return nullptr;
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
        QTest::newRow("a screen of ratio 2") << "screen-2x" << 2.0 << 1.0;
    }

    void theLandLiesWhereItDoesUnscaled() {
        QFETCH(QString, tag);
        QFETCH(double, ratio);
        QFETCH(double, factor);
        const QSize screen(1920, 1080);
        const Drawn* plain = drawnAt("1x", screen, 1, 1);
        const Drawn* scaled = drawnAt(tag, screen, ratio, factor);
        QVERIFY(plain && scaled);
        QCOMPARE(scaled->result["ratio"].toDouble(), ratio * factor);
        for (const Region& r : regions) {
            const QImage one = plain->region(r.name);
            const QImage many = scaled->region(r.name);
            QCOMPARE(one.size(), mapSize);
            QCOMPARE(many.size(), (QSizeF(mapSize) * ratio * factor).toSize());
            const std::vector<bool> expected = landMask(one);
            const std::vector<bool> seen = landMask(many);
            size_t land = 0, differing = 0;
            for (size_t i = 0; i < expected.size(); ++i) {
                land += expected[i];
                differing += expected[i] != seen[i];
            }
            // Both views show land and sea; only pixels along the coasts may differ.
            QVERIFY2(land > expected.size() / 10 && land < expected.size() * 9 / 10, r.name);
            QVERIFY2(differing * 100 < expected.size(),
                     qPrintable(QStringLiteral("%1: %2 of %3 pixels differ")
                                    .arg(r.name)
                                    .arg(differing)
                                    .arg(expected.size())));
        }
    }
};

int main(int argc, char* argv[]) {
    if (argc == 4 && qstrcmp(argv[1], "--draw") == 0) return draw(argc, argv);
    QApplication app(argc, argv);
    ScaledScreensTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ScaledScreens_test.moc"
