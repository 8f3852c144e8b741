/*
 * Plays streams from local servers through the engine and checks what reaches its listener: titles
 * from ICY blocks, songs from the ID3 tags of HLS segments, and nothing more once an item is
 * paused. Each test starts its server, attaches a RecordingListener to a new engine, sets an item
 * and calls play(), then polls the recorded reports with a timeout. The number given to setItem()
 * comes back as the token of a report, which tells two items on one engine apart. The test of huge
 * tags also reads the process's peak memory from /proc, so it needs Linux.
 */
#include <QtTest>

#include "platform/media/GstMediaEngine.h"
#include "support/EngineOptions.h"
#include "support/Peers.h"
#include "support/RecordingListener.h"

using namespace tolvane;
using testpeers::RecordingListener;
using Kind = RecordingListener::Report::Kind;

namespace {

// The most memory this process has held since the last resetPeakMemory(), in KB.
qint64 peakMemoryKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    // -1 stands for a peak that could not be read; the caller checks for a positive value before
    // it measures.
    if (!status.open(QIODevice::ReadOnly)) return -1;
    // A line such as "VmHWM:   51234 kB" loses its six-character key, is trimmed to "51234 kB" and
    // split at the space, which leaves 51234.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').front().toLongLong();
    return -1;
}

// Writing 5 sets the kernel's peak back to what the process holds now. Without it the peak of
// earlier tests would be the baseline, and growth below that peak would not show.
void resetPeakMemory() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

}  // namespace

class GstMediaEngineTest : public QObject {
    Q_OBJECT

private slots:
    void icyBlocksArriveWhole_data() {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QString>("text");
        // The title itself contains the characters '; that also close a value, so a reader that
        // stopped at the first such pair would hand on only Sam's Trio - Don.
        QTest::newRow("quote and semicolon in the title")
            << QByteArray("StreamTitle='Sam's Trio - Don';t Stop';StreamUrl='';")
            << QStringLiteral("StreamTitle='Sam's Trio - Don';t Stop';StreamUrl='';");
        QTest::newRow("utf-8") << QByteArray("StreamTitle='M\xC3\xB6t\xC3\xB6rhead - \xE2\x98\x85';")
                               << QStringLiteral("StreamTitle='Mötörhead - ★';");
        // E9 followed by a space is not valid UTF-8, so the block has to be read one byte to a
        // character, where E9 is é.
        QTest::newRow("latin-1") << QByteArray("StreamTitle='Caf\xE9 M\xFCller - Tr\xE4ume';")
                                 << QStringLiteral("StreamTitle='Café Müller - Träume';");
        // In Latin-1 the bytes 93, 94, 96 and 92 are control characters; Windows-1252 makes them
        // the curly quotes, the dash and the apostrophe expected here.
        QTest::newRow("windows-1252 quotes") << QByteArray("StreamTitle='\x93Hey\x94 \x96 Don\x92t';")
                                             << QStringLiteral("StreamTitle='“Hey” – Don’t';");
    }
    void icyBlocksArriveWhole() {
        QFETCH(QByteArray, block);
        QFETCH(QString, text);
        testpeers::PythonPeer server;
        // The block travels as hex, since its raw bytes, which may not be valid text, could not be
        // relied on to pass unchanged as a command-line argument.
        QVERIFY(server.start(
            {"icy", testpeers::dataFile("tone.mp3"), "4096", QString::fromLatin1(block.toHex())}));
        RecordingListener listener;
        GstMediaEngine engine(testpeers::fakeSinkOptions());
        engine.setListener(&listener);
        engine.setItem(server.url().toStdString(), 3);
        engine.play();
        QTRY_VERIFY_WITH_TIMEOUT(listener.has(Kind::playing), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!listener.values("icy/StreamTitle").empty(), 10000);
        QCOMPARE(QString::fromStdString(listener.values("icy/StreamTitle").front()), text);
        // The server repeats the block; an unchanged block is news only once.
        QTest::qWait(500);
        QCOMPARE(listener.values("icy/StreamTitle").size(), size_t{1});
        // icydemux's own reading of the title is not passed on.
        QVERIFY(listener.values("common/title").empty());
        QVERIFY(!listener.has(Kind::failed));
    }

    // Only a block with a StreamTitle key is a stream title: blocks of other keys, or of bytes that
    // are no text at all, are not handed on.
    void blocksWithoutAStreamTitleAreNotHandedOn() {
        QByteArray noise;
        // The values stay between 1 and 255, beginning 98, 195, 37, and never hit 0, the byte that
        // pads ICY blocks. As 97 shares no factor with 255, the 64 bytes all differ.
        for (int i = 1; i <= 64; ++i) noise += static_cast<char>(i * 97 % 255 + 1);
        // The block with a title comes last, so the other two go out before it. They are joined
        // with commas, which hex digits cannot contain.
        const QStringList blocks{
            QString::fromLatin1(QByteArray("StreamUrl='http://radio.example/';").toHex()),
            QString::fromLatin1(noise.toHex()),
            QString::fromLatin1(QByteArray("StreamTitle='A - B';").toHex())};
        testpeers::PythonPeer server;
        QVERIFY(server.start({"icy", testpeers::dataFile("tone.mp3"), "4096", blocks.join(',')}));
        RecordingListener listener;
        GstMediaEngine engine(testpeers::fakeSinkOptions());
        engine.setListener(&listener);
        engine.setItem(server.url().toStdString(), 4);
        engine.play();
        QTRY_VERIFY_WITH_TIMEOUT(!listener.values("icy/StreamTitle").empty(), 10000);
        // The server keeps sending the three blocks in turn.
        QTest::qWait(1000);
        // The whole list is compared: another block handed on under this key would add an entry,
        // and so would the title if its return after the two other blocks counted as news.
        QStringList handedOn;
        for (const auto& value : listener.values("icy/StreamTitle"))
            handedOn << QString::fromStdString(value);
        QCOMPARE(handedOn, QStringList{"StreamTitle='A - B';"});
    }

    // A paused or replaced item reports nothing more.
    void replacedItemFallsSilent() {
        testpeers::PythonPeer server;
        QVERIFY(server.start({"icy", testpeers::dataFile("tone.mp3"), "4096",
                              QString::fromLatin1(QByteArray("StreamTitle='A - B';").toHex())}));
        RecordingListener listener;
        GstMediaEngine engine(testpeers::fakeSinkOptions());
        engine.setListener(&listener);
        engine.setItem(server.url().toStdString(), 1);
        engine.play();
        QTRY_VERIFY_WITH_TIMEOUT(listener.has(Kind::playing), 10000);
        engine.pause();
        // Taken as soon as pause() returns, so a report that is still on its way at that moment
        // counts as one too many.
        const size_t count = listener.reports().size();
        engine.setItem(testpeers::PythonPeer().url().toStdString(), 2);
        QTest::qWait(300);
        QCOMPARE(listener.reports().size(), count);
    }

    void hlsSegmentsAnnounceTheirSongs() {
        QTemporaryDir dir;
        QVERIFY(testpeers::makeHlsStreams(dir.path()));
        testpeers::StaticHttpServer server;
        QVERIFY(server.start(dir.path()));

        {  // MPEG-TS segments: the raw ID3 tags of the timed-metadata stream, in order
            // Each block has its own engine and listener, so the songs of one format cannot count
            // for the other. The engine, declared last, is destroyed before the listener it
            // reports to.
            RecordingListener listener;
            GstMediaEngine engine(testpeers::fakeSinkOptions());
            engine.setListener(&listener);
            engine.setItem(server.url("ts/index.m3u8").toStdString(), 1);
            engine.play();
            QTRY_VERIFY_WITH_TIMEOUT(listener.id3Tags().size() >= 3, 20000);
            QTRY_VERIFY_WITH_TIMEOUT(listener.has(Kind::playing), 10000);
            const auto tags = listener.id3Tags();
            for (size_t i = 0; i < 3; ++i) {
                const QByteArray tag(reinterpret_cast<const char*>(tags[i].data()),
                                     static_cast<qsizetype>(tags[i].size()));
                QVERIFY(tag.startsWith("ID3"));
                QVERIFY2(tag.contains(QByteArray("TS Song ") + QByteArray::number(qulonglong(i))),
                         tag.constData());
                QVERIFY(tag.contains("TS Artist"));
            }
        }
        {  // packed audio: the tags that open each segment
            RecordingListener listener;
            GstMediaEngine engine(testpeers::fakeSinkOptions());
            engine.setListener(&listener);
            engine.setItem(server.url("aac/index.m3u8").toStdString(), 2);
            engine.play();
            // A title may come under the common key or under the raw frame name, so both are
            // gathered. The lists are joined key by key, not by time, so the order checked below
            // rests on one key carrying the songs.
            const auto titles = [&listener] {
                auto t = listener.values("common/title");
                for (auto& v : listener.values("id3/TIT2")) t.push_back(v);
                return t;
            };
            QTRY_VERIFY_WITH_TIMEOUT(titles().size() >= 2, 20000);
            QCOMPARE(titles().front(), std::string("Packed Song 0"));
            QCOMPARE(titles()[1], std::string("Packed Song 1"));
            auto artists = listener.values("common/artist");
            for (auto& v : listener.values("id3/TPE1")) artists.push_back(v);
            QVERIFY(!artists.empty() && artists.front() == "Packed Artist");
        }
    }

    // The demuxer reads segments seconds ahead of what is heard; each segment's song is handed on
    // when its audio plays, never before. A tag too large to keep takes no other song's time.
    void hlsTitlesArriveWithTheirAudio_data() {
        QTest::addColumn<QString>("playlist");
        QTest::addColumn<QString>("song");
        QTest::addColumn<int>("skipped");  // the segment whose tag is too large, or -1
        QTest::newRow("mpeg-ts with timed id3") << "ts/index.m3u8"
                                                << "TS Song %1" << -1;
        // Segment 1 carries the large tag, so its song must never show up, while those of segments
        // 0 and 2 keep their times.
        QTest::newRow("mpeg-ts, a tag too large between") << "ts-large/index.m3u8"
                                                          << "TS Song %1" << 1;
        QTest::newRow("packed audio") << "aac/index.m3u8"
                                      << "Packed Song %1" << -1;
    }
    void hlsTitlesArriveWithTheirAudio() {
        QFETCH(QString, playlist);
        QFETCH(QString, song);
        QFETCH(int, skipped);
        QTemporaryDir dir;
        QVERIFY(testpeers::makeHlsStreams(dir.path()));
        testpeers::StaticHttpServer server;
        QVERIFY(server.start(dir.path()));
        RecordingListener listener;
        GstMediaEngine engine(testpeers::fakeSinkOptions());
        engine.setListener(&listener);
        engine.setItem(server.url(playlist).toStdString(), 1);
        engine.play();
        // Finds when a segment's song was first reported: song.arg(1) turns "TS Song %1" into "TS
        // Song 1", which has to equal a value of the batch or occur within its raw ID3 tag. No
        // match gives an empty optional.
        const auto songAt = [&](int segment) {
            const QByteArray name = song.arg(segment).toUtf8();
            for (const auto& r : listener.reports()) {
                if (r.kind != Kind::metadata) continue;
                const bool named =
                    std::ranges::any_of(r.batch.pairs,
                                        [&](const auto& p) { return p.second == name.toStdString(); }) ||
                    (r.batch.id3 && QByteArray(reinterpret_cast<const char*>(r.batch.id3->data()),
                                               static_cast<qsizetype>(r.batch.id3->size()))
                                        .contains(name));
                if (named) return std::optional(r.at);
            }
            return std::optional<std::chrono::steady_clock::time_point>();
        };
        QTRY_VERIFY_WITH_TIMEOUT(songAt(2).has_value(), 20000);
        QVERIFY(listener.has(Kind::playing));
        QVERIFY(!listener.has(Kind::failed));
        std::chrono::steady_clock::time_point firstAudio;
        for (const auto& r : listener.reports())
            if (r.kind == Kind::playing) firstAudio = r.at;
        // Segments are 2 s long and follow one another without a gap.
        for (int segment = 0; segment < 3; ++segment) {
            if (segment == skipped) {
                QVERIFY(!songAt(segment));
                continue;
            }
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(*songAt(segment) - firstAudio).count();
            // Segment 1 is due at 2000 ms and passes between 1950 and 2500 ms. A song handed on
            // when its segment is read, seconds ahead, would miss the lower bound.
            const qint64 audioMs = 2000 * segment;
            QVERIFY2(
                ms >= audioMs - 50 && ms <= audioMs + 500,
                qPrintable(
                    QStringLiteral("segment %1: song %2 ms after the first audio").arg(segment).arg(ms)));
        }
    }

    // A tag header may claim 256 MB: the tag is skipped as it streams past, never held, and the
    // audio behind it plays, also when the tag ends exactly where a read from the network ends.
    void oversizedId3TagIsSkipped_data() {
        QTest::addColumn<int>("megabytes");
        QTest::addColumn<QString>("pause");  // seconds the server waits between the tag and the audio
        // The size in an ID3 header has 28 usable bits, so 256 MB is the limit of what it can
        // claim.
        QTest::newRow("256 MB, audio right behind") << 256 << "0";
        QTest::newRow("2 MB, a read ends with the tag") << 2 << "1";
    }
    void oversizedId3TagIsSkipped() {
        QFETCH(int, megabytes);
        QFETCH(QString, pause);
        testpeers::PythonPeer server;
        QVERIFY(
            server.start({"id3bomb", testpeers::dataFile("tone.mp3"), QString::number(megabytes), pause}));
        testpeers::PythonPeer plain;
        QVERIFY(plain.start({"icy", testpeers::dataFile("tone.mp3"), "4096",
                             QString::fromLatin1(QByteArray("StreamTitle='';").toHex())}));
        RecordingListener listener;
        GstMediaEngine engine(testpeers::fakeSinkOptions());
        engine.setListener(&listener);
        // What any first start costs (plugins, decoders, certificates) is not the tag's.
        engine.setItem(plain.url().toStdString(), 1);
        engine.play();
        QTRY_VERIFY_WITH_TIMEOUT(listener.has(Kind::playing), 30000);
        engine.setItem({}, 2);

        resetPeakMemory();
        const qint64 before = peakMemoryKb();
        QVERIFY(before > 0);
        engine.setItem(server.url().toStdString(), 3);
        engine.play();
        // has() is already true from the plain stream's report with token 1, so only a report with
        // token 3 counts.
        const auto playing = [&listener] {
            const auto reports = listener.reports();
            return std::ranges::any_of(reports,
                                       [](const auto& r) { return r.kind == Kind::playing && r.token == 3; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(playing() || listener.has(Kind::failed), 120000);
        QCOMPARE(QString::fromStdString(listener.failure()), QString());
        const qint64 grownKb = peakMemoryKb() - before;
        // The limit is 5120 KB. Holding a tag of 256 MB would raise the peak by 262144 KB, while
        // one of 2 MB could stay below the limit; that row is about the read boundary.
        QVERIFY2(grownKb < 5 * 1024, qPrintable(QStringLiteral("%1 KB").arg(grownKb)));
    }

    // A packed-audio segment whose tag is too large plays without its tag.
    void oversizedSegmentTagIsSkipped() {
        QTemporaryDir dir;
        QVERIFY(testpeers::makeHlsStreams(dir.path()));
        testpeers::StaticHttpServer server;
        QVERIFY(server.start(dir.path()));
        RecordingListener listener;
        GstMediaEngine engine(testpeers::fakeSinkOptions());
        engine.setListener(&listener);
        engine.setItem(server.url("aac-large/index.m3u8").toStdString(), 1);
        engine.play();
        // Joins both keys a title may come under. The exact comparison below therefore also fails
        // if one song is reported under both.
        const auto titles = [&listener] {
            auto t = listener.values("common/title");
            for (auto& v : listener.values("id3/TIT2")) t.push_back(v);
            return t;
        };
        QTRY_VERIFY_WITH_TIMEOUT(listener.has(Kind::playing), 10000);
        // Waits for the song behind the large tag: song 1 would have been due before it, so its
        // absence from the next comparison means that it was skipped and is not just late.
        QTRY_VERIFY_WITH_TIMEOUT(std::ranges::count(titles(), "Packed Song 2") == 1, 20000);
        QCOMPARE(titles(), (std::vector<std::string>{"Packed Song 0", "Packed Song 2"}));
        QVERIFY(listener.has(Kind::playing));
        QVERIFY(!listener.has(Kind::failed));
    }

    void icecastTitleChangesArrive() {
        testpeers::Icecast icecast;
        QVERIFY(icecast.start(false));
        QVERIFY(icecast.setTitle(QStringLiteral("First Artist - First Title")));
        RecordingListener listener;
        GstMediaEngine engine(testpeers::fakeSinkOptions());
        engine.setListener(&listener);
        engine.setItem(icecast.streamUrl().toStdString(), 5);
        engine.play();
        QTRY_VERIFY_WITH_TIMEOUT(listener.has(Kind::playing), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!listener.values("icy/StreamTitle").empty(), 10000);
        // back() is the newest title, and it exists because the wait above saw a value. contains()
        // leaves room for the StreamTitle key and the quotes around the text.
        QVERIFY(QString::fromStdString(listener.values("icy/StreamTitle").back())
                    .contains("First Artist - First Title"));
        // The new title has an apostrophe, the pair '; and a letter beyond ASCII, all of which
        // have to come through a real server unchanged.
        QVERIFY(icecast.setTitle(QStringLiteral("Zoë's Band - Don';t Stop")));
        QTRY_VERIFY_WITH_TIMEOUT(QString::fromStdString(listener.values("icy/StreamTitle").back())
                                     .contains("Zoë's Band - Don';t Stop"),
                                 10000);
    }
};

QTEST_GUILESS_MAIN(GstMediaEngineTest)
#include "GstMediaEngine_test.moc"
