/*
 * Runs a logo cache against two local servers, one HTTPS and one HTTP, and checks what it loads,
 * refuses, keeps on disk and forgets. Helpers at the top build images whose decoding costs far
 * more than their size suggests, and the servers count requests so that a test can tell whether
 * the cache asked. These counts and the cache home are shared by all tests and are not reset, so
 * some tests rely on running in the order in which they are declared. Tests of queueing use a
 * scripted transport instead, where answers can be held back.
 */
#include <QBuffer>
#include <QCryptographicHash>
#include <QImageWriter>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <functional>
#include <map>
#include <mutex>

#include "LoopbackServer.h"
#include "app/views/toolkit/Animations.h"
#include "app/views/toolkit/LogoCache.h"
#include "app/views/toolkit/Monogram.h"
#include "app/views/toolkit/StationIcon.h"
#include "app/views/toolkit/StationIconWidget.h"
#include "support/ScriptedTransport.h"

using namespace tolvane;
using tolvane::testing::LoopbackServer;
using tolvane::testing::TestCertificateAuthority;
using namespace std::chrono_literals;

namespace {

// Encodes a picture of one colour in memory, so the tests need no image files.
QByteArray png(QSize size, QColor color) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The checksum a PNG chunk ends with, worked out bit by bit. Subtracting the low bit from 0 gives
// a mask of all ones when the bit is set and of zeros when it is not, so the constant is mixed in
// without a branch.
quint32 crc32(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc ^= static_cast<quint8>(byte);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Lays out a PNG chunk: length, type, data, checksum. The length counts the data alone, while the
// checksum also covers the type, which is why body is put together first.
QByteArray chunk(const char* type, const QByteArray& data) {
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), out.data());
    const QByteArray body = QByteArray(type) + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(crc32(body), crc.data());
    return out + body + crc;
}

// A well-formed PNG header declaring 20000 × 20000 pixels, with a little image data after it.
QByteArray decompressionBomb() {
    // The three bytes left at zero are the compression and filter methods and "not interlaced".
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(20000, header.data());
    qToBigEndian<quint32>(20000, header.data() + 4);
    header[8] = 8;  // bit depth
    header[9] = 6;  // RGBA
    // qCompress puts four bytes of length before the zlib stream; PNG wants the bare stream, so
    // mid(4) drops them.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) +
           chunk("IDAT", qCompress(QByteArray(4096, '\0')).mid(4)) + chunk("IEND", {});
}

// A PNG of `size` of one colour, `bitDepth` bits per sample of RGBA: little to send, much to decode.
QByteArray plainPng(QSize size, int bitDepth) {
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(size.width()), header.data());
    qToBigEndian<quint32>(quint32(size.height()), header.data() + 4);
    header[8] = char(bitDepth);
    header[9] = 6;  // RGBA
    // Each row begins with one filter byte. For 4096 pixels at 16 bits that is 1 + 4096 * 4 * 16 /
    // 8 = 32769 bytes, and 4096 such rows come to about 128 MiB.
    const qsizetype row = 1 + qsizetype(size.width()) * 4 * bitDepth / 8;
    // Zeros mean "no filter" for each row and transparent black for each pixel, which compresses
    // to very little.
    const QByteArray pixels(row * size.height(), '\0');
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) +
           chunk("IDAT", qCompress(pixels).mid(4)) + chunk("IEND", {});
}

// An icon whose directory announces a 16 × 16 picture that is really `inner`.
QByteArray iconWrapping(const QByteArray& inner) {
    // Six bytes of header and one entry of sixteen; the numbers in an icon are little-endian,
    // unlike those in a PNG.
    QByteArray directory(6 + 16, '\0');
    qToLittleEndian<quint16>(1, directory.data() + 2);  // an icon
    qToLittleEndian<quint16>(1, directory.data() + 4);  // one entry
    directory[6] = 16;
    directory[7] = 16;
    qToLittleEndian<quint16>(1, directory.data() + 6 + 4);
    qToLittleEndian<quint16>(32, directory.data() + 6 + 6);
    qToLittleEndian<quint32>(quint32(inner.size()), directory.data() + 6 + 8);
    // The picture follows the directory directly, so its offset is the directory's size, 22.
    qToLittleEndian<quint32>(quint32(directory.size()), directory.data() + 6 + 12);
    return directory + inner;
}

// A progressive JPEG whose last scan is sent again `repeats` more times: every scan is another
// pass over the whole picture for the decoder.
QByteArray progressiveJpeg(QSize size, int repeats) {
    QImage image(size, QImage::Format_RGB32);
    // A varied picture rather than a plain one, so the scans carry real data.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    // An empty result tells the caller that the JPEG could not be written;
    // costlyLogosAreRefusedBeforeDecoding checks for it.
    if (!writer.write(image)) return {};
    // FF DA opens a scan. Inside the compressed data an FF is followed by a zero or a restart
    // marker, so the last match is the start of the last scan.
    const qsizetype lastScan = bytes.lastIndexOf(QByteArray("\xFF\xDA", 2));
    // The final two bytes are the end marker. They are cut off, and written again after the
    // repeated scans.
    const qsizetype end = bytes.size() - 2;
    const QByteArray scan = bytes.mid(lastScan, end - lastScan);
    return bytes.left(end) + scan.repeated(repeats) + QByteArray("\xFF\xD9", 2);
}

// The process's peak resident memory since the last reset, in bytes.
qint64 peakResident() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    // The line gives the peak in kB, hence the factor 1024. Both an unreadable file and a missing
    // line give -1, which the caller has to reject.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// Writing 5 to this file sets the peak back to what the process holds now. It returns false where
// the file cannot be opened, and the test then stops instead of measuring an old peak.
bool resetPeakResident() {
    QFile clear("/proc/self/clear_refs");
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// The name a cache entry has on disk: the SHA-256 of the address in hex. It must match the cache's
// own naming, since tests place files under it and look for them there.
QString diskName(const QString& address) {
    return QString::fromLatin1(
               QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex()) +
           ".png";
}

Station station(const QString& name, const QString& favicon) {
    return Station({.name = name.toStdString(), .favicon = favicon.toStdString()});
}

// Counts the requests of each path.
class Hits {
public:
    // Called from the servers' handlers while the tests read the counts, so each access takes the
    // lock.
    void add(const std::string& path) {
        std::lock_guard lock(mutex_);
        ++counts_[path];
    }
    int of(const std::string& path) const {
        std::lock_guard lock(mutex_);
        // Looks the path up without operator[], so asking about a path that was not requested
        // gives 0 and adds no entry.
        const auto it = counts_.find(path);
        return it == counts_.end() ? 0 : it->second;
    }
    int total() const {
        std::lock_guard lock(mutex_);
        int sum = 0;
        for (const auto& [path, n] : counts_) sum += n;
        return sum;
    }

private:
    // Mutable so that the const readers can lock it.
    mutable std::mutex mutex_;
    std::map<std::string, int> counts_;
};

}  // namespace

class LogoCacheTest : public QObject {
    Q_OBJECT

private:
    // Each cache of makeCache gets its folder in here; the directory is removed together with the
    // test object.
    QTemporaryDir cacheHome_;
    std::unique_ptr<LoopbackServer> https_;
    std::unique_ptr<LoopbackServer> http_;
    // Counts add up over the whole run. A test that expects an exact number needs a path no
    // earlier test has asked for, or must compare with the count it started from.
    Hits hits_;
    QByteArray logo_ = png({64, 32}, QColor(220, 0, 0));
    // 130 KB that decode to 128 MiB; an icon that says 16 × 16 around 120 MB of pixels.
    QByteArray deepPng_ = plainPng({4096, 4096}, 16);
    QByteArray bigIcon_ = iconWrapping(plainPng({5600, 5600}, 8));

    // Makes a new transport at each call and gives it the test authority's certificate file, for
    // requests to the local HTTPS server.
    std::shared_ptr<HTTPTransport> transport() {
        return std::make_shared<CurlTransport>(
            CurlTransport::Options{TestCertificateAuthority::shared().caFile()});
    }
    QString https(const char* path) { return QString::fromStdString(https_->url(path)); }
    QString http(const char* path) { return QString::fromStdString(http_->url(path)); }

    // A cache over its own disk folder, so that no test sees another's files.
    std::unique_ptr<LogoCache> makeCache(LogoCache::Options options = {}) {
        // The number is shared by all tests: the first call makes "logos-1", a name
        // oneRequestPerAddressHoweverOftenPainted relies on. A folder set by the caller is kept
        // and uses up no number.
        static int n = 0;
        if (options.folder.isEmpty())
            options.folder = cacheHome_.filePath(QStringLiteral("logos-%1").arg(++n));
        return std::make_unique<LogoCache>(transport(), options);
    }

    // Asks for the logo until it has loaded or failed.
    LogoCache::State settle(LogoCache& cache, const QString& address) {
        // The spies are set up before the logo is asked for, so no signal can be missed. They hear
        // the signals of all addresses, so nothing else should be loading in the cache meanwhile.
        QSignalSpy ready(&cache, &LogoCache::logoReady);
        QSignalSpy failed(&cache, &LogoCache::logoFailed);
        cache.logo(address, 24);
        // An address refused at once, or one already settled, is not waited for. After 15 s the
        // state is still "loading", which makes the caller's comparison fail.
        if (cache.state(address) == LogoCache::State::loading) {
            QDeadlineTimer deadline(15000);
            while ((ready.isEmpty() && failed.isEmpty()) && !deadline.hasExpired()) QTest::qWait(20);
        }
        return cache.state(address);
    }

private slots:
    void initTestCase() {
        QVERIFY(cacheHome_.isValid());
        // Set before any cache exists, so that the default folder lies in the temporary directory
        // and not in the user's own cache.
        qputenv("XDG_CACHE_HOME", cacheHome_.path().toUtf8());
        https_ = std::make_unique<LoopbackServer>(LoopbackServer::Scheme::https);
        http_ = std::make_unique<LoopbackServer>(LoopbackServer::Scheme::http);
        // Counted in the handlers, so a count is up to date when the answer arrives.
        const auto route = [this](LoopbackServer& server, std::string prefix, const char* path,
                                  auto handler) {
            server.routes().Get(
                path, [this, prefix, path, handler](const httplib::Request& req, httplib::Response& res) {
                    // Counted before the handler runs, so a request to /stall shows up while its
                    // answer is still held back.
                    hits_.add(prefix + path);
                    handler(req, res);
                });
        };
        const auto serve = [](QByteArray body, const char* type) {
            return [body, type](const httplib::Request&, httplib::Response& res) {
                res.set_content(body.toStdString(), type);
            };
        };
        LoopbackServer& secure = *https_;
        route(secure, "", "/logo.png", serve(logo_, "image/png"));
        route(secure, "", "/other.png", serve(png({16, 16}, Qt::blue), "image/png"));
        route(secure, "", "/fade.png", serve(png({16, 16}, Qt::darkCyan), "image/png"));
        route(secure, "", "/bomb.png", serve(decompressionBomb(), "image/png"));
        route(secure, "", "/text", serve("<html>not a logo</html>", "text/html"));
        route(secure, "", "/script.svg",
              serve("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
                    "<script>alert(1)</script><rect width=\"16\" height=\"16\"/></svg>",
                    "image/svg+xml"));
        // This body announces its length of 2 MiB in advance. The next route sends as much in
        // chunks of 64 KiB without naming a length, so its size is known only as it arrives.
        route(secure, "", "/large", serve(QByteArray(2 * 1024 * 1024, 'x'), "image/png"));
        route(secure, "", "/large-chunked", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("image/png", [](size_t offset, httplib::DataSink& sink) {
                if (offset >= 2 * 1024 * 1024) {
                    sink.done();
                    return true;
                }
                const std::string piece(64 * 1024, 'x');
                return sink.write(piece.data(), piece.size());
            });
        });
        route(secure, "", "/missing",
              [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        // The target address is worked out when the request comes in, not when the route is set
        // up.
        route(secure, "", "/redirect", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(https_->url("/other.png"));
        });
        route(secure, "", "/to-http", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(http_->url("/logo.png"));
        });
        route(secure, "", "/stall", [this](const httplib::Request&, httplib::Response& res) {
            https_->stall(5s);
            res.set_content("late", "text/plain");
        });
        // Plain HTTP requests count under "http:/logo.png", apart from those for the same path
        // over HTTPS.
        route(*http_, "http:", "/logo.png", serve(logo_, "image/png"));
        route(secure, "", "/disk.png", serve(png({16, 16}, Qt::blue), "image/png"));
        route(secure, "", "/deep.png", serve(deepPng_, "image/png"));
        route(secure, "", "/big.ico", serve(bigIcon_, "image/x-icon"));
        https_->start();
        http_->start();
        // Animations are off for the whole run, so that logos show at once;
        // theWidgetFadesTheLogoIn turns them on and must turn them off again.
        Animations::setEnabled(false);
    }

    void cleanupTestCase() {
        // The handlers write to hits_, which is declared after the servers and would be destroyed
        // before them, so the servers go first.
        https_.reset();
        http_.reset();
    }

    void theDiskCacheLivesInTheUsersCacheFolder() {
        QCOMPARE(LogoCache::defaultFolder(), cacheHome_.path() + "/Tolvane/logos");
    }

    void oneRequestPerAddressHoweverOftenPainted() {
        auto cache = makeCache();
        const Station s = station("Red Radio", https("/logo.png"));
        QImage canvas(24, 24, QImage::Format_ARGB32_Premultiplied);
        const auto paint = [&] {
            canvas.fill(Qt::transparent);
            QPainter p(&canvas);
            // Painting is also what asks for the logo: the first call starts the load and the
            // others must join it.
            StationIcon::paint(p, QRectF(0, 0, 24, 24), s, cache.get(), false);
        };
        QSignalSpy ready(cache.get(), &LogoCache::logoReady);
        for (int i = 0; i < 50; ++i) paint();
        // The monogram shows while the logo loads.
        QVERIFY(canvas.pixelColor(12, 3) != QColor(Qt::white));
        QVERIFY(ready.wait(10000));
        QCOMPARE(ready.first().first().toString(), https("/logo.png"));
        for (int i = 0; i < 50; ++i) paint();
        QCOMPARE(hits_.of("/logo.png"), 1);
        // The logo on its white tile: white at the inset edge, the logo's red in the middle.
        QCOMPARE(canvas.pixelColor(12, 3), QColor(Qt::white));
        QCOMPARE(canvas.pixelColor(12, 12), QColor(220, 0, 0));
        // The corner stays transparent because the icon's corners are clipped.
        QCOMPARE(qAlpha(canvas.pixel(0, 0)), 0);

        // Another cache over the same folder finds it on disk and asks nothing.
        LogoCache::Options options;
        // The folder of the first cache, which makeCache numbered 1 because this is the first test
        // to call it.
        options.folder = cacheHome_.filePath("logos-1");
        auto second = makeCache(options);
        QCOMPARE(settle(*second, https("/logo.png")), LogoCache::State::ready);
        QCOMPARE(hits_.of("/logo.png"), 1);
        const QStringList files = QDir(options.folder).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        // The address cannot be read from the file's name, as diskName also shows.
        QVERIFY(!files.first().contains("logo"));
    }

    void logosAreDecodedToTheSizesShown() {
        auto cache = makeCache();
        QCOMPARE(settle(*cache, https("/logo.png")), LogoCache::State::ready);
        // The size is the limit for the longer side, so 64 x 32 becomes 32 x 16. A logo is not
        // enlarged: asked for at 200 it stays 64 x 32.
        QCOMPARE(cache->logo(https("/logo.png"), 32).size(), QSize(32, 16));
        QCOMPARE(cache->logo(https("/logo.png"), 200).size(), QSize(64, 32));
    }

    void aSameSchemeRedirectIsFollowed() {
        auto cache = makeCache();
        QCOMPARE(settle(*cache, https("/redirect")), LogoCache::State::ready);
        // Checks that the redirect's target was really requested; no earlier test asks for this
        // path, so the count is 1.
        QCOMPARE(hits_.of("/other.png"), 1);
    }

    void refusedLogosFailOnceAndAreNotAskedAgain_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("redirect to http") << "/to-http";
        QTest::newRow("2 MB body") << "/large";
        QTest::newRow("2 MB chunked body") << "/large-chunked";
        QTest::newRow("not an image") << "/text";
        QTest::newRow("SVG with a script") << "/script.svg";
        QTest::newRow("20000 x 20000 header") << "/bomb.png";
        QTest::newRow("404") << "/missing";
    }
    void refusedLogosFailOnceAndAreNotAskedAgain() {
        QFETCH(QString, path);
        const QString address = https(qPrintable(path));
        auto cache = makeCache();
        QCOMPARE(settle(*cache, address), LogoCache::State::failed);
        QCOMPARE(hits_.of(path.toStdString()), 1);
        // A failed address gives an empty logo and stays failed. The wait below gives a wrongly
        // repeated request time to reach the server before the count is read again.
        for (int i = 0; i < 20; ++i) QVERIFY(cache->logo(address, 24).isNull());
        QTest::qWait(100);
        QCOMPARE(cache->state(address), LogoCache::State::failed);
        QCOMPARE(hits_.of(path.toStdString()), 1);
        // The redirect to HTTP must not even be tried, so the plain server has seen nothing.
        QCOMPARE(hits_.of("http:/logo.png"), 0);
    }

    void costlyLogosAreRefusedBeforeDecoding_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("decoded");
        QTest::newRow("progressive JPEG") << progressiveJpeg({256, 256}, 0) << true;
        // The encoder writes 10 scans itself, so 90 repeats make 100, which is accepted, and 100
        // repeats make 110, which is not.
        QTest::newRow("progressive JPEG of 100 scans") << progressiveJpeg({256, 256}, 90) << true;
        QTest::newRow("progressive JPEG of 110 scans") << progressiveJpeg({256, 256}, 100) << false;
        QTest::newRow("8-bit 1024 x 1024 PNG") << plainPng({1024, 1024}, 8) << true;
        QTest::newRow("16-bit 4096 x 4096 PNG") << deepPng_ << false;
        // The picture inside the icon decides, not the 16 x 16 of the directory: 48 x 48 passes,
        // 5600 x 5600 does not.
        QTest::newRow("icon of a 48 x 48 PNG") << iconWrapping(plainPng({48, 48}, 8)) << true;
        QTest::newRow("icon of a 5600 x 5600 PNG") << bigIcon_ << false;
    }
    void costlyLogosAreRefusedBeforeDecoding() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, decoded);
        QVERIFY(!bytes.isEmpty());
        QCOMPARE(!LogoCache::decode(bytes, 192).isNull(), decoded);
    }

    // A file in the disk cache is held to the same limits: a costly one is loaded again instead.
    void aCostlyLogoOnDiskIsLoadedAgain() {
        LogoCache::Options options;
        options.folder = cacheHome_.filePath("logos-disk");
        QVERIFY(QDir().mkpath(options.folder));
        const QString address = https("/disk.png");
        QFile entry(options.folder + u'/' + diskName(address));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        // Places a file under the name the cache will look for, with 150 repeated scans and so
        // beyond the limit.
        entry.write(progressiveJpeg({256, 256}, 150));
        entry.close();
        auto cache = makeCache(options);
        QCOMPARE(settle(*cache, address), LogoCache::State::ready);
        QCOMPARE(hits_.of("/disk.png"), 1);
        // Blue is the colour of the server's picture, so this shows that the file on disk was not
        // used.
        QCOMPARE(cache->logo(address, 16).toImage().pixelColor(8, 8), QColor(Qt::blue));
    }

    // A screenful of logos that would decode to hundreds of megabytes each.
    void aScreenOfHostileLogosStaysWithinMemory() {
        auto cache = makeCache();
        QSignalSpy ready(cache.get(), &LogoCache::logoReady);
        QSignalSpy failed(cache.get(), &LogoCache::logoFailed);
        // Building the large pictures of this class has already pushed the peak up. It is reset
        // here so that only the loading counts.
        QVERIFY(resetPeakResident());
        for (int i = 0; i < 9; ++i) {
            // The query makes each address a different one for the cache, while the server answers
            // all from the same route. That gives 18 separate loads.
            cache->logo(https("/deep.png") + QString("?%1").arg(i), 24);
            cache->logo(https("/big.ico") + QString("?%1").arg(i), 24);
        }
        QTRY_COMPARE_WITH_TIMEOUT(ready.size() + failed.size(), 18, 60000);
        const qint64 peak = peakResident();
        qInfo("peak resident memory while 18 hostile logos were loaded: %lld MB", peak / 1024 / 1024);
        // One deepPng_ alone would decode to 128 MiB, so decoding two at a time would break the
        // limit of 200 MiB. The check for more than 0 catches the -1 of peakResident.
        QVERIFY2(peak > 0 && peak < 200 * 1024 * 1024,
                 qPrintable(QString::number(peak / 1024 / 1024) + " MB"));
        QCOMPARE(failed.size(), 18);
    }

    // The cache stops its loads when it goes and waits for their threads, which then hold nothing
    // of it; a stalled server is not waited out.
    void theCacheStopsItsLoadsAndWaitsForThem() {
        const std::shared_ptr<HTTPTransport> shared = transport();
        LogoCache::Options options;
        options.folder = cacheHome_.filePath("logos-stopped");
        auto cache = std::make_unique<LogoCache>(shared, options);
        const int before = hits_.of("/stall");
        cache->logo(https("/stall"), 24);
        // Waits until the request has reached the server, so that the cache is destroyed in the
        // middle of a load and not before it.
        QTRY_COMPARE(hits_.of("/stall"), before + 1);
        QVERIFY(shared.use_count() > 1);

        QElapsedTimer clock;
        clock.start();
        cache.reset();
        // The server holds its answer for 5 s.
        QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
        // Only the test's own pointer is left, so no loading thread still holds the transport.
        // Hidden files are listed below too, so that a temporary file would be noticed.
        QCOMPARE(shared.use_count(), 1L);
        QVERIFY(QDir(options.folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    // A write cut short when the program ended may leave its temporary file beside the entries;
    // the cache's trim removes it, but leaves a write of a moment ago alone.
    void theTrimRemovesTheTemporaryFilesAnEndLeft() {
        const QString folder = cacheHome_.filePath("logos-leftovers");
        QVERIFY(QDir().mkpath(folder));
        // The name of an entry with a further suffix, as a write leaves it before the file is
        // renamed.
        const QString left = folder + "/" + diskName("https://gone.example/a.png") + ".Ab12Cd";
        const QString writing = folder + "/" + diskName("https://now.example/b.png") + ".Xy34Zw";
        for (const QString& path : {left, writing}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(png({16, 16}, Qt::green).left(40)) == 40);
        }
        {
            // The file is opened again to set its time two hours back; doing it while the data was
            // still being written would let the write renew the time.
            QFile file(left);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-2 * 3600),
                                     QFileDevice::FileModificationTime));
        }
        LogoCache::Options options;
        options.folder = folder;
        auto cache = makeCache(options);
        QCOMPARE(settle(*cache, https("/logo.png")), LogoCache::State::ready);
        // Destroying the cache waits for its threads, so the folder is looked at only after their
        // work on it is done.
        cache.reset();
        QVERIFY(QFile::exists(folder + "/" + diskName(https("/logo.png"))));
        QVERIFY(!QFile::exists(left));
        QVERIFY(QFile::exists(writing));
    }

    // Requests wait newest first, and beyond a bound the oldest are forgotten; a request made
    // again (a row painted again) counts as new.
    void theNewestRequestsAreServedFirst() {
        auto transport = std::make_shared<testpeers::ScriptedTransport>();
        const auto address = [](const char* name, int i) {
            return QString("https://logos.example/%1%2.png").arg(name).arg(i);
        };
        LogoCache::Options options;
        options.folder = cacheHome_.filePath("logos-order");
        // Occupies every loader with a request that is held back, so that all later ones have to
        // wait in the queue.
        for (int i = 1; i <= options.loaders; ++i) transport->held.insert(address("busy", i).toStdString());
        // The guard below is declared after the cache and so runs before the cache is destroyed;
        // its destructor waits for the loads, which must no longer be held by then.
        auto cache = std::make_unique<LogoCache>(transport, options);
        // Whatever fails below, nothing stays held.
        const auto release = qScopeGuard([&] { transport->releaseAll(); });
        QSignalSpy dropped(cache.get(), &LogoCache::logoDropped);
        QSignalSpy failed(cache.get(), &LogoCache::logoFailed);
        for (int i = 1; i <= options.loaders; ++i) cache->logo(address("busy", i), 24);
        QTRY_COMPARE(int(transport->requests().size()), options.loaders);

        // Six more than the queue can hold, so rows 1 to 6 are pushed out. Asking for row 10 again
        // moves it to the front and pushes out nothing.
        const int rows = options.waitingLimit + 6;
        for (int i = 1; i <= rows; ++i) cache->logo(address("row", i), 24);
        cache->logo(address("row", 10), 24);
        QCOMPARE(dropped.size(), 6);
        for (int i = 1; i <= 6; ++i) {
            QCOMPARE(dropped[i - 1].first().toString(), address("row", i));
            // A forgotten address goes back to unknown, not to failed, and may therefore be asked
            // for again.
            QCOMPARE(cache->state(address("row", i)), LogoCache::State::unknown);
        }
        QCOMPARE(cache->state(address("row", 7)), LogoCache::State::loading);

        // One loader frees up; the others stay busy, so the rows are loaded one by one.
        transport->release(address("busy", 1).toStdString());
        QStringList expected{address("row", 10)};
        // Row 10 comes first as the newest, then the others from the highest number down to 7;
        // rows 1 to 6 were dropped.
        for (int i = rows; i >= 7; --i)
            if (i != 10) expected << address("row", i);
        // The transport has no pictures for these addresses, so each load ends as failed; the 1 is
        // the released busy one.
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1 + int(expected.size()), 20000);
        QStringList served;
        for (const HTTPRequest& r : transport->requests())
            if (QString::fromStdString(r.url).contains("/row")) served << QString::fromStdString(r.url);
        QCOMPARE(served, expected);

        // A forgotten row painted again is asked for.
        cache->logo(address("row", 3), 24);
        QTRY_COMPARE(transport->count(address("row", 3).toStdString()), 1);
    }

    // An icon whose request was forgotten asks again: it is still on screen.
    void anIconWhoseRequestWasForgottenAsksAgain() {
        auto transport = std::make_shared<testpeers::ScriptedTransport>();
        const QString shown = "https://logos.example/shown.png";
        transport->bodies[shown.toStdString()] = logo_.toStdString();
        LogoCache::Options options;
        options.folder = cacheHome_.filePath("logos-again");
        for (int i = 1; i <= options.loaders; ++i)
            transport->held.insert(QString("https://logos.example/busy%1.png").arg(i).toStdString());
        auto cache = std::make_unique<LogoCache>(transport, options);
        // Lets the held requests go on every way out of the test, before the cache waits for its
        // loads.
        const auto release = qScopeGuard([&] { transport->releaseAll(); });
        for (int i = 1; i <= options.loaders; ++i)
            cache->logo(QString("https://logos.example/busy%1.png").arg(i), 24);
        QTRY_COMPARE(int(transport->requests().size()), options.loaders);

        StationIconWidget icon(cache.get(), false, 40);
        icon.setStation(station("Shown", shown));
        icon.show();
        // Showing the icon paints it, and the painting puts its request in the queue.
        QTRY_COMPARE(cache->state(shown), LogoCache::State::loading);
        QSignalSpy dropped(cache.get(), &LogoCache::logoDropped);
        // With the icon's own request already waiting, this is one more than the queue holds, so
        // the oldest, the icon's, is dropped.
        for (int i = 0; i < options.waitingLimit; ++i)
            cache->logo(QString("https://logos.example/row%1.png").arg(i), 24);
        QCOMPARE(dropped.size(), 1);
        QCOMPARE(dropped.first().first().toString(), shown);

        transport->release("https://logos.example/busy1.png");
        // The test does not ask for the logo itself, so only the icon can have brought it back
        // from unknown to ready.
        QTRY_COMPARE_WITH_TIMEOUT(cache->state(shown), LogoCache::State::ready, 20000);
        QCOMPARE(icon.logoOpacity(), 1.0);
    }

    void aSilentServerIsGivenUpWithinTheTimeLimit() {
        LogoCache::Options options;
        options.timeLimit = 1s;
        auto cache = makeCache(options);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(settle(*cache, https("/stall")), LogoCache::State::failed);
        // The late answer is no image and would fail as well, so the state alone proves little.
        // Ending before the server's 5 s shows that the limit of 1 s was what stopped it.
        QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
    }

    void theDecoderRefusesWhatIsNoSafeImage() {
        QVERIFY(LogoCache::decode(decompressionBomb(), 192).isNull());
        QVERIFY(LogoCache::decode("<svg xmlns=\"http://www.w3.org/2000/svg\"/>", 192).isNull());
        // A bare signature with no picture after it; the next line tries no bytes at all.
        QVERIFY(LogoCache::decode("GIF89a", 192).isNull());
        QVERIFY(LogoCache::decode({}, 192).isNull());
        const QImage decoded = LogoCache::decode(png({400, 100}, Qt::red), 192);
        // The longer side is brought down to 192, and 100 * 192 / 400 = 48 keeps the shape.
        QCOMPARE(decoded.size(), QSize(192, 48));
    }

    void httpEmptyAndOfflineMakeNoRequest() {
        auto cache = makeCache();
        LogoCache::Options offlineOptions;
        offlineOptions.offline = true;
        auto offline = makeCache(offlineOptions);
        const int before = hits_.total();
        const Station plain = station("Plain", http("/logo.png"));
        const Station none = station("None", "");
        const Station secure = station("Secure", https("/other.png"));
        const auto render = [](const std::function<void(QPainter&)>& draw) {
            QImage image(26, 26, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            draw(p);
            return image;
        };
        const QRectF box(0, 0, 26, 26);
        for (const Station* s : {&plain, &none, &secure}) {
            const QImage monogram =
                render([&](QPainter& p) { Monogram::paint(p, box, QString::fromStdString(s->name)); });
            // Away from the clipped corners the icon is the monogram. The HTTPS logo is asked for
            // offline only.
            const QRect inside(4, 4, 18, 18);
            QCOMPARE(render([&](QPainter& p) {
                         // The last argument is true for the HTTPS station alone; with it the icon
                         // shows the monogram and asks for nothing, although this cache is online.
                         StationIcon::paint(p, box, *s, cache.get(), s == &secure);
                     }).copy(inside),
                     monogram.copy(inside));
            QCOMPARE(render([&](QPainter& p) {
                         StationIcon::paint(p, box, *s, offline.get(), false);
                     }).copy(inside),
                     monogram.copy(inside));
        }
        QVERIFY(offline->logo(https("/other.png"), 24).isNull());
        // An offline cache leaves the address unknown, while an HTTP address below is refused for
        // good and counts as failed.
        QCOMPARE(offline->state(https("/other.png")), LogoCache::State::unknown);
        QVERIFY(cache->logo(http("/logo.png"), 24).isNull());
        QCOMPARE(cache->state(http("/logo.png")), LogoCache::State::failed);
        // Gives a request sent by mistake time to arrive before the counts are compared.
        QTest::qWait(200);
        QCOMPARE(hits_.total(), before);
        QCOMPARE(hits_.of("http:/logo.png"), 0);
    }

    void theWidgetFadesTheLogoIn() {
        auto cache = makeCache();
        QSignalSpy ready(cache.get(), &LogoCache::logoReady);
        Animations::setEnabled(true);
        StationIconWidget widget(cache.get(), false, 40);
        widget.setStation(station("Fade", https("/fade.png")));
        // Before the logo is there the icon shows the monogram only, so the logo's opacity is 0.
        QCOMPARE(widget.logoOpacity(), 0.0);
        widget.show();
        QVERIFY(ready.wait(10000));
        // The fade has just begun when the logo arrives, and ends at full opacity.
        QVERIFY(widget.logoOpacity() < 1.0);
        QTRY_COMPARE(widget.logoOpacity(), 1.0);
        // Later tests expect animations to be off, as initTestCase left them.
        Animations::setEnabled(false);

        // A station whose logo is already loaded shows it at once.
        StationIconWidget again(cache.get(), false, 40);
        again.setStation(station("Fade", https("/fade.png")));
        // Holds straight after setStation, without showing the widget or waiting for a signal.
        QCOMPARE(again.logoOpacity(), 1.0);
    }

    void withoutAnimationsTheLogoShowsAtOnce() {
        // A cache with a folder of its own, so the logo has to be loaded again and the signal does
        // come.
        auto cache = makeCache();
        QSignalSpy ready(cache.get(), &LogoCache::logoReady);
        StationIconWidget widget(cache.get(), false, 40);
        widget.setStation(station("Red Radio", https("/logo.png")));
        widget.show();
        QVERIFY(ready.wait(10000));
        QCOMPARE(widget.logoOpacity(), 1.0);
    }
};

QTEST_MAIN(LogoCacheTest)
#include "LogoCache_test.moc"
