#include <gst/gst.h>
// After GLib: Qt's keyword macros would break its headers.
#include <QtTest>

#include <chrono>

#include "platform/media/GstMediaEngine.h"
#include "support/OutputRecorder.h"
#include "support/Peers.h"
#include "support/RecordingListener.h"
#include "support/SoundServer.h"

using namespace tolvane;
using testpeers::OutputRecorder;
using testpeers::RecordingListener;
using Kind = RecordingListener::Report::Kind;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

qint64 msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<milliseconds>(to - from).count();
}

QString describe(const std::vector<std::pair<Clock::time_point, milliseconds>>& gaps,
                 Clock::time_point start) {
    QStringList parts;
    for (const auto& [at, length] : gaps)
        parts << QStringLiteral("%1 ms of silence at %2 ms").arg(length.count()).arg(msBetween(start, at));
    return parts.join(QStringLiteral(", "));
}

// A pause to fill a reserve lasts seconds; a busy machine (the tests run beside others) makes the
// output skip for a tenth of a second now and then. bench/player_startup.sh measures the sound on a
// quiet machine to 50 ms.
constexpr milliseconds kLongestGap{500};

std::optional<Clock::time_point> reportedAt(const RecordingListener& listener, Kind kind, int64_t token) {
    for (const auto& r : listener.reports())
        if (r.kind == kind && r.token == token) return r.at;
    return std::nullopt;
}

}  // namespace

// The engine as users run it: its default output on a sound server, the audio measured where it
// arrives.
class GstMediaEngineSoundTest : public QObject {
    Q_OBJECT

    testpeers::SoundServer sound_;
    // A live stream without a burst on connect: what the listener gets arrives as fast as it plays.
    testpeers::Icecast icecast_;

private slots:
    void initTestCase() {
        gst_init(nullptr, nullptr);
        QVERIFY(sound_.start());
        QVERIFY(icecast_.start(false));
    }

    // From the first audio on, a live start plays without a gap: a stream that arrives just in
    // time leaves the queue in front of the output empty between its buffers, which is no stall.
    void liveStartPlaysWithoutAGap_data() {
        QTest::addColumn<int>("latency");  // ms another program holds the output at; 0: none
        QTest::newRow("default latency") << 0;
        QTest::newRow("100 ms") << 100;
        QTest::newRow("10 ms") << 10;
    }
    void liveStartPlaysWithoutAGap() {
        QFETCH(int, latency);
        if (latency > 0) QVERIFY(sound_.holdLatency(latency));
        OutputRecorder output;
        QVERIFY(output.start());
        for (int64_t start = 1; start <= 3; ++start) {
            // What the last start left in the output has played out.
            QTRY_VERIFY_WITH_TIMEOUT(!output.soundAfter(Clock::now() - milliseconds(300)), 10000);
            RecordingListener listener;
            GstMediaEngine engine;
            engine.setListener(&listener);
            const Clock::time_point requested = Clock::now();
            engine.setItem(icecast_.streamUrl().toStdString(), start);
            engine.play();
            QTRY_VERIFY_WITH_TIMEOUT(reportedAt(listener, Kind::playing, start).has_value(), 15000);
            const Clock::time_point playing = *reportedAt(listener, Kind::playing, start);
            QTRY_VERIFY_WITH_TIMEOUT(output.continuousSoundAfter(requested, kLongestGap, milliseconds(5000)),
                                     15000);
            const Clock::time_point continuous =
                *output.continuousSoundAfter(requested, kLongestGap, milliseconds(5000));
            const auto gaps = output.gaps(requested, continuous, kLongestGap);
            QVERIFY2(gaps.empty(),
                     qPrintable(QStringLiteral("start %1: %2").arg(start).arg(describe(gaps, requested))));
            // The output reports its first audio when it is heard; the sound goes on from there.
            QVERIFY2(msBetween(playing, continuous) < 500,
                     qPrintable(QStringLiteral("start %1: continuous sound %2 ms after the first audio")
                                    .arg(start)
                                    .arg(msBetween(playing, continuous))));
            QVERIFY(!listener.has(Kind::failed));
            engine.setItem({}, 0);
        }
    }
};

QTEST_GUILESS_MAIN(GstMediaEngineSoundTest)
#include "GstMediaEngineSound_test.moc"
