// The program's media engine, which loads GStreamer from the module beside the program. This test
// links no GStreamer of its own: what plays here comes through the module.

#include <QtTest>

#include <fstream>
#include <string>

#include "platform/media/GstModule.h"
#include "support/Peers.h"
#include "support/RecordingListener.h"

using namespace tolvane;
using testpeers::RecordingListener;
using Kind = RecordingListener::Report::Kind;

namespace {

// Whether a library whose file name holds `name` is mapped into this process.
bool mapped(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(name) != std::string::npos) return true;
    return false;
}

GstMediaEngine::Options fakeSink() {
    GstMediaEngine::Options options;
    options.audioSink = "fakesink sync=true";
    return options;
}

}  // namespace

class GstModuleEngineTest : public QObject {
    Q_OBJECT

private slots:
    // A module that cannot be loaded (gone, or not a module at all) fails every start at once, as
    // this machine's fault and not the station's; letting go of an item reports nothing, and no
    // output can be listed.
    void aModuleThatCannotBeLoadedFailsEachStart_data() {
        QTest::addColumn<QString>("content");  // of the module's file; null: there is none
        QTest::newRow("missing") << QString();
        QTest::newRow("not a module") << QStringLiteral("#!/bin/sh\n");
    }
    void aModuleThatCannotBeLoadedFailsEachStart() {
        QFETCH(QString, content);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(gstmodule::fileName);
        if (!content.isNull()) {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(content.toUtf8());
        }
        GstModule module(file.toStdString());
        RecordingListener listener;
        GstModuleEngine engine(fakeSink(), module);
        engine.setListener(&listener);
        engine.setVolume(0.5);

        const std::string url = "http://127.0.0.1:9/stream";
        engine.setItem(url, 4);
        engine.play();
        QCOMPARE(listener.count(Kind::failed), size_t{1});
        QCOMPARE(listener.failure(), std::string(GstModuleEngine::unavailable));
        QCOMPARE(listener.failureCause(), FailureCause::thisMachine);

        engine.pause();
        engine.setItem({}, 5);
        engine.play();
        QVERIFY(engine.audioOutputs().empty());
        engine.setItem(url, 6);
        engine.play();
        const auto reports = listener.reports();
        QCOMPARE(reports.size(), size_t{2});
        QCOMPARE(reports[0].token, int64_t{4});
        QCOMPARE(reports[1].token, int64_t{6});
        QCOMPARE(reports[1].kind, Kind::failed);
        QVERIFY(!mapped("libgstreamer-1.0"));
    }

    // Nothing the player sets before its first start loads GStreamer; the first item does, and the
    // module's engine then plays it and reports through the player's listener, its own failures
    // word for word.
    void theModulesEnginePlaysOnceAnItemNeedsIt() {
        testpeers::PythonPeer stream;
        QVERIFY(stream.start({"icy", testpeers::dataFile("tone.mp3"), "4096",
                              QString::fromLatin1(QByteArray("StreamTitle='A - B';").toHex())}));
        testpeers::PythonPeer missing;
        QVERIFY(missing.start({"status", "404"}));

        RecordingListener listener;
        GstModuleEngine engine(fakeSink());
        engine.setListener(&listener);
        engine.setVolume(0.5);
        engine.setAudioOutput({});
        engine.setItem({}, 1);
        engine.play();
        engine.pause();
        QVERIFY(!mapped(gstmodule::fileName));
        QVERIFY(!mapped("libgstreamer-1.0"));

        engine.setItem(stream.url().toStdString(), 2);
        QVERIFY(mapped(gstmodule::fileName));
        QVERIFY(mapped("libgstreamer-1.0"));
        engine.play();
        QTRY_VERIFY_WITH_TIMEOUT(listener.has(Kind::playing), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!listener.values("icy/StreamTitle").empty(), 10000);
        QCOMPARE(listener.values("icy/StreamTitle").front(), std::string("StreamTitle='A - B';"));

        engine.pause();
        engine.setItem(missing.url().toStdString(), 3);
        engine.play();
        QTRY_VERIFY_WITH_TIMEOUT(listener.has(Kind::failed), 10000);
        QCOMPARE(listener.failure(), std::string("The server answered 404 Not Found."));
        QCOMPARE(listener.failureCause(), FailureCause::station);
        for (const auto& report : listener.reports())
            QCOMPARE(report.token, report.kind == Kind::failed ? int64_t{3} : int64_t{2});
    }
};

QTEST_GUILESS_MAIN(GstModuleEngineTest)
#include "GstModuleEngine_test.moc"
