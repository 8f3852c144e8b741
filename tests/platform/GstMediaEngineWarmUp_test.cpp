#include <QtTest>

#include "platform/media/GstMediaEngine.h"
#include "support/EngineOptions.h"
#include "support/Peers.h"
#include "support/RecordingListener.h"

using namespace tolvane;
using testpeers::RecordingListener;
using Kind = RecordingListener::Report::Kind;

namespace {

// Whether a library of that name is mapped into this process.
bool mapped(const char* library) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

}  // namespace

// In a process of its own: whatever a stream loads stays loaded.
class GstMediaEngineWarmUpTest : public QObject {
    Q_OBJECT

private slots:
    // An idle player holds none of the stream plugins; they load when asked for, ahead of a start.
    void theStreamPluginsLoadOnlyWhenAskedFor() {
        GstMediaEngine engine(testpeers::fakeSinkOptions());
        // The automatic output is among the warm-up's last elements.
        QTRY_VERIFY_WITH_TIMEOUT(mapped("libgstautodetect.so"), 30000);
        QVERIFY(!mapped("libgstmpg123.so"));
        GstMediaEngine::startStreamWarmUp();
        QTRY_VERIFY_WITH_TIMEOUT(mapped("libgstmpg123.so"), 30000);
    }

    // The libav plugin brings tens of megabytes of codec libraries with it. An MP3 station, joined
    // in the middle of its stream, plays without it.
    void anMp3StationPlaysWithoutLibav() {
        testpeers::Icecast icecast;
        QVERIFY(icecast.start(false));
        RecordingListener listener;
        GstMediaEngine engine(testpeers::fakeSinkOptions());
        engine.setListener(&listener);
        engine.setItem(icecast.streamUrl().toStdString(), 1);
        engine.play();
        QTRY_VERIFY_WITH_TIMEOUT(listener.has(Kind::playing), 15000);
        QVERIFY(mapped("libgstmpg123.so"));
        QVERIFY(!mapped("libgstlibav.so"));
    }
};

QTEST_GUILESS_MAIN(GstMediaEngineWarmUpTest)
#include "GstMediaEngineWarmUp_test.moc"
