#include <QtTest>

#include <gst/gst.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "platform/media/GstMediaEngine.h"
#include "support/EngineOptions.h"
#include "support/Peers.h"
#include "support/RecordingListener.h"

using namespace tolvane;
using testpeers::RecordingListener;
using Kind = RecordingListener::Report::Kind;

namespace {

// Every file opened in a folder, seen through inotify.
class OpenedFiles {
public:
    explicit OpenedFiles(const QString& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_OPEN | IN_ACCESS);
    }
    ~OpenedFiles() {
        if (fd_ >= 0) close(fd_);
    }
    bool valid() const { return fd_ >= 0; }
    QStringList names() {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                names_ << (event->len > 0 ? QString::fromLocal8Bit(event->name) : QStringLiteral("(folder)"));
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return names_;
    }

private:
    int fd_;
    QStringList names_;
};

// A pipe holding a few bytes: whoever reads its descriptor takes them out.
class FilledPipe {
public:
    static constexpr QByteArrayView kBytes = "MP3 frames a station must never read";
    FilledPipe() {
        if (pipe2(fds_, O_CLOEXEC) == 0)
            (void)!write(fds_[1], kBytes.data(), static_cast<size_t>(kBytes.size()));
    }
    ~FilledPipe() {
        close(fds_[0]);
        close(fds_[1]);
    }
    int readEnd() const { return fds_[0]; }
    QByteArray left() const {
        fcntl(fds_[0], F_SETFL, O_NONBLOCK);
        char buffer[256];
        const ssize_t n = read(fds_[0], buffer, sizeof buffer);
        return n > 0 ? QByteArray(buffer, n) : QByteArray();
    }

private:
    int fds_[2] = {-1, -1};
};

QByteArray mediaPlaylist(const QByteArray& lines) {
    return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:3\n#EXT-X-MEDIA-SEQUENCE:0\n" + lines +
           "#EXT-X-ENDLIST\n";
}

using Files = QMap<QString, QByteArray>;

}  // namespace

class GstMediaEngineLocalFilesTest : public QObject {
    Q_OBJECT

    QTemporaryDir www_;

private slots:
    void initTestCase() { QVERIFY(testpeers::makeHlsStreams(www_.path())); }

    // A station's playlist may name anything; nothing but http and https is ever opened, and the
    // start fails plainly.
    void playlistsCannotReachLocalFiles_data() {
        QTest::addColumn<QString>("start");  // the playlist played, in the served folder
        QTest::addColumn<Files>("served");
        // Addresses that only a fetched variant playlist names never reach an element the engine
        // sees; the demuxer finds no source that could open them and gives up.
        QTest::addColumn<QString>("failure");
        const QString refused = QStringLiteral("This address cannot be played.");
        const QString unfetched = QStringLiteral("The stream could not be played.");
        // In the playlists LOCAL stands for the watched folder, HTTP for the server, FD for the pipe.
        const QByteArray segment = "#EXTINF:2.0,\n";
        QTest::newRow("file segment")
            << "index.m3u8" << Files{{"index.m3u8", mediaPlaylist(segment + "file://LOCAL/passwd\n")}}
            << refused;
        QTest::newRow("local ts segment")
            << "index.m3u8"
            << Files{{"index.m3u8",
                      mediaPlaylist(segment + "HTTP/ts/seg0.ts\n" + segment + "file://LOCAL/seg.ts\n")}}
            << refused;
        QTest::newRow("key file") << "index.m3u8"
                                  << Files{{"index.m3u8",
                                            mediaPlaylist("#EXT-X-KEY:METHOD=AES-128,URI=\"file://LOCAL/"
                                                          "key.bin\"\n" +
                                                          segment + "HTTP/ts/seg0.ts\n")}}
                                  << refused;
        QTest::newRow("unquoted key file")
            << "index.m3u8"
            << Files{{"index.m3u8", mediaPlaylist("#EXT-X-KEY:METHOD=AES-128,URI=file://LOCAL/key.bin\n" +
                                                  segment + "HTTP/ts/seg0.ts\n")}}
            << refused;
        QTest::newRow("key file behind a long line")
            << "index.m3u8"
            << Files{{"index.m3u8",
                      mediaPlaylist("#EXT-X-KEY:METHOD=AES-128,X-PAD=\"" + QByteArray(70 * 1024, 'x') +
                                    "\",URI=\"file://LOCAL/key.bin\"\n" + segment + "HTTP/ts/seg0.ts\n")}}
            << refused;
        QTest::newRow("descriptor") << "index.m3u8"
                                    << Files{{"index.m3u8", mediaPlaylist(segment + "fd://FD\n")}} << refused;
        QTest::newRow("variant file")
            << "master.m3u8"
            << Files{{"master.m3u8",
                      "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=64000\nfile://LOCAL/variant.m3u8\n"}}
            << refused;
        QTest::newRow("local segment of a served variant")
            << "master.m3u8"
            << Files{{"master.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=64000\nvariant.m3u8\n"},
                     {"variant.m3u8", mediaPlaylist(segment + "file://LOCAL/seg.ts\n")}}
            << unfetched;
        QTest::newRow("key file of a served variant")
            << "master.m3u8"
            << Files{{"master.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=64000\nvariant.m3u8\n"},
                     {"variant.m3u8",
                      mediaPlaylist("#EXT-X-KEY:METHOD=AES-128,URI=\"file://LOCAL/key.bin\"\n" + segment +
                                    "HTTP/ts/seg0.ts\n")}}
            << unfetched;
    }
    void playlistsCannotReachLocalFiles() {
        QFETCH(QString, start);
        QFETCH(Files, served);
        QFETCH(QString, failure);
        const QDir www(www_.path());
        QTemporaryDir local;
        for (const char* name : {"passwd", "key.bin", "variant.m3u8"}) {
            QFile file(local.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(name == QByteArrayView("variant.m3u8")
                           ? mediaPlaylist("#EXTINF:2.0,\nseg.ts\n")
                           : QByteArray("root:x:0:0:root:/root:/bin/bash\n0123456789abcdef"));
        }
        QVERIFY(QFile::copy(www.filePath("ts/seg0.ts"), local.filePath("seg.ts")));
        testpeers::StaticHttpServer server;
        QVERIFY(server.start(www.path()));
        FilledPipe pipe;
        for (auto it = served.cbegin(); it != served.cend(); ++it) {
            QFile file(www.filePath(it.key()));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QByteArray text = it.value();
            text.replace("LOCAL", QFile::encodeName(local.path()));
            text.replace("HTTP/", server.url(QString()).toUtf8());
            text.replace("FD", QByteArray::number(pipe.readEnd()));
            file.write(text);
        }
        OpenedFiles opened(local.path());
        QVERIFY(opened.valid());

        RecordingListener listener;
        GstMediaEngine engine(testpeers::fakeSinkOptions());
        engine.setListener(&listener);
        engine.setItem(server.url(start).toStdString(), 4);
        engine.play();
        QTRY_VERIFY_WITH_TIMEOUT(listener.has(Kind::failed), 10000);
        QCOMPARE(QString::fromStdString(listener.failure()), failure);
        // Whatever the pipeline still does in the background must not reach the files either.
        QTest::qWait(1500);
        QVERIFY2(opened.names().isEmpty(), qPrintable(opened.names().join(", ")));
        QCOMPARE(pipe.left(), FilledPipe::kBytes.toByteArray());
        QVERIFY(!listener.has(Kind::playing));
    }

    // Plugins that load after the engine has set GStreamer up (a demuxer's, a decoder's, whatever
    // a stream brings in) offer no source for anything but http and https either. Last: it loads
    // every plugin on the system into this process.
    void pluginsLoadedLaterOfferNoOtherSources() {
        GstMediaEngine engine(testpeers::fakeSinkOptions());
        engine.audioOutputs();  // sets GStreamer up on this thread
        GList* plugins = gst_registry_get_plugin_list(gst_registry_get());
        for (GList* l = plugins; l != nullptr; l = l->next)
            if (GstPlugin* loaded = gst_plugin_load(GST_PLUGIN(l->data))) gst_object_unref(loaded);
        gst_plugin_list_free(plugins);
        for (const char* uri : {"file:///etc/passwd",
                                "fd://0",
                                "appsrc://",
                                "data:text/plain,x",
                                "pushfile:///etc/passwd",
                                "multifile:///etc/passwd",
                                "splitfile:///etc/passwd",
                                "resource:///x",
                                "udp://127.0.0.1:5004",
                                "rtp://127.0.0.1:5004",
                                "rtsp://127.0.0.1/x",
                                "rtmp://127.0.0.1/x",
                                "srt://127.0.0.1:7001",
                                "rist://127.0.0.1:5004",
                                "sdp:///etc/x.sdp",
                                "dvd://",
                                "cdda://1",
                                "dvb://x",
                                "dv://",
                                "v4l2:///dev/x",
                                "radio://",
                                "rfb://127.0.0.1"}) {
            GstElement* source = gst_element_make_from_uri(GST_URI_SRC, uri, nullptr, nullptr);
            const QByteArray made = source != nullptr ? factoryNameOf(source) : QByteArray();
            if (source != nullptr) gst_object_unref(gst_object_ref_sink(source));
            QVERIFY2(made.isEmpty(),
                     qPrintable(
                         QStringLiteral("%1 opens %2").arg(QString::fromUtf8(made), QString::fromUtf8(uri))));
        }
        GstElement* http = gst_element_make_from_uri(GST_URI_SRC, "http://127.0.0.1/", nullptr, nullptr);
        QVERIFY(http != nullptr);
        gst_object_unref(gst_object_ref_sink(http));
    }

private:
    static QByteArray factoryNameOf(GstElement* element) {
        GstElementFactory* factory = gst_element_get_factory(element);
        return factory != nullptr ? QByteArray(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)))
                                  : QByteArray("an element");
    }
};

QTEST_GUILESS_MAIN(GstMediaEngineLocalFilesTest)
#include "GstMediaEngineLocalFiles_test.moc"
